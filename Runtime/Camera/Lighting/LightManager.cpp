/*
 * Keeps the one global list of lights and runs passes over it that pick a main directional light
 * or refresh halos and flares. The list links each light's own node, so adding and removing only
 * relink. Both passes do nothing while no manager exists.
 */
#include "Runtime/Camera/Lighting/LightManager.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"

namespace
{
LightManager* s_LightManager = nullptr;
} // namespace

void LightManager::AddLight(Light& light)
{
    m_Lights.push_back(light.GetListNode());
}

void LightManager::RemoveLight(Light& light)
{
    light.GetListNode().RemoveFromList();
}

void CreateLightManager()
{
    // A repeated call keeps the existing manager and the lights linked in it.
    if (!s_LightManager)
        s_LightManager = ORVEX_NEW(LightManager, kMemNewDelete)();
}

void DestroyLightManager()
{
    ORVEX_DELETE(s_LightManager, kMemNewDelete);
    // Null lets the pointer checks here see that the manager is gone, and lets a later create
    // build a new one.
    s_LightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

LightManager& GetLightManager()
{
    // Must only be called between creation and destruction, as the pointer is not checked.
    return *s_LightManager;
}

Light* FindBrightestDirectionalLight(bool onlyVisible)
{
    if (!s_LightManager)
        return nullptr;
    // Filled in step with the data list, so an index into one fits the other.
    dynamic_array<Light*> lights(kMemTempAlloc);
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    s_LightManager->GetAllLights().ForEach(
        [&](ListNode<Light>& node)
        {
            Light* light = node.GetData();
            const SharedLightData& d = light->GetLightData();
            if (d.m_Type == kLightDirectional && (!onlyVisible || IsLightRealtimeVisible(d, 0xFFFFFFFFu)))
            {
                lights.push_back(light);
                data.push_back(&d);
            }
        });
    const int index = FindMainLightIndex(data.data(), data.size());
    return index < 0 ? nullptr : lights[size_t(index)];
}

void RefreshLightsForRenderSettings(int kind)
{
    if (!s_LightManager || kind < 0 || kind > 2)
        return;
    s_LightManager->GetAllLights().ForEach(
        [kind](ListNode<Light>& node)
        {
            // Each test excludes the other kind, so 0 passes both.
            if (kind != 2)
                node.GetData()->SetupHalo();
            if (kind != 1)
                node.GetData()->SetupFlare();
        });
}
