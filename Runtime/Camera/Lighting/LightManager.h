#pragma once
// Every enabled light on an active GameObject, in the order the lights were added: the list
// light culling walks for every camera.
#include "Runtime/Objects/ListNode.h"

class Light;

class LightManager
{
public:
    typedef List<Light> LightList;

    /// Unlinks the light first when it is linked, then appends it.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    LightList& GetAllLights() { return m_Lights; }
    const LightList& GetAllLights() const { return m_Lights; }
    bool IsEmpty() const { return m_Lights.empty(); }

private:
    LightList m_Lights;
};

/// Made by the render settings' class start-up (NewDelete), destroyed by its clean-up.
void CreateLightManager();
void DestroyLightManager();
LightManager* GetLightManagerPtr();
LightManager& GetLightManager();

/// The directional light FindMainLightIndex picks, of all or only of the realtime-visible ones.
Light* FindBrightestDirectionalLight(bool onlyVisible);
/// Kind 0: halo and flare of every light, 1: halos, 2: flares; others nothing.
void RefreshLightsForRenderSettings(int kind);
