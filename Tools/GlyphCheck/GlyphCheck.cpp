/*
 * Checks that text in a PNG picture looks as FreeType renders it with a given font and size. The
 * picture is decoded, the font file located and the text rendered into coverage bitmaps; then a
 * rectangle of the picture is split into boxes of ink, which are paired with the bitmaps from left
 * to right. Background and ink colours are derived from the rectangle itself, and each bitmap
 * blended with them must reproduce the pixels within a small tolerance. Findings are appended to a
 * text report, while the return values say whether the check passed.
 */
#include "Tools/GlyphCheck/GlyphCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

namespace glyphcheck
{
namespace
{
// Largest difference per channel, out of 255, that still counts as equal. IsInk and ExpectedInk
// must share it: with different limits the boxes in the picture and the expected ones would differ
// in size at faint edges.
constexpr int kTolerance = 3;

// Byte 0 goes into the lowest bits, so Channel(Pack(p), c) is p[c] on any host. Alpha sits on top;
// it keeps colours apart when they are counted, but the comparisons stop at the first three
// channels.
uint32_t Pack(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int Channel(uint32_t color, int c)
{
    return int((color >> (8 * c)) & 0xFF);
}

int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d += std::abs(Channel(a, c) - Channel(b, c));
    return d;
}

/// Background and ink blended by the coverage, per channel.
int Blend(uint32_t background, uint32_t ink, int c, int coverage)
{
    const float b = float(Channel(background, c)), i = float(Channel(ink, c));
    // Adding 0.5 makes the cast round to nearest, as the blend is never negative. Ink 0 on
    // background 255 at coverage 3 gives 252.5, hence 252.
    return int(b + (i - b) * float(coverage) / 255.0f + 0.5f);
}

bool IsInk(const uint8_t* p, uint32_t background)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - Channel(background, c)) > kTolerance)
            return true;
    return false;
}

// Appends one code point per character and returns false on a bad lead byte, a sequence cut short
// or a wrong continuation byte; codes may then hold the characters before it.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& codes)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = uint8_t(text[i]);
        // The top bits of the lead byte give the number of continuation bytes: E2 shifted right by
        // 4 is 14, so two follow.
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + size_t(extra) >= text.size()))
            return false;
        // Masks off the length bits, then each further byte adds six. E2 82 AC starts as 2,
        // becomes 82 and ends as 20AC in hex.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            const uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        codes.push_back(code);
        i += size_t(extra) + 1;
    }
    return true;
}

/// The part of a glyph's bitmap that shows against the background: what the boxes in the
/// picture are compared with.
Box ExpectedInk(const Bitmap& glyph, uint32_t background, uint32_t ink)
{
    // The limits start inverted, so the first visible pixel sets all four and a maxX still at -1
    // means that nothing shows.
    int minX = glyph.width, minY = glyph.rows, maxX = -1, maxY = -1;
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
        {
            const int coverage = glyph.coverage[size_t(y) * glyph.width + x];
            bool shows = false;
            // The blended colour decides, not the coverage alone, because a faint edge may vanish
            // into the background. Black on white at coverage 3 differs by 3 and does not show;
            // coverage 4 differs by 4 and does.
            for (int c = 0; c < 3; ++c)
                shows |= std::abs(Blend(background, ink, c, coverage) - Channel(background, c)) > kTolerance;
            if (!shows)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    if (maxX < 0)
        return Box();
    return Box{minX, minY, maxX - minX + 1, maxY - minY + 1};
}
} // namespace

bool ReadPng(const std::string& path, Image& image, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
    {
        error = path + ": " + png.message;
        return false;
    }
    // Set between the two read calls, this makes libpng convert whatever the file stores to four
    // bytes per pixel, and PNG_IMAGE_SIZE depends on it.
    png.format = PNG_FORMAT_RGBA;
    // The library checks the sizes against its own limits; the buffer follows from them.
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means rows packed without gaps. No background colour is needed because
    // alpha is kept.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
    {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// A path to a regular file is returned as it is and wins over installed fonts. Otherwise name must
// equal the last path component of an installed font, extension included; a family name does not
// match. Returns an empty string when nothing is found.
std::string FindFontFile(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return name;
    std::string found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return found;
    FcPattern* pattern = FcPatternCreate();
    // The empty pattern matches each font in the configuration, and only the file property is
    // asked for.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* fonts = FcFontList(config, pattern, objects))
    {
        for (int i = 0; i < fonts->nfont && found.empty(); ++i)
        {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // The string belongs to the pattern, so it is copied before the font set is destroyed.
            const std::string path = reinterpret_cast<const char*>(file);
            const size_t slash = path.find_last_of('/');
            if (path.substr(slash == std::string::npos ? 0 : slash + 1) == name)
                found = path;
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

// Appends a bitmap for each character that has pixels, in text order. Once the library has
// started, errors only clear ok, so that the face and the library are released in one place at the
// end.
bool RenderGlyphs(const std::string& fontPath, int size, const std::string& text, std::vector<Bitmap>& out,
                  std::string& error)
{
    std::vector<uint32_t> codes;
    if (!DecodeUtf8(text, codes))
    {
        error = "the text is not UTF-8";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, fontPath.c_str(), 0, &face) == 0;
    if (!ok)
        error = fontPath + ": not a font FreeType can open";
    else if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
    {
        error = "the font has no size " + std::to_string(size);
        ok = false;
    }
    for (size_t i = 0; ok && i < codes.size(); ++i)
    {
        // Unhinted, as the engine's fonts render by default.
        if (FT_Load_Char(face, codes[i], FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        {
            error = "no glyph for character " + std::to_string(codes[i]);
            ok = false;
            break;
        }
        // This bitmap lives in the face's glyph slot and is overwritten by the next FT_Load_Char,
        // hence the copy.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        Bitmap glyph;
        glyph.code = codes[i];
        glyph.width = int(bitmap.width);
        glyph.rows = int(bitmap.rows);
        glyph.coverage.resize(size_t(glyph.width) * glyph.rows);
        // pitch is the distance between rows in the buffer and may exceed the width, so rows are
        // copied singly into a tight array.
        for (int y = 0; y < glyph.rows; ++y)
            for (int x = 0; x < glyph.width; ++x)
                glyph.coverage[size_t(y) * glyph.width + x] = bitmap.buffer[y * bitmap.pitch + x];
        // Positions in out therefore count drawn glyphs, not characters: "a b" gives two bitmaps,
        // and code still tells which character each one is.
        if (glyph.width * glyph.rows > 0) // spaces draw nothing to compare
            out.push_back(std::move(glyph));
    }
    // The face goes before the library that it was opened from.
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// Box i is compared with glyph i, so neighbouring glyphs need an ink-free column between them:
// touching ones merge into one box, and a glyph with an empty column inside makes two. A failed
// pair is reported and the rest are still compared.
bool CheckGlyphs(const Image& image, const Box& area, const std::vector<Bitmap>& glyphs, std::string& report)
{
    char line[256];
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > image.width ||
        area.y + area.height > image.height)
    {
        std::snprintf(line, sizeof line, "the rectangle %d %d %d %d is not inside the %dx%d picture\n", area.x,
                      area.y, area.width, area.height, image.width, image.height);
        report += line;
        return false;
    }
    std::map<uint32_t, int> counts;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            ++counts[Pack(image.At(x, y))];
    uint32_t background = 0;
    int most = 0;
    // The most frequent colour is the background. The map is ordered and the test strict, so a tie
    // goes to the lower packed value on each run.
    for (const auto& [color, count] : counts)
        if (count > most)
        {
            most = count;
            background = color;
        }
    // Smoothed edges lie between background and ink, so the colour farthest from the background is
    // taken as full ink. This needs at least one fully covered pixel in the rectangle. In a plain
    // rectangle ink stays equal to the background and no boxes arise.
    uint32_t ink = background;
    for (const auto& entry : counts)
        if (Distance(entry.first, background) > Distance(ink, background))
            ink = entry.first;

    // Boxes: runs of columns holding ink, each as high as its ink.
    std::vector<Box> boxes;
    for (int x = area.x; x < area.x + area.width;)
    {
        auto columnHasInk = [&](int column)
        {
            for (int y = area.y; y < area.y + area.height; ++y)
                if (IsInk(image.At(column, y), background))
                    return true;
            return false;
        };
        if (!columnHasInk(x))
        {
            ++x;
            continue;
        }
        // Top and bottom start beyond the opposite edges, so the first ink pixel sets both.
        Box box{x, area.y + area.height, 0, 0};
        int bottom = area.y - 1;
        // Advances the outer loop's x, which resumes at the column that ended the run. Ink in
        // columns 10 to 14 leaves x at 15 and a width of 5.
        for (; x < area.x + area.width && columnHasInk(x); ++x)
            for (int y = area.y; y < area.y + area.height; ++y)
                if (IsInk(image.At(x, y), background))
                {
                    box.y = std::min(box.y, y);
                    bottom = std::max(bottom, y);
                }
        box.width = x - box.x;
        box.height = bottom - box.y + 1;
        boxes.push_back(box);
    }

    int matched = 0;
    // Runs to the longer of the two lists, so surplus boxes and missing ones are both reported.
    const size_t n = std::max(boxes.size(), glyphs.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (i >= boxes.size())
        {
            std::snprintf(line, sizeof line, "glyph %zu (U+%04X): no ink box\n", i, glyphs[i].code);
            report += line;
            continue;
        }
        const Box& box = boxes[i];
        if (i >= glyphs.size())
        {
            std::snprintf(line, sizeof line, "box %zu at %d %d, %dx%d: no glyph left\n", i, box.x, box.y, box.width,
                          box.height);
            report += line;
            continue;
        }
        const Bitmap& glyph = glyphs[i];
        const Box shown = ExpectedInk(glyph, background, ink);
        std::snprintf(line, sizeof line, "box %zu at %d %d, %dx%d; U+%04X bitmap %dx%d", i, box.x, box.y, box.width,
                      box.height, glyph.code, glyph.width, glyph.rows);
        report += line;
        // Pixels are compared only for equal sizes, as the alignment below rests on the two ink
        // boxes coinciding.
        if (box.width != shown.width || box.height != shown.height)
        {
            std::snprintf(line, sizeof line, ": size differs (its ink is %dx%d)\n", shown.width, shown.height);
            report += line;
            continue;
        }
        // The bitmap's origin in the picture; its parts outside the picture count as background.
        const int ox = box.x - shown.x, oy = box.y - shown.y;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < glyph.rows; ++y)
            for (int x = 0; x < glyph.width; ++x)
            {
                const int px = ox + x, py = oy + y;
                const int coverage = glyph.coverage[size_t(y) * glyph.width + x];
                // Tested against the picture rather than the rectangle, so faint edges just
                // outside the rectangle are compared too.
                const bool inside = px >= 0 && py >= 0 && px < image.width && py < image.height;
                const uint32_t actual = inside ? Pack(image.At(px, py)) : background;
                for (int c = 0; c < 3; ++c)
                {
                    const int d = std::abs(Channel(actual, c) - Blend(background, ink, c, coverage));
                    if (d > worst)
                    {
                        worst = d;
                        wx = px;
                        wy = py;
                    }
                }
            }
        if (worst > kTolerance)
        {
            std::snprintf(line, sizeof line, ": pixel %d %d is %d/255 off its blend\n", wx, wy, worst);
            report += line;
            continue;
        }
        report += ": ok\n";
        ++matched;
    }
    std::snprintf(line, sizeof line, "glyphs %d/%zu ok\n", matched, glyphs.size());
    report += line;
    // The box count matters as well: five boxes for four matching glyphs report 4/4 and still
    // fail. No boxes and no glyphs pass.
    return boxes.size() == glyphs.size() && size_t(matched) == glyphs.size();
}

// Returns 0 when the glyphs match, 1 when they differ or the rectangle leaves the picture, and 2
// when the picture, font, size or text keeps the comparison from starting.
int RunGlyphCheck(const Options& options, std::string& report)
{
    Image image;
    std::string error;
    if (!ReadPng(options.png, image, error))
    {
        report += error + "\n";
        return 2;
    }
    const std::string fontPath = FindFontFile(options.font);
    if (fontPath.empty())
    {
        report += "no font file " + options.font + " is installed\n";
        return 2;
    }
    if (options.size <= 0 || options.size > 500)
    {
        report += "the size must be 1 to 500 pixels\n";
        return 2;
    }
    std::vector<Bitmap> glyphs;
    if (!RenderGlyphs(fontPath, options.size, options.text, glyphs, error))
    {
        report += error + "\n";
        return 2;
    }
    return CheckGlyphs(image, Box{options.x, options.y, options.width, options.height}, glyphs, report) ? 0 : 1;
}
} // namespace glyphcheck
