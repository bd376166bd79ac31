/*
 * Builds the lists of visible renderers with parallel jobs, and derives the planes that bound
 * which objects can cast shadows into a view. The occlusion jobs go first: the renderer blocks
 * wait on them, then read the output's occlusion flag to choose between occlusion queries and
 * plane tests. Each block filters candidates inside its own stretch of a shared index array, and a
 * combine step closes the gaps and frees the job data. Jobs hold pointers to the parameters and
 * the output, so both must stay alive and in place until the fences complete.
 */
#include "Runtime/Camera/CullingJobs.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/ModuleInterfaces.h"

// ---- lists and small helpers ------------------------------------------------------------
void AllocateCullingList(IndexList& list, int capacity)
{
    // Frees the old array first, so the list passed in must be default-constructed or hold an
    // array from this allocator; an uninitialised pointer would be freed.
    FreeCullingList(list);
    if (capacity > 0)
        list.indices =
            static_cast<int32_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, capacity * sizeof(int32_t), 16));
    // A capacity of zero or less leaves null indices and a reserved size of 0.
    list.reservedSize = capacity > 0 ? capacity : 0;
}

void FreeCullingList(IndexList& list)
{
    if (list.indices)
        ORVEX_FREE(kMemTempAlloc, list.indices);
    // The reset nulls the pointer, so a second call on the same list frees nothing.
    list = IndexList();
}

// ScheduleRendererCullingJobs sizes its fence list with this count, so the test must agree with
// the one that skips empty types there.
int CountNonEmptyRendererTypes(const RendererCullData lists[CullingOutput::kRendererTypeCount])
{
    int count = 0;
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
        count += lists[t].count != 0 ? 1 : 0;
    return count;
}

Object* GetSceneSettings()
{
    return GetManagerPointerByIndex(ManagerContext::kSceneSettings);
}

namespace
{
// Projects the box's half-size onto the normal and asks whether even its most forward corner lies
// behind the plane. With normal (1,0,0), distance 0, centre x -3 and extent x 2, d is -3 and r is
// 2, so the box is outside; with extent x 3 the sum is 0 and the touching box stays.
inline bool BoxOutsidePlane(const AABB& box, const Vector3f& normal, float distance)
{
    const float d = Dot(normal, box.m_Center) + distance;
    const float r = std::fabs(normal.x) * box.m_Extent.x + std::fabs(normal.y) * box.m_Extent.y +
                    std::fabs(normal.z) * box.m_Extent.z;
    return d + r < 0.0f;
}

// Compacts the list in place and in order: from {4, 7, 9} with 7 rejected it leaves {4, 9} and
// size 2.
template <typename Keep> void KeepIndices(IndexList& list, Keep keep)
{
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        // The index is stored before the test, and a rejected one is overwritten by the next.
        // Since kept never exceeds i, no unread entry is lost.
        list.indices[kept] = index;
        kept += keep(index) ? 1 : 0;
    }
    list.size = kept;
}
} // namespace

// ---- primitives -------------------------------------------------------------------------
bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds,
                               const SceneCullingParameters& parameters)
{
    const float d = parameters.layerCullDistances[node.layer & 31];
    // A distance of 0 means no limit here. Only the box's centre is measured, so a large box can
    // be dropped while part of it is still within range.
    if (parameters.layerCullMode == kLayerCullSpherical)
        return d == 0.0f || SqrMagnitude(bounds.m_Center - parameters.position) <= d * d;
    // The layer's value stands in for the plane's own distance, so in this mode it must be a plane
    // distance along that normal, and 0 has no special meaning.
    if (parameters.layerCullMode == kLayerCullPlanar)
        return !BoxOutsidePlane(bounds, parameters.cullingPlanes[5].normal, d);
    return true;
}

// Rejected nodes are written too before being overwritten, so the list needs room for end - first
// indices even when few survive.
void SelectVisibleNodesInRange(const SceneCullingParameters& parameters, const SceneNode* nodes, int first,
                               int end, IndexList& list)
{
    int32_t* out = list.indices;
    int kept = 0;
    for (int i = first; i < end; ++i)
    {
        out[kept] = i;
        kept += IsNodeVisible(nodes[i], parameters) ? 1 : 0;
    }
    list.size = kept;
}

void FilterIndicesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    list.size = FilterAABBIndicesByOptimizedPlanes(
        bounds, list.indices, list.size, parameters.cullingPlanesSimd, parameters.GetSimdPlaneCount());
}

void FilterIndicesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list)
{
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    KeepIndices(list, [&](int32_t i) { return IsWithinLayerCullDistance(nodes[i], bounds[i], parameters); });
}

// Meant for a list whose indices are already filled in, as CombineRendererBlocks uses it for
// static renderers under occlusion culling.
void FilterVisibleIndices(const SceneCullingParameters& parameters, const SceneNode* nodes,
                          const AABB* bounds, IndexList& list)
{
    KeepIndices(list,
                [&](int32_t i)
                {
                    return IsNodeVisible(nodes[i], parameters) &&
                           IsWithinLayerCullDistance(nodes[i], bounds[i], parameters);
                });
}

void OcclusionCullingQuery(const AABB* bounds, void* occlusionVisibility, IndexList& list)
{
    // Without a service the list stays as it was, so this step culls nothing.
    if (IOcclusionCulling* service = GetIOcclusionCulling())
        service->QueryBoxes(bounds, occlusionVisibility, list);
}

void CullBoundsInRange(const SceneCullingParameters& parameters, const AABB* bounds, int first, int end,
                       IndexList& list)
{
    list.size = CullAABBRangeByOptimizedPlanes(bounds, first, end, parameters.cullingPlanesSimd,
                                               parameters.GetSimdPlaneCount(), list.indices);
}

bool IsShadowCasterNode(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& bounds)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->m_CastShadows == 0)
        return false;
    // With excludeLightmapped set, only renderers whose lightmap index is 0xFFFF remain casters.
    if (context.excludeLightmapped && renderer->m_LightmapIndex != 0xFFFF)
        return false;
    const uint32_t layer = node.layer & 31;
    if ((context.cullingMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& data = *context.shadowCullData;
    // A distance of 0 means the layer has no limit, in both the spherical and the planar form
    // below.
    const float d = data.layerCullDistances[layer];
    if (d == 0.0f)
        return true;
    if (data.layerCullSpherical)
        return SqrMagnitude(bounds.m_Center - data.cameraPosition) <= d * d;
    // Uses only the normal of the shadow far plane; the layer's distance, shifted by
    // forwardOffset, replaces the plane's own.
    return !BoxOutsidePlane(bounds, data.GetShadowFarPlane().normal, d + data.forwardOffset);
}

void FilterIndicesByNodeTest(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                             const ShadowCasterCullContext& context)
{
    KeepIndices(list, [&](int32_t i) { return IsShadowCasterNode(context, nodes[i], bounds[i]); });
}

void FilterIndicesByNodeAndSphere(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                  const ShadowCasterCullContext& context)
{
    // Comparing squared distances avoids a square root per box. The comparison is strict, so a box
    // that just touches the sphere is rejected.
    const float r2 = context.sphere.radius * context.sphere.radius;
    KeepIndices(list,
                [&](int32_t i)
                {
                    return IsShadowCasterNode(context, nodes[i], bounds[i]) &&
                           SqrDistancePointAABB(context.sphere.center, bounds[i]) < r2;
                });
}

// Tests each caster twice: its world box against the spot planes, then its local box against the
// same frustum moved into the object's space. The second test rejects rotated objects whose world
// box is much looser than their local one.
void CullShadowCasterNodes(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                           const ShadowCasterCullContext& context)
{
    const Matrix4x4f lightClip = context.spotProjection * context.worldToLocal;
    alignas(16) float worldPlanes[8 * 4];
    const int padded = PrepareOptimizedPlanes(context.spotPlanes, 6, worldPlanes);
    KeepIndices(list,
                [&](int32_t i)
                {
                    // The node test must come first: it rejects null renderers, and the lines
                    // below dereference the renderer.
                    if (!IsShadowCasterNode(context, nodes[i], bounds[i]) ||
                        !AABBInsideOptimizedPlanes(bounds[i], worldPlanes, padded))
                        return false;
                    const CachedTransformData& cached = nodes[i].renderer->GetCachedTransform();
                    Plane local[6];
                    // Planes extracted from light clip times object-to-world are already in the
                    // object's local space, so the local box needs no transforming.
                    ExtractFrustumPlanes(lightClip * cached.worldMatrix, local);
                    alignas(16) float localPlanes[8 * 4];
                    return AABBInsideOptimizedPlanes(cached.localAABB, localPlanes,
                                                     PrepareOptimizedPlanes(local, 6, localPlanes));
                });
}

bool IsInShadowCasterVolume(const ShadowCullData& data, const AABB& box)
{
    if (data.stableFit)
    {
        // The centre test is a shortcut: a centre inside the sphere already means the box meets
        // it. Otherwise the box's nearest point decides.
        const float r2 = data.cullingSphereRadius * data.cullingSphereRadius;
        return SqrMagnitude(box.m_Center - data.cullingSphereCenter) < r2 ||
               SqrDistancePointAABB(data.cullingSphereCenter, box) < r2;
    }
    return !BoxOutsidePlane(box, data.GetShadowFarPlane().normal, data.GetShadowFarPlane().distance);
}

void CullSpheresInRange(const SceneCullingParameters& parameters, const Vector4f* spheres, int first, int end,
                        uint8_t* states, uint8_t bit, bool clear)
{
    CullSphereRangeByOptimizedPlanes(spheres, first, end, parameters.cullingPlanesSimd,
                                     parameters.GetSimdPlaneCount(), states, bit, clear);
}

// ---- renderer culling jobs ----------------------------------------------------------------
namespace
{
struct alignas(16) RendererCullingJobData
{
    const SceneCullingParameters* parameters;
    void* occlusionVisibility;
    const RendererCullData* rendererList;
    // Points at the output's live flag instead of a copy, because the occlusion jobs can still
    // clear it after this job has been scheduled.
    const bool* useOcclusion;
    int32_t rendererType;
    IndexList* output;
    // On input each entry is a range of nodes; once its block has run, rangeSize holds the number
    // of survivors while startIndex is unchanged.
    BlockRange blocks[kMaxCullingBlocks];
    int32_t blockCount;
};

void CullRendererBlock(void* userData, unsigned blockIndex)
{
    RendererCullingJobData& job = *static_cast<RendererCullingJobData*>(userData);
    // Read when the block runs, not when it is scheduled, so a failed occlusion pass sends the
    // block down the plane path.
    const bool useOcclusion = LoadUseOcclusionCulling(*job.useOcclusion);
    // The static list is then already in the output, and CombineRendererBlocks filters it. Writing
    // here would overwrite those indices.
    if (job.rendererType == kStaticSceneRenderers && useOcclusion)
        return;
    BlockRange& block = job.blocks[blockIndex];
    const SceneCullingParameters& parameters = *job.parameters;
    const RendererCullData& renderers = *job.rendererList;
    const int first = static_cast<int>(block.startIndex);
    const int end = first + static_cast<int>(block.rangeSize);

    // A view into the shared output array beginning at this block's first node. Blocks cover
    // separate ranges and survivors never outnumber nodes, so they need no lock.
    IndexList list;
    list.indices = job.output->indices + first;
    list.reservedSize = end - first;
    SelectVisibleNodesInRange(parameters, renderers.nodes, first, end, list);
    if (useOcclusion)
        OcclusionCullingQuery(renderers.bounds, job.occlusionVisibility, list);
    else
        FilterIndicesByPlanes(parameters, renderers.bounds, list);
    FilterIndicesByLayerCullDistance(parameters, renderers.nodes, renderers.bounds, list);
    if (parameters.customCullCallback)
        parameters.customCullCallback(renderers.nodes, renderers.bounds, list, parameters.customCullUserData);
    // The end of the range was computed above, before this overwrites the size.
    block.rangeSize = static_cast<size_t>(list.size); // from here on: the block's survivors
}

void CombineRendererBlocks(void* userData)
{
    RendererCullingJobData* job = static_cast<RendererCullingJobData*>(userData);
    IndexList& output = *job->output;
    // Must be the same condition as the early return in CullRendererBlock; otherwise untouched
    // ranges would be counted as survivors.
    if (job->rendererType == kStaticSceneRenderers && LoadUseOcclusionCulling(*job->useOcclusion))
        FilterVisibleIndices(*job->parameters, job->rendererList->nodes, job->rendererList->bounds, output);
    else
    {
        size_t total = 0;
        for (int b = 0; b < job->blockCount; ++b)
        {
            const BlockRange& block = job->blocks[b];
            // Slides the survivors down to close the gap. If blocks starting at 0 and 256 each
            // keep 200, the second moves from 256 to 200 and the total becomes 400. Source and
            // target overlap there, hence memmove and not memcpy.
            if (total != block.startIndex && block.rangeSize)
                std::memmove(output.indices + total, output.indices + block.startIndex,
                             block.rangeSize * sizeof(int32_t));
            total += block.rangeSize;
        }
        output.size = static_cast<int32_t>(total);
    }
    // The combine step is the job data's last user, so it owns the freeing.
    ORVEX_FREE(kMemTempJobAlloc, job);
}
} // namespace

void ScheduleRendererCullingJobs(JobGroupHandle& fence, JobGroupHandle dependsOn,
                                 const SceneCullingParameters& parameters, CullingOutput& output)
{
    // Stays null when occlusion culling is off or there is no service.
    void* visibility = nullptr;
    const bool useOcclusion = LoadUseOcclusionCulling(output.useOcclusionCulling);
    if (useOcclusion)
        if (IOcclusionCulling* service = GetIOcclusionCulling())
            visibility = service->GetVisibility(output.occlusionQuery, parameters, output);

    JobFenceList* fences = BeginJobFenceList(fence, CountNonEmptyRendererTypes(parameters.rendererLists));
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
    {
        const RendererCullData& renderers = parameters.rendererLists[t];
        if (renderers.count == 0)
        {
            // No job or combine step runs for an empty type, so its size has to be reset here or
            // an old list would remain.
            output.visible[t].size = 0;
            continue;
        }
        auto* job = static_cast<RendererCullingJobData*>(
            ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RendererCullingJobData), 16));
        job->parameters = &parameters;
        job->occlusionVisibility = visibility;
        // Points into the caller's parameters, so those lists must not change before the fence
        // completes.
        job->rendererList = &renderers;
        job->useOcclusion = &output.useOcclusionCulling;
        job->rendererType = t;
        job->output = &output.visible[t];
        // One block is enough, as it normally returns at once. If occlusion culling is switched
        // off later, that single block culls the whole range itself.
        if (t == kStaticSceneRenderers && useOcclusion)
        {
            job->blocks[0] = BlockRange{0, static_cast<size_t>(renderers.count), 1};
            job->blockCount = 1;
        }
        else
            job->blockCount = SplitIntoBlockRanges(job->blocks, static_cast<size_t>(renderers.count),
                                                   kMinRenderersPerCullingJob);
        AddParallelForJobToFenceList(fences, &CullRendererBlock, job, job->blockCount, dependsOn,
                                     &CombineRendererBlocks);
    }
    EndJobFenceList(fences);
}

// ---- occlusion jobs -----------------------------------------------------------------------
namespace
{
constexpr int kMaxOcclusionParts = 6;

struct alignas(16) OcclusionJobData
{
    const SceneCullingParameters* parameters;
    int32_t partCount;
    CullingOutput* output;
    void* queries[kMaxOcclusionParts];
    int32_t status[kMaxOcclusionParts];
};

void ComputeOcclusionPart(void* userData, unsigned part)
{
    OcclusionJobData& job = *static_cast<OcclusionJobData*>(userData);
    IOcclusionCulling* service = GetIOcclusionCulling();
    // A non-zero status marks a failed part, so a missing service counts as a failure.
    job.status[part] = service
                           ? service->ComputePart(job.queries[part], static_cast<int>(part), job.partCount,
                                                  *job.parameters, job.parameters->occlusionOption)
                           : 1;
}

void CombineOcclusionParts(void* userData)
{
    OcclusionJobData* job = static_cast<OcclusionJobData*>(userData);
    IOcclusionCulling* service = GetIOcclusionCulling();
    bool failed = service == nullptr;
    for (int i = 0; i < job->partCount; ++i)
        failed |= job->status[i] != 0;
    // Merging needs every part: one non-zero status among six discards the whole result, and the
    // renderer jobs fall back to plane tests.
    if (failed)
        StoreUseOcclusionCulling(job->output->useOcclusionCulling, false);
    else
        service->MergeParts(job->queries, job->partCount, *job->output);
    // Starts at 1 because query 0 belongs to the output; the others were created for this job and
    // are released after failure as well.
    for (int i = 1; i < job->partCount && service; ++i)
        service->ReleaseQuery(job->queries[i]);
    ORVEX_FREE(kMemTempJobAlloc, job);
}
} // namespace

void ScheduleOcclusionCullingJobs(JobGroupHandle& fence, const SceneCullingParameters& parameters,
                                  CullingOutput& output)
{
    IOcclusionCulling* service = GetIOcclusionCulling();
    if (service == nullptr)
    {
        // No job is scheduled and the fence is left untouched; clearing the flag is what keeps the
        // renderer jobs on plane tests.
        StoreUseOcclusionCulling(output.useOcclusionCulling, false);
        return;
    }
    auto* job =
        static_cast<OcclusionJobData*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(OcclusionJobData), 16));
    job->parameters = &parameters;
    job->partCount =
        GetWorkerJobQueueThreadCount() < 3 || parameters.singlePartOcclusion != 0 ? 1 : kMaxOcclusionParts;
    job->output = &output;
    // The first part works directly in the output's own query; further parts get one each, so they
    // do not share a query while running.
    job->queries[0] = output.occlusionQuery;
    for (int i = 1; i < job->partCount; ++i)
        job->queries[i] = service->CreateQuery(parameters.occlusionData, nullptr, 0);
    for (int i = 0; i < kMaxOcclusionParts; ++i)
        job->status[i] = 0;
    ScheduleParallelForJob(fence, &ComputeOcclusionPart, job, job->partCount, &CombineOcclusionParts);
}

// ---- shadow-caster culling planes -------------------------------------------------------
namespace
{
enum FrustumPlane
{
    kLeft = 0,
    kRight,
    kBottom,
    kTop,
    kNear,
    kFar
};
// Goes around the frustum so that neighbours share an edge. Enum order would pair left with right,
// which have none in common.
const int kSideCycle[4] = {kLeft, kBottom, kRight, kTop};
// Indexed by FrustumPlane: the direction from the clip cube's centre to each face, with near at z
// -1 and far at z 1.
const Vector3f kClipDirections[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                     Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

Vector3f ClipToWorld(const Matrix4x4f& m, const Vector3f& p)
{
    const float* d = m.m_Data;
    const float w = d[3] * p.x + d[7] * p.y + d[11] * p.z + d[15];
    // Dividing by a w this close to zero would blow up, so such a point becomes the origin.
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return m.MultiplyPoint3(p) / w;
}

bool AddPlane(ShadowCasterPlanes& out, const Plane& plane)
{
    if (out.count >= kMaxCullingPlanes)
        return false;
    out.planes[out.count++] = plane;
    return true;
}
} // namespace

// Builds the plane through the frustum edge shared by planeI and planeJ and along the light:
// parallel to its direction for type 1, through its position otherwise. planeK gives the direction
// in which the edge runs. On failure out is not written.
bool CalculateSilhouettePlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, int planeI, int planeJ, int planeK,
                              int lightType, float nearRatio, float farRatio, const Vector3f& lightVector,
                              Plane& out)
{
    // The sum of two face directions is the midpoint of their shared edge, and stepping by planeK
    // either way gives its corners. Left and bottom with far give (-1,-1,0), then (-1,-1,-1) and
    // (-1,-1,1).
    const Vector3f edge = kClipDirections[planeI] + kClipDirections[planeJ];
    const Vector3f clip[2] = {edge - kClipDirections[planeK], edge + kClipDirections[planeK]};
    Vector3f ends[2];
    for (int e = 0; e < 2; ++e)
    {
        const Vector3f corner = ClipToWorld(clipToWorld, clip[e]);
        // In perspective the corners slide along their rays from the camera, so the ratios shorten
        // or lengthen the frustum; an orthographic view ignores them.
        if (orthographic)
            ends[e] = corner;
        else
            ends[e] = cameraPosition + (corner - cameraPosition) * (clip[e].z < 0.0f ? nearRatio : farRatio);
    }
    Vector3f e = ends[1] - ends[0];
    Vector3f n;
    if (lightType == 1)
    {
        const float length = Magnitude(e);
        // A collapsed edge becomes the zero vector, which makes the cross product zero and fails
        // the length test below.
        e = length <= 0.00001f ? Vector3f(0, 0, 0) : e / length;
        n = Cross(e, lightVector);
        const float nLength = Magnitude(n);
        if (nLength < 0.001f)
            return false;
        n = n / nLength;
    }
    else
    {
        n = Cross(e, lightVector - ends[0]);
        const float nLength = Magnitude(n);
        // Zero means the light lies on the edge's line, where no single plane is defined. Written
        // as a negation, the test also rejects NaN.
        if (!(nLength > 0.0f))
            return false;
        n = n / nLength;
    }
    out = Plane(n, -Dot(n, ends[0]));
    // The normal must point the same way as the two frustum normals, towards the kept side.
    // Negating both normal and distance turns the plane round without moving it.
    if (Dot(n, frustum[planeI].normal + frustum[planeJ].normal) < 0.0f)
        out = Plane(-out.normal, -out.distance);
    return true;
}

// Keeps the frustum planes beyond which nothing can throw a shadow into the view, then closes the
// openings left by the dropped ones with silhouette planes.
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6],
                                        const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                                        int lightType, const Vector3f& lightVector, ShadowCasterPlanes& out,
                                        const uint8_t skip[6], float nearRatio, float farRatio)
{
    out.count = 0;
    bool facesLight[6], usable[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = frustum[i];
        float s = Dot(plane.normal, lightVector);
        bool output;
        if (lightType == 1)
        {
            // Light leaving through a plane carries shadows away from the view, so casters beyond
            // it can go. With light (0,-1,0), the floor plane with normal (0,1,0) gives -1 and is
            // kept; the ceiling with (0,-1,0) gives 1 and is dropped.
            facesLight[i] = s < 0.0f;
            usable[i] = true;
            output = s < 0.0f;
        }
        else
        {
            // Now the light's signed distance from the plane. When the light is clearly outside,
            // casters between it and the plane can shadow the view, so the plane is dropped.
            s += plane.distance;
            if (s <= -0.01f)
            {
                output = false;
                facesLight[i] = false;
                usable[i] = true;
            }
            else
            {
                facesLight[i] = true;
                // A light within 0.01 of the plane makes its silhouette edges unreliable, so the
                // plane itself is kept but builds none.
                usable[i] = !(s < 0.01f);
                // Pushes the plane out until it passes through the light: with s at -0.004 the
                // distance grows by 0.004 and the light ends up exactly on it.
                if (s < 0.0f)
                    plane.distance -= s;
                output = true;
            }
        }
        if (output && skip[i] == 0)
            AddPlane(out, plane);
    }

    Plane silhouette;
    auto addSilhouette = [&](int p, int q, int k)
    {
        // Once the array is full, further planes are left out. The volume is then only looser, so
        // extra casters may remain but none is wrongly culled.
        if (out.count < kMaxCullingPlanes &&
            CalculateSilhouettePlane(orthographic, frustum, clipToWorld, cameraPosition, p, q, k, lightType,
                                     nearRatio, farRatio, lightVector, silhouette))
            AddPlane(out, silhouette);
    };
    // The four edges running from near to far. Only an edge between a kept and a dropped plane
    // lies on the outline seen from the light.
    for (int c = 0; c < 4; ++c)
    {
        const int p = kSideCycle[c], q = kSideCycle[(c + 1) % 4];
        if (skip[p] == 0 && facesLight[p] != facesLight[q] && usable[p] && usable[q])
            addSilhouette(p, q, kFar);
    }
    // The eight edges around the near and far faces. The next side in the cycle gives the edge's
    // direction: near and left with bottom run from (-1,1,-1) to (-1,-1,-1).
    for (int p = kNear; p <= kFar; ++p)
    {
        if (skip[p] != 0)
            continue;
        for (int c = 0; c < 4; ++c)
        {
            const int q = kSideCycle[c];
            if (facesLight[q] != facesLight[p] && usable[p] && usable[q])
                addSilhouette(p, q, kSideCycle[(c + 1) % 4]);
        }
    }
}
