#pragma once
// Shadow maps: the per-camera cache of finished maps, the job that settles a light's
// cascades, size and format on the main thread, prepares its casters and views on a worker
// and draws them on the render thread, and the built-in values that describe a map to the
// receiving shaders. Every render loop (forward and deferred) goes through these.
//
// Index: cache · job records · creating, preparing and drawing · shader values.
#include <cstdint>
#include <map>

#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/GfxDeviceAsyncCommand.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPassContext.h"

class RenderTexture;
class Shader;
class ShaderKeywordSet;
class ThreadSharedObject;
struct ActiveLight;
struct CullResults;

// ---------------------------------------------------------------------------------------
// Cache

/// What a render loop keeps of a finished map.
struct CachedShadowMap
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 1;
};

/// One per camera: finished maps by light instance ID until the render ends.
class ShadowMapCache
{
public:
    static ShadowMapCache* Create();
    static void Destroy(ShadowMapCache* cache);

    /// The first entry of a light wins.
    void Add(const CachedShadowMap& entry, int32_t lightInstanceID);
    CachedShadowMap* Find(int32_t lightInstanceID);
    /// Every texture back to the render-texture pool; the map empties.
    void ReleaseAll();
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::map<int32_t, CachedShadowMap> m_Entries;
};

// ---------------------------------------------------------------------------------------
// Job records

struct ShadowCaster
{
    const AABB* worldBounds;
    float lodFade;
    int32_t nodeIndex;
    int32_t cascadeMask; ///< bit k: drawn into cascade k; for point lights bit 0: inside the face
    int64_t firstPart, endPart;
};

struct ShadowCasterPart
{
    int32_t subsetIndex;
    int32_t subShaderIndex;
    Shader* shader;
    const ThreadSharedObject* sharedMaterialData;
};

struct ShadowCascade
{
    bool valid = false;
    Matrix4x4f lightToWorld;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f, texelSizeY = 0.0f;
    float splitNear = 0.0f, splitFar = 0.0f;
    float projectionNear = 0.0f, projectionFar = 0.0f;
};

/// One render of one light's map; reference-counted so the render thread can hold it.
class ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
public:
    ShadowMapJobHeader();
    ~ShadowMapJobHeader() override;

    CullResults* cullResults = nullptr;
    const ActiveLight* light = nullptr;
    ShadowCullData cameraShadowValues;
    const MinMaxAABB* receiverBounds = nullptr;
    int32_t width = 0, height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t format = 0;
    MinMaxAABB casterBounds;
    dynamic_array<ShadowCaster> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPart> parts{kMemTempJobAlloc};
    int32_t lightType = 1;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f, normalBias = 0.0f;
    float shadowNearPlane = 0.2f;
    Vector3f lightPosition;
    Vector3f lightForward{0, 0, 1};
    Matrix4x4f lightLocalToWorld;
    Matrix4x4f lightWorldToLocal;
    float spotCotangent = 1.0f;
    RenderNodeQueue casterNodes{kMemTempJobAlloc};
    Matrix4x4f worldToShadow[4];
    RenderTexture* shadowMap = nullptr;
    ShaderPassContext context{kMemTempJobAlloc};
    JobGroupHandle preparationFence;
    ShadowCascade cascades[4];
    Vector4f splitSpheres[4];
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    int32_t cascadeColumns = 1, cascadeRows = 1, cascadeWidth = 0, cascadeHeight = 0;
    int32_t cascadesDone = 0, cascadeCount = 1;
    Matrix4x4f faceViews[6], faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView, spotProjection;

    /// The cached form of the finished job: map, matrices, splits and spheres.
    CachedShadowMap ToCached() const;
};

// ---------------------------------------------------------------------------------------
// Creating, preparing and drawing

/// Not on the OpenGL ES 2 level, and the quality level has hard and soft shadows and a distance.
bool AreSoftShadowsEnabled();

/// Null for empty receivers, no casters, no usable format or a map too small for the memory
/// budget; else the job with its preparation scheduled. Waits for the light's caster culling.
ShadowMapJobHeader* CreateShadowMapJob(CullResults& results, const ActiveLight& light, const MinMaxAABB& receivers);
/// The worker side, run by the preparation job: casters, parts and every cascade's or face's view.
void PrepareShadowMapJob(ShadowMapJobHeader& job);
/// Clears the masks of casters outside a cascade's slice (stable fit: its sphere).
void ComputeCasterCascadeMasks(dynamic_array<ShadowCaster>& casters, const ShadowCascade* cascades, int cascadeCount,
                               const Matrix4x4f& lightLocalToWorld, const Vector3f& lightDirection,
                               const ShadowCullData& camera);
/// Takes the "Shadowmap" texture and draws the casters into it; null when it cannot be made.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& job, ShaderPassContext& context);
/// Drops the caller's reference of a job (null is fine).
void ReleaseShadowMapJob(ShadowMapJobHeader* job);

/// The 64-bit caster sort key: two-sided at 63, material batching key at 32-62, node sort
/// value at 16-31, depth in 0..1 at 0-13.
uint64_t ShadowCasterSortKey(bool twoSided, uint32_t batchingKey, uint16_t sortValue, float depth);

// ---------------------------------------------------------------------------------------
// Shader values

/// The cascade matrices 1 to 3, splits, spheres, squared radii and cascade scales;
/// "SHADOWS_SINGLE_CASCADE" below two cascades. The caller sets "_World2Shadow".
void SetShadowMatrices(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                       const Vector4f splitSpheres[4], ShaderKeywordSet& keywords);
