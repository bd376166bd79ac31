/*
 * Runs one camera's cull from the scene's renderer lists to prepared nodes, lights and shadow
 * records. Worker jobs are chained by fences: renderer culling, a set-up job that sizes the
 * output, one job per renderer type that splits its visible indices into blocks, and a combine
 * that gathers the renderers needing callbacks. Meanwhile the calling thread culls lights and
 * shadows; it then waits, runs hooks and messages, copies transforms into the nodes and schedules
 * the per-object light jobs. The node jobs share one NodePreparationData, which the combine frees.
 */
#include "Runtime/Camera/CullScene.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/ObjectLightCulling.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

// ---- node preparation -------------------------------------------------------------------
namespace
{
constexpr int kMinNodesPerPreparationJob = 500;

struct NodePreparationData;

// The blocks of one renderer type, and the user data of its block jobs. It must stay at its
// address while they run, which holds because it sits inside NodePreparationData.
struct NodeTypeBlocks
{
    NodePreparationData* owner;
    int32_t type;
    BlockRange blocks[kMaxCullingBlocks];
    int32_t blockCount;
    JobGroupHandle fence;
    int32_t* collected[kMaxCullingBlocks]; ///< TempJobAlloc; the block's indices for the combine
    int32_t collectedCount[kMaxCullingBlocks];
};

// Allocated as raw memory, with no constructor run, so each field must be written before it is
// read: ScheduleNodePreparation fills the pointers, the type count and the cleared fences,
// SetUpNodePreparation the offsets and hook flags, ScheduleTypeBlocks the blocks.
struct alignas(16) NodePreparationData
{
    const SceneCullingParameters* parameters;
    CullResults* results;
    int32_t typeCount;
    size_t offsets[CullingOutput::kRendererTypeCount];
    bool typeHasHooks[RuntimeHooks::kRendererTypeCount];
    NodeTypeBlocks types[CullingOutput::kRendererTypeCount];
};

bool TypeHasHooks(const NodePreparationData& data, const BaseRenderer& renderer)
{
    const int type = renderer.GetRendererType();
    // The bound is tested first because a type at or past kRendererTypeCount has no slot in
    // typeHasHooks; it counts as unhooked.
    return type < RuntimeHooks::kRendererTypeCount && data.typeHasHooks[type];
}

bool WantsCollection(const NodePreparationData& data, const SceneNode& node)
{
    return node.sendWillRenderObject || TypeHasHooks(data, *node.renderer);
}

// Runs after the renderer culling, whose visible counts it reads, and before any block job, which
// needs the offsets and the sized array.
void SetUpNodePreparation(void* userData)
{
    NodePreparationData& data = *static_cast<NodePreparationData*>(userData);
    const CullingOutput& output = data.results->cullingOutput;
    size_t total = 0;
    for (int t = 0; t < data.typeCount; ++t)
    {
        // Running sum of the counts: visible sizes 3, 0 and 5 give offsets 0, 3 and 3 and a total
        // of 8 nodes.
        data.offsets[t] = total;
        total += static_cast<size_t>(output.visible[t].size);
    }
    // Block jobs write through data(), so the array gets its full size here and must not grow
    // while they run.
    data.results->visibleNodes.resize_initialized(total, VisibleNode());
    const RuntimeHooks& hooks = GetRuntimeHooks();
    for (int t = 0; t < RuntimeHooks::kRendererTypeCount; ++t)
        data.typeHasHooks[t] = !hooks.rendererTypeCulled[t].IsEmpty();
}

// Handles one block of one type. The node for a list position goes to the same position in the
// output, so the order of the visible list is kept and blocks write to separate slots without a
// lock.
void PrepareNodeBlock(void* userData, unsigned blockIndex)
{
    NodeTypeBlocks& type = *static_cast<NodeTypeBlocks*>(userData);
    const NodePreparationData& data = *type.owner;
    const IndexList& visible = data.results->cullingOutput.visible[type.type];
    const SceneNode* nodes = data.parameters->rendererLists[type.type].nodes;
    const LODDataRecord* lodData = data.parameters->lodData;
    const BlockRange& block = type.blocks[blockIndex];
    int32_t* collected = type.collected[blockIndex];
    int32_t count = 0;
    // With offset 3, position 4 of this type lands in visibleNodes[7].
    VisibleNode* out = data.results->visibleNodes.data() + data.offsets[type.type];
    for (size_t position = block.startIndex; position < block.startIndex + block.rangeSize; ++position)
    {
        const int32_t i = visible.indices[position];
        const SceneNode& node = nodes[i];
        if (WantsCollection(data, node))
            collected[count++] = i;
        VisibleNode& visibleNode = out[position];
        visibleNode.renderer = node.renderer;
        visibleNode.lodFade = 0.0f;
        // A node without a LOD mask, or a cull without LOD data, keeps the fade of 0 set above.
        if (node.lodMask != 0 && lodData)
        {
            const LODDataRecord& set = lodData[node.lodDataSet];
            visibleNode.lodFade =
                LODGroupManager::CalculateLODFade(node.lodGroupIndex, node.lodMask, set.masks, set.fades);
        }
    }
    type.collectedCount[blockIndex] = count;
}

void ScheduleTypeBlocks(void* userData, unsigned typeIndex)
{
    NodePreparationData& data = *static_cast<NodePreparationData*>(userData);
    NodeTypeBlocks& type = data.types[typeIndex];
    // A type with nothing visible keeps a block count of 0 and its cleared fence, so the combine
    // finds nothing to read or free for it.
    type.blockCount = 0;
    const size_t visible = static_cast<size_t>(data.results->cullingOutput.visible[typeIndex].size);
    if (visible == 0)
        return;
    type.blockCount = SplitIntoBlockRanges(type.blocks, visible, kMinNodesPerPreparationJob);
    for (int b = 0; b < type.blockCount; ++b)
    {
        // Sized for the worst case, in which every node of the block is collected, so
        // PrepareNodeBlock can append without a bounds check.
        type.collected[b] = static_cast<int32_t*>(
            ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, type.blocks[b].rangeSize * sizeof(int32_t), 16));
        type.collectedCount[b] = 0;
    }
    // This job ends without waiting for its blocks; type.fence is what stands for them.
    ScheduleParallelForJob(type.fence, &PrepareNodeBlock, &type, type.blockCount);
}

// Appends on one thread, so the result lists need no lock. Going by type, then block, then
// position makes the callback order independent of which worker finished first.
void CombineNodePreparation(void* userData)
{
    NodePreparationData* data = static_cast<NodePreparationData*>(userData);
    CullResults& results = *data->results;
    for (int t = 0; t < data->typeCount; ++t)
    {
        NodeTypeBlocks& type = data->types[t];
        // The combine follows the ScheduleTypeBlocks jobs, not the block jobs those started.
        // Without this wait the collected indices and counts could still be changing.
        WaitForJobGroup(type.fence);
        const SceneNode* nodes = data->parameters->rendererLists[t].nodes;
        for (int b = 0; b < type.blockCount; ++b)
        {
            for (int32_t k = 0; k < type.collectedCount[b]; ++k)
            {
                const SceneNode& node = nodes[type.collected[b][k]];
                BaseRenderer* renderer = node.renderer;
                // Collected means wanted for at least one of two reasons, so both are tested
                // again; a renderer can enter both lists.
                if (node.sendWillRenderObject)
                    results.onWillRenderObjectRenderers.push_back(renderer);
                if (TypeHasHooks(*data, *renderer))
                    results.rendererTypeLists[renderer->GetRendererType()].push_back(renderer);
            }
            ORVEX_FREE(kMemTempJobAlloc, type.collected[b]);
        }
    }
    // Every type fence has been waited for above, so no block job can still reach the data.
    ORVEX_FREE(kMemTempJobAlloc, data);
}
} // namespace

void ScheduleNodePreparation(const SceneCullingParameters& parameters, CullResults& results)
{
    auto* data = static_cast<NodePreparationData*>(
        ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(NodePreparationData), 16));
    // Both are kept by address: parameters and results have to outlive nodePreparationFence.
    data->parameters = &parameters;
    data->results = &results;
    data->typeCount = CullingOutput::kRendererTypeCount;
    for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
    {
        NodeTypeBlocks& type = data->types[t];
        type.owner = data;
        type.type = t;
        type.blockCount = 0;
        type.fence = JobGroupHandle();
    }
    // Needed only to order the two schedules; callers wait for nodePreparationFence instead.
    JobGroupHandle setUp;
    ScheduleJobAfter(setUp, &SetUpNodePreparation, data, results.rendererCullingFence);
    ScheduleParallelForJobAfter(results.nodePreparationFence, &ScheduleTypeBlocks, data,
                                CullingOutput::kRendererTypeCount, setUp, &CombineNodePreparation);
}

// ---- the driver -------------------------------------------------------------------------
void CullScene(SceneCullingParameters& parameters, Camera& camera, CullResults& results)
{
    // Has to come first: ScheduleNodePreparation takes rendererCullingFence as its dependency, and
    // the light jobs take occlusionFence.
    ScheduleRendererCullingJobs(results.rendererCullingFence, results.occlusionFence, parameters,
                                results.cullingOutput);
    ScheduleNodePreparation(parameters, results);
    if (parameters.cullLights)
    {
        // The camera's cull makes the shadow record first; a direct caller gets one here.
        if (!results.shadowCullData)
        {
            results.shadowCullData = ORVEX_NEW(ShadowCullData, kMemTempAlloc)();
            SetupShadowCullData(camera, camera.GetPosition(), results.replacement, parameters,
                                *results.shadowCullData);
        }
        CullLightsAndShadows(parameters, results);
    }

    // The hook below receives the culling output, so the lists in it must be complete.
    WaitForJobGroup(results.rendererCullingFence);
    RuntimeHooks& hooks = GetRuntimeHooks();
    hooks.rendererSceneCulled.Invoke(&results.cullingOutput, parameters.rendererLists);

    // Covers the combine as well, which fills the per-type lists and the OnWillRenderObject list
    // used next.
    WaitForJobGroup(results.nodePreparationFence);
    for (int t = 0; t < RuntimeHooks::kRendererTypeCount; ++t)
    {
        const dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[t];
        if (!list.empty())
            hooks.rendererTypeCulled[t].Invoke(list.data(), static_cast<int>(list.size()), camera);
    }
    SendOnWillRenderObject(results.onWillRenderObjectRenderers);

    for (VisibleNode& node : results.visibleNodes)
    {
        // Comes after the hooks and messages, whose code may change a renderer; a copy made in the
        // worker jobs would miss that. The assignment replaces only the CachedTransformData part,
        // so renderer and lodFade stay as PrepareNodeBlock set them.
        node.renderer->RefreshIfDirty();
        static_cast<CachedTransformData&>(node) = node.renderer->GetCachedTransform();
    }
    // Scheduled last because it takes the finished nodes and active lights. Its fence stays open
    // on return and is waited for in WaitForCulling.
    if (parameters.cullLights)
        ScheduleObjectLightCullingJobs(results.objectLightFence, parameters.renderingPath, results.visibleNodes,
                                       results.activeLights, results.objectLightEntries,
                                       results.objectLightOffsets);
}

void SendOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    if (renderers.empty())
        return;
    RendererScene* scene = GetRendererScenePtr();
    // Without a renderer scene there is nothing to lock, but the messages are still sent.
    if (scene)
        scene->SetRemovalLock(true);
    for (BaseRenderer* renderer : renderers)
    {
        // Renderer components are a Component and a BaseRenderer; intermediate renderers are not.
        Component* component = dynamic_cast<Component*>(renderer);
        GameObject* gameObject = component ? component->GetGameObjectPtr() : nullptr;
        if (!gameObject)
            continue;
        MessageData data;
        gameObject->SendMessageToComponents(kOnWillRenderObject, data);
    }
    if (scene)
        scene->SetRemovalLock(false);
}

// ---- lights and shadows ------------------------------------------------------------------
void CullLightsAndShadows(SceneCullingParameters& parameters, CullResults& results)
{
    ActiveLights& active = results.activeLights;
    LightManager* manager = GetLightManagerPtr();
    // With no manager, no lights or no shadow record, both flags are cleared and no job is
    // scheduled.
    if (!manager || manager->IsEmpty() || !results.shadowCullData)
    {
        active.hasMainLight = false;
        active.directionalShadows = false;
        return;
    }
    const ShadowCullData& shadowData = *results.shadowCullData;
    const size_t lightCount = manager->GetAllLights().size();
    active.spheres.reserve(lightCount);
    dynamic_array<SharedLightData*> directional(kMemTempAlloc);
    directional.reserve(lightCount);
    LocalLightCullData local;
    local.lights.reserve(lightCount);
    local.shadowFlags.reserve(lightCount);
    CullLights(directional, local, active.spheres, *shadowData.camera);

    active.records.reserve(directional.size() + local.lights.size());
    AddActiveDirectionalLights(directional.data(), directional.size(), active);
    // Room for one shadow record per light, so records already handed to
    // ScheduleShadowCullingForLights stay in place when the local lights add theirs below.
    results.shadowedLights.reserve(active.records.capacity());
    AddShadowedLightRecords(active, results.shadowedLights, 0, size_t(active.directionalCount));

    // The result storage has to exist before the light jobs are scheduled on it.
    local.AllocateResults();
    JobGroupHandle lightFence;
    ScheduleLightCullingJobs(lightFence, results.occlusionFence, parameters, active.spheres.data(), local,
                             shadowData);
    // Only directional lights have records at this point; their shadow culling can overlap with
    // the light jobs.
    ScheduleShadowCullingForLights(results.shadowedLights.size(), parameters, results);
    // The light jobs use local, which lives on this stack, so the wait must precede both the
    // set-up that reads it and the return.
    WaitForJobGroup(lightFence);
    SetupActiveLocalLights(shadowData, local, active.spheres.data(), active);

    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality && quality->GetCurrent().shadows != 0 && parameters.renderingPath != 0)
    {
        // Visible local lights follow the directional ones: 1 directional, 2 visible spots and 3
        // visible points give the range [1, 6). Off-screen lights are not counted in.
        const size_t first = size_t(active.directionalCount);
        // Marks where the directional records end, so that PrepareShadowedLights gets only the new
        // ones.
        const size_t before = results.shadowedLights.size();
        AddShadowedLightRecords(active, results.shadowedLights, first,
                                first + size_t(active.visibleSpotCount + active.visiblePointCount));
        if (results.shadowedLights.size() > before)
            PrepareShadowedLights(before, results.shadowedLights.size(), results);
    }
}

void AddShadowedLightRecords(ActiveLights& lights, dynamic_array<ShadowCasterCullRecord>& records,
                             size_t first, size_t end)
{
    const ShadowCasterCullRecord* before = records.data();
    for (size_t i = first; i < end && i < lights.records.size(); ++i)
    {
        ActiveLight& light = lights.records[i];
        // Cleared before the tests, so a light that gets no record does not keep an old pointer.
        light.shadowedLight = nullptr;
        if (!light.visible || !light.shadowsInRange || !light.lightData || light.lightData->m_Shadows.m_Type == 0)
            continue;
        ShadowCasterCullRecord& record = records.push_back();
        record = ShadowCasterCullRecord();
        // An index stays valid when either array moves. The loop at the end uses it to set
        // shadowedLight for old and new records alike.
        record.activeLightIndex = static_cast<int32_t>(i);
    }
    // Growing moves the records: every active light is pointed at its record again.
    if (records.data() != before || first < end)
        for (ShadowCasterCullRecord& record : records)
            lights.records[record.activeLightIndex].shadowedLight = &record;
}
