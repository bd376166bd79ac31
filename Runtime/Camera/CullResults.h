#pragma once
// What one cull of one camera produced, for one cull-and-render: the scene-culling
// parameters, the visible indices per renderer type, the prepared visible nodes, the lights,
// the shadow-caster records and the fences of the jobs that fill them. It lives on the
// caller's stack; every allocation in it is temporary and dies with it.
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"

class BaseRenderer;
class Shader;

/// One light of a visible renderer's list.
struct ObjectLightEntry
{
    int32_t activeLightIndex;
    float importance;
};

struct ShaderReplaceData
{
    Shader* shader = nullptr;
    int32_t tagID = -1;
};

struct CullResults
{
    JobGroupHandle occlusionFence;
    JobGroupHandle rendererCullingFence;
    CullingOutput cullingOutput;
    JobGroupHandle nodePreparationFence;
    dynamic_array<VisibleNode> visibleNodes{kMemTempJobAlloc};
    dynamic_array<BaseRenderer*> onWillRenderObjectRenderers{kMemTempJobAlloc};
    /// Per renderer type, filled only while that type's hook (RuntimeHooks 26 + type) has callbacks.
    dynamic_array<BaseRenderer*> rendererTypeLists[RuntimeHooks::kRendererTypeCount];
    ActiveLights activeLights;
    JobGroupHandle objectLightFence;
    dynamic_array<ObjectLightEntry> objectLightEntries{kMemTempJobAlloc};
    dynamic_array<int32_t> objectLightOffsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<ShadowCasterCullRecord> shadowedLights{kMemTempAlloc};
    SceneCullingParameters sceneCullingParameters;
    dynamic_array<LODDataRecord> lodDataRecords{kMemTempAlloc};
    dynamic_array<SceneNode> terrainNodes{kMemTempAlloc};
    dynamic_array<AABB> terrainBounds{kMemTempAlloc};
    ShadowCullData* shadowCullData = nullptr; ///< TempAlloc; null without light culling
    JobGroupHandle shadowCullingFence;
    dynamic_array<int32_t> occlusionBoundsOffsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<Vector3f> occlusionBoxes{kMemTempJobAlloc};
    ShaderReplaceData replacement;
    bool isValid = false;

    CullResults();
    /// Waits for what is still running, releases the occlusion queries and the temporary
    /// lists; the remaining lists go in reverse order.
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    /// Occlusion, per-object light, shadow-culling and every shadowed light's fence (the
    /// renderer and node fences are waited inside CullScene).
    void WaitForCulling();
};
