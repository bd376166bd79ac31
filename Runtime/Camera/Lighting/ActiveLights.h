#pragma once
// The lights that passed one camera's light culling, in the order the loops walk them:
// the main light, other directional lights, visible spot, visible point, off-screen spot and
// off-screen point lights.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class SharedLightData;
struct ShadowCasterCullRecord;

struct ActiveLight
{
    SharedLightData* lightData = nullptr; ///< one reference held
    ShadowCasterCullRecord* shadowedLight = nullptr;
    bool shadowsInRange = false;
    bool visible = false;
    int32_t bakeState = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds;
    Rectf screenRect;
    bool hasCookie = false;
    int32_t renderMode = 0;
    int32_t type = 1;
    int32_t localIndex = 0;
    Vector4f positionAndRange;
    float importance = 0.0f;
    bool offScreen = false;
    float fade = 1.0f;
};

struct ActiveLights
{
    dynamic_array<ActiveLight> records{kMemTempAlloc};
    bool hasMainLight = false;
    int64_t directionalCount = 0;
    int64_t visibleSpotCount = 0;
    int64_t visiblePointCount = 0;
    int64_t offScreenSpotCount = 0;
    int64_t offScreenPointCount = 0;
    bool directionalShadows = false;
    dynamic_array<Vector4f> spheres{kMemTempAlloc};

    ActiveLights() = default;
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;
    /// Releases every record's light-data reference, then the spheres and the records.
    ~ActiveLights();

    /// Zero counts and cleared flags; the records stay allocated.
    void ResetCounts();
};
