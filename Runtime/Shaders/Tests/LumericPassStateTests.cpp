/*
 * Checks how a pass state turns material values into device states, picks program variants for a
 * keyword set and applies both to the device. A fixture installs a test device that records what
 * is bound, and puts the global device, caps and services back after each test. Tests fill a
 * PassState by hand, attach small programs whose variants can be told to fail, then call
 * GetDeviceStates, FindSubPrograms or Apply and look at the device, the error pass or the queue
 * counter. Device states are kept per key, so the key passed in decides whether a state is built
 * or reused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericPassState.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/LumericTestSupport.h"

using namespace Lumeric;

namespace
{
const int A = 40, B = 41, C = 42;

// Holds the global setup shared by the tests. The device, the caps and the services are
// process-wide, so whatever a test changes there has to be undone in TearDown.
class LumericPassState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // A copy, because tests flip flags directly in the global caps. The counter below is
        // static and would otherwise carry over from the previous test.
        m_SavedCaps = GetGraphicsCaps();
        s_Queued = 0;
    }
    void TearDown() override
    {
        // The services go first, since their callback hands out a pointer to the error pass that
        // the next line frees. The device is unset last, so the error pass is destroyed while a
        // device is still installed.
        SetPassStateServices(PassStateServices());
        m_Error.reset();
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }
    /// A program of the given variants, those in `failing` made from failing code.
    static Program* MakeProgram(int stage, std::initializer_list<ShaderKeywordSet> variants,
                                std::initializer_list<ShaderKeywordSet> failing = {})
    {
        // The caller holds a reference to the new program and normally gives it up through Attach.
        Program* program = new Program(int(variants.size()), stage);
        for (const ShaderKeywordSet& set : variants)
        {
            bool fails = false;
            // Whole keyword sets are compared, so a failing entry marks only the variant with
            // exactly the same keywords, not those that contain them.
            for (const ShaderKeywordSet& f : failing)
                fails |= f == set;
            program->AddSubProgram(MakeVariant(set, fails ? "fail" : "ok"));
        }
        return program;
    }
    // Gives the program to the state and drops the creator's reference afterwards. From then on
    // tests reach it through state.GetProgram, which returns null if the state did not keep it.
    static void Attach(PassState& state, int slot, Program* program)
    {
        state.SetProgram(slot, program);
        program->ReleaseAndDelete();
    }

    /// Installs an error pass with vertex and fragment programs; either repair list counts.
    void InstallErrorPass()
    {
        m_Error = std::make_unique<PassState>();
        Attach(*m_Error, kShaderVertex, MakeProgram(kShaderVertex, {Keywords({})}));
        Attach(*m_Error, kShaderFragment, MakeProgram(kShaderFragment, {Keywords({})}));
        s_ErrorPass = m_Error.get();
        PassStateServices services;
        services.getErrorShaderPassState = []() -> const PassState* { return s_ErrorPass; };
        // The two callbacks add different amounts so that one counter tells them apart: 1 means
        // queued for failed variants, 100 means queued for the error shader, and 101 would mean
        // both.
        services.queueShaderWithFailedVariants = [](Shader*) { ++s_Queued; };
        services.queueShaderForErrorShader = [](Shader*) { s_Queued += 100; };
        SetPassStateServices(services);
    }
    // Valid only after InstallErrorPass. Each error program has a single variant without keywords,
    // so index 0 is the one that gets bound.
    SubProgram* ErrorVariant(int slot) const { return m_Error->GetProgram(slot)->GetSubProgram(0); }

    ProgramTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<PassState> m_Error;
    // Static because the service callbacks capture nothing and can reach the counter and the error
    // pass only this way.
    static inline int s_Queued = 0;
    static inline PassState* s_ErrorPass = nullptr;
};

TEST_F(LumericPassState, CullReadsTheMaterialPropertyTruncatedThenClamped)
{
    const int cullId = GetPropertyIdByName("_TestCull");
    PassState state;
    // A state value is a pair of a fixed number and a property id. With an id, the number comes
    // from the sheet; -1 as the id, used further down, leaves the fixed number in force.
    state.raster[kRasterPairCull] = {0, cullId};
    ShaderPropertySheet sheet;
    struct Case
    {
        float value;
        int cull;
    };
    // A fresh key for each case forces a new evaluation. The value is cut to an integer and then
    // limited to 0 to 2: 5.7 becomes 5 and then 2, 1.9 becomes 1, and 1e30, too large for an int,
    // still ends at 2.
    int key = 0;
    for (const Case& c : {Case{5.7f, 2}, Case{-1.0f, 0}, Case{1.9f, 1}, Case{1e30f, 2}})
    {
        sheet.SetFloat(cullId, 0, c.value);
        EXPECT_EQ(state.GetDeviceStates(++key, &sheet, nullptr).raster->sourceState.cullMode, c.cull) << c.value;
    }
    // A known key answers from the cache.
    sheet.SetFloat(cullId, 0, 0);
    // Key 1 was built from 5.7, so it still answers 2 although the sheet now holds 0, and the
    // entry count stays at 4.
    EXPECT_EQ(state.GetDeviceStates(1, &sheet, nullptr).raster->sourceState.cullMode, 2);
    EXPECT_EQ(state.GetDeviceStateEntries().size(), 4u);
}

TEST_F(LumericPassState, StencilFacesFollowTheEvaluatedCull)
{
    PassState backOnly;
    // With cull 0 and only the back block set, the back face uses 3 and 2 from that block, while
    // the front face falls back to function 8 and operation 0. One set block is enough to enable
    // stencil.
    backOnly.raster[kRasterPairCull].value = 0;
    backOnly.stencil[kStencilPairBack + 0].value = 3;
    backOnly.stencil[kStencilPairBack + 1].value = 2;
    const GfxStencilState& s = backOnly.GetDeviceStates(0, nullptr, nullptr).stencil->sourceState;
    EXPECT_EQ(s.stencilEnable, 1);
    EXPECT_EQ(s.stencilFuncFront, 8);
    EXPECT_EQ(s.stencilPassOpFront, 0);
    EXPECT_EQ(s.stencilFuncBack, 3);
    EXPECT_EQ(s.stencilPassOpBack, 2);

    // With the both-faces block set, cull 2 pairs it with the back block.
    PassState both;
    // The front face takes its function 5 from the shared block and the back face its 1 from the
    // back block. Cull is left at its default here.
    both.stencil[kStencilPairBothFaces].value = 5;
    both.stencil[kStencilPairBack].value = 1;
    both.stencil[kStencilPairBack + 2].value = 99; // clamped to 7
    const GfxStencilState& t = both.GetDeviceStates(0, nullptr, nullptr).stencil->sourceState;
    EXPECT_EQ(t.stencilFuncFront, 5);
    EXPECT_EQ(t.stencilFuncBack, 1);
    EXPECT_EQ(t.stencilFailOpBack, 7);

    // With no stencil value set, the stencil test stays disabled.
    PassState none;
    EXPECT_EQ(none.GetDeviceStates(0, nullptr, nullptr).stencil->sourceState.stencilEnable, 0);
}

// The answer of IsSupported follows the caps at the time of the call: the same state changes from
// unsupported to supported when a flag is switched, without being built again.
TEST_F(LumericPassState, BlendSupportFollowsTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasSeparateAlphaBlend = true;
    struct Case
    {
        int op;
        int opAlpha;
        // A pointer to member lets one loop switch a different flag per case. The cases {0, 4} and
        // {7, 0} show that either operation alone, alpha or colour, is enough to need its flag.
        bool GraphicsCaps::*cap;
    };
    for (const Case& c : {Case{1, 1, &GraphicsCaps::hasBlendSub}, Case{0, 4, &GraphicsCaps::hasBlendMinMax},
                          Case{7, 0, &GraphicsCaps::hasBlendLogicOps}, Case{21, 21, &GraphicsCaps::hasBlendAdvanced}})
    {
        PassState state;
        state.blend[kBlendPairOp].value = float(c.op);
        state.blend[kBlendPairOpAlpha].value = float(c.opAlpha);
        state.GetDeviceStates(0, nullptr, nullptr);
        caps.*c.cap = false;
        EXPECT_FALSE(state.IsSupported()) << c.op;
        caps.*c.cap = true;
        EXPECT_TRUE(state.IsSupported()) << c.op;
    }
    struct FactorCase
    {
        int src;
        int dst;
        // The need depends on the side a factor is used on: factor 2 needs the flag as destination
        // but not as source, factor 3 as source but not as destination.
        bool needsCap;
    };
    for (const FactorCase& c : {FactorCase{1, 2, true}, FactorCase{1, 4, true}, FactorCase{3, 0, true},
                                FactorCase{6, 0, true}, FactorCase{1, 3, false}, FactorCase{2, 0, false},
                                FactorCase{5, 10, false}})
    {
        PassState state;
        // Colour and alpha get the same factors, so the outcome does not depend on separate alpha
        // blending.
        state.blend[kBlendPairSrc].value = state.blend[kBlendPairSrcAlpha].value = float(c.src);
        state.blend[kBlendPairDst].value = state.blend[kBlendPairDstAlpha].value = float(c.dst);
        state.GetDeviceStates(0, nullptr, nullptr);
        caps.hasBlendSameSideColorFactors = false;
        EXPECT_EQ(state.IsSupported(), !c.needsCap) << c.src << " " << c.dst;
        caps.hasBlendSameSideColorFactors = true;
        EXPECT_TRUE(state.IsSupported());
    }
    // Only the colour operation is 22; the alpha one keeps its default. The first loop left
    // hasBlendAdvanced on, so it is the mismatch that makes this unsupported, whereas 21 for both
    // passed above.
    PassState advancedMismatch;
    advancedMismatch.blend[kBlendPairOp].value = 22;
    advancedMismatch.GetDeviceStates(0, nullptr, nullptr);
    EXPECT_FALSE(advancedMismatch.IsSupported());

    // Changing only the alpha destination factor makes colour and alpha differ, which is enough to
    // need hasSeparateAlphaBlend.
    PassState separate;
    separate.blend[kBlendPairDstAlpha].value = 1;
    separate.GetDeviceStates(0, nullptr, nullptr);
    EXPECT_TRUE(separate.IsSupported());
    caps.hasSeparateAlphaBlend = false;
    EXPECT_FALSE(separate.IsSupported());
}

// A program with no variants is not kept: the slot reads null and the pass is marked as
// unsupported at once.
TEST_F(LumericPassState, ProgramsWithoutVariantsMakeThePassUnsupported)
{
    PassState state;
    Attach(state, kShaderVertex, MakeProgram(kShaderVertex, {}));
    EXPECT_EQ(state.GetProgram(kShaderVertex), nullptr);
    EXPECT_TRUE(state.IsMarkedUnsupported());
    EXPECT_FALSE(state.IsSupported());
}

// The request {A, B, C} first picks the vertex variant with all three keywords. It fails, as do
// {A, B} and {A} after it, until the variant without keywords succeeds.
TEST_F(LumericPassState, DeviceFailuresRetryWithTheNextBestVariants)
{
    PassState state;
    Attach(state, kShaderVertex,
           MakeProgram(kShaderVertex, {Keywords({}), Keywords({A}), Keywords({A, B}), Keywords({A, B, C})},
                       {Keywords({A}), Keywords({A, B}), Keywords({A, B, C})}));
    Attach(state, kShaderFragment, MakeProgram(kShaderFragment, {Keywords({}), Keywords({A})}));
    // Only the callback for failed variants is set, because a working variant remains and no error
    // pass is needed.
    PassStateServices services;
    services.getErrorShaderPassState = nullptr;
    services.queueShaderWithFailedVariants = [](Shader*) { ++s_Queued; };
    services.queueShaderForErrorShader = nullptr;
    SetPassStateServices(services);

    ShaderPassContext context;
    context.keywords = Keywords({A, B, C});
    SubProgram* found[kShaderTypeCount];
    state.FindSubPrograms(nullptr, nullptr, context, found);
    ASSERT_NE(found[kShaderVertex], nullptr);
    EXPECT_EQ(found[kShaderVertex]->GetKeywords(), Keywords({}));
    ASSERT_NE(found[kShaderFragment], nullptr);
    // The fragment variant {A} would have worked, but the set {A} was dropped from the whole pass
    // when the vertex variant failed, so both stages end on the same keywords. Three failures
    // still queue the shader only once.
    EXPECT_EQ(found[kShaderFragment]->GetKeywords(), Keywords({}));
    EXPECT_EQ(s_Queued, 1);
    // The failing variants are gone everywhere and are never chosen again.
    EXPECT_EQ(state.GetProgram(kShaderVertex)->GetVariantCount(), 1);
    EXPECT_EQ(state.GetProgram(kShaderFragment)->GetVariantCount(), 1);
    // Taken after the first lookup, so the comparison below shows that later requests create no
    // device programs and do not try the failed ones again.
    const int created = m_Device.created;
    for (const ShaderKeywordSet& request : {Keywords({A, B, C}), Keywords({A, B}), Keywords({A})})
    {
        context.keywords = request;
        state.FindSubPrograms(nullptr, nullptr, context, found);
        EXPECT_EQ(found[kShaderVertex]->GetKeywords(), Keywords({}));
    }
    EXPECT_EQ(m_Device.created, created);
    EXPECT_EQ(s_Queued, 1);
}

TEST_F(LumericPassState, APassLeftWithoutVariantsDrawsWithTheErrorShader)
{
    InstallErrorPass();
    PassState state;
    // The only vertex variant fails, which leaves the program empty and the pass unsupported. The
    // fragment variant is fine, but it is replaced as well, so that both stages come from the
    // error pass.
    Attach(state, kShaderVertex, MakeProgram(kShaderVertex, {Keywords({A})}, {Keywords({A})}));
    Attach(state, kShaderFragment, MakeProgram(kShaderFragment, {Keywords({A})}));
    ShaderPassContext context;
    context.keywords = Keywords({A});
    SubProgram* found[kShaderTypeCount];
    state.FindSubPrograms(nullptr, nullptr, context, found);
    EXPECT_TRUE(state.IsMarkedUnsupported());
    EXPECT_EQ(found[kShaderVertex], ErrorVariant(kShaderVertex));
    EXPECT_EQ(found[kShaderFragment], ErrorVariant(kShaderFragment));
    EXPECT_EQ(s_Queued, 1) << "queued once, with the failed variants";
}

TEST_F(LumericPassState, AFragmentProgramWithoutItsVertexProgramDrawsWithTheErrorShader)
{
    InstallErrorPass();
    PassState state;
    // Built by hand because MakeProgram does not set a program kind, and this case depends on
    // kGLESProgramKind.
    Program* fragment = new Program(1, kShaderFragment);
    fragment->AddSubProgram(MakeVariant(Keywords({}), "ok", PassState::kGLESProgramKind));
    Attach(state, kShaderFragment, fragment);
    ShaderPassContext context;
    SubProgram* found[kShaderTypeCount];
    state.FindSubPrograms(nullptr, nullptr, context, found);
    EXPECT_EQ(found[kShaderVertex], ErrorVariant(kShaderVertex));
    EXPECT_EQ(found[kShaderFragment], ErrorVariant(kShaderFragment));
    EXPECT_EQ(s_Queued, 100) << "queued once, to be replaced by the error shader";

    // A substituted answer is never remembered: every application binds the error programs
    // and queues the shader again.
    for (int i = 2; i <= 3; ++i)
    {
        // Apply returns the channels of the vertex variant it bound, here those of the error pass.
        // The lookup above already added 100, so the counter reads 200 and then 300.
        EXPECT_EQ(state.Apply(0, nullptr, context, nullptr, nullptr), &ErrorVariant(kShaderVertex)->GetChannels());
        EXPECT_EQ(m_Device.shaders.programs[kShaderFragment], ErrorVariant(kShaderFragment)->GetGpuProgram());
        EXPECT_EQ(s_Queued, 100 * i);
    }
}

TEST_F(LumericPassState, RepeatedApplicationsFollowTheKeywordsAndVariantChanges)
{
    PassState state;
    Attach(state, kShaderVertex, MakeProgram(kShaderVertex, {Keywords({}), Keywords({A})}));
    Attach(state, kShaderFragment, MakeProgram(kShaderFragment, {Keywords({}), Keywords({A})}));
    Program* vertex = state.GetProgram(kShaderVertex);
    // Applies the pass with the given keywords and returns the vertex program the device received.
    // Key and context are otherwise the same each time, so only the keywords can change the
    // result.
    auto bound = [&](const ShaderKeywordSet& keywords) {
        ShaderPassContext context;
        context.keywords = keywords;
        state.Apply(0, nullptr, context, nullptr, nullptr);
        return m_Device.shaders.programs[kShaderVertex];
    };
    // Looks the program up among the variants that exist now, and returns null for a set that has
    // been removed.
    auto variant = [&](const ShaderKeywordSet& keywords) {
        for (int i = 0; i < vertex->GetVariantCount(); ++i)
            if (vertex->GetSubProgram(i)->GetKeywords() == keywords)
                return vertex->GetSubProgram(i)->GetGpuProgram();
        return static_cast<GpuProgram*>(nullptr);
    };
    // Device programs are made at the first lookup, so each binding is taken before comparing.
    for (const ShaderKeywordSet& keywords : {Keywords({A}), Keywords({A}), Keywords({}), Keywords({A})})
    {
        GpuProgram* program = bound(keywords);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program, variant(keywords));
    }
    // Two vertex and two fragment variants make 4, although the pass is applied four times and {A}
    // comes up three times.
    EXPECT_EQ(m_Device.created, 4) << "one device program per variant";
    // Each application leaves the same four letters in the log, even when the keywords repeat.
    EXPECT_EQ(m_Device.order, "PBDRPBDRPBDRPBDR");

    // A variant removed after it was bound is never bound again.
    vertex->RemoveVariants({Keywords({A})});
    // With {A} gone, the same request falls back to the variant without keywords, the only one
    // left.
    GpuProgram* program = bound(Keywords({A}));
    EXPECT_EQ(program, variant(Keywords({})));
}

TEST_F(LumericPassState, ApplicationUsesTheKeysEntryElseTheFirst)
{
    const int dstId = GetPropertyIdByName("_TestKeyedDst");
    PassState state;
    state.blend[kBlendPairDst] = {0, dstId};
    ShaderPropertySheet sheet;
    // Kept as pointers, because the test asks whether the very object built for a key is bound,
    // not just one with equal values.
    const DeviceBlendState* byKey[3];
    for (int key = 0; key < 3; ++key)
    {
        sheet.SetFloat(dstId, 0, float(key));
        byKey[key] = state.GetDeviceStates(key, &sheet, nullptr).blend;
    }
    ShaderPassContext context;
    // The order covers a repeated key, a change, a key without an entry and a return to an earlier
    // one. Key 7 was never built, so it gets the entry for key 0, the first one made.
    for (int key : {2, 2, 1, 7, 0, 2})
    {
        state.Apply(key, &sheet, context, nullptr, nullptr);
        EXPECT_EQ(m_Device.blend, byKey[key == 7 ? 0 : key]) << key;
    }
}

TEST_F(LumericPassState, UndeclaredGlobalsChangeTheStatesAtTheNextApplication)
{
    const int cullId = GetPropertyIdByName("_TestGlobalCull");
    const int declaredId = GetPropertyIdByName("_TestDeclaredZWrite");
    PassState state;
    state.raster[kRasterPairCull] = {0, cullId};
    state.depth[kDepthPairWrite] = {0, declaredId};
    // Fixed at 3.9 with no property, and cut to 3 when applied.
    state.stencilRef = {3.9f, -1};
    ShaderPropertySheet defaults;
    defaults.SetFloat(declaredId, 0, 1);
    dynamic_array<int32_t> shaderIds;
    shaderIds.push_back(declaredId);
    // Appends only ids the list lacks: declaredId is there already, so cullId becomes the second
    // entry. Having no value in the defaults, cullId also makes the state report undeclared
    // properties.
    state.CollectPropertyIds(&defaults, shaderIds);
    EXPECT_TRUE(state.UsesUndeclaredProperties());
    ASSERT_EQ(shaderIds.size(), 2u);
    EXPECT_EQ(shaderIds[1], cullId);
    // Builds the entry for key 0 before the global cull has a value. Both applications below use
    // that key, so they would bind an outdated cull if Apply only reused the entry.
    state.GetDeviceStates(0, &defaults, nullptr);

    ShaderPassContext context;
    context.properties.SetFloat(cullId, 0, 0);
    state.Apply(0, &defaults, context, nullptr, nullptr);
    EXPECT_EQ(m_Device.raster->sourceState.cullMode, 0);
    EXPECT_EQ(m_Device.order, "PBDR");
    // Without fullStencilState the reference reaches the device as extra bits. With it, the second
    // application sets the stencil reference itself, which adds the single S at the end of the
    // log.
    EXPECT_EQ(m_Device.GetExtraStencilRefBits(), 3u);
    context.properties.SetFloat(cullId, 0, 1);
    context.fullStencilState = 1;
    state.Apply(0, &defaults, context, nullptr, nullptr);
    EXPECT_EQ(m_Device.raster->sourceState.cullMode, 1);
    EXPECT_EQ(m_Device.stencilRef, 3);
    EXPECT_EQ(m_Device.order, "PBDRPBDRS");
}

// The key is a hash over the property values as consecutive floats in the order of the ids, so
// reordering the ids changes the hashed bytes. An empty list gives 0.
TEST(LumericStateKey, HashesThePropertyValuesInOrder)
{
    EXPECT_EQ(ComputeStateKey(dynamic_array<int32_t>(), nullptr, nullptr), 0u);
    ShaderPropertySheet sheet;
    dynamic_array<int32_t> ids;
    std::vector<float> values;
    // Writes each value both to the sheet and to a plain array, so the expected hash can be
    // computed directly over 600 * 4 = 2400 bytes.
    for (int i = 0; i < 600; ++i)
    {
        const int id = GetPropertyIdByName(("_TestKey" + std::to_string(i)).c_str());
        sheet.SetFloat(id, 0, float(i) * 0.5f);
        ids.push_back(id);
        values.push_back(float(i) * 0.5f);
    }
    EXPECT_EQ(ComputeStateKey(ids, &sheet, nullptr), MurmurHash2(values.data(), 600 * 4, 0x9747B28C));
    // Shortens the list to its first two ids, with values 0 and 0.5, so 8 bytes are hashed. The
    // sheet is now passed as the third argument, and the values are found there just the same.
    ids.resize_uninitialized(2);
    EXPECT_EQ(ComputeStateKey(ids, nullptr, &sheet), MurmurHash2(values.data(), 8, 0x9747B28C));
}
} // namespace
