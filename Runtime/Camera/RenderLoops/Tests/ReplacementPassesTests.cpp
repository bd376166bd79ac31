// The replacement and depth passes over stand-in renderers on the recording device: which
// slots become entries, how many render nodes a renderer makes, the batching of the depth
// pass and the sort key.
#include <cstring>

#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Shaders/Material.h"

namespace renderlooptest
{
namespace
{
/// Counts the render nodes it is asked for and logs batched node draws.
class NodeCountingRenderer : public FakeRenderer
{
public:
    using FakeRenderer::FakeRenderer;
    int AddAsRenderNode(RenderNodeQueue& queue, int type, int sceneIndex, int tagID) override
    {
        ++nodesMade;
        return FakeRenderer::AddAsRenderNode(queue, type, sceneIndex, tagID);
    }
    // The indices pick nodes out of the queue, and the names are joined in the order the indices
    // arrive.
    void RenderMultiple(RenderNodeQueue& queue, const int* indices, int count, const ChannelAssigns&) override
    {
        std::string names;
        for (int i = 0; i < count; ++i)
            names += (i ? "+" : "") + static_cast<FakeRenderer*>(queue.GetNode(indices[i]).renderer)->name;
        Log().push_back("RenderMultiple(" + names + ")");
    }
    int nodesMade = 0;
};

constexpr const char* kOpaqueTagged = "Tags { \"RenderType\"=\"Opaque\" } Pass { Tags { \"LightMode\"=\"Always\" } }";
constexpr const char* kWithCaster = "Tags { \"RenderType\"=\"Opaque\" } Pass { Tags { \"LightMode\"=\"ForwardBase\" } } "
                                    "Pass { Tags { \"LightMode\"=\"ShadowCaster\" } }";

// Adds to the base fixture the render node material hooks, which TearDown resets, and helpers that
// run one pass over given renderers.
class ReplacementPassTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        InstallMaterialRenderNodeHooks();
    }
    void TearDown() override
    {
        // The default material is shared beyond this test, while the shader set on it belongs to
        // the test, so the link is cut before the base fixture tears down.
        if (m_DefaultMaterial)
            m_DefaultMaterial->SetShader(nullptr);
        GetRenderNodeMaterialHooks() = RenderNodeMaterialHooks();
        RenderLoopTest::TearDown();
    }
    CullResults& VisibleOf(std::initializer_list<FakeRenderer*> renderers)
    {
        CullResults& results = MakeResults();
        float z = 1.0f;
        for (FakeRenderer* renderer : renderers)
            AddVisible(results, *renderer, Vector3f(0, 0, z++));
        return results;
    }
    void UseAsDefaultMaterialShader(Shader& shader)
    {
        m_DefaultMaterial = Material::GetDefaultMaterial();
        ASSERT_NE(m_DefaultMaterial, nullptr);
        m_DefaultMaterial->SetShader(&shader);
    }
    void Replace(CullResults& results, Shader& replacement)
    {
        RenderReplacementPass(results.visibleNodes, &replacement, "RenderType", GetSharedPassContext());
    }
    void Depth(CullResults& results, bool noBatch = false)
    {
        // The empty replace data means no replacement shader, so the pass uses the casters of the
        // materials' own shaders.
        RenderDepthPass(results.visibleNodes, ShaderReplaceData(), noBatch, GetSharedPassContext());
    }

    Material* m_DefaultMaterial = nullptr;
};
} // namespace

// Layout from the top: 5 bits of sub-shader at bit 27, 8 of static batch at 19, the top 10 bits of
// z's float pattern at 9 and 5 of the material ID at 4, with the low 4 bits zero. For z = 1,
// 0x3F800000 >> 22 is 254; 1.25 gives 254 too, so close depths tie and the material bits decide.
// Sub-shader 33 keeps only its low bits and packs as 1.
TEST(PassSortKey, PacksSubShaderStaticBatchCoarseDepthAndMaterialBits)
{
    struct Case
    {
        int subShader;
        float z;
        int staticBatch;
        int material;
        uint32_t expected;
    } cases[] = {
        {0, 0.0f, 0, 0, 0u},
        {1, 0.0f, 0, 0, 1u << 27},
        {33, 0.0f, 0, 0, 1u << 27},          // low 5 bits of the sub-shader
        {0, 0.0f, 0x1FF, 0, 0xFFu << 19},    // low 8 bits of the static batch
        {0, 1.0f, 0, 0, (0x3F800000u >> 22) << 9},
        {0, -2.5f, 0, 0, (0xC0200000u >> 22) << 9}, // the sign bit is z's top bit
        {0, 0.0f, 0, 0x3F, 0x1Fu << 4},      // bits 1 to 5 of the ID, bit 0 dropped
        {0, 0.0f, 0, -2, 0x1Fu << 4},        // negative IDs of run-time objects
        {31, 1.0f, 255, 62, 0xFFFFFFF0u & ((31u << 27) | (255u << 19) | ((0x3F800000u >> 22) << 9) | (31u << 4))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackPassSortKey(c.subShader, c.z, c.staticBatch, c.material), c.expected)
            << c.subShader << " " << c.z << " " << c.staticBatch << " " << c.material;
}

// The node is made once for the renderer and shared by its matching slots. With no subset list,
// slots 0 and 1 draw subsets 0 and 1, and the pass is applied again for the second entry even
// though the material is the same.
TEST_F(ReplacementPassTest, TwoMatchingSlotsMakeOneNodeAndTwoEntries)
{
    Shader& own = MakeShader("Own", kOpaqueTagged);
    Shader& replacement = MakeShader("Replace", kOpaqueTagged);
    Material& material = MakeMaterialWith(own);
    NodeCountingRenderer renderer("r");
    renderer.materials = {&material, &material};
    Replace(VisibleOf({&renderer}), replacement);
    EXPECT_EQ(renderer.nodesMade, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Replace:0)", "Render(r,0)", "Apply(Replace:0)", "Render(r,1)"}));
}

// The empty slot is matched through the default material, which is given a shader with an Opaque
// tag. That shader has a caster pass as well, so a missing caster is not why the depth pass draws
// nothing.
TEST_F(ReplacementPassTest, AnEmptySlotIsDrawnByTheReplacementPassAndSkippedByTheDepthPass)
{
    Shader& own = MakeShader("Own", kWithCaster);
    Shader& replacement = MakeShader("Replace", kOpaqueTagged);
    UseAsDefaultMaterialShader(own);
    NodeCountingRenderer renderer("empty");
    renderer.materials = {PPtr<Material>()};
    CullResults& results = VisibleOf({&renderer});
    Replace(results, replacement);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Replace:0)", "Render(empty,0)"}));
    Log().clear();
    Depth(results);
    // The message is evaluated on failure alone, when the log has an entry, so front() is not
    // called on an empty log.
    EXPECT_TRUE(Log().empty()) << Log().front();
}

TEST_F(ReplacementPassTest, TheDepthPassKeepsOpaqueCastersOnly)
{
    Shader& caster = MakeShader("Caster", kWithCaster);
    Shader& noCaster = MakeShader("NoCaster", kOpaqueTagged);
    Material& opaque = MakeMaterialWith(caster);
    // Both sides of the limit use the same shader, so the custom queue alone decides: 2500 is
    // drawn and 2501 is not.
    Material& transparent = MakeMaterialWith(caster, 2501);
    Material& lastOpaque = MakeMaterialWith(caster, 2500);
    Material& uncast = MakeMaterialWith(noCaster);
    NodeCountingRenderer a("a"), b("b"), c("c"), d("d");
    a.materials = {&opaque};
    b.materials = {&transparent};
    c.materials = {&lastOpaque};
    d.materials = {&uncast};
    Depth(VisibleOf({&a, &b, &c, &d}));
    // The caster pass is pass 1 of its sub-shader; each material is a draw state of its own.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Caster:1)", "Render(a,0)", "Apply(Caster:1)", "Render(c,0)"}));
    EXPECT_EQ(b.nodesMade, 0) << "queue 2501 never reaches the depth texture";
    EXPECT_EQ(d.nodesMade, 0);
}

// The test sets canBatch on both renderers because FakeRenderer leaves it off. Batched, the pair
// is one RenderMultiple; with noBatch they draw one by one, yet the pass is applied once, since
// the material does not change.
TEST_F(ReplacementPassTest, TheNoBatchOptionFlushesEveryEntryOfOneMaterial)
{
    Shader& caster = MakeShader("Caster", kWithCaster);
    Material& material = MakeMaterialWith(caster);
    NodeCountingRenderer a("a"), b("b");
    a.materials = {&material};
    b.materials = {&material};
    a.canBatch = b.canBatch = true;
    CullResults& results = VisibleOf({&a, &b});
    Depth(results, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Caster:1)", "RenderMultiple(a+b)"}));
    Log().clear();
    Depth(results, true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Caster:1)", "Render(a,0)", "Render(b,0)"}));
}

// The depth pass leaves out a renderer with m_CastShadows at 3 even though its material has a
// caster; the replacement pass draws it regardless.
TEST_F(ReplacementPassTest, ShadowsOnlyRenderersAreDrawnByTheReplacementPassButNotTheDepthPass)
{
    Shader& caster = MakeShader("Caster", kWithCaster);
    Shader& replacement = MakeShader("Replace", kOpaqueTagged);
    Material& material = MakeMaterialWith(caster);
    NodeCountingRenderer shadowsOnly("shadows");
    shadowsOnly.materials = {&material};
    shadowsOnly.m_CastShadows = 3;
    CullResults& results = VisibleOf({&shadowsOnly});
    Depth(results);
    EXPECT_TRUE(Log().empty());
    Replace(results, replacement);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Replace:0)", "Render(shadows,0)"}));
}

TEST_F(ReplacementPassTest, DepthEntriesDrawInKeyOrderWithNoShadowBias)
{
    Shader& caster = MakeShader("Caster", kWithCaster);
    Material& near = MakeMaterialWith(caster);
    Material& far = MakeMaterialWith(caster);
    NodeCountingRenderer a("far"), b("near");
    a.materials = {&far};
    b.materials = {&near};
    CullResults& results = MakeResults();
    AddVisible(results, a, Vector3f(0, 0, 8));
    AddVisible(results, b, Vector3f(0, 0, 2));
    const int bias = BuiltinVectorIndex("orvex_LightShadowBias");
    // Set to a non-zero value first, so that the zeros read back below come from the depth pass
    // and not from an initial state.
    device.GetBuiltinParamValues().SetVectorParam(bias, Vector4f(1, 2, 3, 4));
    // In PackPassSortKey's depth field z = 2 becomes 256 and z = 8 becomes 260, and that field
    // lies above the material bits, so the material IDs do not matter here.
    Depth(results);
    // The keys differ first in their coarse depth bits: the nearer draws first, although it
    // came second.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Caster:1)", "Render(near,0)", "Apply(Caster:1)", "Render(far,0)"}));
    const Vector4f zero = device.GetBuiltinParamValues().GetVectorParam(bias);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
}
} // namespace renderlooptest
