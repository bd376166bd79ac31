// The checker over pictures made here: FreeType's bitmaps blended onto a background the way
// a correct renderer draws them, and the same pictures with the faults it must catch.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Tools/GlyphCheck/GlyphCheck.h"

using namespace glyphcheck;

namespace
{
// Draws glyph bitmaps into a picture in memory, saves it as a temporary PNG and runs RunGlyphCheck
// on that file, comparing the returned code and a phrase of the report. The first test spoils a
// newly drawn picture in a different way per case; the second keeps one good picture and varies
// the options instead. Both need the font named here to be installed, and a case's text may differ
// on purpose from the glyphs drawn.
constexpr const char* kFont = "DejaVuSans.ttf";
const uint8_t kBackground[4] = {48, 77, 120, 255};

// Keeps the box of each drawn glyph beside the pixels, so that a case can damage a chosen letter
// without searching for it.
struct Picture
{
    Image image;
    std::vector<Box> placed;
};

/// The glyphs side by side from (20, 20) on their bitmaps' tops, 4 pixels apart, in white.
Picture Draw(const std::vector<Bitmap>& glyphs)
{
    Picture p;
    p.image.width = 240;
    p.image.height = 90;
    p.image.rgba.resize(size_t(p.image.width) * p.image.height * 4);
    for (size_t i = 0; i < p.image.rgba.size(); i += 4)
        std::copy(kBackground, kBackground + 4, &p.image.rgba[i]);
    int x = 20;
    for (const Bitmap& g : glyphs)
    {
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.width; ++col)
            {
                uint8_t* px = &p.image.rgba[(size_t(20 + row) * p.image.width + x + col) * 4];
                // Coverage 0 gives back the background exactly and 255 gives white. Between them
                // the added 0.5 rounds to nearest: for red, coverage 128 gives 48 + 207 · 128/255
                // = 151.9, stored as 152.
                const float c = g.coverage[size_t(row) * g.width + col] / 255.0f;
                for (int k = 0; k < 3; ++k)
                    px[k] = uint8_t(kBackground[k] + (255 - kBackground[k]) * c + 0.5f);
            }
        p.placed.push_back(Box{x, 20, g.width, g.rows});
        x += g.width + 4;
    }
    return p;
}

std::string WritePng(const Image& image)
{
    // mkstemp replaces the X's in place, so this must be a writable array. The descriptor is
    // closed at once because libpng opens the file by name; the caller unlinks it.
    char path[] = "/tmp/glyph-check-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are tightly packed, which is how Image stores
    // them.
    EXPECT_TRUE(png_image_write_to_file(&png, path, 0, image.rgba.data(), 0, nullptr));
    return path;
}

std::vector<Bitmap> Glyphs(const std::string& text)
{
    std::vector<Bitmap> glyphs;
    std::string error;
    EXPECT_TRUE(RenderGlyphs(FindFontFile(kFont), 32, text, glyphs, error)) << error;
    return glyphs;
}

TEST(GlyphCheck, AnExactDrawingMatchesAndEachFaultIsCaught)
{
    ASSERT_FALSE(FindFontFile(kFont).empty()) << "fontconfig finds the DejaVu face the build installs";
    const std::vector<Bitmap> hel = Glyphs("HEL");
    ASSERT_EQ(hel.size(), 3u);
    struct Case
    {
        const char* name;
        std::string text;
        // Runs after drawing and before the PNG is written, so the damage reaches the file.
        std::function<void(Picture&)> spoil;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"exact", "HEL", [](Picture&) {}, 0, "glyphs 3/3 ok\n"},
        {"a space draws nothing to compare", "HE L", [](Picture&) {}, 0, "glyphs 3/3 ok\n"},
        {"one pixel off by 5", "HEL",
         [](Picture& p) {
             const Box& e = p.placed[1];
             // Lowers only the red channel, by 5, just past the allowed 3. Red is at least 48
             // anywhere in the picture, so the subtraction cannot wrap.
             p.image.rgba[(size_t(e.y + 2) * p.image.width + e.x + 2) * 4] -= 5;
         },
         1, "is 5/255 off its blend"},
        {"a glyph cut short", "HEL",
         [](Picture& p) {
             const Box& l = p.placed[2];
             // Repaints the last column of the L with background, which makes its ink one column
             // narrower than the font's bitmap.
             for (int y = l.y; y < l.y + l.height; ++y)
                 std::copy(kBackground, kBackground + 4, &p.image.rgba[(size_t(y) * p.image.width + l.x + l.width - 1) * 4]);
         },
         1, "size differs"},
        {"a letter missing", "HELL", [](Picture&) {}, 1, "no ink box"},
        {"a letter too many", "HE", [](Picture&) {}, 1, "no glyph left"},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own drawing, so one case's damage does not carry into the next.
        Picture picture = Draw(hel);
        c.spoil(picture);
        // The rectangle covers x 16–215 and y 16–75, so it starts 4 pixels before the first glyph
        // and stays inside the 240×90 picture.
        Options options{WritePng(picture.image), kFont, c.text, 16, 16, 200, 60, 32};
        std::string report;
        EXPECT_EQ(RunGlyphCheck(options, report), c.code) << c.name << "\n" << report;
        EXPECT_NE(report.find(c.says), std::string::npos) << c.name << "\n" << report;
        unlink(options.png.c_str());
    }
}

TEST(GlyphCheck, BadInputIsRefused)
{
    Picture picture = Draw(Glyphs("H"));
    const std::string png = WritePng(picture.image);
    struct Case
    {
        Options options;
        int code;
        const char* says;
    };
    // Each row breaks one thing. The byte \xff cannot occur in UTF-8, and in the last row 200 +
    // 100 = 300 runs past the picture's width of 240.
    const Case cases[] = {
        {{"/nonexistent.png", kFont, "H", 0, 0, 10, 10, 32}, 2, "/nonexistent.png"},
        {{png, "NoSuchFont.ttf", "H", 0, 0, 10, 10, 32}, 2, "no font file NoSuchFont.ttf"},
        {{png, kFont, "H", 0, 0, 10, 10, 0}, 2, "size"},
        {{png, kFont, "\xff", 0, 0, 10, 10, 32}, 2, "not UTF-8"},
        {{png, kFont, "H", 200, 0, 100, 10, 32}, 1, "not inside"},
    };
    for (const Case& c : cases)
    {
        std::string report;
        EXPECT_EQ(RunGlyphCheck(c.options, report), c.code) << report;
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
    }
    // The cases share this file, so it is removed only after the loop.
    unlink(png.c_str());
}
} // namespace
