// The render loop on the recording device: the lists it builds from a cull, their queues and
// distances, the texture slots, and what a render runs for each rendering path.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

namespace renderlooptest
{
namespace
{
// Carries no Queue tag, so its materials land in queue 2000 unless they set their own; tests put a
// Tags block in front of it to change the queue or render type.
const char* kOpaqueAlways = "Pass { Tags { \"LightMode\"=\"Always\" } }";

// One material in three slots still gives three entries, since entries follow slots and are not
// merged by material. Slots 0, 1 and 2 map to subsets 1, 0 and 1, which tells subsetIndex apart
// from materialIndex.
TEST_F(RenderLoopTest, EachMaterialSlotIsOneEntryWithTheRenderersSubset)
{
    Shader& shader = MakeShader("Opaque", kOpaqueAlways);
    Material& material = MakeMaterialWith(shader);
    FakeRenderer renderer("r");
    renderer.materials = {&material, &material, &material};
    renderer.subsets = {1, 0, 1}; // a mesh of two subsets
    Camera& camera = MakeCamera();
    CullResults& results = MakeResults();
    AddVisible(results, renderer, Vector3f(0, 0, 5));
    RenderLoop& loop = MakeLoop(camera);
    loop.PrepareAndBuildLists(results, false);

    ASSERT_EQ(loop.GetOpaqueObjects().size(), 3u);
    EXPECT_TRUE(loop.GetTransparentObjects().empty());
    for (int i = 0; i < 3; ++i)
    {
        const RenderObjectData& entry = loop.GetOpaqueObjects()[size_t(i)];
        EXPECT_EQ(entry.subsetIndex, renderer.subsets[size_t(i)]);
        EXPECT_EQ(entry.materialIndex, i);
        EXPECT_EQ(entry.subShaderIndex, RenderObjectData::kSubShaderNotChosen);
        EXPECT_FLOAT_EQ(entry.viewDepth, 5.0f);
    }
}

// Queue 2500 is the last opaque one and 2501 the first transparent one. A custom queue replaces
// the shader's: 0 moves a Transparent shader into the opaque list, while -1 falls back to the
// shader's 3000 or 2000.
TEST_F(RenderLoopTest, QueuesSplitAt2500AndACustomQueueOfZeroIsHonoured)
{
    Shader& opaque = MakeShader("Opaque", kOpaqueAlways);
    Shader& transparent = MakeShader("Transparent", std::string("Tags { \"Queue\"=\"Transparent\" } ") + kOpaqueAlways);
    const struct
    {
        Shader* shader;
        int custom;
        bool transparent;
        int queue;
    } cases[] = {
        {&opaque, 2500, false, 2500}, {&opaque, 2501, true, 2501}, {&transparent, 0, false, 0},
        {&transparent, -1, true, 3000}, {&opaque, -1, false, 2000},
    };
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    for (const auto& c : cases)
    {
        Material& material = MakeMaterialWith(*c.shader, c.custom);
        FakeRenderer renderer("r");
        renderer.materials = {&material};
        CullResults& results = MakeResults();
        AddVisible(results, renderer, Vector3f(0, 0, 5));
        loop.PrepareAndBuildLists(results, false);
        dynamic_array<RenderObjectData>& list = c.transparent ? loop.GetTransparentObjects() : loop.GetOpaqueObjects();
        ASSERT_EQ(list.size(), 1u) << "custom queue " << c.custom;
        EXPECT_EQ(list[0].queue, c.queue) << "custom queue " << c.custom;
        // One loop serves the five cases, so a total of one also shows that a rebuild drops the
        // previous case's entries.
        EXPECT_EQ(loop.GetOpaqueObjects().size() + loop.GetTransparentObjects().size(), 1u);
    }
}

// A visible node can still yield no entry: the renderer with m_CastShadows at 3 is left out of the
// first build, and in the second the material's RenderType of Opaque finds no equal in a
// replacement tagged Other.
TEST_F(RenderLoopTest, ShadowsOnlyRenderersAndUnmatchedReplacementsYieldNoEntry)
{
    Shader& shader = MakeShader("Opaque", std::string("Tags { \"RenderType\"=\"Opaque\" } ") + kOpaqueAlways);
    Shader& replacement = MakeShader("Replace", std::string("Tags { \"RenderType\"=\"Other\" } ") + kOpaqueAlways);
    Material& material = MakeMaterialWith(shader);
    FakeRenderer shadowsOnly("s"), visible("v");
    shadowsOnly.materials = visible.materials = {&material};
    shadowsOnly.m_CastShadows = 3;
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, shadowsOnly, Vector3f(0, 0, 5));
    AddVisible(results, visible, Vector3f(0, 0, 5));
    loop.PrepareAndBuildLists(results, false);
    ASSERT_EQ(loop.GetOpaqueObjects().size(), 1u);
    EXPECT_EQ(loop.GetOpaqueObjects()[0].visibleNode->renderer, &visible);

    results.replacement.shader = &replacement;
    results.replacement.tagID = GetShaderTagID("RenderType");
    loop.PrepareAndBuildLists(results, false);
    EXPECT_TRUE(loop.GetOpaqueObjects().empty()) << "no sub-shader of the replacement matches \"Opaque\"";
}

// The sort distance is negated, so the farthest object has the smallest value and draws first.
// Modes 0 and 2 use view depth, where -10 comes before -8 and deep leads; mode 1 uses squared
// distance, 12*12 + 8*8 = 208 against 100, so wide leads.
TEST_F(RenderLoopTest, AnOrthographicCameraSortsByViewDepthUnlessTransparentSortingIsPerspective)
{
    Shader& shader = MakeShader("Transparent", std::string("Tags { \"Queue\"=\"Transparent\" } ") + kOpaqueAlways);
    Material& material = MakeMaterialWith(shader);
    FakeRenderer deep("deep"), wide("wide");
    deep.materials = wide.materials = {&material};
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    CullResults& results = MakeResults();
    // In front of the camera (its +z): deep at view depth 10, squared distance 100; wide at view
    // depth 8, squared distance 208.
    AddVisible(results, deep, Vector3f(0, 0, 10));
    AddVisible(results, wide, Vector3f(12, 0, 8));
    RenderLoop& loop = MakeLoop(camera);

    const struct
    {
        int sorting;
        float deepDistance, wideDistance;
        const char* farthest;
    } cases[] = {{0, -10.0f, -8.0f, "deep"}, {2, -10.0f, -8.0f, "deep"}, {1, -100.0f, -208.0f, "wide"}};
    for (const auto& c : cases)
    {
        camera.SetTransparentSortMode(c.sorting);
        loop.PrepareAndBuildLists(results, false);
        const dynamic_array<RenderObjectData>& list = loop.GetTransparentObjects();
        ASSERT_EQ(list.size(), 2u);
        // The list keeps the order of the cull nodes, deep at 0 and wide at 1, in the three modes;
        // ordering is left to ForwardTransparentOrder, which is why the entries below refer to
        // objects by index.
        EXPECT_FLOAT_EQ(list[0].sortDistance, c.deepDistance) << c.sorting;
        EXPECT_FLOAT_EQ(list[1].sortDistance, c.wideDistance) << c.sorting;
        const ForwardPassEntry a{nullptr, 0, ForwardPassEntry::kFirstPassOfObject};
        const ForwardPassEntry b{nullptr, 1, ForwardPassEntry::kFirstPassOfObject};
        const bool deepFirst = ForwardTransparentOrder{list.data()}(a, b);
        EXPECT_EQ(deepFirst ? "deep" : "wide", std::string(c.farthest)) << c.sorting;
    }
}

// Some slots return what was stored and some are computed: slot 10 gives back the texture set on
// it, slot 1 answers null here although a texture was set on it, and slot 2 follows the camera's
// active target.
TEST_F(RenderLoopTest, TextureSlotsAnswerTheActiveTargetAndTheCameraAndAreEmptiedAtEachRender)
{
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    // A distinct non-null address for pointer comparisons; the test itself never reads a texture
    // through it.
    RenderTexture* fake = reinterpret_cast<RenderTexture*>(&camera);
    loop.SetTexture(10, fake);
    loop.SetTexture(1, fake);
    EXPECT_EQ(loop.GetTexture(10), fake);
    EXPECT_EQ(loop.GetTexture(1), nullptr) << "the back buffer is active";
    EXPECT_EQ(loop.GetTexture(2), camera.GetActiveTarget());
    EXPECT_EQ(loop.GetTexture(15), nullptr);
    CullResults& results = MakeResults();
    // Starting a build empties the stored slots, so a texture set before this call does not reach
    // the render.
    loop.PrepareAndBuildLists(results, false);
    EXPECT_EQ(loop.GetTexture(10), nullptr);

    // Without image filters the after-opaque stage leaves the camera's target alone.
    camera.SetActiveTarget(fake);
    loop.Render(1, results, nullptr, false);
    EXPECT_EQ(camera.GetActiveTarget(), fake);
    camera.SetActiveTarget(nullptr);
}

// The glass is nearer and comes first in the cull results, so solid drawing ahead of it comes from
// the queues and not from input order or distance.
TEST_F(RenderLoopTest, ARenderDrawsOpaqueThenSkyboxThenTransparentAndAForwardPathRunsNoDepthStep)
{
    Shader& opaque = MakeShader("Opaque", kOpaqueAlways);
    Shader& transparent = MakeShader("Transparent", std::string("Tags { \"Queue\"=\"Transparent\" } ") + kOpaqueAlways);
    Material& opaqueMaterial = MakeMaterialWith(opaque);
    Material& transparentMaterial = MakeMaterialWith(transparent);
    FakeRenderer solid("solid"), glass("glass");
    solid.materials = {&opaqueMaterial};
    glass.materials = {&transparentMaterial};
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(3);
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, glass, Vector3f(0, 0, 5));
    AddVisible(results, solid, Vector3f(0, 0, 6));

    // Static so that the hook's lambda can use it without a capture, and zeroed here because it
    // keeps its value when the test is repeated.
    static int s_DepthPasses;
    s_DepthPasses = 0;
    GetRenderLoopPassHooks().renderDepthPass = [](RenderLoop&, const dynamic_array<RenderObjectData>&) {
        ++s_DepthPasses;
    };
    GetRenderLoopCameraHooks().drawSkyboxIfNeeded = [](Camera&) { Log().push_back("Skybox"); };
    GetRenderLoopCameraHooks().clearTarget = [](Camera&, bool colorOnly) {
        Log().push_back(colorOnly ? "ClearColor" : "Clear");
    };
    for (int path : {1, 0, 3, 2})
    {
        Log().clear();
        loop.Render(path, results, nullptr, false);
        // Without the path shaders of the graphics settings, deferred shading draws no opaque
        // object; the legacy loop clears the colour for its final pass and hands the object
        // without a legacy sub-shader to the forward loop, which then does not clear.
        std::vector<std::string> expected = {"Apply(Opaque:0)", "Render(solid,0)", "Skybox", "Apply(Transparent:0)",
                                             "Render(glass,0)"};
        // Path 3 drops the two leading entries, Apply(Opaque:0) and Render(solid,0), and gets no
        // clear entry either, so its log starts at Skybox.
        if (path == 3)
            expected.erase(expected.begin(), expected.begin() + 2);
        else
            expected.insert(expected.begin(), path == 2 ? "ClearColor" : "Clear");
        EXPECT_EQ(Log(), expected) << "path " << path;
        EXPECT_EQ(s_DepthPasses, 0) << "path " << path;
        EXPECT_EQ(loop.GetCullResults(), nullptr);
        // The range left behind is that of the last queue span drawn, the transparent one from
        // 2501 to 5000.
        EXPECT_EQ(loop.GetQueueRangeStart(), 2501);
        EXPECT_EQ(loop.GetQueueRangeEnd(), 5000);
    }
}

// The base pair is equal, each case edits one field or two, and the comparison is asked both ways
// round so that a tie cannot pass as an order.
TEST_F(RenderLoopTest, DeferredOrdersPinEveryKeyInTurn)
{
    Shader& shader = MakeShader("Opaque", kOpaqueAlways);
    Material& one = MakeMaterialWith(shader);
    Material& two = MakeMaterialWith(shader);
    // The material case needs the smaller instance ID on a, and creation order is not relied on
    // for that.
    Material& low = one.GetInstanceID() < two.GetInstanceID() ? one : two;
    Material& high = &low == &one ? two : one;
    RenderObjectData base;
    base.material = &low;
    base.queue = 2000;
    base.sortDistance = 5.0f;
    typedef void (*Edit)(RenderObjectData& a, RenderObjectData& b, Material& low, Material& high);
    // Each pair ties on every earlier key; a goes first.
    const struct
    {
        const char* key;
        Edit edit;
        bool legacyOnly;
    } cases[] = {
        {"layering", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.layering = 1; b.layering = 2; }, false},
        {"queue", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.queue = -1; b.queue = 5; }, false},
        {"distance bucket", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.sortDistance = 1.0f; b.sortDistance = 1e30f; }, false},
        {"lightmaps", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.lightmapIndices = 1; b.lightmapIndices = 0xFFFF0000u; }, false},
        {"static batch", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.staticBatchIndex = 9; b.staticBatchIndex = 3; }, false},
        {"material", [](RenderObjectData& a, RenderObjectData& b, Material& l, Material& h) { a.material = &l; b.material = &h; a.sortDistance = 0.5f; b.sortDistance = 0.6f; }, false},
        {"nearer", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.sortDistance = 5.25f; b.sortDistance = 5.0f; }, false},
        {"secondary", [](RenderObjectData& a, RenderObjectData& b, Material&, Material&) { a.secondarySortValue = 7; b.secondarySortValue = 2; }, true},
    };
    // The values show how a key compares. Lightmap 1 goes before 0xFFFF0000, so that key is
    // unsigned, while queue -1 goes before 5. Static batch 9 goes before 3, larger first.
    // Distances 1 and 1e30 fall in different buckets and the smaller goes first; 5.25 and 5.0
    // share one, where the larger goes first. In the material case 0.5 and 0.6 also share a bucket
    // and would order the other way by distance, so material ranks above it.
    for (const auto& c : cases)
    {
        RenderObjectData a = base, b = base;
        c.edit(a, b, low, high);
        if (!c.legacyOnly)
        {
            EXPECT_TRUE(DeferredShadingOrderLess(a, b, true)) << c.key;
            EXPECT_FALSE(DeferredShadingOrderLess(b, a, true)) << c.key;
        }
        EXPECT_TRUE(LegacyDeferredOrderLess(a, b, true)) << c.key;
        EXPECT_FALSE(LegacyDeferredOrderLess(b, a, true)) << c.key;
    }
    // Without distance ordering the bucket is no key: the lightmaps decide.
    RenderObjectData a = base, b = base;
    // By bucket b would go first; by lightmap a does, 1 before 2. The last argument decides which
    // of the two is seen.
    a.sortDistance = 1e30f;
    b.sortDistance = 1.0f;
    a.lightmapIndices = 1;
    b.lightmapIndices = 2;
    EXPECT_TRUE(DeferredShadingOrderLess(a, b, false));
    EXPECT_FALSE(DeferredShadingOrderLess(a, b, true));
}
} // namespace
} // namespace renderlooptest
