/*
 * Packs a static and a realtime lightmap index into one 32-bit value, hands it to the object
 * setup, and reads back what reached the recording device and the pass context. The setup turns
 * the indices and the lightmap mode into textures and keywords 13 to 19, while the decode test
 * looks up vector properties by name. Device and context are fresh for each test, but calls within
 * one test build on each other's bindings.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
class ObjectLightmapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name lookup must be ready before Bound can turn a texture name into a parameter
        // index.
        InitBuiltinParamNameLookup();
        SetGfxDevice(&device);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    int Bound(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, index)) << name;
        return device.GetBuiltinParamValues().GetTextureParam(index).texID.m_ID;
    }
    std::vector<int> Keywords13To19() const
    {
        std::vector<int> on;
        for (int k = 13; k <= 19; ++k)
            if (context.keywords.IsEnabled(k))
                on.push_back(k);
        return on;
    }

    RecordingGfxDevice device;
    ShaderPassContext context;
};
} // namespace

TEST_F(ObjectLightmapsTest, KeywordsFollowTheTwoMarkers)
{
    struct Case
    {
        // s goes in the low 16 bits and r in the high 16, so 0 and 0xFFFF pack to 0xFFFF0000.
        // Keyword 13 or 14 tells whether there is a static lightmap, 15 to 17 the mode, and 18 or
        // 19 whether there is a realtime one. Without a static lightmap the mode is ignored: mode
        // 2 in the second row still gives 15.
        uint32_t s, r;
        int mode;
        std::vector<int> keywords;
    } cases[] = {
        // 0xFFFE is "no static lightmap" but a realtime index like any other.
        {0xFFFE, 0xFFFE, 0, {13, 15, 19}},
        {0xFFFF, 0xFFFF, 2, {13, 15, 18}},
        {0xFFFE, 0xFFFF, 1, {13, 15, 18}},
        {0, 0xFFFF, 1, {14, 16, 18}},
        {0, 0, 2, {14, 17, 19}},
    };
    LightmapSetupData settings;
    for (const Case& c : cases)
    {
        settings.lightmapsMode = c.mode;
        context.keywords.Enable(13);
        context.keywords.Enable(14); // stale state from an earlier object
        SetupObjectLightmaps(&settings, c.s | (c.r << 16), context);
        EXPECT_EQ(Keywords13To19(), c.keywords) << c.s << " " << c.r << " mode " << c.mode;
    }
}

TEST_F(ObjectLightmapsTest, IndicesPastTheEndBindTheFallbacks)
{
    const LightmapSetupData::Pair pairs[] = {{11, 12}};
    const LightmapSetupData::Triple triples[] = {{21, 22, 23}};
    LightmapSetupData settings;
    settings.pairs = pairs;
    settings.pairCount = 1;
    settings.fallbackPair = {31, 32};
    settings.triples = triples;
    settings.tripleCount = 1;
    settings.fallbackTriple = {41, 42, 43};
    settings.lightmapsMode = 2;

    SetupObjectLightmaps(&settings, 0 | (0u << 16), context);
    EXPECT_EQ(Bound("orvex_Lightmap"), 11);
    EXPECT_EQ(Bound("orvex_LightmapInd"), 12);
    EXPECT_EQ(Bound("orvex_DynamicNormal"), 23);
    // Static index 5 lies past the single pair. Realtime 0xFFFE is not the 0xFFFF marker, so it
    // counts as an index past the single triple.
    SetupObjectLightmaps(&settings, 5 | (0xFFFEu << 16), context);
    EXPECT_EQ(Bound("orvex_Lightmap"), 31);
    EXPECT_EQ(Bound("orvex_DynamicLightmap"), 41);
    EXPECT_EQ(Bound("orvex_DynamicDirectionality"), 42);

    SetupObjectLightmaps(nullptr, 0 | (3u << 16), context); // no lightmap settings yet
    EXPECT_EQ(Bound("orvex_Lightmap"), 0);
    EXPECT_EQ(Bound("orvex_DynamicLightmap"), 0);
    // The 42 is what the previous call bound, which shows that this call left the slot alone.
    EXPECT_EQ(Bound("orvex_DynamicDirectionality"), 42) << "mode 0 binds no directionality";
}

TEST_F(ObjectLightmapsTest, DecodeValuesWithAndWithoutSettings)
{
    const FastPropertyName hdr("orvex_Lightmap_HDR"), dynamicHdr("orvex_DynamicLightmap_HDR");
    auto vectorOf = [&](const FastPropertyName& name) {
        const int32_t offset = context.properties.FindVectorProperty(name.index);
        EXPECT_GE(offset, 0);
        return offset >= 0 ? context.properties.GetVectorAt(offset) : Vector4f();
    };
    SetLightmapDecodeValues(nullptr, context);
    EXPECT_EQ(vectorOf(hdr).x, 1.0f);
    EXPECT_FLOAT_EQ(vectorOf(hdr).y, 0.01f) << "usage mode 0";
    EXPECT_EQ(vectorOf(dynamicHdr).x, 5.0f);

    LightmapSetupData settings;
    settings.decodeValues = Vector4f(2, 3, 0, 0);
    settings.dynamicDecodeValues = Vector4f(5, 0.45454547f, 0, 0);
    SetLightmapDecodeValues(&settings, context);
    EXPECT_EQ(vectorOf(hdr).y, 3.0f);
    EXPECT_FLOAT_EQ(vectorOf(dynamicHdr).y, 0.45454547f);
}
