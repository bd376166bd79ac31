/*
 * Compares the culling jobs and the functions beneath them with slower or hand-worked references.
 * RandomScene builds the input arrays and the output storage and computes the expected indices
 * serially; a test schedules jobs on a ScopedJobSystem, waits for the fence, then compares the
 * lists in order. OcclusionScene joins such a scene to a fake service that counts its calls, and
 * CasterFrustum supplies the planes for the shadow-caster tests. Parameters and outputs hold raw
 * pointers into the scene's vectors, so the scene has to outlive the jobs and its vectors must not
 * grow once those pointers are set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Ten thousand random boxes over the five renderer types (terrain empty), with nodes that
// fail each part of the node test: masked layers, missing renderers, pending removals and
// inactive LOD levels; and per-layer planar distances.
struct RandomScene
{
    static constexpr int kCounts[CullingOutput::kRendererTypeCount] = {2000, 5000, 1500, 1500, 0};

    // Shared by all nodes that have a renderer; Expected looks no further than whether the pointer
    // is set.
    QuietRenderer renderer;
    std::vector<SceneNode> nodes[CullingOutput::kRendererTypeCount];
    std::vector<AABB> bounds[CullingOutput::kRendererTypeCount];
    // Indexed by LOD group. Entry 0 stays 0, and nodes with a LOD mask use groups 1 to 9.
    std::vector<uint8_t> lodMasks = std::vector<uint8_t>(10, 0);
    std::vector<float> lodFades = std::vector<float>(10, 0.0f);
    LODDataRecord lodRecord;
    SceneCullingParameters parameters;
    CullingOutput output;
    // Backs the output lists, one element longer than the type needs; the last one shows whether a
    // job wrote too far.
    std::vector<int32_t> storage[CullingOutput::kRendererTypeCount];

    explicit RandomScene(unsigned seed, int layerCullMode)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-30.0f, 30.0f), size(0.0f, 3.0f);
        for (int g = 1; g < 10; ++g)
            lodMasks[g] = static_cast<uint8_t>(random() & 0xFF);
        // From here on the parameters refer to members of this object, so a copied scene would
        // still point into the original.
        lodRecord = LODDataRecord{lodMasks.data(), lodFades.data(), 10};
        for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
        {
            for (int i = 0; i < kCounts[t]; ++i)
            {
                SceneNode node;
                node.renderer = random() % 50 == 0 ? nullptr : &renderer;
                node.layer = random() % 32;
                node.pendingRemoval = random() % 40 == 0 ? 1 : 0;
                if (random() % 4 == 0)
                {
                    // The node belongs to a single LOD level, one bit of eight, and passes when
                    // its group's random mask has that bit.
                    node.lodGroupIndex = static_cast<uint16_t>(1 + random() % 9);
                    node.lodMask = 1u << (random() % 8);
                }
                nodes[t].push_back(node);
                // Centres run from z = -55 to 5, so some boxes lie behind the camera. The order in
                // which the random arguments are evaluated is not fixed by the language, which
                // does no harm: Expected reads the stored boxes.
                bounds[t].push_back(
                    AABB(Vector3f(position(random), position(random), position(random) - 25.0f),
                         Vector3f(size(random), size(random), size(random))));
            }
            // Taken after the inner loop, since push_back can move the arrays.
            parameters.rendererLists[t] =
                RendererCullData{bounds[t].data(), nodes[t].data(), static_cast<uint64_t>(kCounts[t])};
            // -7 cannot be an index, so an untouched slot is recognisable. The empty type gets a
            // null list instead, which the jobs have to leave alone.
            storage[t].assign(kCounts[t] + 1, -7);
            output.visible[t].indices = kCounts[t] ? storage[t].data() : nullptr;
            output.visible[t].reservedSize = kCounts[t];
        }
        SetTestFrustum(parameters);
        // Masks out layers 16 to 19 and 24 to 27, a quarter of the 32.
        parameters.cullingMask = 0xF0F0FFFFu;
        parameters.lodData = &lodRecord;
        parameters.layerCullMode = layerCullMode;
        // Layers divisible by 3 get 0 and the rest a distance from 16 (layer 1) to 46 (layer 31),
        // so both the zero case and real limits occur.
        for (int layer = 0; layer < 32; ++layer)
            parameters.layerCullDistances[layer] = layer % 3 == 0 ? 0.0f : 15.0f + layer;
    }

    // One plane at a time, by hand.
    std::vector<int32_t> Expected(int t) const
    {
        // Filled in ascending index order. The tests compare whole vectors, so the jobs must
        // deliver that order too, however the blocks were spread over threads.
        std::vector<int32_t> expected;
        for (int i = 0; i < kCounts[t]; ++i)
        {
            const SceneNode& node = nodes[t][i];
            if (!(parameters.cullingMask & (1u << node.layer)) || !node.renderer || node.pendingRemoval)
                continue;
            // A mask of 0 means the node has no LOD test, and the group lookup is skipped.
            if (node.lodMask && !(node.lodMask & lodMasks[node.lodGroupIndex]))
                continue;
            if (!AABBInsidePlanes(bounds[t][i], parameters.cullingPlanes, 6))
                continue;
            const float d = parameters.layerCullDistances[node.layer];
            const Vector3f c = bounds[t][i].m_Center;
            // Measures from the box's centre to the origin, so the box's size does not count and
            // the camera must stand at the origin. A distance of 0 means no limit here.
            if (parameters.layerCullMode == kLayerCullSpherical && d != 0.0f && SqrMagnitude(c) > d * d)
                continue;
            // The far plane's normal with the layer's own distance. Unlike the spherical case, 0
            // is not exempt: the plane then runs through the origin, and a box must reach z >= 0
            // to pass.
            const Plane layerPlane(parameters.cullingPlanes[5].normal, d);
            if (parameters.layerCullMode == kLayerCullPlanar &&
                !AABBInsidePlanes(bounds[t][i], &layerPlane, 1))
                continue;
            expected.push_back(i);
        }
        return expected;
    }

    std::vector<int32_t> Visible(int t) const
    {
        // For the empty type this is a null pointer plus 0, a valid empty range.
        return std::vector<int32_t>(output.visible[t].indices,
                                    output.visible[t].indices + output.visible[t].size);
    }
};
} // namespace

TEST(RendererCullingJobs, VisibleListsMatchTheOnePlaneReferenceWithAndWithoutWorkers)
{
    for (const int workers : {0, 4})
        for (const int mode : {kLayerCullNone, kLayerCullPlanar, kLayerCullSpherical})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, layer mode " << mode);
            ScopedJobSystem jobs(workers);
            // The seed depends on the mode alone, so the runs with 0 and 4 workers cull the same
            // scene and must both match the reference.
            RandomScene scene(17u + mode, mode);
            ASSERT_EQ(CountNonEmptyRendererTypes(scene.parameters.rendererLists), 4);
            JobGroupHandle fence;
            ScheduleRendererCullingJobs(fence, JobGroupHandle(), scene.parameters, scene.output);
            // The lists and their sizes may be read only after this wait, while the jobs are no
            // longer writing.
            WaitForJobGroup(fence);
            for (int t = 0; t < CullingOutput::kRendererTypeCount; ++t)
            {
                const std::vector<int32_t> expected = scene.Expected(t);
                EXPECT_EQ(scene.Visible(t), expected) << "type " << t;
                if (t < 4)
                {
                    // Two empty lists would also compare equal, so these bounds make sure that the
                    // scene has something to keep and something to cull.
                    EXPECT_GT(expected.size(), 10u) << "the frustum sees part of every type";
                    EXPECT_LT(expected.size(), size_t(RandomScene::kCounts[t]) / 2);
                }
            }
            EXPECT_EQ(scene.output.visible[kTerrainRenderers].size, 0);
            EXPECT_EQ(scene.output.visible[kTerrainRenderers].indices, nullptr)
                << "nothing touched an empty type";
            // Slot 5000, the extra element behind the second type's list.
            EXPECT_EQ(scene.storage[1][RandomScene::kCounts[1]], -7) << "nothing written past a list";
        }
}

TEST(RendererCullingJobs, ACustomCallbackFiltersEachBlockFurther)
{
    ScopedJobSystem jobs(3);
    RandomScene scene(3, kLayerCullNone);
    // The lambda has no captures, so the counter travels through userData. It is atomic because
    // blocks of different jobs may call in at the same time.
    scene.parameters.customCullCallback = [](const SceneNode*, const AABB*, IndexList& list, void* userData)
    {
        ++*static_cast<std::atomic<int>*>(userData);
        // Compacts in place: kept never runs ahead of i, so no index is overwritten before it has
        // been read. Shrinking list.size is what drops the rest.
        int kept = 0;
        for (int i = 0; i < list.size; ++i)
            if (list.indices[i] % 2 == 0)
                list.indices[kept++] = list.indices[i];
        list.size = kept;
    };
    std::atomic<int> calls{0};
    scene.parameters.customCullUserData = &calls;
    JobGroupHandle fence;
    ScheduleRendererCullingJobs(fence, JobGroupHandle(), scene.parameters, scene.output);
    WaitForJobGroup(fence);
    // The callback comes on top of the other tests, so the expected list is the usual one without
    // its odd indices.
    std::vector<int32_t> expected = scene.Expected(1);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](int32_t i) { return i % 2 != 0; }),
                   expected.end());
    EXPECT_EQ(scene.Visible(1), expected);
    // Four types are non-empty, so more than four calls means that at least one type was split
    // into blocks.
    EXPECT_GT(calls.load(), 4) << "once per block of every type";
}

TEST(CullingPrimitives, BoundsInARangeAgainstThePlanesAlone)
{
    RandomScene scene(9, kLayerCullNone);
    const std::vector<AABB>& bounds = scene.bounds[1];
    std::vector<int32_t> expected, indices(4000);
    for (int i = 100; i < 4100; ++i)
        if (AABBInsidePlanes(bounds[i], scene.parameters.cullingPlanes, 6))
            expected.push_back(i);
    // The range is half open, 100 to 4099, and the capacity of 4000 holds it even if nothing is
    // culled. The indices written count from the start of the array, not of the range. No node
    // test takes part.
    IndexList list{indices.data(), 0, 4000};
    CullBoundsInRange(scene.parameters, bounds.data(), 100, 4100, list);
    indices.resize(list.size);
    EXPECT_EQ(indices, expected);
}

TEST(CullingPrimitives, LayerDistancesAtTheirLimits)
{
    SceneCullingParameters parameters;
    SetTestFrustum(parameters);
    SceneNode node;
    node.layer = 3;
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.position = Vector3f(0, 0, 0);
    parameters.layerCullDistances[3] = 5.0f;
    // 9 + 16 = 25 = 5 * 5, exactly on the limit. With y = 4.001 the sum is about 25.008 and the
    // box is culled. The boxes have no extent, so the centre is all there is.
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(3, 4, 0), Vector3f()), parameters))
        << "a squared distance of exactly d squared stays visible";
    EXPECT_FALSE(IsWithinLayerCullDistance(node, AABB(Vector3f(3, 4.001f, 0), Vector3f()), parameters));
    parameters.layerCullDistances[3] = 0.0f;
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -1e6f), Vector3f()), parameters))
        << "0 never culls a spherical layer";

    // Planar: the far plane's normal at distance d; the box counts while it reaches the plane.
    parameters.layerCullMode = kLayerCullPlanar;
    parameters.layerCullDistances[3] = 10.0f;
    // The box's near face is at -11 + 1 = -10, just touching the plane z = -10. At -11.01 it stops
    // at -10.01 and falls short.
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -11), Vector3f(1, 1, 1)), parameters));
    EXPECT_FALSE(
        IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -11.01f), Vector3f(1, 1, 1)), parameters));
    // The distance of 10 is still set for the layer; without a mode it is ignored.
    parameters.layerCullMode = kLayerCullNone;
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -1e6f), Vector3f()), parameters));
}

TEST(CullingPrimitives, SpheresSetTheirBitAndClearItOnlyWhenAsked)
{
    SceneCullingParameters parameters;
    SetTestFrustum(parameters);
    const Vector4f spheres[] = {Vector4f(0, 0, -10, 1), Vector4f(0, 0, 10, 1), Vector4f(0, 0, -0.5f, 0.6f)};
    // The low bit stands for other state in the same byte and must survive both calls. The second
    // sphere starts with 0x80 set, so that leaving the bit and clearing it give different results.
    uint8_t states[] = {0x01, 0x81, 0x00};
    CullSpheresInRange(parameters, spheres, 0, 3, states, 0x80, false);
    EXPECT_EQ(states[0], 0x81);
    EXPECT_EQ(states[1], 0x81) << "outside, but not cleared";
    // The centre is at z = -0.5, but the radius of 0.6 carries the sphere to z = -1.1.
    EXPECT_EQ(states[2], 0x80) << "reaches past the near plane";
    // The range covers sphere 1 alone, and with clearing on, 0x81 becomes 0x01.
    CullSpheresInRange(parameters, spheres, 1, 2, states, 0x80, true);
    EXPECT_EQ(states[1], 0x01);
}

TEST(CullingPrimitives, ShadowCasterNodeTests)
{
    ShadowCullData data;
    data.cameraPosition = Vector3f(0, 0, 0);
    data.shadowCullPlanes[5] = Plane(Vector3f(0, 0, 1), 20.0f); // keeps z >= -20
    data.layerCullDistances[2] = 10.0f;
    ShadowCasterCullContext context;
    context.shadowCullData = &data;
    // All layers except 5, which drops node 3.
    context.cullingMask = ~(1u << 5);
    QuietRenderer caster, lightmapped, nonCaster;
    lightmapped.m_LightmapIndex = 0xFFFE;
    nonCaster.m_CastShadows = 0;
    std::vector<SceneNode> nodes(6);
    nodes[0].renderer = &caster;
    nodes[1].renderer = &lightmapped;
    nodes[2].renderer = &nonCaster;
    nodes[3].renderer = &caster;
    nodes[3].layer = 5; // masked
    nodes[4].renderer = &caster;
    nodes[4].layer = 2; // planar distance 10 + offset
    nodes[5].renderer = &caster;
    nodes[5].layer = 2;
    std::vector<AABB> bounds(6, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)));
    // Reaches no further than z = -11, so it misses the layer's limit of 10 but lies well within
    // the plane at 20. The layer distance alone removes node 5.
    bounds[5] = AABB(Vector3f(0, 0, -12), Vector3f(1, 1, 1));
    data.forwardOffset = 0.0f;

    // Starts from all six indices on each call. The filters pack the survivors at the front and
    // lower list.size, so the prefix is the result; they hold the context by reference and see the
    // changes made between calls.
    auto kept = [&](auto filter)
    {
        std::vector<int32_t> indices = {0, 1, 2, 3, 4, 5};
        IndexList list{indices.data(), 6, 6};
        filter(list);
        return std::vector<int32_t>(indices.begin(), indices.begin() + list.size);
    };
    // The planar test uses {far normal, d + offset}: z >= -10 here.
    data.shadowCullPlanes[5] = Plane(Vector3f(0, 0, 1), 20.0f);
    EXPECT_EQ(kept([&](IndexList& l) { FilterIndicesByNodeTest(l, nodes.data(), bounds.data(), context); }),
              (std::vector<int32_t>{0, 1, 4}));
    context.excludeLightmapped = true;
    EXPECT_EQ(kept([&](IndexList& l) { FilterIndicesByNodeTest(l, nodes.data(), bounds.data(), context); }),
              (std::vector<int32_t>{0, 4}))
        << "0xFFFE is not 'no lightmap'";
    context.excludeLightmapped = false;
    // Now the centre's distance from the camera counts: 5 keeps node 4 and 12 drops node 5, so the
    // result is the same as with the planar test.
    data.layerCullSpherical = true;
    EXPECT_EQ(kept([&](IndexList& l) { FilterIndicesByNodeTest(l, nodes.data(), bounds.data(), context); }),
              (std::vector<int32_t>{0, 1, 4}));
    // The boxes at z = -5 have their nearest face at z = -4, 3 away from the sphere's centre. With
    // squares, 9 < 12.25 passes, while a radius of 3 gives 9 < 9 and fails.
    context.sphere = Sphere(Vector3f(0, 0, -1), 3.5f);
    EXPECT_EQ(
        kept([&](IndexList& l) { FilterIndicesByNodeAndSphere(l, nodes.data(), bounds.data(), context); }),
        (std::vector<int32_t>{0, 1, 4}));
    context.sphere = Sphere(Vector3f(0, 0, -1), 3.0f); // touches the boxes' face: not below the radius
    EXPECT_TRUE(
        kept([&](IndexList& l) { FilterIndicesByNodeAndSphere(l, nodes.data(), bounds.data(), context); })
            .empty());

    // With a stable fit the sphere decides. It sits at z = -5 with radius 2: the box at -7.5 comes
    // as near as -6.5, 1.5 away, and the one at -8.5 as near as -7.5, 2.5 away. Both would pass
    // the plane at 20.
    data.stableFit = true;
    data.cullingSphereCenter = Vector3f(0, 0, -5);
    data.cullingSphereRadius = 2.0f;
    EXPECT_TRUE(IsInShadowCasterVolume(data, AABB(Vector3f(0, 0, -7.5f), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInShadowCasterVolume(data, AABB(Vector3f(0, 0, -8.5f), Vector3f(1, 1, 1))));
    data.stableFit = false;
    // Back to the planes: this box reaches z = -19.5, inside z >= -20, and the next one stops at
    // -20.5.
    EXPECT_TRUE(IsInShadowCasterVolume(data, AABB(Vector3f(0, 0, -20.5f), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInShadowCasterVolume(data, AABB(Vector3f(0, 0, -21.5f), Vector3f(1, 1, 1))));
}

TEST(CullingPrimitives, SpotCastersPassTheWorldPlanesAndTheLocalBoxInLightSpace)
{
    ShadowCullData data;
    ShadowCasterCullContext context;
    context.shadowCullData = &data;
    context.worldToLocal.SetIdentity();
    context.spotProjection = TestWorldToClip(); // the light looks down -z from the origin
    // The light's matrix is the identity, so light space and world space coincide and the two
    // tests can be compared directly.
    ExtractFrustumPlanes(context.spotProjection * context.worldToLocal, context.spotPlanes);
    QuietRenderer ahead, behind, misplaced;
    ahead.m_CachedTransform.worldMatrix.SetTranslation(Vector3f(0, 0, -5));
    behind.m_CachedTransform.worldMatrix.SetTranslation(Vector3f(0, 0, 5));
    misplaced.m_CachedTransform.worldMatrix.SetTranslation(Vector3f(0, 0, 5)); // its world box says -5
    // All three share one local box around their origin, so where it lands in light space depends
    // on worldMatrix alone.
    for (QuietRenderer* r : {&ahead, &behind, &misplaced})
        r->m_CachedTransform.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<SceneNode> nodes(3);
    nodes[0].renderer = &ahead;
    nodes[1].renderer = &behind;
    nodes[2].renderer = &misplaced;
    std::vector<AABB> bounds = {AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)),
                                AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)),
                                AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1))};
    std::vector<int32_t> indices = {0, 1, 2};
    IndexList list{indices.data(), 3, 3};
    // Node 1 is already behind the light by its world bounds. Node 2 passes those, but its
    // transformed local box lies at z = 5, so it takes the second test to remove it.
    CullShadowCasterNodes(list, nodes.data(), bounds.data(), context);
    ASSERT_EQ(list.size, 1);
    EXPECT_EQ(indices[0], 0);
}

// ---- occlusion ----------------------------------------------------------------------------
namespace
{
// Sees the static renderers whose index is a multiple of 3; parts report the set status.
class FakeOcclusionService : public IOcclusionCulling
{
public:
    int GetStaticRendererCount(const void*) override { return 0; }
    int GetStaticRendererObjectIndex(const void*, int) override { return 0; }
    void* CreateStaticVisibilityBuffer(const void*) override { return nullptr; }
    // Hands out the service itself as a non-null query; what matters to the tests is how many are
    // made and released.
    void* CreateQuery(const void*, IndexList*, int) override
    {
        ++created;
        return this;
    }
    void ReleaseQuery(void*) override { ++released; }
    void* GetVisibility(void*, const SceneCullingParameters&, CullingOutput&) override { return this; }
    int ComputePart(void*, int part, int partCount, const SceneCullingParameters&, int option) override
    {
        parts.fetch_add(1);
        lastPartCount = partCount;
        lastOption = option;
        // 0 is success and 3 an arbitrary failure. The default failingPart of -1 matches no part.
        return part == failingPart ? 3 : 0;
    }
    void MergeParts(void* const*, int partCount, CullingOutput& output) override
    {
        merged = partCount;
        IndexList& list = output.visible[0];
        // Replaces the static list without looking at planes or nodes: 0, 3, up to 1998, 667 of
        // 2000. That sets it apart from a list made by frustum culling.
        list.size = 0;
        for (int i = 0; i < staticCount; i += 3)
            list.indices[list.size++] = i;
    }
    int created = 0, released = 0, merged = 0, failingPart = -1, staticCount = 0;
    std::atomic<int> parts{0}, lastPartCount{0}, lastOption{0};
};

struct OcclusionScene
{
    FakeOcclusionService service;
    RandomScene scene{5, kLayerCullNone};
    OcclusionScene()
    {
        // The registration is process-wide, so two of these scenes must not be alive together. The
        // destructor withdraws it before the service member goes away.
        SetIOcclusionCulling(&service);
        service.staticCount = RandomScene::kCounts[0];
        scene.output.useOcclusionCulling = true;
        scene.output.occlusionQuery = &service;
        scene.parameters.occlusionOption = 9;
    }
    ~OcclusionScene() { SetIOcclusionCulling(nullptr); }

    void Cull()
    {
        JobGroupHandle occlusion, renderers;
        ScheduleOcclusionCullingJobs(occlusion, scene.parameters, scene.output);
        // The renderer jobs depend on the occlusion jobs, because they filter the static list that
        // the service wrote, or build it themselves after a failure. Waiting for the second handle
        // therefore covers both.
        ScheduleRendererCullingJobs(renderers, occlusion, scene.parameters, scene.output);
        WaitForJobGroup(renderers);
    }
};
} // namespace

TEST(OcclusionCullingJobs, PartCountsFollowTheWorkersAndTheSinglePartSetting)
{
    struct Case
    {
        int workers;
        uint64_t singlePart;
        int parts;
    } cases[] = {{2, 0, 1}, {3, 0, 6}, {3, 1, 1}};
    for (const Case& c : cases)
    {
        // The job system and the scene are new for each case, so the service's counters start from
        // 0.
        ScopedJobSystem jobs(c.workers);
        OcclusionScene occlusion;
        occlusion.scene.parameters.singlePartOcclusion = c.singlePart;
        occlusion.Cull();
        EXPECT_EQ(occlusion.service.parts.load(), c.parts) << c.workers << " workers";
        EXPECT_EQ(occlusion.service.lastPartCount.load(), c.parts);
        EXPECT_EQ(occlusion.service.lastOption.load(), 9);
        // Six parts need five further queries and one part needs none; each of those created is
        // released again.
        EXPECT_EQ(occlusion.service.created, c.parts - 1) << "part 0 uses the camera's query";
        EXPECT_EQ(occlusion.service.released, c.parts - 1);
        EXPECT_EQ(occlusion.service.merged, c.parts);
        EXPECT_TRUE(occlusion.scene.output.useOcclusionCulling);

        // The static list is the service's, filtered by the node test only.
        std::vector<int32_t> expected;
        for (int i = 0; i < RandomScene::kCounts[0]; i += 3)
        {
            const SceneNode& node = occlusion.scene.nodes[0][i];
            // The same node conditions as in Expected but without the planes, so boxes outside the
            // frustum stay in the list when the service reports them.
            if ((occlusion.scene.parameters.cullingMask & (1u << node.layer)) && node.renderer &&
                !node.pendingRemoval &&
                (!node.lodMask || (node.lodMask & occlusion.scene.lodMasks[node.lodGroupIndex])))
                expected.push_back(i);
        }
        EXPECT_EQ(occlusion.scene.Visible(0), expected);
    }
}

TEST(OcclusionCullingJobs, AFailingPartSwitchesOcclusionOffForEveryType)
{
    ScopedJobSystem jobs(3);
    OcclusionScene occlusion;
    // Three workers give parts 0 to 5, so part 4 exists and fails while the others succeed.
    occlusion.service.failingPart = 4;
    occlusion.Cull();
    EXPECT_FALSE(occlusion.scene.output.useOcclusionCulling);
    // One failure is enough to skip the merge, yet the five extra queries are still released.
    EXPECT_EQ(occlusion.service.merged, 0);
    EXPECT_EQ(occlusion.service.released, 5);
    EXPECT_EQ(occlusion.scene.Visible(0), occlusion.scene.Expected(0)) << "the static list from the planes";
}

// ---- shadow-caster planes ------------------------------------------------------------------
namespace
{
// The test camera's planes and inverse matrix, in the form the shadow-caster functions take. The
// tests rely on the plane order: 0 is left, 4 near and 5 far, with normals pointing into the
// frustum.
struct CasterFrustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    CasterFrustum()
    {
        const Matrix4x4f worldToClip = TestWorldToClip();
        ExtractFrustumPlanes(worldToClip, planes);
        InvertGeneralMatrix4x4(worldToClip, clipToWorld);
    }
    // With type 1, light is the direction of a directional light; with type 2 it is the position
    // of a point light.
    ShadowCasterPlanes Planes(int type, const Vector3f& light) const
    {
        const uint8_t skip[6] = {};
        ShadowCasterPlanes out;
        CalculateShadowCasterCullingPlanes(false, planes, clipToWorld, Vector3f(0, 0, 0), type, light, out,
                                           skip, 1.0f, 1.0f);
        return out;
    }
};

// Compares with a tolerance, since the planes are recomputed: the normals may differ by a length
// of 1e-4 (1e-8 squared) and the distances by 1e-4.
bool Contains(const ShadowCasterPlanes& out, const Plane& plane)
{
    for (int i = 0; i < out.count; ++i)
        if (SqrMagnitude(out.planes[i].normal - plane.normal) < 1e-8f &&
            std::fabs(out.planes[i].distance - plane.distance) < 1e-4f)
            return true;
    return false;
}
} // namespace

TEST(ShadowCasterCullingPlanes, NeverMoreThanTenPlanes)
{
    CasterFrustum frustum;
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    int mostPlanes = 0;
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f v(coordinate(random), coordinate(random), coordinate(random));
        const int type = i % 2 == 0 ? 1 : 2;
        // Even rounds take the random vector as a direction, normalised; odd rounds take it as a
        // position, which may fall inside or outside the frustum.
        const ShadowCasterPlanes out = frustum.Planes(type, type == 1 ? Normalize(v) : v);
        EXPECT_LE(out.count, 10);
        mostPlanes = std::max(mostPlanes, out.count);
    }
    // The frustum itself has six planes, so eight or more can be reached only with silhouette
    // planes. Without this check the upper limit could hold trivially.
    EXPECT_GE(mostPlanes, 8) << "silhouette planes were added";

    // A directional light shining along the view: the far plane faces it, the near plane does not.
    const ShadowCasterPlanes straight = frustum.Planes(1, Vector3f(0, 0, -1));
    EXPECT_TRUE(Contains(straight, frustum.planes[5]));
    // Something between the light and the near plane can still throw a shadow into the view, so
    // the near plane must not cut it off.
    EXPECT_FALSE(Contains(straight, frustum.planes[4]));
}

TEST(ShadowCasterCullingPlanes, APointLightNextToAPlaneGivesThatPlaneNoSilhouetteEdges)
{
    CasterFrustum frustum;
    const Plane& left = frustum.planes[0];
    // A point behind the camera on the left plane's extension; the light sits `offset` inside it.
    const Vector3f behind(0, 0, 0.5f);
    // Subtracting the signed distance along the normal projects the point onto the left plane,
    // where its distance is 0. The offsets below are then the light's exact distances from that
    // plane.
    const Vector3f onLeft = behind - left.normal * left.GetDistanceToPoint(behind);
    auto silhouetteOfNearAndLeft = [&](const Vector3f& light, Plane& plane)
    {
        // Builds the plane through the near-left edge directly, as the reference to search for.
        // Indices 4 and 0 name the two planes.
        return CalculateSilhouettePlane(false, frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0), 4, 0,
                                        2, 2, 1.0f, 1.0f, light, plane);
    };
    const Vector3f usable = onLeft + left.normal * 0.05f;
    Plane edge;
    // Has to be fatal, because otherwise the search would compare against a plane that was not
    // computed.
    ASSERT_TRUE(silhouetteOfNearAndLeft(usable, edge));
    EXPECT_TRUE(Contains(frustum.Planes(2, usable), edge))
        << "0.05 from the plane: the near-left edge counts";

    const Vector3f tooClose = onLeft + left.normal * 0.005f;
    // The edge still yields a plane at 0.005, so its absence from the result comes from the 0.01
    // limit and not from degenerate geometry.
    ASSERT_TRUE(silhouetteOfNearAndLeft(tooClose, edge));
    EXPECT_FALSE(Contains(frustum.Planes(2, tooClose), edge)) << "within 0.01: the left plane is unusable";

    // Just outside (by less than 0.01) the plane is still output, moved onto the light.
    const Vector3f outside = onLeft - left.normal * 0.005f;
    const ShadowCasterPlanes moved = frustum.Planes(2, outside);
    // The light's signed distance is -0.005, and adding 0.005 to the plane's distance brings it to
    // 0. The shift is fifty times the tolerance in Contains, so the unmoved plane would not match.
    EXPECT_TRUE(Contains(moved, Plane(left.normal, left.distance + 0.005f)));
}
