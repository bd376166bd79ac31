/*
 * Checks how a program scores its keyword variants against a request, caches the choice, excludes
 * variants that fail on the device and removes variants on demand, and how a variant turns its
 * code into a device program. Fixture tests start with a test device as the current one, because
 * lookups and destruction reach it. MakeProgram builds programs and keeps them in a list, Find
 * wraps the lookup, and TearDown releases the listed programs while the device is still set.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/Tests/LumericTestSupport.h"

using Lumeric::Program;
using Lumeric::SubProgram;

namespace
{
const int A = 40, B = 41, C = 42;

class LumericProgram : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // Must come before the device is cleared: destroying sub-programs reaches the current
        // device, which counts them.
        for (Program* p : m_Programs)
            p->ReleaseAndDelete();
        SetGfxDevice(nullptr);
    }
    // The code text steers the test device: "ok" yields a GPU program, "fail" makes it report a
    // failure and "none" yields no program. The returned reference is valid until TearDown.
    Program& MakeProgram(std::initializer_list<ShaderKeywordSet> variants, const char* code = "ok")
    {
        Program* program = new Program(int(variants.size()), 1);
        for (const ShaderKeywordSet& set : variants)
            program->AddSubProgram(MakeVariant(set, code));
        m_Programs.push_back(program);
        return *program;
    }
    SubProgram* Find(Program& program, const ShaderKeywordSet& request, int* status = nullptr)
    {
        ShaderKeywordSet matched;
        int st = -1;
        SubProgram* sub = program.FindSubProgram(nullptr, nullptr, request, matched, st);
        if (status)
            *status = st;
        return sub;
    }

    ProgramTestDevice m_Device;
    std::vector<Program*> m_Programs;
};

TEST(LumericProgramMatch, ScoresSharedKeywordsAgainstExtraOnes)
{
    // For request {A} these share 0, 1 and 1 keywords, and the last also has one extra, so index 1
    // wins. With {A} excluded, {A, B} still does not beat {}: one extra keyword costs at least
    // what one shared keyword earns.
    const dynamic_array<ShaderKeywordSet> three = {Keywords({}), Keywords({A}), Keywords({A, B})};
    const dynamic_array<ShaderKeywordSet> none;
    EXPECT_EQ(Program::MatchVariant(Keywords({A}), three, none), 1);
    EXPECT_EQ(Program::MatchVariant(Keywords({A, B, C}), three, none), 2);
    // A tie keeps the first.
    EXPECT_EQ(Program::MatchVariant(Keywords({}), {Keywords({A}), Keywords({B})}, none), 0);
    // An excluded best falls to the next, even one scoring lower.
    EXPECT_EQ(Program::MatchVariant(Keywords({A}), three, {Keywords({A})}), 0);
    EXPECT_EQ(Program::MatchVariant(Keywords({A}), none, none), -1);
    // Keywords of the second word count as well.
    EXPECT_EQ(Program::MatchVariant(Keywords({100}), {Keywords({}), Keywords({100})}, none), 1);
}

TEST_F(LumericProgram, LookupsAreCachedIncludingNull)
{
    Program& program = MakeProgram({Keywords({}), Keywords({A})});
    ShaderKeywordSet matched;
    int status = -1;
    SubProgram* sub = program.FindSubProgram(nullptr, nullptr, Keywords({A, B}), matched, status);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(matched, Keywords({A}));
    EXPECT_EQ(sub->GetGpuProgram() != nullptr, true);
    EXPECT_TRUE(sub->GetCode().empty());
    EXPECT_EQ(program.GetLookupCache().size(), 1u);
    EXPECT_EQ(Find(program, Keywords({A, B})), sub);
    EXPECT_EQ(m_Device.created, 1);

    Program& empty = MakeProgram({});
    EXPECT_EQ(Find(empty, Keywords({A})), nullptr);
    EXPECT_EQ(empty.GetLookupCache().size(), 0u);
    // Without variants and without a GPU program id, a null answer leaves the cache untouched;
    // once an id is set, the null itself is stored.
    empty.SetGpuProgramId(3);
    EXPECT_EQ(Find(empty, Keywords({A})), nullptr);
    EXPECT_EQ(empty.GetLookupCache().size(), 1u);
}

TEST_F(LumericProgram, TheCachesEmptyMarkerIsAnsweredWithoutTheCache)
{
    // {} comes first and would keep a tie, so getting {0} shows that the marker shares keyword 0.
    // A key that marks unused slots cannot also be an entry, so both lookups have to match afresh.
    Program& program = MakeProgram({Keywords({}), Keywords({0})});
    const ShaderKeywordSet marker = Lumeric::GetVariantCacheEmptyKey();
    SubProgram* first = Find(program, marker);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Find(program, marker), first);
    EXPECT_EQ(first->GetKeywords(), Keywords({0}));
}

TEST_F(LumericProgram, DeviceFailuresAreMarkedAndNotCached)
{
    Program& program = MakeProgram({Keywords({A})}, "fail");
    int status = 0;
    EXPECT_NE(Find(program, Keywords({A, B}), &status), nullptr);
    EXPECT_EQ(status, Program::kLookupDeviceFailure);
    EXPECT_EQ(program.GetLookupCache().size(), 0u);
    // The request is recorded first, then the chosen variant's own set; the second entry is what
    // shuts {A} out of the next match.
    EXPECT_EQ(ToVector(program.GetFailedKeywordSets()), (std::vector<ShaderKeywordSet>{Keywords({A, B}), Keywords({A})}));
    // Excluded from then on: nothing else to choose.
    EXPECT_EQ(Find(program, Keywords({A, B}), &status), nullptr);
    EXPECT_EQ(status, 0);
}

TEST_F(LumericProgram, AddingKeepsFailedVariantsOnlyOnTheNullDevice)
{
    Program& program = MakeProgram({});
    SubProgram* failed = MakeVariant(Keywords({A}), "fail");
    // Run before the add, so the failure is already known when AddSubProgram decides: the variant
    // is dropped and its keywords are recorded.
    failed->EnsureGpuProgram();
    program.AddSubProgram(failed);
    EXPECT_FALSE(program.HasVariants());
    EXPECT_EQ(program.GetFailedKeywordSets().size(), 1u);

    GfxDeviceNull nullDevice;
    SetGfxDevice(&nullDevice);
    SubProgram* kept = MakeVariant(Keywords({B}));
    kept->SetGpuProgram(ORVEX_NEW(TestGpuProgram, kMemGfxDevice)(true));
    program.AddSubProgram(kept);
    EXPECT_TRUE(program.HasVariants());
    // The null device is a local and dies before TearDown runs, so the fixture's device has to be
    // current again for the release.
    SetGfxDevice(&m_Device);
}

TEST_F(LumericProgram, RemovingVariantsTakesEveryCarrierAndEmptiesTheCache)
{
    Program& program = MakeProgram({Keywords({A}), Keywords({B}), Keywords({A}), Keywords({C})});
    Find(program, Keywords({B}));
    program.RemoveVariants({Keywords({A})});
    // C, the last variant, fills the gap left by the first A while B stays at index 1, so removal
    // does not keep the order.
    EXPECT_EQ(ToVector(program.GetKeywordSets()), (std::vector<ShaderKeywordSet>{Keywords({C}), Keywords({B})}));
    EXPECT_EQ(program.GetLookupCache().size(), 0u);
    EXPECT_EQ(m_Device.destroyedSubPrograms, 2);
}

TEST_F(LumericProgram, ShadowFlagFollowsTheShadowKeywords)
{
    for (int keyword : {kShaderKeywordShadowsDepth, kShaderKeywordShadowsScreen, kShaderKeywordShadowsCube})
    {
        Program& program = MakeProgram({Keywords({A}), Keywords({keyword, B})});
        program.UpdateShadowFlag();
        EXPECT_TRUE(program.HasShadowVariants()) << keyword;
    }
    Program& plain = MakeProgram({Keywords({kShaderKeywordShadowsNative})});
    plain.UpdateShadowFlag();
    EXPECT_FALSE(plain.HasShadowVariants());
}

TEST_F(LumericProgram, DeviceProgramIsNamedAndRetriedUntilMade)
{
    SetCurrentShaderName("Custom/Water");
    SubProgram* sub = MakeVariant(Keywords({}), "none");
    SetCurrentShaderName("");
    sub->EnsureGpuProgram();
    EXPECT_EQ(sub->GetGpuProgram(), nullptr);
    // With no device program made, the four characters of "none" and the shader name are kept for
    // a later attempt.
    EXPECT_EQ(sub->GetCode().size(), 4u);
    EXPECT_STREQ(sub->GetShaderName().c_str(), "Custom/Water");
    ORVEX_DELETE(sub, kMemShader);

    SetCurrentShaderName("Custom/Water");
    sub = MakeVariant(Keywords({}), "ok");
    SetCurrentShaderName("");
    sub->EnsureGpuProgram();
    ASSERT_NE(sub->GetGpuProgram(), nullptr);
    EXPECT_EQ(m_Device.lastName, "Custom/Water");
    EXPECT_TRUE(sub->GetShaderName().empty());
    EXPECT_EQ(sub->GetCode().capacity(), 0u);
    ORVEX_DELETE(sub, kMemShader);
}
} // namespace
