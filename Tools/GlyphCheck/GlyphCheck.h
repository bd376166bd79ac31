#pragma once
// orvex-glyph-check: compares the text drawn in a rectangle of a PNG with FreeType's own
// bitmaps of its characters. It reads the picture and the font itself (libpng, FreeType,
// fontconfig), never through the engine, so a fault in the engine's text cannot hide.
#include <cstdint>
#include <string>
#include <vector>

namespace glyphcheck
{
struct Image
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; ///< rows from the top
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

struct Bitmap
{
    uint32_t code = 0;
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

struct Box
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct Options
{
    std::string png, font, text;
    int x = 0, y = 0, width = 0, height = 0, size = 0;
};

/// False with a message for a file that is not a readable PNG.
bool ReadPng(const std::string& path, Image& image, std::string& error);
/// The name as a path when it is a file; otherwise the installed font file of that name.
std::string FindFontFile(const std::string& name);
/// One bitmap per character of UTF-8 text, rendered at size pixels; false with a message.
bool RenderGlyphs(const std::string& fontPath, int size, const std::string& text, std::vector<Bitmap>& out,
                  std::string& error);
/// Runs the check and prints one line per box and "glyphs K/N ok" last; true when all match.
bool CheckGlyphs(const Image& image, const Box& area, const std::vector<Bitmap>& glyphs, std::string& report);
/// The whole command: 0 when every glyph matches, 1 when one does not, 2 for bad input.
int RunGlyphCheck(const Options& options, std::string& report);
} // namespace glyphcheck
