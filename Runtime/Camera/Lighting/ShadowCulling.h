#pragma once
// The per-light shadow-caster lists of one cull and the camera-side shadow record: the camera
// frustum cut at the shadow distance, the shadow culling sphere and the values light culling
// and the caster tests read.
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Jobs/JobTypes.h"

class Camera;
class Shader;
struct ShaderReplaceData;

/// One per active light that casts shadows this cull; its caster lists are TempAlloc blocks.
struct alignas(16) ShadowCasterCullRecord
{
    int32_t activeLightIndex = -1;
    IndexList casterLists[CullingOutput::kRendererTypeCount];
    JobGroupHandle cullingFence;
    SceneCullingParameters lightCullingParameters;
    void* occlusionQuery = nullptr;
};

/// The camera's shadow volume for one cull.
struct alignas(16) ShadowCullData
{
    const Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    /// Planar layer distances are measured along the shadow far plane, offset by this.
    float forwardOffset = 0.0f;
    /// The shadow-map job's copy of the planes below.
    Plane cameraShadowCullPlanes[6];
    float farOffset = 0.0f;
    /// Left, right, bottom, top, near (at the near clip plane), far (at the shadow distance).
    Plane shadowCullPlanes[6];
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 0.0f;
    float cullingSphereRadiusSquared = 0.0f;
    /// Stable fit culls against the sphere, close fit against the shadow far plane.
    bool stableFit = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float distanceRatio = 0.0f;
    const SceneCullingParameters* sceneCullingParameters = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;

    const Plane& GetShadowFarPlane() const { return shadowCullPlanes[5]; }
};

/// The four shadow fade parameters: 1 - strength, far / distance, then the scale and offset
/// of the fade band over the last fifth of the distance (no fading without a radius).
void ComputeShadowFadeParams(const Camera& camera, float out[4], float strength, float shadowDistance, float radius);

/// Fills the record from the camera (called before the scene is culled).
void SetupShadowCullData(const Camera& camera, const Vector3f& cameraPosition, const ShaderReplaceData& replacement,
                         const SceneCullingParameters& parameters, ShadowCullData& out);

struct CullResults;
struct ActiveLight;

/// Whether lights of a type can cast realtime shadows on this device and quality level.
bool AreShadowsEnabled(int lightType);

/// (1 - strength, far / distance, 1 / band, -start / band) over the last fifth of the shadow
/// distance, measured back from the sphere radius; (1 - strength, +inf, 0, 1) for a radius <= 0.
void ComputeShadowFadeParams(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
                             float radius);

/// The light's caster culling planes, camera matrix and position into `parameters` (a copy of
/// the camera's); the record's caster lists are sized like the scene's per-type node lists.
void SetupShadowCasterCullRecord(const ActiveLight& light, const ShadowCullData& data,
                                 SceneCullingParameters& parameters, ShadowCasterCullRecord& record);

/// The least caster nodes per range of the culling jobs, for the directional and the local lights alike.
constexpr int kShadowCasterNodesPerRange = 4096;

/// The caster jobs of the first `count` records (the directional lights); none on the vertex-lit path.
void ScheduleShadowCullingForLights(size_t count, const SceneCullingParameters& parameters, CullResults& results);
/// The caster jobs of records [first, end) (the visible spot and point lights), after the scene cull.
void PrepareShadowedLights(size_t first, size_t end, CullResults& results);
