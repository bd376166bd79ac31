// Culling 100k renderer boxes and 100k bounding spheres against a camera frustum that holds
// about half of them: on the job queue with the four-plane SSE2 tests, beside the same tests
// one plane at a time, scalar, on one thread, writing the same index list and state bytes.
// Wall-clock times, since the work runs on the workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/ObjectLightCulling.h"
#include "Runtime/Math/Intersection.h"
#include <algorithm>

namespace
{
constexpr int kCount = 100000;

// A stand-alone renderer that draws nothing and has no materials. The scenes below point all their
// nodes at a single instance, since the culling loops need only a non-null renderer, its layer and
// its lightmap index.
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

// parameters holds raw pointers into bounds and nodes, and each node points at the renderer
// member. The scene must therefore stay where it was built and the vectors must not grow
// afterwards; the static in GetScene provides for that. The fixed seed gives every benchmark the
// same boxes and spheres.
struct Scene
{
    QuietRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<Vector4f> spheres;
    SceneCullingParameters parameters;

    Scene()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(1.0f, 110.0f), size(0.1f, 1.0f);
        for (int i = 0; i < kCount; ++i)
        {
            const float z = depth(random);
            // Centres spread to 0.8 z on each side, while a 60 degree view reaches tan(30) = 0.577
            // z. At z = 50 that is 40 against 28.9, so about 0.72 of the centres fit on each axis
            // and 0.52 on both. Depths between 100 and 110 lie past the far plane, which brings
            // the share to just under half.
            const Vector3f c(unit(random) * 0.8f * z, unit(random) * 0.8f * z, -z);
            SceneNode node;
            node.renderer = &renderer;
            nodes.push_back(node);
            bounds.push_back(AABB(c, Vector3f(size(random), size(random), size(random))));
            spheres.push_back(Vector4f(c.x, c.y, c.z, size(random)));
        }
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        Plane planes[6];
        ExtractFrustumPlanes(projection, planes);
        SetCullingPlanes(parameters, planes, 6);
        // Set after the fill loop, because a push_back that reallocates would leave these pointers
        // dangling.
        parameters.rendererLists[kDynamicSceneRenderers] =
            RendererCullData{bounds.data(), nodes.data(), static_cast<uint64_t>(kCount)};
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// Creates the job queue if there is none yet. There is no destructor to stop it, so later
// benchmarks reuse the same workers.
struct JobSystem
{
    JobSystem()
    {
        if (!GetJobQueue())
            CreateJobSystem();
    }
};

// The reference: the node test, then each plane in turn, stopping at the first it is behind.
bool BoxOutsideOnePlaneAtATime(const AABB& box, const Plane* planes, int count)
{
    for (int p = 0; p < count; ++p)
    {
        const Plane& plane = planes[p];
        // Signed distance of the box centre from the plane, positive on the inner side.
        const float d = plane.normal.x * box.m_Center.x + plane.normal.y * box.m_Center.y +
                        plane.normal.z * box.m_Center.z + plane.distance;
        // The farthest any corner reaches from the centre along the normal. Absolute values pick
        // the right corner without testing all eight.
        const float r = std::fabs(plane.normal.x) * box.m_Extent.x +
                        std::fabs(plane.normal.y) * box.m_Extent.y +
                        std::fabs(plane.normal.z) * box.m_Extent.z;
        // Only a box wholly behind the plane is rejected. With normal (1, 0, 0), distance 0 and
        // extent 1, a centre at x = -2 gives -1 and is out, while x = -1 gives 0 and stays.
        if (d + r < 0.0f)
            return true;
    }
    // A box near a frustum edge can be outside without being wholly behind one plane, and it still
    // counts as visible.
    return false;
}

// The radius is in w and is compared with the distance directly, so the plane normals must have
// unit length. The box test doesn't depend on this, as both of its terms scale with the normal.
bool SphereOutsideOnePlaneAtATime(const Vector4f& s, const Plane* planes, int count)
{
    for (int p = 0; p < count; ++p)
        if (planes[p].normal.x * s.x + planes[p].normal.y * s.y + planes[p].normal.z * s.z +
                planes[p].distance <
            -s.w)
            return true;
    return false;
}

void BM_CullRendererBounds(benchmark::State& state)
{
    JobSystem jobs;
    Scene& scene = GetScene();
    CullingOutput output;
    // Sized for the case where every box is visible. The list is reused by all iterations and
    // freed after the counters are read.
    AllocateCullingList(output.visible[kDynamicSceneRenderers], kCount);
    for (auto _ : state)
    {
        JobGroupHandle fence;
        ScheduleRendererCullingJobs(fence, JobGroupHandle(), scene.parameters, output);
        // The jobs write into output, so they must finish before the size is read and before the
        // next iteration schedules onto the same list.
        WaitForJobGroup(fence);
        benchmark::DoNotOptimize(output.visible[kDynamicSceneRenderers].size);
    }
    state.counters["visible"] = output.visible[kDynamicSceneRenderers].size;
    state.counters["workers"] = GetWorkerJobQueueThreadCount();
    FreeCullingList(output.visible[kDynamicSceneRenderers]);
}
BENCHMARK(BM_CullRendererBounds)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CullRendererBounds_Reference(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<int32_t> visible(kCount);
    int32_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        const SceneCullingParameters& p = scene.parameters;
        for (int i = 0; i < kCount; ++i)
        {
            const SceneNode& node = scene.nodes[i];
            // The mask, null and removal checks need no plane arithmetic, so they come first. The
            // & 31 keeps the shift inside the 32-bit mask.
            if (!(p.cullingMask & (1u << (node.layer & 31))) || !node.renderer || node.pendingRemoval)
                continue;
            if (!BoxOutsideOnePlaneAtATime(scene.bounds[i], p.cullingPlanes, p.cullingPlaneCount))
                visible[count++] = i;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["visible"] = count;
}
// reference: the same tests one plane at a time, scalar, on one thread
BENCHMARK(BM_CullRendererBounds_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);

int CountVisible(const std::vector<uint8_t>& states)
{
    int visible = 0;
    // Bit 7 is the visible flag, so the shift yields 1 or 0 whatever the lower seven bits hold.
    for (uint8_t s : states)
        visible += s >> 7;
    return visible;
}

// One instance is shared by all the jobs of a pass. Each job reads its own entry of blocks and
// writes only the state bytes of that range, so the jobs need no locking. It lives on the
// benchmark's stack and must outlast the wait.
struct SphereJob
{
    const SceneCullingParameters* parameters;
    const Vector4f* spheres;
    uint8_t* states;
    BlockRange blocks[kMaxCullingBlocks];
};

void CullSphereBlock(void* userData, unsigned block)
{
    const SphereJob& job = *static_cast<SphereJob*>(userData);
    // A block starting at 1000 with 500 spheres is passed on as first 1000 and end 1500. The flag
    // 0x80 is the bit CountVisible reads.
    const int first = static_cast<int>(job.blocks[block].startIndex);
    CullSpheresInRange(*job.parameters, job.spheres, first,
                       first + static_cast<int>(job.blocks[block].rangeSize), job.states, 0x80, true);
}

void BM_CullSpheres(benchmark::State& state)
{
    JobSystem jobs;
    Scene& scene = GetScene();
    std::vector<uint8_t> states(kCount, 0);
    SphereJob job{&scene.parameters, scene.spheres.data(), states.data(), {}};
    // Fills job.blocks, which the initialiser above left empty, and returns how many jobs to
    // schedule. The split depends only on the count, so it is done once, outside the timing.
    const int blocks = SplitIntoBlockRanges(job.blocks, kCount, kMinRenderersPerCullingJob);
    for (auto _ : state)
    {
        JobGroupHandle fence;
        ScheduleParallelForJob(fence, &CullSphereBlock, &job, blocks);
        WaitForJobGroup(fence);
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = CountVisible(states);
}
BENCHMARK(BM_CullSpheres)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CullSpheres_Reference(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<uint8_t> states(kCount, 0);
    const SceneCullingParameters& p = scene.parameters;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // Each pass either sets or clears bit 7 for every sphere, so the states left by the
            // previous pass don't affect the result.
            if (SphereOutsideOnePlaneAtATime(scene.spheres[i], p.cullingPlanes, p.cullingPlaneCount))
                states[i] &= 0x7F;
            else
                states[i] |= 0x80;
        }
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = CountVisible(states);
}
// reference: the same tests one plane at a time, scalar, on one thread
BENCHMARK(BM_CullSpheres_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- per-object light lists: 1000 visible renderers against 32 point lights ----
constexpr int kLitRenderers = 1000;
constexpr int kPointLights = 32;

// Lights and renderers are scattered over the same 40 by 40 square at height 0. Even a light of
// range 6 covers only about 113 of its 1600 square units, so a renderer is reached by few of the
// 32 lights and the range test does most of the rejecting.
struct LitScene
{
    QuietRenderer renderer;
    ActiveLights lights;
    dynamic_array<VisibleNode> visible{kMemTempJobAlloc};

    LitScene()
    {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> spread(0.0f, 40.0f), range(2.0f, 6.0f);
        for (int j = 0; j < kPointLights; ++j)
        {
            SharedLightData* data = ORVEX_NEW(SharedLightData, kMemVertexData)();
            const Vector3f p(spread(random), 0.0f, spread(random));
            data->m_Range = range(random);
            data->m_LocalToWorld.SetTranslation(p);
            // Comes after the range and transform are set and before the importance is read from
            // the same data.
            data->Precalc();
            // The reference is good only until the next push_back, so the record is filled
            // completely within this pass. Fields not set here, such as renderMode and bakeState,
            // keep the defaults of ActiveLight().
            ActiveLight& light = lights.records.push_back();
            light = ActiveLight();
            light.lightData = data;
            light.type = kLightPoint;
            light.cullingMask = 0xFFFFFFFFu;
            light.importance = data->GetLuminanceImportance();
            light.bounds = AABB(p, Vector3f(data->m_Range, data->m_Range, data->m_Range));
        }
        lights.visiblePointCount = kPointLights;
        for (int i = 0; i < kLitRenderers; ++i)
        {
            VisibleNode& node = visible.push_back();
            node = VisibleNode();
            node.renderer = &renderer;
            const Vector3f c(spread(random), 0.0f, spread(random));
            node.worldMatrix.SetTranslation(c);
            // The local box moved by worldMatrix must match worldAABB, because the light test uses
            // both.
            node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            node.worldAABB = AABB(c, Vector3f(0.5f, 0.5f, 0.5f));
        }
    }
};

LitScene& GetLitScene()
{
    static LitScene s_Scene;
    return s_Scene;
}

void BM_CullObjectLights(benchmark::State& state)
{
    JobSystem jobs;
    LitScene& scene = GetLitScene();
    dynamic_array<ObjectLightEntry> entries(kMemTempJobAlloc);
    dynamic_array<int32_t> offsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    for (auto _ : state)
    {
        JobGroupHandle fence;
        ScheduleObjectLightCullingJobs(fence, 1, scene.visible, scene.lights, entries, offsets);
        WaitForJobGroup(fence);
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = double(entries.size());
    state.counters["workers"] = GetWorkerJobQueueThreadCount();
}
BENCHMARK(BM_CullObjectLights)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CullObjectLights_Reference(benchmark::State& state)
{
    LitScene& scene = GetLitScene();
    std::vector<ObjectLightEntry> entries;
    // Renderer i owns the entries from offsets[i] up to offsets[i + 1], hence the extra element.
    // If the first renderer has two lights and the second none, the offsets begin 0, 2, 2.
    std::vector<int32_t> offsets(kLitRenderers + 1);
    for (auto _ : state)
    {
        entries.clear();
        for (int i = 0; i < kLitRenderers; ++i)
        {
            const VisibleNode& node = scene.visible[size_t(i)];
            offsets[size_t(i)] = int32_t(entries.size());
            const size_t first = entries.size();
            const uint32_t layerBit = 1u << (node.renderer->RendererLayer() & 31);
            for (size_t j = 0; j < scene.lights.records.size(); ++j)
            {
                const ActiveLight& light = scene.lights.records[j];
                // Skips a light whose bakeState is 1 for a renderer with a lightmap index below
                // 0xFFFE, and a light whose mask lacks the renderer's layer. The lights of this
                // scene have full masks, so the mask never rejects one.
                if ((node.renderer->m_LightmapIndex < 0xFFFE && light.bakeState == 1) ||
                    (light.cullingMask & layerBit) == 0)
                    continue;
                const Vector3f centre = light.lightData->GetWorldPosition();
                const float range = light.lightData->m_Range;
                // The cheap distance to the world box comes first and spares most pairs the
                // transformed test. The comparison is strict: at range 3 a squared distance of
                // exactly 9 is out.
                if (!(SqrDistancePointAABB(centre, node.worldAABB) < range * range) ||
                    !IntersectSphereTransformedAABB(node.localAABB, node.worldMatrix,
                                                    TransformType(node.transformType), Sphere(centre, range)))
                    continue;
                // Attenuation weakens the light's own importance with distance from the box
                // centre. The mode bias is added afterwards, so distance doesn't reduce it.
                const float importance =
                    light.importance * ComputeLightAttenuation(SqrMagnitude(node.worldAABB.m_Center - centre), range) +
                    GetLightRenderModeBias(light.renderMode);
                entries.push_back(ObjectLightEntry{int32_t(j), importance});
            }
            // Sorts from first onwards, so only this renderer's lights are ordered, strongest
            // first, and the lists before it stay put.
            std::sort(entries.begin() + long(first), entries.end(),
                      [](const ObjectLightEntry& a, const ObjectLightEntry& b) { return a.importance > b.importance; });
        }
        // Closes the last renderer's range.
        offsets[kLitRenderers] = int32_t(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = double(entries.size());
}
// reference: the same light tests per renderer in a plain loop on one thread
BENCHMARK(BM_CullObjectLights_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
