// The forward loop and the batch renderer on the recording device: passes drawn per object,
// renderables by queue position, batching and its flushes, the per-draw setters, the pass
// filter and the pass-entry orders.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderableTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace renderlooptest
{
namespace
{
/// Keeps "orvex_SHAr" of every sheet handed to the device.
class SheetRecordingDevice : public RecordingGfxDevice
{
public:
    // The base class records the call first, so counts by call name still work. A sheet without
    // the property gives a negative offset and adds nothing to the list.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
        const int32_t offset = sheet.FindVectorProperty(FastPropertyName("orvex_SHAr").index);
        if (offset >= 0)
            shAr.push_back(sheet.GetVectorAt(offset));
    }
    // One value per matching sheet, in the order they were handed over.
    std::vector<Vector4f> shAr;
};

class ForwardLoopTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Set after the base setup, so the loops and batch renderers of these tests draw to this
        // device.
        SetGfxDevice(&sheets);
    }
    // Tests also read its world matrix, its call counts and its built-in parameter values
    // directly.
    SheetRecordingDevice sheets;
};

TEST_F(ForwardLoopTest, AnObjectWithOnlyAlwaysPassesDrawsOncePerPassWithZeroSH)
{
    Shader& shader = MakeShader("TwoAlways", "Pass { Tags { \"LightMode\"=\"Always\" } } "
                                             "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& material = MakeMaterialWith(shader);
    FakeRenderer renderer("r");
    renderer.materials = {&material};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, renderer, Vector3f(0, 0, 5));
    loop.Render(1, results, nullptr, false);
    // The log interleaves pass set-up and draws, so it shows both that each pass draws the object
    // once and that the passes run in shader order.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(TwoAlways:0)", "Render(r,0)", "Apply(TwoAlways:1)", "Render(r,0)"}));
    // Without this check the loop below would pass with no sheet recorded at all.
    ASSERT_FALSE(sheets.shAr.empty());
    for (const Vector4f& v : sheets.shAr)
        EXPECT_EQ(v, Vector4f(0, 0, 0, 0));
}

TEST_F(ForwardLoopTest, ARenderableRunsInTheTransparentPhaseBeforeTheFirstEntryOfItsQueueOrAtTheEnd)
{
    // The renderable writes to the same log as the draws, which is what makes its place among them
    // visible.
    AddLoggingRenderable(3000, "3000", Log());
    Shader& opaque = MakeShader("Opaque", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Shader& early = MakeShader("Early", "Tags { \"Queue\"=\"Transparent\" } Pass { Tags { \"LightMode\"=\"Always\" } }");
    Shader& late = MakeShader("Late", "Tags { \"Queue\"=\"Transparent+100\" } Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& opaqueMaterial = MakeMaterialWith(opaque);
    // The material's own queue of 2990 overrides the shader's Transparent, which is 3000. "Late"
    // stays at 3100, so a renderable at 3000 belongs between the two.
    Material& earlyMaterial = MakeMaterialWith(early, 2990);
    Material& lateMaterial = MakeMaterialWith(late);
    FakeRenderer solid("solid"), first("first"), second("second");
    solid.materials = {&opaqueMaterial};
    first.materials = {&earlyMaterial};
    second.materials = {&lateMaterial};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, solid, Vector3f(0, 0, 5));
    // The later queue is added first, so the expected order can come only from sorting and not
    // from the order of the visible nodes.
    AddVisible(results, second, Vector3f(0, 0, 5));
    AddVisible(results, first, Vector3f(0, 0, 5));
    loop.Render(1, results, nullptr, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Opaque:0)", "Render(solid,0)", "Apply(Early:0)", "Render(first,0)",
                                               "Renderable(3000)", "Apply(Late:0)", "Render(second,0)"}));

    // With nothing at 3000 or beyond it closes the transparent phase.
    second.materials = {&earlyMaterial};
    Log().clear();
    loop.Render(1, results, nullptr, false);
    EXPECT_EQ(Log().back(), "Renderable(3000)");
    // Being last is not enough: the renderable must not also have run earlier in the phase.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Renderable(3000)"), 1);
    Log().clear();
    // The last argument asks the loop to skip renderables; the same scene then logs none.
    loop.Render(1, results, nullptr, true);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Renderable(3000)"), 0) << "skipped with skip renderables";
    // The renderable was registered outside this fixture's loop, so it is taken out again to keep
    // it from running in later tests.
    RemoveLoggingRenderables();
}

TEST_F(ForwardLoopTest, ConsecutiveObjectsOfOneMaterialBatchAndAnotherPassFlushesThem)
{
    // Objects made later get lower run-time IDs: "Opaque" sorts first.
    Shader& other = MakeShader("Other", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Shader& shader = MakeShader("Opaque", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& material = MakeMaterialWith(shader);
    Material& otherMaterial = MakeMaterialWith(other);
    FakeRenderer a("a"), b("b"), c("c");
    // All three can batch, so what separates c from the others is its material alone.
    a.canBatch = b.canBatch = c.canBatch = true;
    a.materials = b.materials = {&material};
    c.materials = {&otherMaterial};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, a, Vector3f(0, 0, 5));
    AddVisible(results, b, Vector3f(0, 0, 6));
    AddVisible(results, c, Vector3f(0, 0, 7));
    loop.Render(1, results, nullptr, false);
    // The expected log rests on this order of instance IDs. Asserting it first makes a change in
    // ID allocation show up as such and not as a batching failure.
    ASSERT_LT(shader.GetInstanceID(), other.GetInstanceID());
    // a and b share pass and material and go out as one batch of two. The pass of "Other" needs
    // new state, so the batch is flushed before that pass is applied; c is then a batch of one and
    // is drawn with the plain Render.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Opaque:0)", "RenderBatch(a+b,2)", "Apply(Other:0)",
                                               "Render(c,0)"}));
}

TEST_F(ForwardLoopTest, BatchRendererBatchesByKindAndFlushesOnPropertiesAndLoneDraws)
{
    // c is given kind 4 while a and b keep the default kind; a batch holds renderers of one kind.
    FakeRenderer a("a"), b("b"), c("c", 4);
    a.canBatch = b.canBatch = c.canBatch = true;
    VisibleNode node;
    node.worldMatrix.SetTranslation(Vector3f(1, 2, 3));
    ShaderChannelBindings channels;
    {
        // Each block uses its own batch renderer, so kind and pending instances do not carry over
        // from one half to the next.
        BatchRenderer batch;
        batch.Add(a, node, 0, &channels);
        batch.Add(b, node, 1, &channels);
        // Adding only collects instances. Nothing is drawn until something forces a flush, here
        // the change of kind two lines down.
        EXPECT_TRUE(Log().empty());
        batch.Add(c, node, 0, &channels); // another renderer kind
        // The a and b pair is out, but c is still waiting for a flush.
        EXPECT_EQ(Log(), (std::vector<std::string>{"RenderBatch(a+b,2)"}));
        batch.Flush();
        EXPECT_EQ(Log().back(), "Render(c,0)") << "a single instance is drawn alone";
        EXPECT_EQ(sheets.world.GetPosition(), Vector3f(1, 2, 3)) << "with its own matrix";
        EXPECT_EQ(batch.GetCurrentKind(), 4) << "kept across the flush";
    }
    Log().clear();
    {
        BatchRenderer batch;
        batch.Add(a, node, 0, &channels);
        const float sh[27] = {1};
        // Instances of a batch share their properties, so a was collected under the old values and
        // has to be drawn before the new ones apply. That splits what would have been one batch of
        // a and b into two lone draws.
        SetSHConstants(batch, sh); // a per-object value between two draws of one material
        batch.Add(b, node, 0, &channels);
        batch.Flush();
        EXPECT_EQ(Log(), (std::vector<std::string>{"Render(a,0)", "Render(b,0)"}));
        // The values were written once, so the sheet reaches the device once, for b; a was drawn
        // without it.
        EXPECT_EQ(sheets.Count("SetShaderPropertiesCopied"), 1);
        // With no render nodes there is no renderer to look up, so neither custom call may draw or
        // fail.
        batch.AddCustom(0, 0, &channels); // no render nodes bound
        batch.RenderCustom(0, 0, &channels);
        batch.Flush();
        // The log still holds just the draws of a and b.
        EXPECT_EQ(Log().size(), 2u);
    }
}

TEST_F(ForwardLoopTest, SetSHConstantsPacksTheCoefficientsPerChannel)
{
    float k[27];
    // Each coefficient equals its index plus one, so an expected number tells which input it came
    // from. Red takes 1 to 9, green 10 to 18 and blue 19 to 27.
    for (int i = 0; i < 27; ++i)
        k[i] = float(i + 1);
    BatchRenderer batch;
    SetSHConstants(batch, k);
    // Looks the property up by name on the batch renderer, which is itself the property sheet. An
    // absent property fails the test and yields a default vector in place of a read at a negative
    // offset.
    const auto vec = [&](const char* name) {
        const int32_t offset = batch.FindVectorProperty(FastPropertyName(name).index);
        EXPECT_GE(offset, 0) << name;
        return offset >= 0 ? batch.GetVectorAt(offset) : Vector4f();
    };
    // For a channel with coefficients c1 to c9 the vector is (c4, c2, c3, c1 - c7). Red gives (4,
    // 2, 3, -6); green, nine places on, gives (13, 11, 12, -6).
    EXPECT_EQ(vec("orvex_SHAr"), Vector4f(4, 2, 3, 1 - 7));
    EXPECT_EQ(vec("orvex_SHAg"), Vector4f(13, 11, 12, 10 - 16));
    // The second-order vector is (c5, c6, 3 * c7, c8). For blue these are 23, 24, 75 and 26. The
    // seventh coefficient is used twice: tripled here, and subtracted in the last component of the
    // first vector.
    EXPECT_EQ(vec("orvex_SHBb"), Vector4f(23, 24, 3 * 25, 26));
    // The ninth coefficient of each channel shares one vector, closed by a constant 1.
    EXPECT_EQ(vec("orvex_SHC"), Vector4f(9, 18, 27, 1));
}

TEST_F(ForwardLoopTest, LODFadeSetsItsKeywordAndPassesItsMagnitude)
{
    ShaderPassContext& context = GetSharedPassContext();
    const struct
    {
        float fade;
        bool percentage, crossFade;
    } cases[] = {{-0.5f, true, false}, {0.25f, false, true}, {0.0f, false, false}};
    for (const auto& c : cases)
    {
        // Both fade keywords start switched on, together with keyword 0. A function that only set
        // bits and never cleared them would fail here, and keyword 0 shows that clearing leaves
        // the others alone.
        context.keywords.SetWord(0, (1ull << 29) | (1ull << 30) | 1ull);
        SetLODFade(sheets, context, c.fade);
        // The sign chooses the keyword: a negative fade turns on 29, a positive one 30, and zero
        // turns both off.
        EXPECT_EQ(context.keywords.IsEnabled(29), c.percentage) << c.fade;
        EXPECT_EQ(context.keywords.IsEnabled(30), c.crossFade) << c.fade;
        EXPECT_TRUE(context.keywords.IsEnabled(0)) << "other keywords stay";
        // Only the magnitude goes into the vector, as the sign is already carried by the keyword;
        // -0.5 is passed on as 0.5.
        EXPECT_EQ(sheets.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade),
                  CalculateLODFadeVector(std::fabs(c.fade)));
    }
    // The names find the slots of the device's value block.
    EXPECT_EQ(BuiltinVectorIndex("orvex_LODFade"), int(kShaderVecLODFade));
    // This property has no enumerator of its own: it sits in the slot right after the camera
    // position, so a reordering of the value block would break the lookup.
    EXPECT_EQ(BuiltinVectorIndex("orvex_WorldTransformParams"), int(kShaderVecWorldSpaceCameraPos) + 1);
    // The sign is stored in w, with true giving -1. The false case afterwards shows that the value
    // is written back to 1 and does not stick from the previous object.
    SetWorldTransformSign(sheets, true);
    EXPECT_EQ(sheets.GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("orvex_WorldTransformParams")).w, -1.0f);
    SetWorldTransformSign(sheets, false);
    EXPECT_EQ(sheets.GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex("orvex_WorldTransformParams")).w, 1.0f);
}

TEST(ForwardPassUsable, PassesFollowTheSubShaderKindLightmapsAndSoftVegetation)
{
    // The table pairs rows that differ in one input. A pass with requirement 1 needs soft
    // vegetation, and an additive pass needs the additional flag. In a forward sub-shader, vertex
    // passes are refused. In a vertex-lit one, forward base is refused, Vertex is for objects
    // without a lightmap, VertexLM for plain lightmaps and VertexLMRGBM for RGBM ones.
    const struct
    {
        bool softVegetation;
        uint32_t requirements;
        int type;
        bool lightmapped, rgbm, vertexLit, additional, usable;
    } cases[] = {
        {false, 1, kPassAlways, false, false, false, false, false}, // needs soft vegetation
        {true, 1, kPassAlways, false, false, false, false, true},
        {false, 0, kPassForwardBase, false, false, false, false, true},
        {false, 0, kPassForwardAdd, false, false, false, false, false},
        {false, 0, kPassForwardAdd, false, false, false, true, true},
        {false, 0, kPassVertex, false, false, false, false, false}, // forward sub-shader
        {false, 0, kPassVertex, false, false, true, false, true},
        {false, 0, kPassVertex, true, false, true, false, false},
        {false, 0, kPassVertexLM, true, false, true, false, true},
        {false, 0, kPassVertexLM, true, true, true, false, false},
        {false, 0, kPassVertexLMRGBM, true, true, true, false, true},
        {false, 0, kPassForwardBase, false, false, true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsForwardPassUsable(c.softVegetation, c.requirements, c.type, c.lightmapped, c.rgbm, c.vertexLit,
                                      c.additional),
                  c.usable)
            << "type " << c.type << " vertex-lit " << c.vertexLit << " lightmapped " << c.lightmapped;
}

TEST_F(ForwardLoopTest, ASoftVegetationPassIsSkippedWhenTheQualityLevelHasNone)
{
    // Both passes are otherwise alike, so only the required option can decide which one is drawn.
    Shader& shader = MakeShader("Veg", "Pass { Tags { \"LightMode\"=\"Always\" \"RequireOptions\"=\"SoftVegetation\" } } "
                                       "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& material = MakeMaterialWith(shader);
    FakeRenderer renderer("r");
    renderer.materials = {&material};
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    AddVisible(results, renderer, Vector3f(0, 0, 5));
    // The test means something only while the quality level has soft vegetation switched off, so
    // this is checked before rendering.
    ASSERT_FALSE(GetSoftVegetationEnabled());
    loop.Render(1, results, nullptr, false);
    // The surviving pass keeps its index in the shader: it is applied as pass 1, not renumbered to
    // 0.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Veg:1)", "Render(r,0)"}));
}

TEST_F(ForwardLoopTest, PassEntryOrdersPinEveryKeyInTurn)
{
    Shader& s1 = MakeShader("S1", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Shader& s2 = MakeShader("S2", "Pass { Tags { \"LightMode\"=\"Always\" } }");
    Material& m1 = MakeMaterialWith(s1);
    Material& m2 = MakeMaterialWith(s1);
    // A plain function pointer, so the edits in the tables must be lambdas without captures.
    typedef void (*Edit)(RenderObjectData& a, RenderObjectData& b, ForwardPassEntry& pa, ForwardPassEntry& pb);
    struct Case
    {
        // Names the key under test in the failure messages.
        const char* key;
        Edit edit;
    };
    // Both objects of a case start as copies of this one, so they tie on every key the edit does
    // not touch.
    RenderObjectData base;
    base.sortDistance = 5.0f;
    // Static, because a lambda without captures can reach these arrays only if they have static
    // storage.
    static Shader* shaders[2];
    static Material* materials[2];
    // Index 0 holds the lower instance ID.
    const bool s1Lower = s1.GetInstanceID() < s2.GetInstanceID();
    shaders[0] = s1Lower ? &s1 : &s2;
    shaders[1] = s1Lower ? &s2 : &s1;
    const bool m1Lower = m1.GetInstanceID() < m2.GetInstanceID();
    materials[0] = m1Lower ? &m1 : &m2;
    materials[1] = m1Lower ? &m2 : &m1;
    base.shader = shaders[0];
    base.material = materials[0];
    // Listed from the strongest key to the weakest, each edit making a come first. Several also
    // set a weaker key the other way round: the shader case gives a the higher material, the
    // material case gives a the higher pass index. The "nearer" case puts 5.25 before 5, so a
    // larger sortDistance counts as nearer, even though its secondary values favour b. Static
    // batches and secondary values go from high to low.
    const Case opaque[] = {
        {"layering", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.layering = 1; b.layering = 2; }},
        {"queue", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.queue = 1; b.queue = 2; }},
        {"first pass", [](RenderObjectData&, RenderObjectData&, ForwardPassEntry& pa, ForwardPassEntry&) { pa.passInfo |= ForwardPassEntry::kFirstPassOfObject; }},
        {"distance bucket", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.sortDistance = 1.0f; b.sortDistance = 1e30f; }},
        {"lightmaps", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.lightmapIndices = 1; b.lightmapIndices = 2; }},
        {"static batch", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.staticBatchIndex = 2; b.staticBatchIndex = 1; }},
        {"shader", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.shader = shaders[0]; b.shader = shaders[1]; a.material = materials[1]; b.material = materials[0]; }},
        {"material", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry& pa, ForwardPassEntry& pb) { a.material = materials[0]; b.material = materials[1]; pa.passInfo |= 5; }},
        {"pass index", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry& pb) { pb.passInfo |= 1; a.sortDistance = 4.0f; b.sortDistance = 5.0f; }},
        {"nearer", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.sortDistance = 5.25f; b.sortDistance = 5.0f; a.secondarySortValue = 0; b.secondarySortValue = 9; }},
        {"secondary", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.secondarySortValue = 9; b.secondarySortValue = 0; }},
        {"object index", [](RenderObjectData&, RenderObjectData&, ForwardPassEntry&, ForwardPassEntry&) {}},
    };
    // Distance comes right after the queue here, since blending depends on it: -9 is farther than
    // -1 and goes first, even with b flagged as a first pass. Secondary values run from low to
    // high, the reverse of the opaque order, and the material index is compared before the
    // first-pass flag. The lightmap indices in the "first pass" case, 5 against 1, show that the
    // flag outranks them.
    const Case transparent[] = {
        {"layering", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.layering = 1; b.layering = 2; }},
        {"queue", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.queue = 1; b.queue = 2; }},
        {"farther", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry& pb) { a.sortDistance = -9.0f; b.sortDistance = -1.0f; pb.passInfo |= ForwardPassEntry::kFirstPassOfObject; }},
        {"secondary", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.secondarySortValue = 1; b.secondarySortValue = 2; }},
        {"material index", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry& pb) { a.materialIndex = 0; b.materialIndex = 1; pb.passInfo |= ForwardPassEntry::kFirstPassOfObject; }},
        {"first pass", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry& pa, ForwardPassEntry&) { pa.passInfo |= ForwardPassEntry::kFirstPassOfObject; a.lightmapIndices = 5; b.lightmapIndices = 1; }},
        {"lightmaps", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.lightmapIndices = 1; b.lightmapIndices = 2; }},
        {"static batch", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.staticBatchIndex = 2; b.staticBatchIndex = 1; }},
        {"shader", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry&, ForwardPassEntry&) { a.shader = shaders[0]; b.shader = shaders[1]; a.material = materials[1]; }},
        {"material", [](RenderObjectData& a, RenderObjectData& b, ForwardPassEntry& pa, ForwardPassEntry&) { a.material = materials[0]; b.material = materials[1]; pa.passInfo |= 1; }},
        {"pass index", [](RenderObjectData&, RenderObjectData&, ForwardPassEntry&, ForwardPassEntry& pb) { pb.passInfo |= 1; }},
        {"object index", [](RenderObjectData&, RenderObjectData&, ForwardPassEntry&, ForwardPassEntry&) {}},
    };
    for (bool isOpaque : {true, false})
        for (const Case& c : isOpaque ? std::vector<Case>(std::begin(opaque), std::end(opaque))
                                      : std::vector<Case>(std::begin(transparent), std::end(transparent)))
        {
            // Fresh copies for each case, so one edit does not leak into the next.
            RenderObjectData objects[2] = {base, base};
            // The entries refer to objects 0 and 1. When all else ties, as in the last row of both
            // tables, that index decides, so two entries of different objects never compare equal.
            ForwardPassEntry pa{nullptr, 0, 0}, pb{nullptr, 1, 0};
            c.edit(objects[0], objects[1], pa, pb);
            const auto less = [&](const ForwardPassEntry& x, const ForwardPassEntry& y) {
                return isOpaque ? ForwardOpaqueOrder{objects, true}(x, y) : ForwardTransparentOrder{objects}(x, y);
            };
            EXPECT_TRUE(less(pa, pb)) << (isOpaque ? "opaque " : "transparent ") << c.key;
            // Checking the reverse direction rules out a comparison that answers true both ways,
            // which would break the strict ordering std::sort requires.
            EXPECT_FALSE(less(pb, pa)) << (isOpaque ? "opaque " : "transparent ") << c.key;
            if (isOpaque)
            {
                // The opaque order also exists as a packed key. It must agree with the comparison
                // on the objects for each row, so a key added or moved in one has to be changed in
                // the other as well.
                const ForwardOpaqueSortKey ka = MakeForwardOpaqueSortKey(objects[0], pa, true);
                const ForwardOpaqueSortKey kb = MakeForwardOpaqueSortKey(objects[1], pb, true);
                EXPECT_TRUE(ForwardOpaqueKeyOrder()(ka, kb)) << "packed " << c.key;
                EXPECT_FALSE(ForwardOpaqueKeyOrder()(kb, ka)) << "packed " << c.key;
            }
        }
}
} // namespace
} // namespace renderlooptest

namespace renderlooptest
{
namespace
{
TEST_F(ForwardLoopTest, TheVertexLitPathTakesTheLightmappedVertexLitSubShaderForLightmappedObjects)
{
    // The string closes the sub-shader it is placed in and opens a second one, so "Both" has a
    // Vertex sub-shader at index 0 and a VertexLM one at index 1.
    Shader& both = MakeShader("Both", "Pass { Tags { \"LightMode\"=\"Vertex\" } } } "
                                      "SubShader { Pass { Tags { \"LightMode\"=\"VertexLM\" } }");
    Shader& plain = MakeShader("Plain", "Pass { Tags { \"LightMode\"=\"Vertex\" } }");
    Material& bothMaterial = MakeMaterialWith(both);
    Material& plainMaterial = MakeMaterialWith(plain);
    FakeRenderer unlit("unlit"), baked("baked"), bakedPlain("bakedPlain");
    unlit.materials = baked.materials = {&bothMaterial};
    bakedPlain.materials = {&plainMaterial};
    // Index 0 already counts as lightmapped; "unlit" keeps the default, which does not.
    baked.m_LightmapIndex = bakedPlain.m_LightmapIndex = 0;
    Camera& camera = MakeCamera();
    RenderLoop& loop = MakeLoop(camera);
    CullResults& results = MakeResults();
    // The path is given twice, in the culling parameters and as the first argument of Render, and
    // both have to say 0 for the vertex-lit path.
    results.sceneCullingParameters.renderingPath = 0;
    AddVisible(results, unlit, Vector3f(0, 0, 5));
    AddVisible(results, baked, Vector3f(0, 0, 6));
    AddVisible(results, bakedPlain, Vector3f(0, 0, 7));
    loop.Render(0, results, nullptr, false);

    std::vector<std::string> draws;
    // Keeps the draws and drops the "Apply" entries, since this test is about which objects are
    // drawn and not about their passes.
    for (const std::string& entry : Log())
        if (entry.compare(0, 6, "Render") == 0)
            draws.push_back(entry);
    // Sorted because the order between the two sub-shaders is not what is being pinned down here.
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, (std::vector<std::string>{"Render(baked,0)", "Render(unlit,0)"}))
        << "without a lightmapped vertex-lit sub-shader a lightmapped object is not drawn";
    // The objects are still in the loop after rendering, in the order they were made visible:
    // unlit, baked, bakedPlain.
    const dynamic_array<RenderObjectData>& objects = loop.GetOpaqueObjects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].GetSubShader(), 0) << "the choice is written back";
    EXPECT_EQ(objects[1].GetSubShader(), 1);
    // No sub-shader fitted, so the object keeps the marker and no index is made up for it.
    EXPECT_EQ(objects[2].GetSubShader(), RenderObjectData::kSubShaderNotChosen);
}

TEST_F(ForwardLoopTest, LightmapScaleOffsetsAreWrittenOnlyWhenTheyChange)
{
    BatchRenderer batch;
    LightmapSTCache cache;
    // The cache writes into the batch renderer's own properties, so a change there counts as
    // pending for the next draw.
    cache.sheet = &batch;
    cache.ApplyDefaults();
    // Clears the pending mark left by the defaults; otherwise the first check below could not tell
    // a new write from the old one.
    batch.ApplyPendingProperties();
    FakeRenderer baked("baked"), plain("plain");
    baked.m_LightmapIndex = 3;
    baked.m_LightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    const int32_t st = FastPropertyName("orvex_LightmapST").index;

    cache.Apply(plain, 0);
    // The plain renderer wants the default (1, 1, 0, 0), which is what was last written, so
    // nothing is marked. Skipping equal values matters because a pending property breaks a batch.
    EXPECT_FALSE(batch.HasPendingProperties()) << "the defaults are in place";
    cache.Apply(baked, 0);
    // (0.5, 0.5, 0.25, 0) differs from the defaults and is written.
    ASSERT_TRUE(batch.HasPendingProperties());
    EXPECT_EQ(batch.GetVectorAt(batch.FindVectorProperty(st)), baked.m_LightmapScaleOffset);
    batch.ApplyPendingProperties();
    cache.Apply(baked, 7); // statically batched: its lightmap offsets are in the combined mesh
    // The renderer is the same, but with a static batch index of 7 the wanted value is the default
    // again. That differs from the last write, so it is written and the old offset does not
    // linger.
    ASSERT_TRUE(batch.HasPendingProperties());
    EXPECT_EQ(batch.GetVectorAt(batch.FindVectorProperty(st)), Vector4f(1, 1, 0, 0));
}

TEST(ForwardPassState, LODFadesMatchBySignAndSixteenthsOrClosely)
{
    // Positive fades match when they fall in the same sixteenth: 0.1 and 0.11 both lie between
    // 1/16 and 2/16, while 0.13 is past 0.125. Zero matches only zero here, though 0.01 is in the
    // first sixteenth. Negative fades must be almost equal: a gap of 0.0000005 passes and 0.0001
    // does not. Opposite signs do not match, since they use different keywords.
    const struct
    {
        float a, b;
        bool match;
    } cases[] = {{0, 0, true},          {0, 0.01f, false},       {0.1f, 0.11f, true}, {0.1f, 0.13f, false},
                 {-0.5f, -0.5000005f, true}, {-0.5f, -0.5001f, false}, {-0.1f, 0.1f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LODFadesMatch(c.a, c.b), c.match) << c.a << " " << c.b;
}
} // namespace
} // namespace renderlooptest
