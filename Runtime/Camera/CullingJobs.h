#pragma once
// The renderer culling jobs, the occlusion jobs that run before them, the culling primitives
// they share with shadow-caster culling and culling groups, and the shadow-caster culling
// planes. Every job writes only its own block of the output; the combine steps compact.
//
// Index of this file
//   1. Schedulers
//   2. Primitives (run on worker threads)
//   3. Shadow-caster culling planes
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Math/Vector4.h"

class Object;
struct ShadowCullData;

constexpr int kMinRenderersPerCullingJob = 256;
constexpr int kMaxCullingBlocks = 16;

// ---------------------------------------------------------------------------------------
// 1. Schedulers

/// One parallel job per non-empty renderer type after dependsOn (the occlusion jobs); fence
/// completes when every type's list is combined. Each output list needs room for its type's count.
void ScheduleRendererCullingJobs(JobGroupHandle& fence, JobGroupHandle dependsOn,
                                 const SceneCullingParameters& parameters, CullingOutput& output);
/// 1 part below 3 workers or with singlePartOcclusion set, else 6; a failing part switches the
/// output's occlusion culling off.
void ScheduleOcclusionCullingJobs(JobGroupHandle& fence, const SceneCullingParameters& parameters,
                                  CullingOutput& output);
int CountNonEmptyRendererTypes(const RendererCullData lists[CullingOutput::kRendererTypeCount]);
/// The scene settings manager (manager slot 23); null, as this player creates none.
Object* GetSceneSettings();

/// TempAlloc, 16-byte aligned, size 0.
void AllocateCullingList(IndexList& list, int capacity);
void FreeCullingList(IndexList& list);

// ---------------------------------------------------------------------------------------
// 2. Primitives: "list" is filtered in place, keeping order and compacting to the front.

/// The caster test's inputs (see the shadow culling).
struct ShadowCasterCullContext
{
    const ShadowCullData* shadowCullData = nullptr;
    bool excludeLightmapped = false;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // spot lights
    Matrix4x4f worldToLocal;
    Matrix4x4f spotProjection;
    Plane spotPlanes[6];
    // point lights
    Sphere sphere;
};

/// The layer is in the culling mask, the node has a renderer that is not being removed, and
/// it has no LOD mask or one that meets its group's active levels. Inline: every job's inner loop.
inline bool IsNodeVisible(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0 || node.renderer == nullptr ||
        node.pendingRemoval != 0)
        return false;
    if (node.lodMask == 0 || parameters.lodData == nullptr)
        return true;
    const LODDataRecord& set = parameters.lodData[node.lodDataSet];
    if (set.masks == nullptr || node.lodGroupIndex >= set.count)
        return false;
    return (node.lodMask & set.masks[node.lodGroupIndex]) != 0;
}
bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds,
                               const SceneCullingParameters& parameters);
void SelectVisibleNodesInRange(const SceneCullingParameters& parameters, const SceneNode* nodes, int first,
                               int end, IndexList& list);
void FilterIndicesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
void FilterIndicesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list);
void FilterVisibleIndices(const SceneCullingParameters& parameters, const SceneNode* nodes,
                          const AABB* bounds, IndexList& list);
void OcclusionCullingQuery(const AABB* bounds, void* occlusionVisibility, IndexList& list);
/// Writes the indices of [first, end) whose box is not outside the planes.
void CullBoundsInRange(const SceneCullingParameters& parameters, const AABB* bounds, int first, int end,
                       IndexList& list);
bool IsShadowCasterNode(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& bounds);
void FilterIndicesByNodeTest(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                             const ShadowCasterCullContext& context);
void FilterIndicesByNodeAndSphere(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                  const ShadowCasterCullContext& context);
void CullShadowCasterNodes(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                           const ShadowCasterCullContext& context);
bool IsInShadowCasterVolume(const ShadowCullData& data, const AABB& box);
/// Spheres as (centre, radius): inside sets bit in its state byte; outside clears it when clear.
void CullSpheresInRange(const SceneCullingParameters& parameters, const Vector4f* spheres, int first, int end,
                        uint8_t* states, uint8_t bit, bool clear);

// ---------------------------------------------------------------------------------------
// 3. Shadow-caster culling planes

struct ShadowCasterPlanes
{
    Plane planes[kMaxCullingPlanes];
    int count = 0;
};

/// lightVector: the direction of a directional light (type 1), else the light's position.
/// skip: six bytes, non-zero excludes that frustum plane.
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6],
                                        const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                                        int lightType, const Vector3f& lightVector, ShadowCasterPlanes& out,
                                        const uint8_t skip[6], float nearRatio, float farRatio);
/// False when the edge and the light direction are parallel (directional lights).
bool CalculateSilhouettePlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, int planeI, int planeJ, int planeK,
                              int lightType, float nearRatio, float farRatio, const Vector3f& lightVector,
                              Plane& out);
