/*
 * Checks three pieces of global shader state: the table of tag names, the light mode names with
 * their render paths, and the built-in time and colour-space vectors. The tag fixture empties and
 * refills the table around each test, so the expected ids do not depend on what ran before. The
 * time fixture installs a null device; its tests call UpdateShaderTimeParams and then read the
 * vectors back from that device by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace
{
class ShaderTags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleaning up before the refill drops names added earlier, which would otherwise shift the
        // id expected for a new name.
        CleanupShaderTagIDs();
        InitShaderTagIDs();
    }
    void TearDown() override { CleanupShaderTagIDs(); }
};

TEST_F(ShaderTags, FixedNamesComeFirstAndLookupsIgnoreCase)
{
    EXPECT_EQ(GetShaderTagID("queue"), 7);
    EXPECT_EQ(GetShaderTagID("LightMode"), 0);
    EXPECT_EQ(GetShaderTagID("ShadowCaster"), 1);
    EXPECT_EQ(GetShaderTagID("TRUE"), 6);
    EXPECT_STREQ(GetShaderTagName(7), "QUEUE");
    EXPECT_STREQ(GetShaderTagName(4), "VertexLM");
}

TEST_F(ShaderTags, NewNamesKeepTheirFirstSpelling)
{
    // Looking up an unknown name adds it, so the order of these calls matters: the first new name
    // takes 12, the other spelling finds the same entry, and "Opaque" takes 13.
    EXPECT_EQ(GetShaderTagID("RenderType"), 12);
    EXPECT_EQ(GetShaderTagID("RENDERTYPE"), 12);
    EXPECT_STREQ(GetShaderTagName(12), "RenderType");
    EXPECT_EQ(GetShaderTagID("Opaque"), 13);
    // Id 14 is one past the last added name and -1 is below the first; both give the placeholder
    // text.
    EXPECT_STREQ(GetShaderTagName(14), "<unknown tag>");
    EXPECT_STREQ(GetShaderTagName(-1), "<unknown tag>");
}

TEST(ShaderLightModes, NamesAndRenderPaths)
{
    struct Case
    {
        const char* name;
        int index;
        int path;
    };
    const Case cases[] = {{"Always", 0, 5},      {"vertex", 1, 0},       {"VertexLM", 2, 1},
                          {"VERTEXLMRGBM", 3, 1}, {"ForwardBase", 4, 2},   {"ForwardAdd", 5, 2},
                          {"PrepassBase", 6, 3},  {"PrepassFinal", 7, 3},  {"ShadowCaster", 8, 5},
                          {"ShadowCollector", 9, 5}, {"Deferred", 10, 4},  {"Meta", 11, 5}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FindLightMode(c.name), c.index) << c.name;
        EXPECT_EQ(GetLightModeRenderPath(c.index), c.path) << c.name;
        // The mask has one bit per light mode index, set exactly when the mode belongs to a render
        // path; for ForwardBase the tested bit is 4.
        EXPECT_EQ(((kRenderPathLightModeMask >> c.index) & 1) != 0, c.path != kRenderPathNone) << c.name;
    }
    // A mere prefix of ForwardBase and ForwardAdd is no match.
    EXPECT_EQ(FindLightMode("Forward"), -1);
}

class ShaderTimeParams : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // Both globals are cleared here, before the fixture and its m_Device are destroyed.
        SetShaderTimeSource(nullptr);
        SetGfxDevice(nullptr);
    }
    // Finds a built-in vector by its name. An unknown name records a failure and yields vector 0,
    // so the caller still has a valid reference to read.
    const Vector4f& Vector(const char* name)
    {
        for (int i = 0; i < kBuiltinVectorParamCount; ++i)
            if (std::strcmp(GetBuiltinVectorParamName(i), name) == 0)
                return m_Device.GetBuiltinParamValues().GetVectorParam(i);
        ADD_FAILURE() << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(0);
    }
    // Static, so the time source lambda can read it without a capture.
    static inline ShaderTimeInputs s_Inputs;
    GfxDeviceNull m_Device;
};

TEST_F(ShaderTimeParams, DeltaTimesAreClampedAndInverted)
{
    SetShaderTimeSource([] { return s_Inputs; });
    // The second value, 0.001, is raised to 0.005, whose inverse is 200; the third, 1.0, is cut to
    // 0.2, whose inverse is 5.
    s_Inputs = {10.0, 0.001f, 1.0f};
    UpdateShaderTimeParams(-1);
    EXPECT_FLOAT_EQ(Vector("orvex_DeltaTime").x, 0.005f);
    EXPECT_FLOAT_EQ(Vector("orvex_DeltaTime").y, 200.0f);
    EXPECT_FLOAT_EQ(Vector("orvex_DeltaTime").z, 0.2f);
    EXPECT_FLOAT_EQ(Vector("orvex_DeltaTime").w, 5.0f);
    // A negative time takes the source's; a given one wins.
    EXPECT_FLOAT_EQ(Vector("_Time").y, 10.0f);
    // x holds a twentieth of the time, 10 / 20 = 0.5, and w three times it, 3 * 4 = 12 below.
    EXPECT_FLOAT_EQ(Vector("_Time").x, 0.5f);
    UpdateShaderTimeParams(4.0f);
    EXPECT_FLOAT_EQ(Vector("_Time").w, 12.0f);
    EXPECT_FLOAT_EQ(Vector("_SinTime").w, std::sin(4.0f));
    // x of the cosine vector uses an eighth of the time: 4 / 8 = 0.5.
    EXPECT_FLOAT_EQ(Vector("_CosTime").x, std::cos(0.5f));
    EXPECT_FLOAT_EQ(Vector("_PiTime").x, std::fmod(4.0f, 3.1415927f));
}

TEST_F(ShaderTimeParams, ColourSpaceValues)
{
    {
        // The inner block ends this helper before the gamma one starts, since both share one
        // static value and the destructor clears the query.
        ScopedProjectColorSpace linear(kLinearColorSpace);
        UpdateShaderTimeParams(0);
        EXPECT_EQ(Vector("orvex_ColorSpaceGrey").x, 0.21404114f);
        // Exact comparison is intended: the value must lie a few float steps below 0.04, which the
        // next check states outright.
        EXPECT_EQ(Vector("orvex_ColorSpaceDielectricSpec").x, 0.039999984f);
        EXPECT_LT(Vector("orvex_ColorSpaceDielectricSpec").x, 0.04f);
        EXPECT_EQ(Vector("orvex_ColorSpaceLuminance").w, 1.0f);
    }
    ScopedProjectColorSpace gamma(kGammaColorSpace);
    UpdateShaderTimeParams(0);
    EXPECT_EQ(Vector("orvex_ColorSpaceGrey").x, 0.5f);
    EXPECT_EQ(Vector("orvex_ColorSpaceDouble").w, 2.0f);
    EXPECT_EQ(Vector("orvex_ColorSpaceLuminance").y, 0.707f);
}
} // namespace
