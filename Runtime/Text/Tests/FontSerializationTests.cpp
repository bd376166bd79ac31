/*
 * Writes fonts out and reads them back, in the current layout and in older ones. The current
 * layout goes through Write and Read, and through a type tree with SafeRead. An older layout is
 * described by a StoredFont whose version and fields a test sets before SafeReadFrom converts it
 * into a Font. A grid font is finished only by AwakeAfterLoad, so its quads are checked after that
 * call.
 */
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Runtime/Text/FontTransfer.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Tools/SampleData/FontLayouts.h"

using namespace TextRendering;
using namespace transfertest;

using namespace fontlayouts;

class FontSerializationTest : public FontTest
{
};

TEST_F(FontSerializationTest, DynamicFontRoundTripsWithoutItsGlyphs)
{
    Font& font = MakeDynamicFont(16);
    font.m_FontNames = {"DejaVu Sans", "Other"};
    ASSERT_TRUE(Ensure(font, u"Ag"));
    // The glyphs must exist before writing; otherwise the empty list after reading would not show
    // that they were left out of the data.
    ASSERT_FALSE(font.m_CharacterRects.empty());
    const Bytes bytes = Write(font);

    Font& back = Make<Font>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, back));
    EXPECT_TRUE(back.m_CharacterRects.empty());
    EXPECT_EQ(back.m_FontSize, 16);
    EXPECT_EQ(back.m_FontNames, font.m_FontNames);
    EXPECT_EQ(back.m_Texture, font.m_Texture);
    EXPECT_EQ(back.m_Ascent, font.m_Ascent);
    EXPECT_TRUE(back.IsDynamic());

    // Through its own type tree too, where the meta flags mark the internal fields.
    const TypeTree tree = TreeOf(font, "Font");
    Font& safe = Make<Font>();
    ASSERT_TRUE(SafeRead(tree, bytes, safe));
    // Writing the second copy again and comparing the bytes also covers the fields that have no
    // check of their own.
    EXPECT_EQ(Write(safe), bytes);
}

TEST_F(FontSerializationTest, StaticFontKeepsItsRecords)
{
    Font& font = Make<Font>();
    GlyphRecord glyph;
    glyph.index = 65;
    glyph.uv = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    glyph.vert = Rectf(1, 2, 3, -4);
    glyph.advance = 5;
    glyph.flipped = true;
    font.m_CharacterRects = {glyph};
    Font& scratch = Make<Font>();
    ExpectByteExactRoundTrips(font, scratch);
    ASSERT_EQ(scratch.m_CharacterRects.size(), 1u);
    EXPECT_TRUE(scratch.m_CharacterRects[0].flipped);
    // 4 + 16 + 16 + 4 + 1, aligned: 44 bytes per element.
    Font& empty = Make<Font>();
    // Both fonts write the same other fields, so the difference in size is the one record: 41
    // bytes, rounded up to the next multiple of 4.
    EXPECT_EQ(Write(font).size() - Write(empty).size(), 44u);
}

TEST_F(FontSerializationTest, OlderLayoutsConvert)
{
    {
        StoredFont stored;
        // The size is stored as a float here and an integer in the font. The fraction is cut off:
        // 16.7 becomes 16, where rounding would give 17.
        stored.fontSize = 16.7f;
        Font& font = Make<Font>();
        ASSERT_TRUE(SafeReadFrom(stored, "Font", font));
        EXPECT_EQ(font.m_FontSize, 16);
        EXPECT_EQ(font.m_LineSpacing, 10.0f);
    }
    {
        StoredFont stored;
        stored.version = 1;
        Font& font = Make<Font>();
        ASSERT_TRUE(SafeReadFrom(stored, "Font", font));
        // Neither block sets a line spacing, yet version 1 reads as 11 where the default version
        // above reads as 10.
        EXPECT_EQ(font.m_LineSpacing, 11.0f);
    }
    {
        // Character info of version 1 takes its advance from the quad; "width" is the former name.
        StoredFont stored;
        StoredCharacterInfo glyph;
        // The quad's width 9 and the stored advance 6 differ, so the result tells which of the two
        // the conversion used.
        glyph.vert = Rectf(0, 0, 9, -9);
        glyph.advance = 6;
        stored.rects = {glyph};
        const struct
        {
            int version;
            const char* name;
            float advance;
        } cases[] = {{1, "advance", 9}, {1, "width", 9}, {2, "width", 6}, {2, "advance", 6}};
        for (const auto& c : cases)
        {
            // Version and name are static members that shape the stored layout, so they are set
            // before each read.
            StoredCharacterInfo::version = c.version;
            StoredCharacterInfo::advanceName = c.name;
            Font& font = Make<Font>();
            ASSERT_TRUE(SafeReadFrom(stored, "Font", font));
            ASSERT_EQ(font.m_CharacterRects.size(), 1u);
            EXPECT_EQ(font.m_CharacterRects[0].advance, c.advance) << c.version << " " << c.name;
        }
        // Static members outlive the test, so the current version and name are put back for the
        // tests that follow.
        StoredCharacterInfo::version = 2;
        StoredCharacterInfo::advanceName = "advance";
    }
}

TEST_F(FontSerializationTest, GridFontOfVersion3)
{
    Texture2D& texture = Make<Texture2D>();
    // With 16 columns and 8 rows each cell is 256 / 16 = 16 pixels wide and 128 / 8 = 16 high.
    ASSERT_TRUE(texture.InitTexture(256, 128, kTexFormatAlpha8, 0, 1, 1));
    StoredFont stored;
    stored.version = 3;
    stored.grid = true;
    stored.countX = 16;
    stored.countY = 8;
    stored.asciiStartOffset = 32;
    // Records count from the start offset 32, so code 37 is record 5. Its factor 0.5 turns the
    // cell's advance of 16 into 8.
    stored.perCharacterKerning = {{32 + 5, 0.5f}};
    stored.texture = &texture;
    Font& font = Make<Font>();
    ASSERT_TRUE(SafeReadFrom(stored, "Font", font));
    ASSERT_EQ(font.m_CharacterRects.size(), 128u);
    // After reading the scale is still a negative 16; waking the font turns it into 1 / 16 =
    // 0.0625.
    EXPECT_EQ(font.m_PixelScale, -16.0f);
    font.AwakeAfterLoad(3);
    EXPECT_EQ(font.m_PixelScale, 0.0625f);
    const GlyphRecord& first = font.m_CharacterRects[0];
    EXPECT_EQ(first.vert, Rectf(0, 0, 16, -16));
    EXPECT_EQ(first.advance, 16.0f);
    EXPECT_EQ(font.m_CharacterRects[5].advance, 8.0f);
    const GlyphRecord& last = font.m_CharacterRects[127];
    // Record 127 is column 15 of row 7. Grid rows count from the top and v from the bottom, so the
    // last row starts at v 0.
    EXPECT_FLOAT_EQ(last.uv.x, 15.0f / 16.0f);
    EXPECT_FLOAT_EQ(last.uv.y, 0.0f);
    EXPECT_FLOAT_EQ(last.uv.height, 1.0f / 8.0f);
}

TEST_F(FontSerializationTest, GridCountsOutOfRangeAreRefused)
{
    // A zero count, one count too large, two negatives whose product 9 looks valid, and 65536 x
    // 65536 = 2^32, which wraps to 0 in 32 bits.
    for (auto [x, y] : {std::pair{0, 8}, std::pair{70000, 2}, std::pair{-3, -3}, std::pair{65536, 65536}})
    {
        StoredFont stored;
        stored.version = 2;
        stored.grid = true;
        stored.countX = x;
        stored.countY = y;
        Font& font = Make<Font>();
        LogCapture log;
        SafeReadFrom(stored, "Font", font);
        EXPECT_TRUE(font.m_CharacterRects.empty()) << x << " x " << y;
        EXPECT_TRUE(log.Contains("Font Stored: grid of")) << x << " x " << y;
        // A font whose grid was refused has no records, and waking it has to cope with that.
        font.AwakeAfterLoad(3);
    }
}
