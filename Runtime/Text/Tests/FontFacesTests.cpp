/*
 * Checks how a font name and style lead to a FreeType face and how that face becomes a glyph
 * bitmap. The lookup tests fill a FontFaceCache by hand, or let GetFace fill it from the system,
 * and then ask for faces by key. The rasterizing tests run RasterizeGlyph on a dynamic font and
 * read back its transform, size and pixels. The last test wakes fonts with different data and
 * names and looks at the names and cache entries that AwakeAfterLoad leaves.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Text/Tests/FontTestSupport.h"

using namespace TextRendering;

// A cache local to a test holds plain face pointers, so faces opened through Open are remembered
// here and closed in TearDown, also when an ASSERT ends the test early.
class FontFacesTest : public FontTest
{
protected:
    void TearDown() override
    {
        for (FT_FaceRec_* face : m_Opened)
            CloseFace(face);
        m_Opened.clear();
        FontTest::TearDown();
    }
    FT_FaceRec_* Open(const char* path)
    {
        FT_FaceRec_* face = OpenFaceFile(path, 0);
        EXPECT_NE(face, nullptr) << path;
        m_Opened.push_back(face);
        return face;
    }
    std::vector<FT_FaceRec_*> m_Opened;
};

TEST_F(FontFacesTest, StyleWordsAreSplitOffTheName)
{
    FontFaceCache cache;
    FT_FaceRec_* boldItalic = Open(kDejaVuSansBoldObliquePath);
    cache[FontFaceKey("Foo Bold Italic", 0)] = nullptr; // the full name first, known to have no face
    // Style 3 is bold (1) plus italic (2). The two words split off "Foo Bold Italic" lead to the
    // key "Foo" with style 3, although the request itself asks for style 0.
    cache[FontFaceKey("Foo", 3)] = boldItalic;
    EXPECT_EQ(FindFaceForCharacter(cache, {"Foo Bold Italic"}, {}, 0, 'A'), boldItalic);

    FT_FaceRec_* regular = Open(kDejaVuSansPath);
    // Once the full name has a face of its own, that face wins over the split name, so the same
    // request changes its answer.
    cache[FontFaceKey("Foo Bold Italic", 0)] = regular;
    EXPECT_EQ(FindFaceForCharacter(cache, {"Foo Bold Italic"}, {}, 0, 'A'), regular);
}

TEST_F(FontFacesTest, ABorrowedNameFindsExactlyItsOwnKey)
{
    // Names that share prefixes and keys that differ only in style; the borrowed names are
    // cut from one longer string, so they are not terminated where the key's name ends.
    FontFaceCache cache;
    // The addresses are made up and serve as distinct values to compare. They must not go through
    // m_Opened, because TearDown would try to close them.
    FT_FaceRec_* const faces[] = {reinterpret_cast<FT_FaceRec_*>(uintptr_t(16)),
                                  reinterpret_cast<FT_FaceRec_*>(uintptr_t(32)),
                                  reinterpret_cast<FT_FaceRec_*>(uintptr_t(48)),
                                  reinterpret_cast<FT_FaceRec_*>(uintptr_t(64))};
    cache[FontFaceKey("Foo Bold", 0)] = faces[0];
    cache[FontFaceKey("Foo", 0)] = faces[1];
    cache[FontFaceKey("Foo", 1)] = faces[2];
    cache[FontFaceKey("Fo", 2)] = faces[3];
    // Cut after 8, 3 and 2 characters this gives "Foo Bold", "Foo" and "Fo". The next characters
    // are 'e', ' ' and 'o', so a comparison that read on past the view's end would miss the key.
    const std::string text = "Foo Boldest";
    const std::string_view all(text);
    const struct
    {
        std::string_view name;
        int32_t style;
        FT_FaceRec_* face;
    } cases[] = {{all.substr(0, 8), 0, faces[0]},
                 {all.substr(0, 3), 0, faces[1]},
                 {all.substr(0, 3), 1, faces[2]},
                 {all.substr(0, 2), 2, faces[3]}};
    for (const auto& c : cases)
        EXPECT_EQ(GetFace(cache, FontFaceKeyRef(c.name, c.style), {}), c.face) << c.name << " " << c.style;
    // Looking up by a borrowed name must not add entries: the four keys put in above are still all
    // there are.
    EXPECT_EQ(cache.size(), 4u);
}

TEST_F(FontFacesTest, SystemFacesComeThroughThePlatformByFamilyAndStyle)
{
    FontFaceCache cache;
    FT_FaceRec_* bold = GetFace(cache, FontFaceKey("DejaVu Sans", 1), {});
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(GetFaceKey(bold), FontFaceKey("DejaVu Sans", 1));
    EXPECT_EQ(GetFace(cache, FontFaceKey("DejaVu Sans", 1), {}), bold); // opened once
    EXPECT_EQ(GetFace(cache, FontFaceKey("No Such Family Anywhere", 0), {}), nullptr);
    // A family the system lacks leaves no entry behind, unlike the null entries other tests put in
    // by hand to mark a key as known to have no face.
    EXPECT_EQ(cache.count(FontFaceKey("No Such Family Anywhere", 0)), 0u);
    // This cache opened its faces itself and m_Opened does not know them, so they are closed here.
    CloseFaces(cache);
}

TEST_F(FontFacesTest, SyntheticBoldAndItalicOnlyWhenTheFaceLacksThem)
{
    // xx and xy are FreeType's 16.16 fixed-point matrix entries: 65536 is 1.0, 81920 is 1.25 times
    // the width, and 16384 shears by 0.25 of the height.
    struct Case
    {
        std::vector<std::string> names;
        int style;
        long xx, xy;
    } cases[] = {
        {{"DejaVu Sans"}, 1, 65536, 0},    // the bold face exists
        {{"Plain Only"}, 1, 81920, 0},     // regular face: widened
        {{"Plain Only"}, 2, 65536, 16384}, // regular face: sheared
        {{"Plain Only"}, 3, 81920, 16384}, // bold-italic falls back to the regular face
    };
    for (const Case& c : cases)
    {
        Font& font = MakeDynamicFont(16, c.names);
        (*font.m_FaceCache)[FontFaceKey("Plain Only", 0)] = OpenFaceFile(kDejaVuSansPath, 0);
        // Null entries mark styles 1 to 3 of "Plain Only" as having no face, so the search falls
        // back to the regular face and the missing style has to come from the transform.
        for (int style = 1; style <= 3; ++style)
            (*font.m_FaceCache).emplace(FontFaceKey("Plain Only", style), nullptr);
        RasterizedGlyph glyph;
        ASSERT_TRUE(RasterizeGlyph(font, 'A', 0, c.style, 1.0f, glyph));
        EXPECT_EQ(glyph.transformXX, c.xx) << c.names[0] << " " << c.style;
        EXPECT_EQ(glyph.transformXY, c.xy) << c.names[0] << " " << c.style;
    }
}

TEST_F(FontFacesTest, PixelScaleSizesTheFaceAndDividesTheGeometry)
{
    Font& font = MakeDynamicFont(16);
    RasterizedGlyph scaled, plain;
    // Size 20 at scale 1.5 renders at 30 pixels, 20 x 1.5 x 64 = 1920 in 26.6 units, which is why
    // the bitmap is as wide as the plain one of size 30 below.
    ASSERT_TRUE(RasterizeGlyph(font, 'W', 20, 0, 1.5f, scaled));
    EXPECT_EQ(scaled.charHeight26_6, 1920);
    const float scaledWidth = scaled.vert.width, scaledAdvance = scaled.advance;
    const uint32_t scaledPixels = scaled.width;
    ASSERT_TRUE(RasterizeGlyph(font, 'W', 30, 0, 1.0f, plain));
    EXPECT_EQ(scaledPixels, plain.width);
    EXPECT_FLOAT_EQ(scaledWidth, plain.vert.width / 1.5f);
    // The advance is rounded to a whole number after the division by the scale, while the quad's
    // width keeps its fraction.
    EXPECT_EQ(scaledAdvance, std::floor(plain.advance / 1.5f + 0.5f));
}

TEST_F(FontFacesTest, GrayLevelsSpreadToTheFullRange)
{
    // With four levels the highest value, 3, has to reach 255, so each step is worth 255 / 3 = 85.
    // With two levels the single step is 255.
    uint8_t levels[] = {0, 1, 2, 3};
    SpreadGrayLevels(levels, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>(levels, levels + 4), (std::vector<uint8_t>{0, 85, 170, 255}));
    uint8_t mono[] = {0, 1};
    SpreadGrayLevels(mono, 2, 2);
    EXPECT_EQ(mono[1], 255);

    // The monochrome mode renders through the conversion: only the two extremes remain.
    Font& font = MakeDynamicFont(24);
    font.m_FontRenderingMode = 2;
    RasterizedGlyph glyph;
    ASSERT_TRUE(RasterizeGlyph(font, 'O', 0, 0, 1.0f, glyph));
    ASSERT_NE(glyph.pixels, nullptr);
    // A blank bitmap would pass the check for extremes as well, so at least one inked pixel is
    // required.
    bool sawInk = false;
    for (uint32_t r = 0; r < glyph.rows; ++r)
        for (uint32_t c = 0; c < glyph.width; ++c)
        {
            // Rows lie pitch bytes apart, which need not equal the width.
            const uint8_t v = glyph.pixels[r * glyph.pitch + c];
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
            sawInk |= v == 255;
        }
    EXPECT_TRUE(sawInk);
}

TEST_F(FontFacesTest, RenderingModesSelectLoadFlags)
{
    // In FreeType's terms 2 is FT_LOAD_NO_HINTING, 0 is FT_LOAD_DEFAULT and 0x20000 is
    // FT_LOAD_TARGET_MONO.
    EXPECT_EQ(GetLoadFlagsForRenderingMode(0), 2);
    EXPECT_EQ(GetLoadFlagsForRenderingMode(1), 0);
    EXPECT_EQ(GetLoadFlagsForRenderingMode(2), 0x20000);
    EXPECT_EQ(GetLoadFlagsForRenderingMode(3), 2);
    LogCapture log;
    // An unknown mode is logged and gets the same unhinted flags as mode 0.
    EXPECT_EQ(GetLoadFlagsForRenderingMode(5), 2);
    EXPECT_TRUE(log.Contains("Unknown font rendering mode."));
}

TEST_F(FontFacesTest, EmbeddedFaces)
{
    {
        // Not a font: logged, and the system faces by name still serve.
        LogCapture log;
        Font& font = Make<Font>();
        font.m_Texture = &Make<Texture2D>();
        font.m_ConvertCase = Font::kDynamicFont;
        font.m_FontNames = {"DejaVu Sans"};
        font.m_FontSize = 16;
        font.m_FontData.assign(64, 'x');
        // AwakeAfterLoad works from the names, size and data, so they are all set before it.
        // MakeDynamicFont would wake the font too early for the data.
        font.AwakeAfterLoad(3);
        EXPECT_TRUE(log.Contains("Failed to load font from memory"));
        ASSERT_TRUE(Ensure(font, u"A"));
        EXPECT_GT(font.GetGlyphAdvance('A', 0, 0), 0.0f);
    }
    {
        // A bold file serves plain requests too; its family leads the names.
        Font& font = Make<Font>();
        font.m_Texture = &Make<Texture2D>();
        font.m_ConvertCase = Font::kDynamicFont;
        font.m_FontNames = {"Foo"};
        font.m_FontSize = 16;
        font.m_FontData = ReadFileBytes(kDejaVuSansBoldPath);
        ASSERT_FALSE(font.m_FontData.empty());
        font.AwakeAfterLoad(3);
        // The family name read from the file goes in front of the font's own names, so the cache
        // keys below use "DejaVu Sans" and not "Foo".
        EXPECT_EQ(font.m_FontNames, (std::vector<std::string>{"DejaVu Sans", "Foo"}));
        ASSERT_EQ(font.m_FaceCache->count(FontFaceKey("DejaVu Sans", 1)), 1u);
        ASSERT_EQ(font.m_FaceCache->count(FontFaceKey("DejaVu Sans", 0)), 1u);
        // operator[] would add a missing key as null. The counts above have shown the key to be
        // there, so a null here would be a recorded miss.
        EXPECT_NE((*font.m_FaceCache)[FontFaceKey("DejaVu Sans", 0)], nullptr);
        EXPECT_GT(font.m_Ascent, 10.0f);
        EXPECT_GT(font.m_LineSpacing, font.m_Ascent);
    }
    {
        LogCapture log;
        Font& font = Make<Font>();
        font.m_Texture = &Make<Texture2D>();
        font.m_ConvertCase = Font::kDynamicFont;
        font.AwakeAfterLoad(3);
        // With neither names nor data the font logs the lack and takes one default name, so its
        // name list does not stay empty.
        EXPECT_TRUE(log.Contains("Font does not contain font names!"));
        EXPECT_EQ(font.m_FontNames, (std::vector<std::string>{"Arial"}));
    }
}
