#pragma once
// Light culling of one camera: the directional lights are always active, the most important
// first as the main light; spot and point lights are tested as spheres against the culling
// planes on the job queue, the visible ones get the viewport rectangle of their volume, those
// just outside become off-screen lights with a fade.
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class SharedLightData;
struct ShadowCullData;

constexpr int kMinLightsPerCullingJob = 16;

/// 2 for type 3; else 0 unless lightmapped, then 1 for mixed and 2 otherwise.
int GetLightBakeState(const SharedLightData& light);
bool IsLightRealtimeVisible(const SharedLightData& light, uint32_t cullingMask);
bool IsLightVolumeValid(const SharedLightData& light);
/// The highest score (luminance importance, ×16 with shadows) strictly wins; render mode 2 never.
int FindMainLightIndex(const SharedLightData* const* lights, size_t count);

/// A local light's viewport rectangle from its culling job.
struct LightScreenRect
{
    float x, y, width, height;
    uint8_t valid;
};

/// The scratch lists of one pass over the local lights (TempAlloc, sized up front).
struct LocalLightCullData
{
    dynamic_array<SharedLightData*> lights{kMemTempAlloc};
    // Not brace-initialised: a number list would take the label as its one element.
    dynamic_array<int32_t> shadowFlags = dynamic_array<int32_t>(kMemTempAlloc);
    IndexList visible;
    IndexList offScreen;
    dynamic_array<float> fades = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<LightScreenRect> rects{kMemTempAlloc};

    LocalLightCullData() = default;
    ~LocalLightCullData();
    LocalLightCullData(const LocalLightCullData&) = delete;
    LocalLightCullData& operator=(const LocalLightCullData&) = delete;
    /// The index lists, fades and rectangles for the current light count.
    void AllocateResults();
};

/// Walks the light manager: directional lights to one list, spot and point lights with their
/// sphere and shadow flag to the other; lights not realtime-visible to the camera are left out.
void CullLights(dynamic_array<SharedLightData*>& directional, LocalLightCullData& local,
                dynamic_array<Vector4f>& spheres, const Camera& camera);
void AddActiveDirectionalLights(SharedLightData* const* lights, size_t count, ActiveLights& out);
/// Blocks of at least 16 lights after dependsOn, combined into the visible and off-screen lists;
/// nothing without local lights.
void ScheduleLightCullingJobs(JobGroupHandle& fence, JobGroupHandle dependsOn, const SceneCullingParameters& parameters,
                              const Vector4f* spheres, LocalLightCullData& local, const ShadowCullData& shadowData);
/// Viewport fractions of the light's volume in front of the near plane; false when empty.
bool ComputeLightScreenRect(const ShadowCullData& shadowData, const SharedLightData& light,
                            const Matrix4x4f& lightMatrix, LightScreenRect& out);
void SetupActiveLocalLights(const ShadowCullData& shadowData, LocalLightCullData& local, const Vector4f* spheres,
                            ActiveLights& out);
