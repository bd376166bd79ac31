/*
 * Makes a texture's pixels from the lines of a sample description and can move its image data to a
 * resource file. BuildSampleTexture first gathers the lines into one Picture through ParseLine,
 * then fills the texture from a soft disc, a decoded PNG, a drawing or a checkerboard.
 * StreamSampleTexture reads the image data the texture already holds, so it has to run after the
 * build. It writes through AppendSampleResource, which remembers for the whole process which files
 * it has begun, so that several textures can share one file.
 */
#include "Tools/SampleData/SampleTextures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector3.h"
#include "Tools/SampleData/FieldValues.h"

namespace
{
/// The drawn pictures besides the checkerboard.
enum class Drawing
{
    // Also the state for a checkerboard, a PNG and a soft disc, which are not made by Draw.
    kNone,
    kIcon,  ///< one part kind's glyph in the first colour on a clear ground
    kPanel, ///< a rounded rectangle in the first colour, clear outside
    kWaves, ///< a tiling normal map of crossing waves
};

// What the description's lines ask for, gathered before a pixel is made, so that colours may come
// before or after the texture line.
struct Picture
{
    // A width of 0 means that no size is known yet; BuildSampleTexture refuses the picture if it
    // is still 0 after any PNG has been decoded.
    int width = 0, height = 0, cell = 8;
    std::string pngPath; ///< relative to the description's folder
    bool mipmaps = false;
    bool soft = false; ///< an alpha disc falling off as 1 − r²
    Drawing drawing = Drawing::kNone;
    std::string iconKind;
    // Corner radius of a panel, in pixels.
    int radius = 0;
    // The first is the ink of icons and panels and the checkerboard's bottom left cell; the second
    // is used by the checkerboard alone.
    ColorRGBA32 colours[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 255)};
};

// Limit for icons, panels and waves only; the other patterns go up to the texture's own limit. The
// messages in ParseDrawing spell the number out, so they must change with it.
constexpr int kMaxDrawnSide = 2048;

/// The glyphs of the part kinds, as shapes in a square of side 2 centred on 0 (x right, y up):
/// whether the point is inside.
struct IconGlyph
{
    const char* kind;
    bool (*inside)(float x, float y);
};

// hx and hy are half sizes, and the border counts as inside.
bool IconBox(float x, float y, float cx, float cy, float hx, float hy)
{
    return std::fabs(x - cx) <= hx && std::fabs(y - cy) <= hy;
}
bool IconDisc(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Lookup and the list in the error message both read this table, so a new row is all a new kind
// needs. Shapes should stay within -1 to 1, as Draw samples nothing beyond. The wing's upper edge
// falls from 0.3 at x = -0.8 and meets the lower edge, -0.3, at x = 0.7.
const IconGlyph kIconGlyphs[] = {
    {"block", [](float x, float y) { return IconBox(x, y, 0, 0, 0.7f, 0.7f); }},
    {"hinge", [](float x, float y) {
         return IconBox(x, y, -0.45f, 0, 0.3f, 0.6f) || IconBox(x, y, 0.45f, 0, 0.3f, 0.6f) || IconDisc(x, y, 0, 0, 0.25f);
     }},
    {"wheel", [](float x, float y) { return (IconDisc(x, y, 0, 0, 0.8f) && !IconDisc(x, y, 0, 0, 0.5f)) || IconDisc(x, y, 0, 0, 0.2f); }},
    {"motor", [](float x, float y) {
         // A disc with its inner part cut out, except for two crossing bars: a ring with a cross
         // in it.
         return IconDisc(x, y, 0, 0, 0.75f) && !(IconDisc(x, y, 0, 0, 0.6f) && !IconBox(x, y, 0, 0, 0.6f, 0.1f) && !IconBox(x, y, 0, 0, 0.1f, 0.6f));
     }},
    {"rod", [](float x, float y) { return IconBox(x, y, 0, 0, 0.85f, 0.12f); }},
    {"slider", [](float x, float y) { return IconBox(x, y, 0, 0, 0.85f, 0.1f) || IconBox(x, y, 0.2f, 0, 0.25f, 0.35f); }},
    {"wing", [](float x, float y) { return y >= -0.3f && y <= 0.3f - 0.4f * (x + 0.8f) && x >= -0.8f && x <= 0.8f; }},
    {"propeller", [](float x, float y) {
         // Two crossed ellipses, each with half axes of about 0.85 and 0.2.
         return (x * x / 0.72f + y * y / 0.04f <= 1) || (x * x / 0.04f + y * y / 0.72f <= 1);
     }},
    {"thruster", [](float x, float y) { return y >= -0.7f && y <= 0.7f && std::fabs(x) <= 0.3f + 0.3f * (0.7f - y) / 1.4f; }},
    {"float", [](float x, float y) { return x * x / 0.64f + y * y / 0.16f <= 1; }},
    {"bomb", [](float x, float y) { return IconDisc(x, y, 0, -0.15f, 0.6f) || IconBox(x, y, 0.35f, 0.55f, 0.12f, 0.2f); }},
    {"gun", [](float x, float y) { return IconBox(x, y, -0.3f, 0, 0.4f, 0.35f) || IconBox(x, y, 0.45f, 0.1f, 0.45f, 0.1f); }},
};

const IconGlyph* FindIconGlyph(const std::string& kind)
{
    for (const IconGlyph& glyph : kIconGlyphs)
        if (kind == glyph.kind)
            return &glyph;
    return nullptr;
}

std::string IconKindList()
{
    std::string list;
    for (const IconGlyph& glyph : kIconGlyphs)
        list += (list.empty() ? "" : ", ") + std::string(glyph.kind);
    return list;
}

// Expects a value that starts with icon, panel or waves, which ParseLine has checked; whatever is
// neither of the first two is therefore read as waves. On failure the picture may be partly filled
// and must not be used.
bool ParseDrawing(const std::string& value, Picture& picture, std::string& reason)
{
    std::istringstream in(value);
    std::string pattern, rest;
    in >> pattern;
    if (pattern == "icon")
    {
        int side = 0;
        // Reading into rest succeeds only when a word is left over, so "icon wheel 64 3" is
        // refused.
        if (!(in >> picture.iconKind >> side) || (in >> rest) || side < 8 || side > kMaxDrawnSide)
        {
            reason = "\"icon KIND SIDE\" with a side of 8 to 2048 is expected";
            return false;
        }
        if (!FindIconGlyph(picture.iconKind))
        {
            reason = "no icon is drawn for '" + picture.iconKind + "'; the kinds are " + IconKindList();
            return false;
        }
        picture.width = picture.height = side;
        picture.drawing = Drawing::kIcon;
        return true;
    }
    if (pattern == "panel")
    {
        // The radius limit keeps the straight part of each side from going negative in Draw: a 64
        // by 32 panel takes a radius of up to 16.
        if (!(in >> picture.width >> picture.height >> picture.radius) || (in >> rest) || picture.width < 1 ||
            picture.height < 1 || picture.width > kMaxDrawnSide || picture.height > kMaxDrawnSide ||
            picture.radius < 0 || 2 * picture.radius > std::min(picture.width, picture.height))
        {
            reason = "\"panel WIDTH HEIGHT RADIUS\" with sides of 1 to 2048 and a radius up to half the shorter "
                     "side is expected";
            return false;
        }
        picture.drawing = Drawing::kPanel;
        return true;
    }
    int side = 0;
    if (!(in >> side) || (in >> rest) || side < 4 || side > kMaxDrawnSide)
    {
        reason = "\"waves SIDE\" with a side of 4 to 2048 is expected";
        return false;
    }
    picture.width = picture.height = side;
    picture.drawing = Drawing::kWaves;
    return true;
}

/// The drawn picture's pixels, bottom row first.
void Draw(const Picture& picture, std::vector<ColorRGBA32>& pixels)
{
    const int w = picture.width, h = picture.height;
    // Everything starts clear, so the branches for icons and panels write only the pixels they
    // cover.
    pixels.assign(size_t(w) * h, ColorRGBA32(0, 0, 0, 0));
    const ColorRGBA32 ink = picture.colours[0];
    // Looked up once for the whole picture; it is null for panels and waves, and the loop tells
    // icons apart by that.
    const IconGlyph* icon = picture.drawing == Drawing::kIcon ? FindIconGlyph(picture.iconKind) : nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            ColorRGBA32& out = pixels[size_t(y) * w + x];
            // Samples are taken at pixel centres, which keeps the shapes symmetric.
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            if (icon)
            {
                // Maps the picture to -1 to 1: with a side of 8, the first centre is at -0.875 and
                // the last at 0.875. A pixel is either ink or clear, with no soft edge.
                if (icon->inside(px * 2.0f / w - 1.0f, py * 2.0f / h - 1.0f))
                    out = ink;
            }
            else if (picture.drawing == Drawing::kPanel)
            {
                // Distance outside the rounded rectangle, one pixel of soft edge.
                const float r = float(picture.radius);
                // How far the point lies beyond the core rectangle left after taking r off each
                // side. For a width of 64 and r = 8 the core reaches 24 from the centre, so px =
                // 0.5 gives 31.5 - 24 = 7.5.
                const float dx = std::max(std::fabs(px - w * 0.5f) - (w * 0.5f - r), 0.0f);
                const float dy = std::max(std::fabs(py - h * 0.5f) - (h * 0.5f - r), 0.0f);
                const float outside = std::sqrt(dx * dx + dy * dy) - r;
                // Falls from 1 at half a pixel inside the outline to 0 at half a pixel outside.
                // With dx = 7.5, dy = 0 and r = 8, outside is -0.5 and the pixel is fully covered;
                // with both at 7.5 it is about 2.6 and the pixel stays clear.
                const float cover = std::min(std::max(0.5f - outside, 0.0f), 1.0f);
                if (cover > 0)
                {
                    out = ink;
                    // Only alpha fades and the colour stays the ink's: an alpha of 255 at half
                    // cover becomes 128.
                    out.a = uint8_t(std::lround(float(ink.a) * cover));
                }
            }
            else
            {
                // Whole numbers of waves across the tile, so that it repeats without a seam.
                const float k = 2.0f * 3.14159265f / float(w);
                // Slopes of the height 0.6 sin(2kx) + 0.5 sin(3ky) + 0.25 sin(k(5x + 3y)). The
                // common factor k is left out, so the relief is equally steep at every tile size.
                // Using one k for both axes relies on waves being square.
                const float dhdx = 0.6f * 2 * std::cos(k * 2 * px) + 0.25f * 5 * std::cos(k * (5 * px + 3 * py));
                const float dhdy = 0.5f * 3 * std::cos(k * 3 * py) + 0.25f * 3 * std::cos(k * (5 * px + 3 * py));
                const float scale = 0.15f;
                // The normal of a height field leans against its slope; scale sets how strongly
                // the waves show.
                Vector3f n(-dhdx * scale, -dhdy * scale, 1.0f);
                n = Normalize(n);
                // Packs -1 to 1 into 0 to 255: a flat spot, (0, 0, 1), is stored as 128, 128, 255.
                out = ColorRGBA32(uint8_t(std::lround((n.x * 0.5f + 0.5f) * 255)), uint8_t(std::lround((n.y * 0.5f + 0.5f) * 255)),
                                  uint8_t(std::lround((n.z * 0.5f + 0.5f) * 255)), 255);
            }
        }
}

bool ParseColours(const std::string& text, Picture& picture, std::string& reason)
{
    std::vector<std::string> items;
    // Both colours are required, even for a drawing that uses just the first.
    if (!SplitListText(text, items) || items.size() != 2)
    {
        reason = "two colours of four bytes are expected";
        return false;
    }
    for (size_t i = 0; i < 2; ++i)
    {
        std::istringstream in(items[i]);
        // Read as int, because a stream would take a byte-sized variable as a single character; it
        // also lets values such as 256 be seen and refused.
        int c[4];
        for (int& value : c)
            if (!(in >> value) || value < 0 || value > 255)
            {
                reason = "colour components are bytes, 0 to 255";
                return false;
            }
        picture.colours[i] = ColorRGBA32(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
    }
    return true;
}

// Takes only fields that IsSampleTextureField accepts; after texture, colours and streamed, what
// remains is mipmaps.
bool ParseLine(Picture& picture, const SampleFieldLine& field, std::string& reason)
{
    if (field.path == "texture")
    {
        std::istringstream in(field.value);
        std::string pattern;
        // The rest of the value is taken whole, so the file name may hold spaces.
        if (field.value.compare(0, 4, "png ") == 0)
        {
            picture.pngPath = field.value.substr(4);
            return true;
        }
        if (field.value.compare(0, 5, "icon ") == 0 || field.value.compare(0, 6, "panel ") == 0 ||
            field.value.compare(0, 6, "waves ") == 0)
            return ParseDrawing(field.value, picture, reason);
        if (field.value.compare(0, 5, "soft ") == 0)
        {
            std::istringstream sizes(field.value.substr(5));
            picture.soft = bool(sizes >> picture.width >> picture.height) && picture.width >= 1 &&
                           picture.height >= 1 && picture.width <= Texture2D::kMaxTextureSide &&
                           picture.height <= Texture2D::kMaxTextureSide;
            if (!picture.soft)
                reason = "\"soft WIDTH HEIGHT\" with sides of 1 to 16384 is expected";
            return picture.soft;
        }
        // Any pattern not recognised above ends here and fails on its name. The cell must be at
        // least 1 because BuildSampleTexture divides by it.
        if (!(in >> pattern >> picture.width >> picture.height >> picture.cell) || pattern != "checker" ||
            picture.width < 1 || picture.height < 1 || picture.width > Texture2D::kMaxTextureSide ||
            picture.height > Texture2D::kMaxTextureSide || picture.cell < 1)
        {
            reason = "\"checker WIDTH HEIGHT CELL\" with sides of 1 to 16384, or \"png FILE\", is expected";
            return false;
        }
        return true;
    }
    if (field.path == "colours")
        return ParseColours(field.value, picture, reason);
    // Nothing to gather: StreamSampleTexture handles this line once the pixels exist.
    if (field.path == "streamed")
        return true;
    if (field.value != "true" && field.value != "false")
    {
        reason = "true or false is expected";
        return false;
    }
    picture.mipmaps = field.value == "true";
    return true;
}

/// One alpha byte a pixel: (1 − r²)·255 rounded inside the unit circle, 0 outside, with r
/// measured from the picture's centre to each pixel's centre.
bool BuildSoftDisc(Texture2D& texture, const Picture& picture, std::string& error)
{
    if (!texture.InitTexture(picture.width, picture.height, kTexFormatAlpha8, 0, 1, -1))
    {
        error = "Texture2D: the texture cannot take this size";
        return false;
    }
    // Writes straight into the texture's own memory, one byte a pixel, with rows following each
    // other without padding.
    uint8_t* alpha = texture.GetSharedTextureData()->GetData().data();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            // Each axis is scaled by its own side, so a picture that is not square gets an
            // ellipse. In a 4 by 4 picture the pixel (1, 1) is at -0.25, -0.25: r2 is 0.125 and
            // alpha 223; the corner pixel has r2 = 1.125 and gets 0.
            const float u = (x + 0.5f) * 2.0f / picture.width - 1.0f, v = (y + 0.5f) * 2.0f / picture.height - 1.0f;
            const float r2 = u * u + v * v;
            alpha[y * picture.width + x] = r2 < 1.0f ? uint8_t(std::lround((1.0f - r2) * 255.0f)) : 0;
        }
    return true;
}

/// The PNG's pixels, bottom row first as textures hold them.
bool DecodePng(const std::string& path, Picture& picture, std::vector<ColorRGBA32>& pixels, std::string& reason)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder decoder(Texture2D::kMaxTextureSide);
    // A file that cannot be opened yields no bytes, so a missing file is reported here too.
    if (bytes.empty() || !decoder.OpenMemory(bytes.data(), bytes.size()))
    {
        reason = "'" + path + "' is not a readable PNG";
        return false;
    }
    // The size comes from the PNG itself; BuildSampleTexture relies on it, since a png line gives
    // none.
    picture.width = decoder.GetWidth();
    picture.height = decoder.GetHeight();
    pixels.resize(size_t(picture.width) * picture.height);
    if (!decoder.Decode(reinterpret_cast<uint8_t*>(pixels.data()), picture.width * 4, 1, kTexFormatRGBA32))
    {
        reason = "'" + path + "' does not decode";
        return false;
    }
    return true;
}
} // namespace

// Has to name the same fields as ParseLine, which would read an unknown one as mipmaps.
bool IsSampleTextureField(const std::string& path)
{
    return path == "texture" || path == "colours" || path == "mipmaps" || path == "streamed";
}

bool BuildSampleTexture(Texture2D& texture, const std::vector<SampleFieldLine>& fields, std::string& error,
                        const std::string& folder)
{
    Picture picture;
    bool any = false;
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleTextureField(field.path))
            continue;
        any = true;
        std::string reason;
        if (!ParseLine(picture, field, reason))
        {
            error = "line " + std::to_string(field.line) + ": Texture2D." + field.path + ": " + reason;
            return false;
        }
    }
    // Without any of these lines the texture is left as it is, and that counts as success.
    if (!any)
        return true;
    std::vector<ColorRGBA32> pixels;
    // Comes before the size check because decoding sets the size. The folder is put in front as it
    // stands, so it must end with its separator.
    if (!picture.pngPath.empty() && !DecodePng(folder + picture.pngPath, picture, pixels, error))
    {
        error = "Texture2D: " + error;
        return false;
    }
    if (picture.width == 0)
    {
        error = "Texture2D: a texture line gives the picture's size";
        return false;
    }
    // The disc has its own one-byte format and fills the texture itself, so it leaves before the
    // RGBA set-up.
    if (picture.soft)
        return BuildSoftDisc(texture, picture, error);
    if (!texture.InitTexture(picture.width, picture.height, kTexFormatRGBA32,
                             picture.mipmaps ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1))
    {
        error = "Texture2D: the texture cannot take this size";
        return false;
    }
    // A decoded PNG without a drawing takes neither branch, as its pixels are already there.
    if (picture.drawing != Drawing::kNone)
        Draw(picture, pixels);
    else if (picture.pngPath.empty())
    {
        // Cells alternate by the parity of their column plus row. With a cell of 8, the pixel (10,
        // 3) is in column 1, row 0 and gets the second colour; (10, 9) is in column 1, row 1 and
        // gets the first.
        pixels.resize(size_t(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                pixels[size_t(y) * picture.width + x] = picture.colours[((x / picture.cell) + (y / picture.cell)) & 1];
    }
    // The full-size level has to be set first, as the smaller levels are made from it.
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    texture.RebuildMipMap();
    return true;
}

// Adds the bytes at the end of the file and reports in offset where they begin: after a first
// write of 1000 bytes, the next gets 1000. The offset means nothing when false is returned.
bool AppendSampleResource(const std::string& path, const void* bytes, size_t size, uint64_t& offset)
{
    // The first write of a run starts the file afresh; later ones append to it.
    static std::set<std::string> s_Started;
    // Paths are compared as text, so callers must spell a file the same way each time; a second
    // spelling would empty it again.
    const bool first = s_Started.insert(path).second;
    std::ofstream out(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
    // A file opened for appending need not report its end as the position before the first write,
    // so the seek is needed for a correct offset.
    out.seekp(0, std::ios::end);
    offset = uint64_t(out.tellp());
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    return bool(out);
}

bool StreamSampleTexture(Texture2D& texture, const std::vector<SampleFieldLine>& fields,
                         const std::string& dataFolder, std::string& error)
{
    for (const SampleFieldLine& field : fields)
    {
        if (field.path != "streamed")
            continue;
        const SharedTextureData* data = texture.GetSharedTextureData();
        // Only a plain file name is taken, so the data lands directly in dataFolder; the texture
        // must already hold its image data.
        if (field.value.empty() || field.value.find('/') != std::string::npos || field.value.find("..") == 0 || !data)
        {
            error = "line " + std::to_string(field.line) + ": Texture2D.streamed: a file name beside the assets "
                    "and a picture are expected";
            return false;
        }
        const std::string path = dataFolder + "/" + field.value;
        StreamingInfo stream;
        // Covers all images of the texture, not just the first.
        stream.size = uint32_t(size_t(data->GetImageSize()) * data->GetImageCount());
        stream.path = field.value.c_str();
        uint64_t offset = 0;
        const bool written = AppendSampleResource(path, data->GetData().data(), stream.size, offset);
        stream.offset = uint32_t(offset);
        if (!written)
        {
            error = "cannot write '" + path + "'";
            return false;
        }
        // Set only after the write has succeeded, so a failed one leaves the texture without a
        // reference to the file.
        texture.SetStreamData(stream);
    }
    return true;
}
