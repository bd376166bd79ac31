#include "Tools/SampleData/SampleTextures.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/SampleData/FieldValues.h"

namespace
{
struct Picture
{
    int width = 0, height = 0, cell = 8;
    std::string pngPath; ///< relative to the description's folder
    bool mipmaps = false;
    bool soft = false; ///< an alpha disc falling off as 1 − r²
    ColorRGBA32 colours[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 255)};
};

bool ParseColours(const std::string& text, Picture& picture, std::string& reason)
{
    std::vector<std::string> items;
    if (!SplitListText(text, items) || items.size() != 2)
    {
        reason = "two colours of four bytes are expected";
        return false;
    }
    for (size_t i = 0; i < 2; ++i)
    {
        std::istringstream in(items[i]);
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

bool ParseLine(Picture& picture, const SampleFieldLine& field, std::string& reason)
{
    if (field.path == "texture")
    {
        std::istringstream in(field.value);
        std::string pattern;
        if (field.value.compare(0, 4, "png ") == 0)
        {
            picture.pngPath = field.value.substr(4);
            return true;
        }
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
    uint8_t* alpha = texture.GetSharedTextureData()->GetData().data();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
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
    if (bytes.empty() || !decoder.OpenMemory(bytes.data(), bytes.size()))
    {
        reason = "'" + path + "' is not a readable PNG";
        return false;
    }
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
    if (!any)
        return true;
    std::vector<ColorRGBA32> pixels;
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
    if (picture.soft)
        return BuildSoftDisc(texture, picture, error);
    if (!texture.InitTexture(picture.width, picture.height, kTexFormatRGBA32,
                             picture.mipmaps ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1))
    {
        error = "Texture2D: the texture cannot take this size";
        return false;
    }
    if (picture.pngPath.empty())
    {
        pixels.resize(size_t(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                pixels[size_t(y) * picture.width + x] = picture.colours[((x / picture.cell) + (y / picture.cell)) & 1];
    }
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    texture.RebuildMipMap();
    return true;
}

bool StreamSampleTexture(Texture2D& texture, const std::vector<SampleFieldLine>& fields,
                         const std::string& dataFolder, std::string& error)
{
    static std::set<std::string> s_Started;
    for (const SampleFieldLine& field : fields)
    {
        if (field.path != "streamed")
            continue;
        const SharedTextureData* data = texture.GetSharedTextureData();
        if (field.value.empty() || field.value.find('/') != std::string::npos || field.value.find("..") == 0 || !data)
        {
            error = "line " + std::to_string(field.line) + ": Texture2D.streamed: a file name beside the assets "
                    "and a picture are expected";
            return false;
        }
        const std::string path = dataFolder + "/" + field.value;
        const bool first = s_Started.insert(path).second;
        std::ofstream out(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
        out.seekp(0, std::ios::end);
        StreamingInfo stream;
        stream.offset = uint32_t(out.tellp());
        stream.size = uint32_t(size_t(data->GetImageSize()) * data->GetImageCount());
        stream.path = field.value.c_str();
        out.write(reinterpret_cast<const char*>(data->GetData().data()), std::streamsize(stream.size));
        if (!out)
        {
            error = "cannot write '" + path + "'";
            return false;
        }
        texture.SetStreamData(stream);
    }
    return true;
}
