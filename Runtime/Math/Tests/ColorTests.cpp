/*
 * Checks colour conversion to bytes, HTML colour parsing, the project colour space lookup and the
 * repair of gradient key counts. The byte conversions are tested with hand-computed values and
 * then by comparing the four-channel version with the single-channel one. The colour space test
 * installs a fake settings query and changes the file-level variables behind it between calls, so
 * its steps only make sense in the order written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorConversion.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/HtmlColor.h"

namespace
{
::testing::AssertionResult SameColor(const ColorRGBA32& a, const ColorRGBA32& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    // The channels are cast to int because a byte would be streamed as a character.
    return ::testing::AssertionFailure() << "(" << int(a.r) << ", " << int(a.g) << ", " << int(a.b) << ", "
                                         << int(a.a) << ") vs (" << int(b.r) << ", " << int(b.g) << ", "
                                         << int(b.b) << ", " << int(b.a) << ")";
}
} // namespace

TEST(ColorRGBA32, FromFloatClampsAndRounds)
{
    // 0.5 * 255 is 127.5 and rounds up to 128, while values outside 0 to 1 are clamped.
    EXPECT_TRUE(SameColor(ColorRGBA32(ColorRGBAf(0.5f, 1.5f, -1.0f, 1.0f)), ColorRGBA32(128, 255, 0, 255)));
    // 0.998 * 255 is 254.49, which rounds down to 254. NaN becomes 0.
    EXPECT_TRUE(SameColor(ColorRGBA32(ColorRGBAf(0.0f, 1.0f / 255.0f, 0.998f, NAN)), ColorRGBA32(0, 1, 254, 0)));

    // Opaque red is the byte sequence FF 00 00 FF, and r is the low byte of the word.
    ColorRGBA32 red(255, 0, 0, 255);
    const uint8_t bytes[4] = {0xFF, 0x00, 0x00, 0xFF};
    EXPECT_EQ(0, std::memcmp(&red, bytes, 4));
    EXPECT_EQ(red.GetUInt32(), 0xFF0000FFu);
    // The word for opaque red reads the same from both ends, so four distinct bytes are needed to
    // fix the order: the low byte 0x11 is r and the high byte 0x44 is a.
    EXPECT_EQ(ColorRGBA32::FromUInt32(0x44332211u), ColorRGBA32(0x11, 0x22, 0x33, 0x44));
}

TEST(ColorRGBA32, FourChannelConversionMatchesTheChannelRuleInEveryLane)
{
    // The list covers signed zeros, both sides of the clamp limits, the half-way points of the
    // first and last rounding steps, infinities and NaNs of both signs.
    const float values[] = {0.0f,      -0.0f,    -1e-30f,     1e-30f,           0.5f / 255.0f, 0.5f,
                            0.998f,    1.0f,     1.0000001f,  254.5f / 255.0f,  INFINITY,      -INFINITY,
                            NAN,       -NAN,     -3.0f,       7.0f};
    for (float v : values)
        for (int lane = 0; lane < 4; ++lane)
        {
            // The other lanes hold fixed values with known bytes: 0.25 gives 63.75 and so 64, 0.75
            // gives 191, 0.125 gives 32 and 1 gives 255. A special value in one lane must not
            // disturb them.
            ColorRGBAf c(0.25f, 0.75f, 0.125f, 1.0f);
            c[lane] = v;
            const ColorRGBA32 out = ToColorRGBA32(c);
            const uint8_t expected[4] = {lane == 0 ? ColorChannelToByte(v) : uint8_t(64),
                                         lane == 1 ? ColorChannelToByte(v) : uint8_t(191),
                                         lane == 2 ? ColorChannelToByte(v) : uint8_t(32),
                                         lane == 3 ? ColorChannelToByte(v) : uint8_t(255)};
            EXPECT_TRUE(SameColor(out, ColorRGBA32(expected[0], expected[1], expected[2], expected[3])))
                << "value " << v << " in lane " << lane;
        }
}

TEST(ParseHtmlColor, NamesAndHexForms)
{
    // In the short forms each digit is doubled, so F80 means FF, 88, 00. Alpha is 255 unless a
    // fourth component is given. Names and hex digits are matched without regard to case.
    struct Case
    {
        const char* text;
        ColorRGBA32 color;
    } cases[] = {
        {"#F80", ColorRGBA32(255, 136, 0, 255)},
        {"#1234", ColorRGBA32(17, 34, 51, 68)},
        {"#ff880080", ColorRGBA32(255, 136, 0, 128)},
        {"#0a0B0c", ColorRGBA32(10, 11, 12, 255)},
        {"MaGenTa", ColorRGBA32(255, 0, 255, 255)},
        {"darkblue", ColorRGBA32(0, 0, 160, 255)},
        {"LIGHTBLUE", ColorRGBA32(173, 216, 230, 255)},
        {"grey", ColorRGBA32(128, 128, 128, 255)},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 out;
        EXPECT_TRUE(ParseHtmlColor(c.text, out)) << c.text;
        EXPECT_TRUE(SameColor(out, c.color)) << c.text;
    }
}

TEST(ParseHtmlColor, InvalidStringsFail)
{
    // Hex forms need the leading # and exactly 3, 4, 6 or 8 digits. Names must match completely,
    // so a trailing space fails, and of the two spellings only "grey" is known.
    const char* invalid[] = {
        "#0123456789", // ten digits
        "#12345",      // six characters
        "#",           "#12", "#1234567", "#12G", "#12 4", "gray", "red ", "", "f80", "#-1-1-1",
    };
    for (const char* text : invalid)
    {
        // The odd starting colour shows that a failed parse overwrites the output with opaque
        // white.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_FALSE(ParseHtmlColor(text, out)) << text;
        EXPECT_TRUE(SameColor(out, ColorRGBA32(255, 255, 255, 255))) << text;
    }
    ColorRGBA32 out;
    EXPECT_FALSE(ParseHtmlColor(nullptr, out));
}

namespace
{
// State reported by the fake query. The test relies on s_HaveSettings starting as false for its
// first check with the fake installed.
int s_Active = kLinearColorSpace;
bool s_LinearSupported = true;
bool s_HaveSettings = false;
bool FakeSettings(int& active, bool& linearSupported)
{
    active = s_Active;
    linearSupported = s_LinearSupported;
    return s_HaveSettings;
}
} // namespace

TEST(ProjectColorSpace, FollowsSettingsAndDeviceAndCachesTheAnswer)
{
    SetProjectColorSpaceQuery(nullptr);
    EXPECT_EQ(GetProjectColorSpace(), kUninitializedColorSpace);
    SetProjectColorSpaceQuery(&FakeSettings);
    EXPECT_EQ(GetProjectColorSpace(), kUninitializedColorSpace);
    s_HaveSettings = true;
    EXPECT_EQ(GetProjectColorSpace(), kLinearColorSpace);
    EXPECT_EQ(GetCachedProjectColorSpace(), kLinearColorSpace);
    // Losing linear support changes nothing until GetProjectColorSpace runs the query again. That
    // call falls back to gamma and refreshes the cached answer.
    s_LinearSupported = false;
    EXPECT_EQ(GetCachedProjectColorSpace(), kLinearColorSpace); // until asked again
    EXPECT_EQ(GetProjectColorSpace(), kGammaColorSpace);
    EXPECT_EQ(GetCachedProjectColorSpace(), kGammaColorSpace);
    // Removes the fake so that later callers do not reach it.
    SetProjectColorSpaceQuery(nullptr);
}

TEST(Gradient, DefaultsAndKeyCountRepair)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(g.m_Keys[2], ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(g.m_ColorTimes[1], 65535);

    // As read from a file with no colour keys and one alpha key.
    g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    g.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
    g.m_ColorTimes[0] = 500;
    g.m_ColorTimes[1] = 600;
    g.m_AlphaTimes[1] = 700;
    g.m_NumColorKeys = 0;
    g.m_NumAlphaKeys = 1;
    // With fewer than two keys on a side, key 0 is copied to key 1 and the times become 0 and
    // 65535. Both sides need it here, so key 1 takes its rgb from the colour repair and its alpha
    // from the alpha repair.
    g.RepairKeyCounts();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);

    // Only the colour side needs repair: alpha of key 1 stays.
    Gradient h;
    // Colour and alpha keys share one array, so repairing the colour side must write rgb only and
    // keep this alpha.
    h.m_Keys[1].a = 9;
    h.m_NumColorKeys = 1;
    h.RepairKeyCounts();
    EXPECT_EQ(h.m_Keys[1].a, 9);

    // Counts beyond the arrays would send later readers out of bounds.
    Gradient big;
    big.m_NumColorKeys = 200;
    big.m_NumAlphaKeys = 9;
    big.RepairKeyCounts();
    EXPECT_EQ(big.m_NumColorKeys, 8);
    EXPECT_EQ(big.m_NumAlphaKeys, 8);
}
