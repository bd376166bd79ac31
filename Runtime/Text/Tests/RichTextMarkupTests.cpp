#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Text/RichTextMarkup.h"

using TextRendering::ParseRichTextMarkup;

namespace
{
struct Expected
{
    int32_t start, length, code;
};

std::vector<TextFormatChange> Parse(const std::u16string& text)
{
    std::vector<TextFormatChange> changes;
    ParseRichTextMarkup(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), changes);
    return changes;
}

TEST(RichTextMarkup, TagsBecomeChangesInTextOrder)
{
    struct Case
    {
        std::u16string text;
        std::vector<Expected> changes;
    };
    const Case cases[] = {
        {u"<b>word</b>", {{0, 3, 1}, {7, 4, 0x8001}}},
        {u"<B>x</B>", {{0, 3, 1}, {4, 4, 0x8001}}},
        {u"<i><b>x</b></i>", {{0, 3, 2}, {3, 3, 1}, {7, 4, 0x8001}, {11, 4, 0x8002}}},
        {u"<color=red>x</color>", {{0, 11, 4}, {12, 8, 0x8004}}},
        {u"<size=20>x</size>", {{0, 9, 8}, {10, 7, 0x8008}}},
        {u"<material=1>x</material>", {{0, 12, 16}, {13, 11, 0x8010}}},
        // A quad closes itself; its attributes add their bits.
        {u"a<quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.25>b", {{1, 59, 56}, {1, 0, 0x8038}}},
        {u"<quad>", {{0, 6, 32}, {0, 0, 0x8020}}},
        // Without ">" the quad takes the rest of the text and still balances.
        {u"<quad size=3", {{0, 12, 40}, {0, 0, 0x8028}}},
        // An opening b directly followed by "=" ends at the "=".
        {u"<b=x>y</b>", {{0, 3, 1}, {6, 4, 0x8001}}},
        // Plain text: a closing tag with a space, an unknown name, "<" last.
        {u"<b >x", {}},
        {u"<u>x</u>", {}},
        {u"ab<", {}},
        {u"", {}},
        // Unbalanced markup shows as text.
        {u"<b><i>x</b></i>", {}},
        {u"<b>x", {}},
        {u"x</b>", {}},
        {u"<quad></quad>", {}},
        {u"<x>a</x>", {}},
        {u"<b><width=2>a</b>", {}},
        {u"<size=20 x", {}},
    };
    for (const Case& c : cases)
    {
        const std::vector<TextFormatChange> changes = Parse(c.text);
        ASSERT_EQ(changes.size(), c.changes.size()) << std::string(c.text.begin(), c.text.end());
        for (size_t k = 0; k < changes.size(); ++k)
        {
            EXPECT_EQ(changes[k].start, c.changes[k].start) << k;
            EXPECT_EQ(changes[k].length, c.changes[k].length) << k;
            EXPECT_EQ(changes[k].code, c.changes[k].code) << k;
        }
    }
}

TEST(RichTextMarkup, ValuesAreReadFromTheTag)
{
    struct Case
    {
        std::u16string text;
        ColorRGBA32 color;
    };
    const Case colors[] = {
        {u"<color=#FF000080>x</color>", ColorRGBA32(255, 0, 0, 128)},
        {u"<color=#0f0>x</color>", ColorRGBA32(0, 255, 0, 255)},
        {u"<color='#0000ff'>x</color>", ColorRGBA32(0, 0, 255, 255)},
        {u"<color=\"Teal\">x</color>", ColorRGBA32(0, 128, 128, 255)},
        {u"<color=nocolour>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {u"<color=#12>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {u"<color>x</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : colors)
    {
        const std::vector<TextFormatChange> changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].format.color.GetUInt32(), c.color.GetUInt32()) << std::string(c.text.begin(), c.text.end());
    }

    EXPECT_EQ(Parse(u"<size=\"24\">x</size>")[0].format.size, 24);
    EXPECT_EQ(Parse(u"<size=abc>x</size>")[0].format.size, 0);
    EXPECT_EQ(Parse(u"<material=3>x</material>")[0].format.material, 3);

    const std::vector<TextFormatChange> quad = Parse(u"<quad material=2 size=20 x=0.1 y=0.2 width=0.5 height=oops>");
    ASSERT_EQ(quad.size(), 2u);
    EXPECT_EQ(quad[0].format.material, 2);
    EXPECT_EQ(quad[0].format.size, 20);
    EXPECT_FLOAT_EQ(quad[0].format.imageRect.x, 0.1f);
    EXPECT_FLOAT_EQ(quad[0].format.imageRect.y, 0.2f);
    EXPECT_FLOAT_EQ(quad[0].format.imageRect.width, 0.5f);
    EXPECT_FLOAT_EQ(quad[0].format.imageRect.height, 1.0f) << "what %f cannot read keeps the default";
    EXPECT_EQ(Parse(u"<quad>")[0].format.imageRect.width, 1.0f);
}
} // namespace
