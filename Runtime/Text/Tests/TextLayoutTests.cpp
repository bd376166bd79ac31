#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/Tests/FontTestSupport.h"

using namespace TextRendering;

namespace
{
struct LaidOut
{
    bool prepared = false, fits = false;
    Rectf block;
    int32_t written = 0, materials = 0;
    std::vector<UIVertex> vertices;
    std::vector<Vector2f> cursors;
    std::vector<TextLineInfo> lines;
    std::vector<uint16_t> indices[kMaxTextMaterials];
    float lineHeight = 0;
};

class TextLayoutTest : public FontTest
{
protected:
    LaidOut Lay(const std::u16string& text, TextLayoutSettings s, int vertexCount = -1)
    {
        if (!m_Font)
            m_Font = &MakeFixedFont();
        dynamic_array<UIVertex> vertices(vertexCount < 0 ? text.size() * 4 + 4 : size_t(vertexCount), UIVertex());
        s.text = reinterpret_cast<const uint16_t*>(text.data());
        s.length = int32_t(text.size());
        s.font = m_Font;
        TextLayoutState state(s, vertices);
        LaidOut out;
        out.prepared = state.Prepare();
        out.fits = out.prepared ? state.LayOut() : false;
        out.block = state.Measure();
        out.written = state.GetWrittenVertexCount();
        out.materials = state.GetMaterialCount();
        out.vertices.assign(vertices.begin(), vertices.begin() + out.written);
        out.cursors.assign(state.GetCursorPositions().begin(), state.GetCursorPositions().end());
        out.lines.assign(state.GetLines().begin(), state.GetLines().end());
        for (int m = 0; m < kMaxTextMaterials; ++m)
            out.indices[m].assign(state.GetIndices(m).begin(), state.GetIndices(m).end());
        out.lineHeight = state.GetLineHeight();
        return out;
    }

    Font* m_Font = nullptr;
};

TEST_F(TextLayoutTest, LinesWrapAlignAndStopAtTheLimits)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::function<void(TextLayoutSettings&)> set;
        bool fits;
        size_t lines;
        int32_t written;
        int32_t index; ///< whose cursor is checked
        Vector2f cursor;
    };
    const auto none = [](TextLayoutSettings&) {};
    const Case cases[] = {
        {"empty text: one line end", u"", none, true, 1, 4, 0, {0, 0}},
        {"a word wider than the limit breaks inside", u"abcdef", [](auto& s) { s.widthLimit = 35; }, false, 2, 28, 3,
         {0, 10}},
        {"trailing spaces before a wrap do not count", u"ab  cd",
         [](auto& s) { s.widthLimit = 45; s.alignment = 2; }, true, 2, 28, 0, {-20, 0}},
        {"the wrapped word is aligned on its own line", u"ab  cd",
         [](auto& s) { s.widthLimit = 45; s.alignment = 2; }, true, 2, 28, 4, {-20, 10}},
        {"trailing spaces before a newline count", u"ab  \ncd", [](auto& s) { s.alignment = 2; }, true, 2, 32, 0,
         {-30, 0}},
        {"centred", u"ab", [](auto& s) { s.alignment = 1; }, true, 1, 12, 0, {-10, 0}},
        {"a tab on a stop moves to the next", u"ab\tc", none, true, 1, 20, 3, {40, 0}},
        {"a tab before a stop moves to it", u"a\tc", none, true, 1, 16, 2, {20, 0}},
        {"tab size 0 advances like a space", u"a\tc", [](auto& s) { s.tabSize = 0; }, true, 1, 16, 2, {15, 0}},
        {"a tab past the limit wraps and stays on the new line", u"ab\tc", [](auto& s) { s.widthLimit = 30; }, false, 2, 20, 3,
         {20, 10}},
        {"no wrapping at a limit of 0", u"abcdefgh", [](auto& s) { s.widthLimit = 0; }, true, 1, 36, 7, {70, 0}},
        {"no wrapping at a negative limit", u"abcdefgh", [](auto& s) { s.widthLimit = -5; }, true, 1, 36, 7, {70, 0}},
        {"out of bounds lines are kept", u"ab\ncd", [](auto& s) { s.heightLimit = 15; s.generateOutOfBounds = true; },
         false, 2, 24, 3, {0, 10}},
        {"a line below the limit is dropped", u"ab\ncd\nef", [](auto& s) { s.heightLimit = 15; }, false, 2, 16, 2,
         {20, 0}},
        {"a dropped last line does not fit either", u"ab\ncd", [](auto& s) { s.heightLimit = 15; }, false, 2, 16, 2,
         {20, 0}},
        {"a lone wide character closes an empty line", u"W", [](auto& s) { s.widthLimit = 25; }, false, 2, 8, 0,
         {0, 10}},
        {"a tag's last character leaves the line end its own index", u"a<b>b</b>",
         [](auto& s) { s.richText = true; }, true, 1, 40, 9, {20, 0}},
        {"markup is text without rich text", u"a<b>b</b>", none, true, 1, 40, 9, {40, 0}},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings s;
        c.set(s);
        const LaidOut out = Lay(c.text, s);
        EXPECT_TRUE(out.prepared) << c.name;
        EXPECT_EQ(out.fits, c.fits) << c.name;
        EXPECT_EQ(out.lines.size(), c.lines) << c.name;
        EXPECT_EQ(out.written, c.written) << c.name;
        ASSERT_LT(size_t(c.index), out.cursors.size()) << c.name;
        EXPECT_EQ(out.cursors[c.index].x, c.cursor.x) << c.name;
        EXPECT_EQ(out.cursors[c.index].y, c.cursor.y) << c.name;
    }
}

TEST_F(TextLayoutTest, QuadsIndicesAndLines)
{
    const LaidOut out = Lay(u"ab", TextLayoutSettings());
    const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(out.indices[0], expected);
    EXPECT_EQ(out.vertices[4].position.x, 11.0f);
    EXPECT_EQ(out.vertices[4].position.y, 0.0f);
    EXPECT_EQ(out.vertices[2].position.x, 9.0f);
    EXPECT_EQ(out.vertices[2].position.y, 10.0f);
    EXPECT_FLOAT_EQ(out.vertices[0].uv0.y, 0.25f);
    EXPECT_FLOAT_EQ(out.vertices[2].uv0.x, 0.125f);
    // The line end's quad is degenerate and drawn by no index.
    EXPECT_EQ(out.vertices[8].position.x, out.vertices[10].position.x);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].startCharIdx, 0);
    EXPECT_EQ(out.lines[0].height, 10);
    EXPECT_EQ(out.block.width, 20.0f);
    EXPECT_EQ(out.block.height, 10.0f);

    const LaidOut empty = Lay(u"", TextLayoutSettings());
    EXPECT_EQ(empty.block.height, 10.0f);
    EXPECT_TRUE(empty.indices[0].empty());

    // Measured by the glyphs' own edges instead of their advances.
    TextLayoutSettings right;
    right.alignment = 2;
    EXPECT_EQ(Lay(u"ab", right).vertices[0].position.x, -19.0f);
    right.alignByGeometry = true;
    EXPECT_EQ(Lay(u"ab", right).vertices[0].position.x, -18.0f);

    // A dropped line keeps its first character's quad, and no triangle points past the kept quads.
    TextLayoutSettings low;
    low.heightLimit = 15;
    const LaidOut cut = Lay(u"ab\ncd", low);
    EXPECT_EQ(cut.cursors.size(), 3u);
    for (uint16_t index : cut.indices[0])
        EXPECT_LT(index, cut.written);

    // Fewer than 4 vertices: nothing is laid out and the result is the prepare result.
    const LaidOut none = Lay(u"ab", TextLayoutSettings(), 3);
    EXPECT_TRUE(none.fits);
    EXPECT_EQ(none.written, 0);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_TRUE(none.cursors.empty());
}

TEST_F(TextLayoutTest, MarkupSizesImagesMaterialsAndKerning)
{
    TextLayoutSettings rich;
    rich.richText = true;
    EXPECT_EQ(Lay(u"<quad size=30>a", rich).lines.at(0).height, 30);
    EXPECT_EQ(Lay(u"<quad size=5>a", rich).lines.at(0).height, 10);
    const LaidOut image = Lay(u"<quad material=1 size=20 width=2 height=1>a", rich);
    EXPECT_EQ(image.materials, 2);
    EXPECT_EQ(image.indices[1].size(), 6u);
    EXPECT_EQ(image.cursors.at(1).x, 40.0f) << "the image is 20 x 2 / 1 wide";
    EXPECT_FLOAT_EQ(image.vertices[0].uv0.y, 1.0f);

    const LaidOut material = Lay(u"<material=2>a</material>", rich);
    EXPECT_EQ(material.materials, 3);
    EXPECT_EQ(material.indices[2].size(), 6u);
    {
        LogCapture log;
        const LaidOut outside = Lay(u"<material=9>a</material>", rich);
        EXPECT_TRUE(log.Contains("Only 8 materials are allowed per TextMesh."));
        EXPECT_EQ(outside.materials, 1);
        EXPECT_EQ(outside.indices[0].size(), 6u);
    }

    const LaidOut colored = Lay(u"a<color=#FF000080>b</color>", rich);
    EXPECT_EQ(colored.vertices[0].color.GetUInt32(), ColorRGBA32(255, 255, 255, 255).GetUInt32());
    EXPECT_EQ(colored.vertices[4 * 18].color.GetUInt32(), ColorRGBA32(255, 0, 0, 128).GetUInt32());

    // Kerning scales by the whole-number quotient of the sizes: nothing below the font's own.
    Lay(u"", TextLayoutSettings());
    m_Font->m_KerningValues.Insert(std::make_pair(uint16_t('a'), uint16_t('b')), 3.0f);
    LogCapture overrides; // sizes on a static font are refused with an error
    for (auto [size, x] : {std::pair{10, 14.0f}, std::pair{20, 17.0f}, std::pair{5, 11.0f}})
    {
        TextLayoutSettings s;
        s.fontSize = size;
        EXPECT_EQ(Lay(u"ab", s).vertices[4].position.x, x) << size;
    }
}

TEST_F(TextLayoutTest, TooLongTextIsCut)
{
    LogCapture log;
    const std::u16string text(16400, u'a');
    const LaidOut out = Lay(text, TextLayoutSettings());
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(out.written, 4 * (kMaxLayoutCharacters + 1));
    EXPECT_EQ(out.cursors.size(), size_t(kMaxLayoutCharacters + 1));
}
TEST_F(TextLayoutTest, WholePixelLinesOfADynamicFontTakeTheirOffset)
{
    m_Font = &MakeDynamicFont(16);
    TextLayoutSettings s;
    s.pixelRounding = true;
    const LaidOut flat = Lay(u"ab cd", s);
    auto round = [](float v) { return std::floor(v + 0.5f); };
    const float offset = round(m_Font->m_Ascent), step = round(m_Font->m_LineSpacing);
    Rectf vertA, vertC, uv;
    bool flipped = false;
    m_Font->LookupGlyph('a', 16, 0, vertA, uv, flipped);
    m_Font->LookupGlyph('c', 16, 0, vertC, uv, flipped);
    const float topA = round(-vertA.y), topC = round(-vertC.y);
    const float wrapBeforeD = flat.cursors.at(4).x; // "cd" crosses it at "d"

    struct Case
    {
        const char* name;
        std::u16string text;
        float widthLimit, heightLimit;
        int32_t written;
        float yOfA, yOfC; ///< top edge of the quads of "a" and "c"
    };
    const float oneLine = m_Font->m_LineSpacing + 1.0f;
    const Case cases[] = {
        {"a wrapped word moves down a line", u"ab cd", wrapBeforeD, FLT_MAX, 24, topA + offset, topC + step + offset},
        {"a newline starts the next line", u"ab\ncd", 0.0f, FLT_MAX, 24, topA + offset, topC + step + offset},
        // The dropped line's first quad stays where the wrap found it, on no closed line.
        {"a wrapped line below the limit", u"ab cd", wrapBeforeD, oneLine, 16, topA + offset, topC},
        {"a newline line below the limit", u"ab\ncd", 0.0f, oneLine, 16, topA + offset, topC + step + offset},
    };
    for (const Case& c : cases)
    {
        s.widthLimit = c.widthLimit;
        s.heightLimit = c.heightLimit;
        const LaidOut out = Lay(c.text, s);
        ASSERT_EQ(out.written, c.written) << c.name;
        EXPECT_EQ(out.vertices[0].position.y, c.yOfA) << c.name;
        EXPECT_EQ(out.vertices[12].position.y, c.yOfC) << c.name;
    }
}
} // namespace
