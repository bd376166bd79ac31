/*
 * Checks how a NativeTextGenerator turns text, a font and settings into a font size, cursor
 * positions, glyph quads and line records. The tests take the Roomy settings, change what they are
 * about, call Populate and read the results straight from the generator's public members. A later
 * Populate overwrites those results, so a value to be compared across calls is copied out first.
 * The expected positions rest on the fixed font, whose characters are 10 wide and 10 high when
 * fontSize is 0.
 */
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/Tests/FontTestSupport.h"

using namespace TextRendering;

namespace
{
class NativeTextGeneratorTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = &MakeFixedFont();
    }
    /// Upper left in a roomy rectangle, pivot at the top left.
    static TextGeneratorSettings Roomy()
    {
        TextGeneratorSettings s;
        s.fontSize = 14;
        s.extents = Vector2f(1000, 1000);
        s.pivot = Vector2f(0, 1);
        return s;
    }

    Font* m_Font = nullptr;
    NativeTextGenerator m_Generator;
    LogCapture m_Log; // sizes on the static fixture font are refused with an error
};

TEST_F(NativeTextGeneratorTest, BestFitSearchesBetweenTheScaledSizes)
{
    struct Case
    {
        const char* name;
        std::string text;
        float height;
        // The rows fill these by position, with vertical overflow before horizontal, so the row
        // with one overflow lets only the height run over.
        int32_t verticalOverflow, horizontalOverflow, fontSize, minSize, maxSize;
        float scale;
        int32_t used;
    };
    // The search runs from minSize to maxSize times the scale: 5 to 20 at scale 2 is 10 to 40. It
    // takes the largest size that fits, or the lower end if none does. In the two-line row, 12
    // needs 24 of the 25 and 13 would need 26.
    const Case cases[] = {
        {"fits at every size", "ab", 1000, 0, 0, 14, 10, 40, 1, 40},
        {"fits at no size", "ab", 5, 0, 0, 14, 10, 40, 1, 10},
        {"both overflows skip the search", "ab", 5, 1, 1, 14, 10, 40, 1, 14},
        {"one overflow still searches", "ab", 1000, 1, 0, 14, 10, 40, 1, 40},
        // The last line counts: two lines of height s fit 25 up to s = 12.
        {"the last line must fit too", "ab\ncd", 25, 0, 0, 14, 10, 40, 1, 12},
        {"sizes are scaled", "ab", 1000, 0, 0, 7, 5, 20, 2, 40},
        {"and capped at 500", "ab", 100000, 0, 0, 600, 600, 700, 1, 500},
    };
    for (const Case& c : cases)
    {
        TextGeneratorSettings s = Roomy();
        s.bestFit = true;
        s.extents.y = c.height;
        s.verticalOverflow = c.verticalOverflow;
        s.horizontalOverflow = c.horizontalOverflow;
        s.fontSize = c.fontSize;
        s.minSize = c.minSize;
        s.maxSize = c.maxSize;
        s.scaleFactor = c.scale;
        EXPECT_TRUE(m_Generator.Populate(c.text, m_Font, s)) << c.name;
        EXPECT_EQ(m_Generator.fontSizeUsed, c.used) << c.name;
    }

    TextGeneratorSettings big = Roomy();
    // The cap of 500 holds without best fit too.
    big.fontSize = 600;
    m_Generator.Populate("ab", m_Font, big);
    EXPECT_EQ(m_Generator.fontSizeUsed, 500);
}

TEST_F(NativeTextGeneratorTest, TheBlockIsAnchoredAroundThePivotWithYUp)
{
    TextGeneratorSettings s = Roomy();
    s.fontSize = 0;
    s.extents = Vector2f(200, 100);
    // A centred pivot puts the 200 x 100 rectangle at -100 to 100 across and -50 to 50 up, so its
    // upper left corner is (-100, 50).
    s.pivot = Vector2f(0.5f, 0.5f);
    ASSERT_TRUE(m_Generator.Populate("ab", m_Font, s));
    EXPECT_NEAR(m_Generator.characters[0].cursorPos.x, -100.0f, 1e-3);
    EXPECT_NEAR(m_Generator.characters[0].cursorPos.y, 50.0f, 1e-3);
    EXPECT_EQ(m_Generator.characters[1].charWidth, 10.0f);
    // Four vertices per character plus four more: (2 + 1) * 4 = 12.
    ASSERT_EQ(m_Generator.GetVertexCount(), 12);
    EXPECT_NEAR(m_Generator.vertices[0].position.x, -99.0f, 1e-3);
    EXPECT_NEAR(m_Generator.vertices[0].position.y, 50.0f, 1e-3);
    EXPECT_NEAR(m_Generator.vertices[3].position.y, 40.0f, 1e-3) << "the glyph's bottom lies below its top";
    ASSERT_EQ(m_Generator.GetLineCount(), 1);
    EXPECT_NEAR(m_Generator.lines[0].topY, 50.0f, 1e-3);
    // The width comes back slightly above the 200 asked for; the tolerance of 1e-3 in the checks
    // above leaves room for that.
    EXPECT_FLOAT_EQ(m_Generator.extents.x, 200.0001f);

    // Lower right: the block's bottom right at the rectangle's.
    s.anchor = 8;
    // The rectangle now runs from (0, 0) to (200, 100). The block is 20 wide and 10 high, so its
    // first cursor is at 200 - 20 = 180 and its top at 10.
    s.pivot = Vector2f(0, 0);
    m_Generator.Populate("ab", m_Font, s);
    EXPECT_EQ(m_Generator.characters[0].cursorPos.x, 180.0f);
    EXPECT_NEAR(m_Generator.characters[0].cursorPos.y, 10.0f, 1e-3);

    // Overflowing with updated bounds: the extents are the block's.
    s.horizontalOverflow = 1;
    s.verticalOverflow = 1;
    // The width is that of the longer line, three characters of 10, and the height is two lines of
    // 10.
    s.updateBounds = true;
    m_Generator.Populate("ab\nabc", m_Font, s);
    EXPECT_EQ(m_Generator.extents.x, 30.0f);
    EXPECT_EQ(m_Generator.extents.y, 20.0f);
}

TEST_F(NativeTextGeneratorTest, ARectangleLowerThanALineAnchorsAtTheTop)
{
    TextGeneratorSettings s = Roomy();
    s.fontSize = 0;
    s.extents = Vector2f(200, 5);
    s.pivot = Vector2f(0, 0);
    // Anchors count three to a row from the top, so the upper one in the same column is the anchor
    // modulo 3: 4 gives 1, 6 gives 0 and 8 gives 2.
    for (auto [anchor, upper] : {std::pair{4, 1}, std::pair{6, 0}, std::pair{8, 2}})
    {
        s.anchor = upper;
        m_Generator.Populate("ab", m_Font, s);
        // A copy, because the next Populate rewrites the characters.
        const Vector2f expected = m_Generator.characters[0].cursorPos;
        s.anchor = anchor;
        m_Generator.Populate("ab", m_Font, s);
        EXPECT_EQ(m_Generator.characters[0].cursorPos.x, expected.x) << anchor;
        EXPECT_EQ(m_Generator.characters[0].cursorPos.y, expected.y) << anchor;
    }
}

TEST_F(NativeTextGeneratorTest, WithoutAFontNothingIsGenerated)
{
    ASSERT_TRUE(m_Generator.Populate("abc", m_Font, Roomy()));
    EXPECT_EQ(m_Generator.GetVertexCount(), 16);
    EXPECT_FALSE(m_Generator.Populate("x", nullptr, Roomy()));
    EXPECT_EQ(m_Generator.GetVertexCount(), 0);
    EXPECT_EQ(m_Generator.GetLineCount(), 0);
    // The vector keeps its old size after a failure, so loops over the vertices must be bounded by
    // GetVertexCount and not by the vector's size.
    EXPECT_EQ(m_Generator.vertices.size(), 16u) << "the last results stay readable";

    // A later populate reuses the vertex storage and fills what it grows by with the default vertex.
    ASSERT_TRUE(m_Generator.Populate("a", m_Font, Roomy()));
    EXPECT_EQ(m_Generator.GetVertexCount(), 8);
    EXPECT_EQ(m_Generator.vertices[0].normal.z, -1.0f);
    EXPECT_EQ(m_Generator.vertices[0].tangent.w, -1.0f);
}
} // namespace
