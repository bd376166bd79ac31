/*
 * Follows dynamic and static fonts from a request for characters to the texels in the glyph
 * texture. Expected bitmaps come from RenderDirectly, and StoredTexels cuts the same glyph out of
 * the device's image by its uv box. For packing, PlainPacker gives the expected positions, and for
 * growth a font that outgrew its texture is compared with one that started at the final size.
 * Requests go through EnsureCharacters, mostly by way of Ensure, or straight to PlaceGlyph, and
 * the tests read the font's records, cache and boxes directly.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <tuple>

#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextRenderingModule.h"

using namespace TextRendering;

namespace
{
/// FreeType's own unhinted rendering of one character, without the engine in between.
struct ReferenceGlyph
{
    int width = 0, rows = 0;
    std::vector<uint8_t> pixels;
};

ReferenceGlyph RenderDirectly(const char* path, uint32_t code, int size)
{
    ReferenceGlyph out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
    // FreeType takes the size in 26.6 units, hence the factor 64. At 72 dpi a point is one pixel,
    // so size counts pixels.
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    // The pixels are copied without the padding that pitch may add to a row, so the result
    // compares directly with StoredTexels.
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.width; ++c)
            out.pixels.push_back(bitmap.buffer[r * bitmap.pitch + c]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

/// Texels of a placed glyph's bitmap, in stored (possibly rotated) orientation.
std::vector<uint8_t> StoredTexels(const TexelDevice::Image& image, const GlyphRecord& g, int padding)
{
    // The uv height is negative, so uv.y + uv.height is the row where the box starts. In an image
    // 256 high, a box from row 10 to row 30 has uv.y 30 / 256 and height -20 / 256, which gives ty
    // 10. Rounding undoes what the division lost in an image whose size is no power of two.
    const int tx = int(std::lround(g.uv.x * image.width));
    const int ty = int(std::lround((g.uv.y + g.uv.height) * image.height));
    // The uv box includes the padding on both sides, so it comes off twice here and is skipped
    // once at the start of each row and column below.
    const int width = int(std::lround(g.uv.width * image.width)) - 2 * padding;
    const int rows = int(std::lround(-g.uv.height * image.height)) - 2 * padding;
    std::vector<uint8_t> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            out.push_back(image.texels[size_t(ty + padding + r) * image.width + tx + padding + c]);
    return out;
}

/// The text module, published while it lives, counting the cache flushes fonts ask for.
struct CountingTextModule : TextRenderingModule
{
    CountingTextModule() { SetITextRendering(this); }
    // The pointer is withdrawn so that no font calls a module that is gone.
    ~CountingTextModule() override { SetITextRendering(nullptr); }
    void Cleanup() override { ++flushes; }
    int flushes = 0;
};

// Finds the first record of a character, whatever its size and style, or null. Records store the
// code less m_AsciiStartOffset. The pointer goes into m_CharacterRects, so placing another glyph
// can invalidate it.
const GlyphRecord* Placed(const Font& font, uint32_t code)
{
    for (const GlyphRecord& g : font.m_CharacterRects)
        if (g.index == code - uint32_t(font.m_AsciiStartOffset))
            return &g;
    return nullptr;
}
} // namespace

TEST_F(FontTest, EmptyStringAndControlCodesPlaceNothing)
{
    Font& font = MakeDynamicFont();
    CountingTextModule module;
    EXPECT_TRUE(Ensure(font, u""));
    std::u16string controls;
    for (char16_t c = 0; c < 32; ++c)
        controls.push_back(c);
    // Having nothing to place is a success: codes below 32 are skipped, without a record and
    // without a flush.
    EXPECT_TRUE(Ensure(font, controls));
    EXPECT_TRUE(font.m_CharacterRects.empty());
    EXPECT_EQ(module.flushes, 0);

    // 31 and 32 lie on either side of the limit below which codes count as control codes.
    EXPECT_FALSE(font.ContainsCharacter(31, 0, 0));
    EXPECT_TRUE(font.ContainsCharacter(32, 0, 0));
    EXPECT_TRUE(font.ContainsCharacter(0x4E00, 0, 0)); // dynamic fonts do not ask the faces
}

TEST_F(FontTest, SizesNormaliseToZeroAndAtMost500)
{
    Font& font = MakeDynamicFont(16);
    // 16 is the font's own size and is recorded as 0, while 600 is cut to 500. A later request for
    // 700 therefore finds the same record as 600.
    ASSERT_TRUE(Ensure(font, u"A", 16));
    ASSERT_TRUE(Ensure(font, u"A", 600));
    ASSERT_EQ(font.m_CharacterRects.size(), 2u);
    std::set<int> sizes;
    for (const GlyphRecord& g : font.m_CharacterRects)
        sizes.insert(g.size);
    EXPECT_EQ(sizes, (std::set<int>{0, 500}));
    EXPECT_TRUE(font.IsGlyphCached('A', 0, 0)); // shares the size-16 glyph
    EXPECT_TRUE(font.IsGlyphCached('A', 700, 0));
    // 500 / 16 is about 31, so a factor of 5 leaves ample room for rounding and still shows that
    // the large glyph is measured at its own size.
    EXPECT_GT(font.GetGlyphAdvance('A', 500, 0), 5 * font.GetGlyphAdvance('A', 16, 0));
    // Tracking is a factor applied when an advance is asked for; the record in the table keeps the
    // glyph's own advance.
    font.m_Tracking = 2.0f;
    EXPECT_EQ(font.GetGlyphAdvance('A', 0, 0), 2.0f * font.m_AsciiGlyphTable['A'].advance);
}

TEST_F(FontTest, StaticFontRefusesOverrides)
{
    Font& font = Make<Font>();
    font.m_FontSize = 16;
    GlyphRecord glyph;
    glyph.index = 'A';
    glyph.advance = 7.0f;
    font.m_CharacterRects.push_back(glyph);
    font.AwakeAfterLoad(3);
    {
        LogCapture log;
        // Naming the font's own size is no override, so nothing is logged.
        EXPECT_TRUE(font.IsGlyphCached('A', 16, 0));
        EXPECT_EQ(log.Count(), 0u);
    }
    // A foreign size and a foreign style are tried one at a time. Each is logged, yet the advance
    // of the one record the font has is still returned.
    for (auto [size, style] : {std::pair{12, 0}, std::pair{0, 1}})
    {
        LogCapture log;
        EXPECT_EQ(font.GetGlyphAdvance('A', size, style), 7.0f);
        EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
    }
    // A static font has nothing to rasterize, so a request succeeds even for characters it has no
    // record of.
    EXPECT_TRUE(Ensure(font, u"xyz"));
    EXPECT_FALSE(font.IsGlyphCached('B', 0, 0));
}

TEST_F(FontTest, GlyphTexelsEqualFreeTypesOwnBitmap)
{
    Font& font = MakeDynamicFont(32);
    ASSERT_TRUE(Ensure(font, u"Ag"));
    const TexelDevice::Image& image = TexelsOf(font);
    ASSERT_EQ(image.width, 256);
    for (char16_t c : {u'A', u'g'})
    {
        const GlyphRecord* glyph = Placed(font, c);
        ASSERT_NE(glyph, nullptr);
        const ReferenceGlyph reference = RenderDirectly(kDejaVuSansPath, c, 32);
        // StoredTexels returns a rotated glyph as it is stored, which would not compare with the
        // upright reference.
        ASSERT_FALSE(glyph->flipped);
        EXPECT_EQ(StoredTexels(image, *glyph, 0), reference.pixels) << char(c);
        // The quad has the size of the bitmap in pixels. Its height is negative, since it runs
        // down from the top edge.
        EXPECT_EQ(glyph->vert.width, float(reference.width));
        EXPECT_EQ(glyph->vert.height, -float(reference.rows));
    }
}

TEST_F(FontTest, GlyphUploadsCarryTheTexturesActiveColorSpace)
{
    // A texture stored linear is uploaded linear only in a linear project, also by the
    // re-placements of a request that outgrows its texture.
    const struct
    {
        ProjectColorSpaceQuery query;
        int expected;
    } cases[] = {
        {[](int& active, bool& linear)
         {
             active = kLinearColorSpace;
             linear = true;
             return true;
         },
         1},
        {[](int& active, bool& linear)
         {
             active = kLinearColorSpace;
             linear = false; // the device cannot: gamma
             return true;
         },
         0},
    };
    for (const auto& test : cases)
    {
        SetProjectColorSpaceQuery(test.query);
        Font& font = MakeDynamicFont(32);
        font.GetGlyphTexture()->SetStoredColorSpaceNoDirty(1);
        // Uploads made so far, among them those of the case before, must not count towards this
        // one.
        device.colorSpaces.clear();
        std::u16string printable;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            printable.push_back(c);
        const bool placed = Ensure(font, printable, 64);
        // The query is global, so it is reset before the asserts: a failing ASSERT leaves the test
        // at once and the query would stay set for later tests.
        SetProjectColorSpaceQuery(nullptr);
        ASSERT_TRUE(placed);
        // The texture has grown past its first size, so the uploads recorded include re-placements
        // and not just first placements.
        ASSERT_GT(font.m_TextureWidth * font.m_TextureHeight, 256u * 256u);
        // A set of one value shows that all the uploads agreed, as a single one in another colour
        // space would add a second entry.
        EXPECT_EQ(device.colorSpaces, std::set<int>{test.expected});
    }
}

TEST_F(FontTest, WideGlyphIsStoredRotated)
{
    Font& font = MakeDynamicFont(40);
    ASSERT_TRUE(Ensure(font, u"\u2014")); // an em dash: much wider than high
    const GlyphRecord* glyph = Placed(font, 0x2014);
    ASSERT_NE(glyph, nullptr);
    ASSERT_TRUE(glyph->flipped);
    const ReferenceGlyph reference = RenderDirectly(kDejaVuSansPath, 0x2014, 40);
    // The test rests on a glyph wider than high, as it expects such a glyph to be stored rotated.
    ASSERT_GT(reference.width, reference.rows);
    const TexelDevice::Image& image = TexelsOf(font);
    // The uv box is the rotated one: rows wide, width high.
    EXPECT_EQ(std::lround(glyph->uv.width * image.width), reference.rows);
    EXPECT_EQ(std::lround(-glyph->uv.height * image.height), reference.width);
    const std::vector<uint8_t> stored = StoredTexels(image, *glyph, 0);
    std::vector<uint8_t> rotated;
    // Rows and columns change places and both run backwards: stored row r, column c comes from
    // reference row rows - 1 - c, column width - 1 - r. For a glyph 4 wide and 2 high, the first
    // stored texel is reference row 1, column 3, the bottom right pixel.
    for (int r = 0; r < reference.width; ++r)
        for (int c = 0; c < reference.rows; ++c)
            rotated.push_back(reference.pixels[size_t(reference.rows - 1 - c) * reference.width +
                                               (reference.width - 1 - r)]);
    EXPECT_EQ(stored, rotated);
    // The quad keeps the glyph's own orientation.
    EXPECT_EQ(glyph->vert.width, float(reference.width));
}

TEST_F(FontTest, PaddingAndSpacingShapeTheBox)
{
    Font& font = MakeDynamicFont(24);
    font.m_CharacterPadding = 2;
    font.m_CharacterSpacing = 1;
    ASSERT_TRUE(Ensure(font, u"H"));
    const ReferenceGlyph reference = RenderDirectly(kDejaVuSansPath, 'H', 24);
    ASSERT_EQ(font.m_PlacedRects.size(), 1u);
    const PackedRect box = font.m_PlacedRects[0];
    // The box takes the padding on both sides and the spacing once: 2 x 2 + 1 = 5. The quad below
    // takes the padding alone, 4, because the spacing just keeps neighbours apart.
    EXPECT_EQ(box.width, reference.width + 5);
    EXPECT_EQ(box.height, reference.rows + 5);
    const GlyphRecord* glyph = Placed(font, 'H');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->vert.width, float(reference.width + 4));
    EXPECT_EQ(glyph->vert.height, -float(reference.rows + 4));
    const TexelDevice::Image& image = TexelsOf(font);
    EXPECT_EQ(StoredTexels(image, *glyph, 2), reference.pixels);
    // The border inside the box stays clear.
    const int tx = int(std::lround(glyph->uv.x * image.width));
    const int ty = int(std::lround((glyph->uv.y + glyph->uv.height) * image.height));
    // Texels that were never written would still hold the device's 0xEE, so reading 0 shows that
    // the border was written clear. The first row of the box is checked here.
    for (int c = 0; c < reference.width + 4; ++c)
        EXPECT_EQ(image.texels[size_t(ty) * image.width + tx + c], 0);
}

TEST_F(FontTest, AtALimitThatIsNoPowerOfTwoCellsAndUvsComeByDivision)
{
    // A limit of 600 leaves the texture 600 x 600 after a failed rebuild; cell 5 of 128 starts
    // at pixel 640 of the cell row order, that is x 40 of the second row of cells.
    GetGraphicsCaps().maxTextureSize = 600;
    Font& font = MakeDynamicFont();
    // Both sides start above the limit, so the first rebuild fails and cuts them to 600, and the
    // second one then succeeds at that size.
    font.m_TextureWidth = font.m_TextureHeight = 1024;
    {
        LogCapture log;
        ASSERT_FALSE(font.RebuildGlyphTexture());
    }
    ASSERT_TRUE(font.RebuildGlyphTexture());
    ASSERT_EQ(font.m_CellSize, 128u);
    font.m_CellIndex = 5;
    const std::u16string text = u"HAMBURGEFONTSIVxqjw";
    for (char16_t c : text)
        ASSERT_TRUE(font.PlaceGlyph(c, 0, 0, 1.0f));
    // The glyphs all fitted into cell 5, so one cell origin serves for every box below.
    ASSERT_EQ(font.m_CellIndex, 5u);
    const TexelDevice::Image& image = TexelsOf(font);
    ASSERT_EQ(image.width, 600);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const PackedRect& box = font.m_PlacedRects[i];
        const GlyphRecord& glyph = font.m_CharacterRects[i];
        // Placed boxes are relative to their cell, so the cell's origin of 40, 128 is added to get
        // texels.
        const int tx = box.x + 40, ty = box.y + 128;
        // The last pixel of the box each way is the spacing, which the uv box leaves out.
        const int width = box.width - 1, rows = box.height - 1;
        // The comparison is exact. 1 / 600 has no exact float value, so multiplying by a
        // reciprocal could differ from these divisions in the last bit.
        EXPECT_EQ(glyph.uv, Rectf(float(tx) / 600.0f, float(ty + rows) / 600.0f, float(width) / 600.0f,
                                  -float(rows) / 600.0f))
            << "glyph " << i;
        // Rotated glyphs are checked by their uv box alone, since the reference bitmap is upright.
        if (!glyph.flipped)
            EXPECT_EQ(StoredTexels(image, glyph, 0), RenderDirectly(kDejaVuSansPath, text[i], 16).pixels)
                << "glyph " << i;
    }
}

TEST_F(FontTest, TextureGrowsAndStopsAtTheLimit)
{
    Font& font = MakeDynamicFont();
    // The smaller side doubles, and the height goes first when both are equal: 256 x 256 becomes
    // 256 x 512, then 512 x 512, then 512 x 1024.
    const std::pair<uint32_t, uint32_t> expected[] = {{256, 512}, {512, 512}, {512, 1024}};
    for (auto [w, h] : expected)
    {
        font.EnlargeGlyphTexture(16);
        EXPECT_EQ(font.m_TextureWidth, w);
        EXPECT_EQ(font.m_TextureHeight, h);
    }
    GetGraphicsCaps().maxTextureSize = 2048;
    // The width is at the limit and the height beyond it, so the rebuild fails, logs, and cuts the
    // height back to 2048.
    font.m_TextureWidth = 2048;
    font.m_TextureHeight = 4096;
    LogCapture log;
    EXPECT_FALSE(font.RebuildGlyphTexture());
    EXPECT_TRUE(
        log.Contains("Failed to update dynamic font (TestFont) texture; all the needed characters do not fit "
                     "onto a single texture (max size 2048). Try using less text or a smaller font size."));
    EXPECT_EQ(font.m_TextureWidth, 2048u);
    EXPECT_EQ(font.m_TextureHeight, 2048u);
    // At the limit the next rebuild succeeds.
    EXPECT_TRUE(font.RebuildGlyphTexture());
}

TEST_F(FontTest, RequestThatCannotFitReturnsFalse)
{
    GetGraphicsCaps().maxTextureSize = 512;
    Font& font = MakeDynamicFont();
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text.push_back(c);
    LogCapture log;
    // 26 capitals at size 200 need more room than the 512 x 512 texture that the limit allows, so
    // the request has to give up and report it.
    EXPECT_FALSE(Ensure(font, text, 200));
    EXPECT_TRUE(log.Contains("(max size 512)"));
}

TEST_F(FontTest, RebuildInsideARequestKeepsOnlyThisFramesGlyphs)
{
    Font& font = MakeDynamicFont(16);
    ASSERT_TRUE(Ensure(font, u"xy"));
    // 'x' was last used in an earlier frame; 'y' in this one.
    font.m_AsciiGlyphTable['x'].lastUsedFrame = -5;
    CountingTextModule module;
    std::u16string big;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        big.push_back(c);
    // The alphabet at size 60 outgrows the first texture, which forces a rebuild in the middle of
    // the request.
    ASSERT_TRUE(Ensure(font, big, 60));
    // The whole request asks for one flush, although the characters are placed anew on the way.
    EXPECT_EQ(module.flushes, 1);
    // 'y' is not part of this text but was used in this frame, so it is carried over into the new
    // texture; 'x' is older and is dropped.
    EXPECT_TRUE(font.IsGlyphCached('y', 0, 0));
    EXPECT_FALSE(font.IsGlyphCached('x', 0, 0));
    for (char16_t c : big)
        EXPECT_TRUE(font.IsGlyphCached(c, 60, 0)) << char(c);
}

TEST_F(FontTest, RichTextSizesAndStylesHoldThroughARebuildInsideTheRequest)
{
    // The size 60 run outgrows the first texture, so the whole text is placed again with the
    // glyphs requested before in this frame; every character keeps its tag's size and style,
    // and the tags' own characters place nothing.
    Font& font = MakeDynamicFont(16);
    // Carried over in cache order: neighbours differing in style only, then in size only.
    const std::tuple<char16_t, int, int> earlier[] = {{'p', 0, 1}, {'q', 0, 1}, {'r', 0, 2},
                                                      {'s', 20, 0}, {'t', 20, 0}, {'u', 22, 0}};
    for (const auto& [c, size, style] : earlier)
        ASSERT_TRUE(Ensure(font, std::u16string(1, c), size, style));
    struct Run
    {
        std::u16string open, chars, close;
        int size, style;
    };
    // 'A' occurs at the font's own size, at size 60 and in bold, so a tag applied to the wrong run
    // would leave one of its three records missing. Style 1 is bold and 2 is italic.
    const Run runs[] = {{u"", u"abA", u"", 0, 0},
                        {u"<size=60>", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"</size>", 60, 0},
                        {u"", u"cd", u"", 0, 0},
                        {u"<b>", u"0123456789A", u"</b>", 0, 1},
                        {u"<size=30><i>", u"abcdefghijklmnopqrstuvwxyz", u"</i></size>", 30, 2},
                        {u"", u"gh", u"", 0, 0}};
    std::u16string text;
    std::set<std::tuple<char16_t, int, int>> expected(std::begin(earlier), std::end(earlier));
    for (const Run& run : runs)
    {
        text += run.open + run.chars + run.close;
        for (char16_t c : run.chars)
            expected.insert({c, run.size, run.style});
    }
    std::vector<TextFormatChange> changes;
    ParseRichTextMarkup(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), changes);
    // Each tag gives one change where it opens and one where it closes: two for size 60, two for
    // bold, and four for size 30 with italic.
    ASSERT_EQ(changes.size(), 8u);
    CountingTextModule module;
    ASSERT_TRUE(font.EnsureCharacters(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), 0,
                                      0, changes, 1.0f));
    EXPECT_EQ(module.flushes, 1);
    EXPECT_GT(font.m_TextureWidth * font.m_TextureHeight, 256u * 256u);
    for (const auto& [c, size, style] : expected)
        EXPECT_TRUE(font.IsGlyphCached(c, size, style)) << char(c) << " at " << size << ", " << style;
    // Equal counts mean that no glyph was recorded twice and that the characters of the tags got
    // no record at all.
    EXPECT_EQ(font.m_CharacterRects.size(), expected.size());
}

TEST_F(FontTest, MissingCharacterIsRecordedEmptyAndAskedAgain)
{
    Font& font = MakeDynamicFont(16, {"DejaVu Sans"});
    // A C1 control code above 31 that no installed face maps.
    ASSERT_TRUE(Ensure(font, u"\u0081"));
    // The missing character does get a record, with no advance, but does not count as cached. That
    // is why the second request below searches again and adds another record.
    ASSERT_EQ(font.m_CharacterRects.size(), 1u);
    EXPECT_EQ(font.m_CharacterRects[0].advance, 0.0f);
    EXPECT_FALSE(font.IsGlyphCached(0x81, 0, 0));
    ASSERT_TRUE(Ensure(font, u"\u0081"));
    EXPECT_EQ(font.m_CharacterRects.size(), 2u);
    Rectf vert, uv;
    // flipped starts as true so that the check below shows LookupGlyph writing it even when there
    // is no glyph.
    bool flipped = true;
    font.LookupGlyph(0x81, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf());
    EXPECT_FALSE(flipped);
}

TEST_F(FontTest, GlyphsPlacedAgainByRebuildsKeepTheirBitmapsAndNeverOverlap)
{
    Font& font = MakeDynamicFont(16);
    std::u16string letters;
    // Each step adds a capital and its small letter, whose code is 32 higher: 'A' is 65 and 'a' is
    // 97.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters += {c, char16_t(c + 32)};
    // Each request grows the texture and places the earlier sizes' glyphs again.
    const int sizes[] = {24, 40, 56};
    for (int size : sizes)
        ASSERT_TRUE(Ensure(font, letters, size));
    const TexelDevice::Image& image = TexelsOf(font);
    EXPECT_GT(image.width * image.height, 256 * 256);
    const std::vector<PackedRect>& boxes = font.m_PlacedRects;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            const PackedRect &a = boxes[i], &b = boxes[j];
            // Two boxes overlap when their ranges cross both in x and in y. The comparisons are
            // strict, so boxes that just touch do not count.
            EXPECT_FALSE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                << i << " and " << j;
        }
    for (int size : sizes)
        for (char16_t c : {u'H', u'g'})
        {
            const GlyphRecord* glyph = nullptr;
            // Every letter has a record at each size, so the search goes by size too; Placed would
            // return the first one whatever its size.
            for (const GlyphRecord& g : font.m_CharacterRects)
                if (g.index == c - uint32_t(font.m_AsciiStartOffset) && g.size == size)
                    glyph = &g;
            ASSERT_NE(glyph, nullptr) << char(c) << size;
            ASSERT_FALSE(glyph->flipped);
            EXPECT_EQ(StoredTexels(image, *glyph, 0), RenderDirectly(kDejaVuSansPath, c, size).pixels)
                << char(c) << size;
        }
}

namespace
{
TEST_F(FontTest, ThousandsOfGlyphsStayIndexedAndApartInTheTexture)
{
    Font& font = MakeDynamicFont(16);
    std::u16string text;
    // Takes 600 codes from 33 on and leaves out 0x7F to 0xA0, which are the delete code, the C1
    // control codes and the no-break space.
    for (char16_t c = 33; text.size() < 600; ++c)
        if (c < 0x7F || c > 0xA0)
            text.push_back(c);
    // Sizes whose boxes fall in cells of several 64-pixel words, in one request each; after
    // each, every glyph asked for so far is found at a record of its own key.
    const int sizes[] = {12, 24, 40};
    for (size_t asked = 0; asked < std::size(sizes); ++asked)
    {
        // Size 40 asks for the first 200 characters alone, and the check below cuts the text in
        // the same way for that size.
        ASSERT_TRUE(Ensure(font, sizes[asked] == 40 ? text.substr(0, 200) : text, sizes[asked]));
        for (size_t s = 0; s <= asked; ++s)
            for (char16_t c : text.substr(0, sizes[s] == 40 ? 200 : text.size()))
            {
                const GlyphRecord* glyph = font.LookupGlyphRecord(c, sizes[s], 0);
                ASSERT_TRUE(glyph && glyph->index == c && glyph->size == sizes[s])
                    << int(c) << " at " << sizes[s] << " after the request at " << sizes[asked];
            }
    }

    // The sorted cache holds each key once; every glyph is found at its own record.
    const std::vector<GlyphRecord>& cache = font.m_GlyphCache;
    for (size_t i = 1; i < cache.size(); ++i)
    {
        const GlyphRecord &a = cache[i - 1], &b = cache[i];
        // Keys are ordered by index, then size, then style. Requiring strictly less at each step
        // rules out repeated keys as well as wrong order.
        ASSERT_TRUE(a.index != b.index ? a.index < b.index : a.size != b.size ? a.size < b.size : a.style < b.style)
            << "cache out of order or repeated at " << i;
    }
    for (int size : sizes)
        for (char16_t c : text.substr(0, 200))
        {
            const GlyphRecord* glyph = font.LookupGlyphRecord(c, size, 0);
            ASSERT_NE(glyph, nullptr) << int(c) << " at " << size;
            EXPECT_EQ(glyph->size, size == 16 ? 0 : size);
        }
    // Placing a glyph the cache has adds a record but no second index entry.
    const size_t indexed = cache.size(), records = font.m_CharacterRects.size();
    // 0x100 lies among the 600 characters already placed at size 12, so its key is in the cache
    // before this call.
    ASSERT_TRUE(font.PlaceGlyph(0x100, 12, 0, 1.0f));
    EXPECT_EQ(cache.size(), indexed);
    EXPECT_EQ(font.m_CharacterRects.size(), records + 1);

    // No two glyphs share a texel, across cells too.
    const TexelDevice::Image& image = TexelsOf(font);
    struct Box
    {
        long x, y, w, h;
    };
    std::vector<Box> boxes;
    // A glyph without a bitmap has an empty uv box and takes no room in the texture, so it is left
    // out of the overlap check.
    for (const GlyphRecord& g : font.m_CharacterRects)
        if (g.uv.width != 0.0f)
            boxes.push_back({std::lround(g.uv.x * image.width), std::lround((g.uv.y + g.uv.height) * image.height),
                             std::lround(g.uv.width * image.width), std::lround(-g.uv.height * image.height)});
    // 600 + 600 + 200 = 1400 glyphs were asked for. The lower bound makes sure that the check of
    // pairs does not pass because the list is nearly empty.
    ASSERT_GT(boxes.size(), 1000u);
    for (size_t i = 0; i + 1 < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            const Box &a = boxes[i], &b = boxes[j];
            ASSERT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                << i << " and " << j;
        }
}
} // namespace

namespace
{
/// The corner packer as plainly as it can be put: an ordered set of corners with a cursor, a
/// free test against every placed box and slides of one pixel at a time.
struct PlainPacker
{
    explicit PlainPacker(int cellSize) : cell(cellSize) {}

    int cell;
    std::vector<PackedRect> boxes;
    std::set<Corner, CandidateOrder> corners{{0, 0}};
    // The cursor is declared after corners because its initial value points into that set, and
    // members are initialized in the order of their declaration.
    std::set<Corner, CandidateOrder>::iterator cursor = corners.begin();

    // A box is free when it lies wholly inside the cell and overlaps no placed box; sharing an
    // edge is allowed.
    bool Free(int x, int y, int w, int h) const
    {
        if (x < 0 || y < 0 || x + w > cell || y + h > cell)
            return false;
        for (const PackedRect& r : boxes)
            if (r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height)
                return false;
        return true;
    }
    bool Place(int w, int h)
    {
        // The search runs from the cursor to the last corner and then once more from the first. If
        // it already began at the first corner, a second pass would find nothing new and is
        // skipped.
        for (bool wrapped = false;; wrapped = true)
        {
            const bool fromStart = cursor == corners.begin();
            for (auto it = cursor; it != corners.end(); ++it)
            {
                int x = it->x, y = it->y;
                if (!Free(x, y, w, h))
                    continue;
                // The box slides towards x 0 as far as it can and then towards y 0. The order
                // matters, since a box moved in x may be stopped by other neighbours in y.
                while (x > 0 && Free(x - 1, y, w, h))
                    --x;
                while (y > 0 && Free(x, y - 1, w, h))
                    --y;
                boxes.push_back({x, y, w, h});
                // The corner used is gone and the cursor moves on to the one after it, where the
                // next search starts. Inserting into a set leaves iterators valid, so the cursor
                // survives the two lines below.
                cursor = corners.erase(it);
                // The new corners come from where the box ended up after sliding: a box of 10 x 20
                // at 0, 0 gives 10, 0 and 0, 20. A corner that sorts before the cursor is not
                // tried until the search wraps.
                corners.insert({x + w, y});
                corners.insert({x, y + h});
                return true;
            }
            if (fromStart || wrapped)
                return false;
            cursor = corners.begin();
        }
    }
};
} // namespace

TEST_F(FontTest, PackingMatchesThePlainCornerPackerBoxForBox)
{
    // Font size 32 makes the whole 256 x 256 texture one cell; mixed sizes fill it unevenly.
    const std::pair<int, int> spacingAndPadding[] = {{1, 0}, {2, 1}};
    for (auto [spacing, padding] : spacingAndPadding)
    {
        Font& font = MakeDynamicFont(32);
        ASSERT_EQ(font.m_CellSize, 256u);
        font.m_CharacterSpacing = spacing;
        font.m_CharacterPadding = padding;
        const int sizes[] = {32, 12, 20, 48, 9};
        size_t placed = 0;
        // The loop ends at the first glyph that finds no room. PlaceGlyph then returns false, and
        // placed counts the glyphs that fitted. The code picks the size: 33 % 5 = 3 starts with
        // size 48.
        for (uint32_t c = 33; font.PlaceGlyph(c, sizes[c % 5], 0, 1.0f); ++c)
            ++placed;
        // Each glyph placed must have left exactly one box, or the boxes would not line up with
        // the plain packer's by index.
        ASSERT_EQ(font.m_PlacedRects.size(), placed);
        ASSERT_GT(placed, 100u);
        PlainPacker plain(256);
        for (size_t i = 0; i < placed; ++i)
        {
            const PackedRect& box = font.m_PlacedRects[i];
            // The plain packer is given the sizes of the font's own boxes, in the same order, so
            // the comparison is about positions and not about rasterizing.
            ASSERT_TRUE(plain.Place(box.width, box.height)) << "box " << i;
            EXPECT_TRUE(plain.boxes[i].x == box.x && plain.boxes[i].y == box.y)
                << "box " << i << " at " << box.x << ", " << box.y << ", plainly at " << plain.boxes[i].x
                << ", " << plain.boxes[i].y;
        }
    }
}

TEST_F(FontTest, RePlacementThatOutgrowsItsTextureEndsAsOnePlacementAtTheFinalSize)
{
    // A request outgrows the texture and so do its first re-placements, at cells of one size
    // throughout: each pass places the frame's glyphs again from an empty texture. The last
    // pass placed the outgrowing text, then the earlier requests' glyphs: into a texture of
    // that size from the start, the same texts in that order leave the same texels and records.
    std::u16string upper, printable;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        upper.push_back(c);
    for (char16_t c = u'!'; c <= u'~'; ++c)
        printable.push_back(c);
    using Requests = std::vector<std::pair<std::u16string, int>>;
    // grown lists the requests as made by the font that has to grow. direct lists the same texts
    // in the order in which the last pass of that growth placed them, which turns the first case
    // around.
    const struct
    {
        const char* name;
        Requests grown, direct;
    } cases[] = {
        {"after a request that fit", {{upper, 0}, {printable, 64}}, {{printable, 64}, {upper, 0}}},
        {"on an empty font", {{printable, 64}}, {{printable, 64}}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Font& grown = MakeDynamicFont(32);
        for (const auto& [text, size] : test.grown)
            ASSERT_TRUE(Ensure(grown, text, size));
        ASSERT_EQ(grown.m_CellSize, 256u);
        // At least 512 x 512 means that the texture doubled twice or more, so at least one
        // re-placement was itself outgrown.
        ASSERT_GE(grown.m_TextureWidth * grown.m_TextureHeight, 512u * 512u); // past 256 x 512

        Font& direct = MakeDynamicFont(32);
        // The final size is set by hand and the rebuild makes the texture at that size before the
        // first glyph, so none of the requests below has to grow it.
        direct.m_TextureWidth = grown.m_TextureWidth;
        direct.m_TextureHeight = grown.m_TextureHeight;
        ASSERT_TRUE(direct.RebuildGlyphTexture());
        for (const auto& [text, size] : test.direct)
            ASSERT_TRUE(Ensure(direct, text, size));
        ASSERT_EQ(direct.m_TextureWidth * direct.m_TextureHeight, grown.m_TextureWidth * grown.m_TextureHeight);
        ASSERT_EQ(direct.m_CharacterRects.size(), grown.m_CharacterRects.size());
        // The records are compared place by place, so the order of placement has to agree and not
        // just the set of glyphs.
        for (size_t i = 0; i < grown.m_CharacterRects.size(); ++i)
        {
            const GlyphRecord &a = grown.m_CharacterRects[i], &b = direct.m_CharacterRects[i];
            EXPECT_TRUE(a.index == b.index && a.size == b.size && a.uv == b.uv && a.vert == b.vert &&
                        a.flipped == b.flipped)
                << "glyph " << i;
        }
        // The whole images are compared, so texels left behind by an earlier pass would show even
        // where no record points at them.
        EXPECT_TRUE(TexelsOf(grown).texels == TexelsOf(direct).texels);
        // The packer carries on from the same place: the next glyph lands alike in both.
        ASSERT_TRUE(Ensure(grown, u"\u00E9", 64));
        ASSERT_TRUE(Ensure(direct, u"\u00E9", 64));
        ASSERT_EQ(grown.m_CharacterRects.size(), direct.m_CharacterRects.size());
        // The newest record is the last one, so back() is the glyph just requested. Equal uvs show
        // that both packers hold the same corners and cursor as far as this placement depends on
        // them.
        EXPECT_EQ(grown.m_CharacterRects.back().uv, direct.m_CharacterRects.back().uv);
    }
}
