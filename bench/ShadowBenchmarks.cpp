// Shadow culling and shadow-map preparation.
// BM_ShadowCasterCulling: 10k caster nodes for one directional light through the caster jobs
// (ranges of 4096 nodes on the job queue, then the combine), beside the same plane and node
// tests over the whole list in a plain loop on one thread. Wall-clock times, since the work
// runs on the workers; both print the caster count as a check.
// BM_ShadowCascadeSetup: one directional light's four-cascade preparation over 1000 casters
// (render nodes, caster parts, the cascades' fits and matrices and the cascade masks); the
// label gives microseconds per light.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
constexpr int kCasterNodes = 10000;
constexpr int kCascadeCasters = 1000;

class QuietRenderer : public BaseRenderer
{
public:
    QuietRenderer() : BaseRenderer(1) {}
    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    void RefreshCachedTransform() override {}
};

/// A camera at the origin looking down -z (60 degrees, square, near 0.3, far 100) with a
/// shadow distance of 20, as the camera's cull records it.
void MakeShadowCullData(ShadowCullData& data)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    data.cameraWorldToClip = data.shadowWorldToClip = projection;
    InvertGeneralMatrix4x4(projection, data.clipToWorld);
    data.cameraPosition = Vector3f(0, 0, 0);
    data.viewDirection = Vector3f(0, 0, -1);
    data.shadowDistance = 20.0f;
    data.projectionNear = 0.3f;
    data.projectionFar = 100.0f;
    data.distanceRatio = 0.2f;
    data.pixelWidth = data.pixelHeight = 512;
    ExtractFrustumPlanes(projection, data.shadowCullPlanes);
    data.shadowCullPlanes[5] = Plane(Vector3f(0, 0, 1), 20.0f);
    for (int i = 0; i < 6; ++i)
        data.cameraShadowCullPlanes[i] = data.shadowCullPlanes[i];
    data.cullingSphereRadius = 1e15f;
}

SharedLightData* MakeSun()
{
    SharedLightData* light = ORVEX_NEW(SharedLightData, kMemVertexData)();
    light->m_Type = kLightDirectional;
    light->m_Shadows.m_Type = 1;
    Quaternionf rotation = Quaternionf::Identity();
    QuaternionFromLookDirection(Normalize(Vector3f(1, -1, -1)), Vector3f(0, 1, 0), rotation);
    light->m_LocalToWorld.SetTranslationRotation(Vector3f(0, 0, 0), rotation);
    InvertGeneralMatrix4x4(light->m_LocalToWorld, light->m_WorldToLocal);
    light->Precalc();
    return light;
}

struct CasterScene
{
    std::vector<QuietRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    explicit CasterScene(int count) : renderers(size_t(count))
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(1.0f, 60.0f);
        for (int i = 0; i < count; ++i)
        {
            const float z = depth(random);
            renderers[size_t(i)].m_CastShadows = i % 7 == 0 ? 0 : 1;
            SceneNode node;
            node.renderer = &renderers[size_t(i)];
            nodes.push_back(node);
            bounds.push_back(
                AABB(Vector3f(unit(random) * z, unit(random) * z - 2.0f, -z), Vector3f(0.5f, 0.5f, 0.5f)));
        }
    }
};

struct CullingFixture
{
    CasterScene scene{kCasterNodes};
    CullResults results;

    CullingFixture()
    {
        if (!GetJobQueue())
            CreateJobSystem(3);
        results.shadowCullData = ORVEX_NEW(ShadowCullData, kMemTempAlloc)();
        MakeShadowCullData(*results.shadowCullData);
        SceneCullingParameters& parameters = results.sceneCullingParameters;
        parameters.rendererLists[kDynamicSceneRenderers] =
            RendererCullData{scene.bounds.data(), scene.nodes.data(), scene.nodes.size()};
        ActiveLight& light = results.activeLights.records.push_back();
        light.lightData = MakeSun();
        light.type = kLightDirectional;
        light.visible = light.shadowsInRange = true;
        results.shadowedLights.reserve(1);
        AddShadowedLightRecords(results.activeLights, results.shadowedLights, 0, 1);
    }
};

void BM_ShadowCasterCulling(benchmark::State& state)
{
    static CullingFixture f;
    ShadowCasterCullRecord& record = f.results.shadowedLights[0];
    for (auto _ : state)
    {
        for (IndexList& list : record.casterLists)
            FreeCullingList(list);
        ScheduleShadowCullingForLights(1, f.results.sceneCullingParameters, f.results);
        WaitForJobGroup(record.cullingFence);
        benchmark::DoNotOptimize(record.casterLists[kDynamicSceneRenderers].size);
    }
    // The count is read from the list itself: the optimiser may drop the store to a local
    // that only DoNotOptimize sees, and the label then showed stack garbage.
    state.SetLabel(std::to_string(record.casterLists[kDynamicSceneRenderers].size) + " casters");
}
// target: <= 0.5x
BENCHMARK(BM_ShadowCasterCulling)->UseRealTime();

void BM_ShadowCasterCulling_Reference(benchmark::State& state)
{
    static CullingFixture f;
    // The light's planes as the jobs get them, made once.
    ShadowCasterCullRecord& record = f.results.shadowedLights[0];
    record.lightCullingParameters = f.results.sceneCullingParameters;
    SetupShadowCasterCullRecord(f.results.activeLights.records[0], *f.results.shadowCullData,
                                record.lightCullingParameters, record);
    const SceneCullingParameters& parameters = record.lightCullingParameters;
    ShadowCasterCullContext context;
    context.shadowCullData = f.results.shadowCullData;
    std::vector<int32_t> storage(static_cast<size_t>(kCasterNodes));
    IndexList list;
    for (auto _ : state)
    {
        list.indices = storage.data();
        list.reservedSize = kCasterNodes;
        CullBoundsInRange(parameters, f.scene.bounds.data(), 0, kCasterNodes, list);
        FilterVisibleIndices(parameters, f.scene.nodes.data(), f.scene.bounds.data(), list);
        FilterIndicesByNodeTest(list, f.scene.nodes.data(), f.scene.bounds.data(), context);
        benchmark::DoNotOptimize(list.size);
    }
    state.SetLabel(std::to_string(list.size) + " casters");
}
// reference: the same plane and node tests in a plain loop on one thread
BENCHMARK(BM_ShadowCasterCulling_Reference)->UseRealTime();

// ---- cascade set-up -------------------------------------------------------------------

const char kCasterShader[] =
    "Shader \"Bench/Caster\" { SubShader { Pass { Tags { \"LightMode\"=\"ShadowCaster\" } "
    "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";

struct CascadeFixture
{
    GfxDeviceNull device;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
    CasterScene scene{kCascadeCasters};
    ShadowCullData camera;
    ActiveLight light;
    MinMaxAABB receivers{Vector3f(-30, -10, -60), Vector3f(30, 10, -1)};

    CascadeFixture()
    {
        RegisterClass_Shader();
        Object::BuildDerivationTable();
        SetGfxDevice(&device);
        Lumeric::EnsureShaderStateInitialized();
        shader =
            static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(kCasterShader);
        material = ORVEX_NEW(SharedMaterialData, kMemMaterial)();
        material->shader = shader;
        MakeShadowCullData(camera);
        light.lightData = MakeSun();
        light.type = kLightDirectional;
    }
};

/// What CreateShadowMapJob hands the preparation: one render node per caster, four cascades.
ShadowMapJobHeader* MakeJob(CascadeFixture& f)
{
    ShadowMapJobHeader* job = ORVEX_NEW(ShadowMapJobHeader, kMemTempJobAlloc)();
    job->light = &f.light;
    job->cameraShadowValues = f.camera;
    job->receiverBounds = &f.receivers;
    job->width = job->height = 2048;
    job->cascadeCount = 4;
    const float fractions[5] = {0, 1.0f / 15.0f, 0.2f, 7.0f / 15.0f, 1};
    for (int k = 0; k < 5; ++k)
    {
        job->splitFractions[k] = fractions[k];
        job->splitDistances[k] = 0.3f + 19.7f * fractions[k];
    }
    RenderNodeQueue& queue = job->casterNodes;
    queue.Reserve(kCascadeCasters);
    for (int i = 0; i < kCascadeCasters; ++i)
    {
        RenderNode& node = queue.GetNode(queue.AppendNode());
        node.materialCount = 1;
        node.worldBounds = f.scene.bounds[size_t(i)];
        node.materialsOffset = queue.AllocateCustomData(sizeof(RenderNodeMaterial));
        node.subsetIndicesOffset = queue.AllocateCustomData(sizeof(int32_t) * 2);
        f.material->Retain();
        queue.GetCustomData<RenderNodeMaterial>(node.materialsOffset)[0] = RenderNodeMaterial{f.material, -1};
        queue.GetCustomData<int32_t>(node.subsetIndicesOffset)[0] = 0;
    }
    return job;
}

void BM_ShadowCascadeSetup(benchmark::State& state)
{
    static CascadeFixture f;
    size_t parts = 0;
    for (auto _ : state)
    {
        ShadowMapJobHeader* job = MakeJob(f);
        PrepareShadowMapJob(*job);
        parts = job->parts.size();
        benchmark::DoNotOptimize(job->worldToShadow[3]);
        ReleaseShadowMapJob(job);
    }
    state.SetLabel(std::to_string(parts) + " caster parts; time per light");
}
BENCHMARK(BM_ShadowCascadeSetup)->Unit(benchmark::kMicrosecond);
} // namespace
