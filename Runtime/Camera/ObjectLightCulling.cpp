/*
 * Finds the active lights that reach each visible renderer and lists them from most to least
 * important. ScheduleObjectLightCullingJobs copies the light data into one allocation and splits
 * the renderers into blocks. ObjectLightBlockJob fills a private list per block, and
 * CombineObjectLightBlocks joins the lists and frees the shared data. The jobs keep pointers to
 * the caller's visible, entry and offset arrays, so these must stay alive and must not be resized
 * by the caller until the fence completes.
 */
#include "Runtime/Camera/ObjectLightCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Intersection.h"

namespace
{
constexpr int kLightRendererPairsPerBlock = 500;
constexpr int kReservedEntriesPerRenderer = 5;

/// What the block jobs read of an active light, packed so that a renderer's walk over the
/// lights stays in a few cache lines.
struct ObjectLightRecord
{
    Vector3f position;
    float range;
    float rangeSquared;
    float importance; ///< the active light's, ×16 for a shadowed directional light
    float bias;
    uint32_t cullingMask;
    int32_t type;
    int32_t bakeState;
    AABB bounds;
};

ObjectLightRecord MakeObjectLightRecord(const ActiveLight& light)
{
    const SharedLightData& data = *light.lightData;
    ObjectLightRecord r;
    r.position = data.GetWorldPosition();
    r.range = data.m_Range;
    r.rangeSquared = data.m_Range * data.m_Range;
    r.importance = light.importance;
    if (light.type == kLightDirectional && data.m_Shadows.m_Type != 0)
        r.importance *= 16.0f;
    r.bias = GetLightRenderModeBias(light.renderMode);
    r.cullingMask = light.cullingMask;
    r.type = light.type;
    r.bakeState = light.bakeState;
    r.bounds = light.bounds;
    return r;
}

// Attenuation is measured at the renderer's centre. The bias is added afterwards, so distance does
// not weaken it.
float RecordImportance(const ObjectLightRecord& light, const Vector3f& rendererCentre)
{
    float importance = light.importance;
    if (light.type != kLightDirectional)
        importance *= ComputeLightAttenuation(SqrMagnitude(rendererCentre - light.position), light.range);
    return importance + light.bias;
}

struct ObjectLightBlock
{
    dynamic_array<ObjectLightEntry> entries{kMemTempJobAlloc};
};

// Belongs to the jobs once scheduled: the combine step destroys it. The alignment matches the 16
// passed to the allocation.
struct alignas(16) ObjectLightJobData
{
    dynamic_array<uint8_t> needsLights = dynamic_array<uint8_t>(kMemTempJobAlloc);
    VisibleNode* visible;
    size_t visibleCount;
    dynamic_array<ObjectLightRecord> lights{kMemTempJobAlloc};
    dynamic_array<Matrix4x4f> spotClip{kMemTempJobAlloc}; ///< per active light; spot lights only
    size_t firstOffScreen;
    dynamic_array<ObjectLightEntry>* entries;
    dynamic_array<int32_t>* offsets;
    int32_t renderingPath;
    bool probesInterpolate;
    bool probePositionsExist;
    BlockRange blocks[kMaxCullingBlocks];
    ObjectLightBlock blockLists[kMaxCullingBlocks];
    int32_t blockCount;
};

// Boxes that only touch do not count: extents 1 and 2 with centres 3 apart on an axis give 3 < 3,
// which is false.
bool BoxesOverlapStrictly(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    const Vector3f e = a.m_Extent + b.m_Extent;
    return std::fabs(d.x) < e.x && std::fabs(d.y) < e.y && std::fabs(d.z) < e.z;
}

bool LightTouchesRenderer(const ObjectLightRecord& light, const Matrix4x4f& spotClip, const VisibleNode& node)
{
    if (light.type == kLightDirectional)
        return true;
    if (light.type == kLightSpot)
    {
        // The cheap world-box test goes first. Taking the planes from spot clip times world matrix
        // puts them in the renderer's local space, so the local box is tested without growing it
        // to a world-aligned one.
        if (!BoxesOverlapStrictly(light.bounds, node.worldAABB))
            return false;
        Plane planes[6];
        ExtractFrustumPlanes(spotClip * node.worldMatrix, planes);
        return AABBInsidePlanes(node.localAABB, planes, 6);
    }
    if (!(SqrDistancePointAABB(light.position, node.worldAABB) < light.rangeSquared))
        return false;
    return IntersectSphereTransformedAABB(node.localAABB, node.worldMatrix, TransformType(node.transformType),
                                          Sphere(light.position, light.range));
}

// Runs in parallel with the other blocks but writes only its own renderers' nodes and offsets and
// its own list, so it takes no lock.
void ObjectLightBlockJob(void* userData, unsigned blockIndex)
{
    ObjectLightJobData& job = *static_cast<ObjectLightJobData*>(userData);
    const BlockRange& block = job.blocks[blockIndex];
    dynamic_array<ObjectLightEntry>& entries = job.blockLists[blockIndex].entries;
    int32_t* offsets = job.offsets->data();
    const dynamic_array<ObjectLightRecord>& lights = job.lights;
    for (size_t i = block.startIndex; i < block.startIndex + block.rangeSize; ++i)
    {
        // Counts from the start of this block's list until the combine step adds the base. It is
        // written before the skip below so that a renderer without lights gets an empty range.
        offsets[i] = int32_t(entries.size());
        VisibleNode& node = job.visible[i];
        node.litByOffScreenLight = false;
        if (!job.needsLights[i])
            continue;
        const BaseRenderer& renderer = *node.renderer;
        // The mask keeps the shift within 0 to 31; shifting a 32-bit value further is undefined.
        const uint32_t layerBit = 1u << (renderer.RendererLayer() & 31);
        // Lightmap indices from 0xFFFE up do not count as a lightmap, and probes count only on
        // rendering paths other than 0. A renderer that passes skips the lights whose bake state
        // is 1.
        const bool bakedLit =
            renderer.m_LightmapIndex < 0xFFFE ||
            (job.renderingPath != 0 &&
             RendererUsesLightProbes(renderer, job.probesInterpolate, job.probePositionsExist));
        const size_t first = entries.size();
        const Vector3f centre = node.worldAABB.m_Center;
        bool offScreen = false;
        for (size_t j = 0; j < lights.size(); ++j)
        {
            const ObjectLightRecord& light = lights[j];
            if ((bakedLit && light.bakeState == 1) || (light.cullingMask & layerBit) == 0)
                continue;
            if (!LightTouchesRenderer(light, job.spotClip[j], node))
                continue;
            entries.push_back(ObjectLightEntry{int32_t(j), RecordImportance(light, centre)});
            offScreen |= j >= job.firstOffScreen;
        }
        // Sorts only this renderer's part of the list; the order among equal importances is
        // unspecified.
        std::sort(entries.begin() + first, entries.end(),
                  [](const ObjectLightEntry& a, const ObjectLightEntry& b) { return a.importance > b.importance; });
        node.litByOffScreenLight = offScreen;
    }
}

// Must run after all block jobs, whose lists it reads. Blocks are joined in order, so offsets rise
// across the whole array: if block 0 holds 7 entries, a local offset of 3 in block 1 becomes 10.
void CombineObjectLightBlocks(void* userData)
{
    ObjectLightJobData* job = static_cast<ObjectLightJobData*>(userData);
    size_t total = 0;
    for (int b = 0; b < job->blockCount; ++b)
        total += job->blockLists[b].entries.size();
    dynamic_array<ObjectLightEntry>& entries = *job->entries;
    dynamic_array<int32_t>& offsets = *job->offsets;
    entries.clear();
    entries.reserve(total);
    for (int b = 0; b < job->blockCount; ++b)
    {
        const BlockRange& block = job->blocks[b];
        const int32_t base = int32_t(entries.size());
        for (size_t i = block.startIndex; i < block.startIndex + block.rangeSize; ++i)
            offsets[i] += base;
        const dynamic_array<ObjectLightEntry>& list = job->blockLists[b].entries;
        entries.resize_uninitialized(size_t(base) + list.size());
        if (!list.empty())
            std::memcpy(entries.data() + base, list.data(), list.size() * sizeof(ObjectLightEntry));
    }
    // The extra last offset closes the final renderer's range.
    offsets[job->visibleCount] = int32_t(total);
    // Placement new made the object, so its destructor is called by hand before the memory is
    // freed. Nothing may use the job data after this.
    job->~ObjectLightJobData();
    ORVEX_FREE(kMemTempJobAlloc, job);
}

// On paths 2 and 3 a renderer needs no list when the deferred pass draws every material slot.
// Without the hook the answer is yes, and a renderer with no slots is judged by an empty material
// reference.
bool NeedsPerObjectLights(const BaseRenderer& renderer, int renderingPath)
{
    if (renderingPath != 2 && renderingPath != 3)
        return true;
    const auto drawnDeferred = GetRenderNodeMaterialHooks().isDrawnByDeferredPass;
    if (!drawnDeferred)
        return true;
    const int slots = renderer.MaterialSlotCount();
    for (int s = 0; s < slots; ++s)
        if (!drawnDeferred(renderer.MaterialInSlot(s), renderingPath))
            return true;
    return slots == 0 && !drawnDeferred(PPtr<Material>(), renderingPath);
}
} // namespace

float ComputeObjectLightImportance(const ActiveLight& light, const Vector3f& rendererCentre)
{
    return RecordImportance(MakeObjectLightRecord(light), rendererCentre);
}

void ScheduleObjectLightCullingJobs(JobGroupHandle& fence, int renderingPath, dynamic_array<VisibleNode>& visible,
                                    const ActiveLights& lights, dynamic_array<ObjectLightEntry>& entries,
                                    dynamic_array<int32_t>& offsets)
{
    // Leaves the fence, entries and offsets untouched, so the caller must not take their old
    // content for a result.
    if (visible.empty() || lights.records.empty())
        return;
    const size_t R = visible.size(), L = lights.records.size();
    void* memory = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ObjectLightJobData), 16);
    ObjectLightJobData* job = new (memory) ObjectLightJobData();
    job->visible = visible.data();
    job->visibleCount = R;
    // Relies on the records being ordered directional, visible spot, visible point, then the rest:
    // counts of 1, 2 and 3 make index 6 the first off-screen light.
    job->firstOffScreen = size_t(lights.directionalCount + lights.visibleSpotCount + lights.visiblePointCount);
    job->entries = &entries;
    job->offsets = &offsets;
    job->renderingPath = renderingPath;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    job->probesInterpolate = lightmaps && lightmaps->HasLightProbeTetrahedra();
    job->probePositionsExist = lightmaps && lightmaps->HasLightProbePositions();

    job->lights.resize_uninitialized(L);
    job->spotClip.resize_uninitialized(L);
    for (size_t j = 0; j < L; ++j)
    {
        const ActiveLight& light = lights.records[j];
        job->lights[j] = MakeObjectLightRecord(light);
        // Other lights leave their matrix uninitialized; LightTouchesRenderer reads it only for
        // spots.
        if (light.type != kLightSpot)
            continue;
        const SharedLightData& data = *light.lightData;
        Matrix4x4f projection, flip;
        // The near distance grows with the range but never drops below 0.0001: range 100 gives
        // 0.001, range 1 gives 0.0001.
        projection.SetPerspectiveFromCotangent(data.m_SpotCotangent, std::max(data.m_Range * 0.00001f, 0.0001f),
                                               data.m_Range);
        flip.SetScaling(Vector3f(1, 1, -1));
        job->spotClip[j] = projection * flip * data.m_WorldToLocal;
    }

    job->needsLights.resize_uninitialized(R);
    for (size_t i = 0; i < R; ++i)
        job->needsLights[i] = NeedsPerObjectLights(*visible[i].renderer, renderingPath) ? 1 : 0;

    // Ten lights and 200 renderers make 2000 pairs, so c is 4 and a block gets 50 renderers. When
    // c exceeds the number of renderers the division gives 0, which is raised to 1.
    const size_t c = (L * R + kLightRendererPairsPerBlock - 1) / kLightRendererPairsPerBlock;
    const size_t perBlock = std::max<size_t>(R / std::max<size_t>(c, 1), 1);
    job->blockCount = SplitIntoBlockRanges(job->blocks, R, perBlock);
    for (int b = 0; b < job->blockCount; ++b)
        job->blockLists[b].entries.reserve(job->blocks[b].rangeSize * kReservedEntriesPerRenderer);
    // Sized before scheduling because the block jobs write through a raw pointer; the extra slot
    // is for the closing offset.
    offsets.resize_uninitialized(R + 1);
    ScheduleParallelForJob(fence, &ObjectLightBlockJob, job, job->blockCount, &CombineObjectLightBlocks);
}
