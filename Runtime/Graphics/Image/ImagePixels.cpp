// Contents: the single-pixel readers; wrapping and clamping; DecompressImageRegion;
// the wrapped, bilinear and rectangle readers.
#include "Runtime/Graphics/Image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace
{
// Shared by every reader in this file that meets a format it can't decode.
const char kUnsupportedFormat[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                  "RGBAFloat, RGBAHalf or one of supported compressed formats.";

// Reads little-endian at any alignment: bytes 0x34, 0x12 give 0x1234.
inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline float LoadFloat(const uint8_t* p, int i)
{
    // Copying through memcpy keeps the read valid when p isn't 4-byte aligned; i counts floats,
    // not bytes.
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
}
inline float LoadHalf(const uint8_t* p, int i) { return HalfToFloat(Load16(p + 2 * i)); }

// The formats whose rectangles decode on the fly wherever they lie.
bool DecodesAnyRegion(int format)
{
    // PVRTC is left out because its rectangles can only be cut from a decode of the whole image;
    // ReadRectangle therefore accepts it for full-image reads alone, and the single-pixel readers
    // refuse it.
    return format == kTexFormatETC_RGB4 || IsETC2TextureFormat(format) || IsASTCTextureFormat(format);
}

ColorRGBAf ToFloat(const uint8_t* rgba)
{
    return ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

// One coordinate brought into [0, size): clamped to the edge or repeated.
int64_t WrapCoordinate(int64_t v, int size, bool clamp)
{
    // Coordinates already inside skip the divisions below, which is the common case.
    if (v >= 0 && v < size)
        return v;
    // An empty image would make std::clamp's upper bound lower than its lower one and the modulo
    // divide by zero.
    if (size <= 0)
        return 0;
    if (clamp)
        return std::clamp<int64_t>(v, 0, size - 1);
    // C++ division truncates towards zero, so a negative v is first lifted to zero or above by
    // whole sizes. With size 4, −1 gains 4 and becomes 3; −4 gains 8 and becomes 4, which the
    // modulo turns into 0.
    if (v < 0)
        v += (1 - v / size) * int64_t(size);
    return v % size;
}

const uint8_t* PixelAt(const void* data, int width, TextureFormat format, int64_t x, int64_t y)
{
    // Rows are taken as tightly packed, width × bytes per pixel apart. The 64-bit y promotes the
    // whole product, so large images don't overflow int.
    return static_cast<const uint8_t*>(data) + (y * width + x) * GetBytesPerPixel(format);
}

ColorRGBAf ReadCompressedPixel(const void* data, int width, int height, TextureFormat format, int x, int y)
{
    // Decodes the block around the texel for this one read, so each call pays for an allocation
    // and a block decode. Callers pass coordinates already wrapped into the image.
    DecompressedImageRegion region = DecompressImageRegion(data, width, height, format, x, y, 1, 1);
    if (!region.pixels)
        return ColorRGBAf(0, 0, 0, 0);
    // The colour has to be copied out before the region is freed.
    const ColorRGBAf c = ToFloat(region.Texel(x, y));
    ORVEX_FREE(kMemTempAlloc, region.pixels);
    return c;
}

// The bytes of the compressed block grid before block (column, row), counted in blocks.
size_t BlockGridOffset(TextureFormat format, int width, int blockSide, int column, int row)
{
    // Blocks take 16 bytes for ASTC and ETC2_RGBA8 and 8 otherwise. Partial blocks at the right
    // edge count as whole ones: width 10 with side 4 has 3 blocks a row, so block (1, 2) starts at
    // (2 × 3 + 1) × 8 = 56 bytes.
    const size_t blockBytes = IsASTCTextureFormat(format) || format == kTexFormatETC2_RGBA8 ? 16 : 8;
    const size_t blocksPerRow = size_t((width + blockSide - 1) / blockSide);
    return (size_t(row) * blocksPerRow + column) * blockBytes;
}

// Validates the rectangle and the format; the compressed and uncompressed paths follow.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    // An empty rectangle is an error, not a successful read of nothing, and returns before the
    // bounds are looked at.
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // All four bounds are tested but one message is printed: a later failure overwrites an earlier
    // one.
    char message[255] = {};
    bool bad = false;
    if (x < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        bad = true;
    }
    if (y < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        bad = true;
    }
    // Summed in 64 bits, since x + blockWidth could overflow int and slip under the limit.
    if (int64_t(x) + blockWidth > width)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
        bad = true;
    }
    if (int64_t(y) + blockHeight > height)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight,
                 height);
        bad = true;
    }
    if (bad)
        ErrorString(message);
    return !bad;
}

bool IsRectangleReaderFormat(TextureFormat format)
{
    // Narrower than the single-pixel readers: BGR24, the 4444 formats and the one- and two-channel
    // float formats can be read pixel by pixel but are refused as rectangles.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat: return true;
    default: return false;
    }
}

// The rectangle reader of both colour types; Store(out, index, rgba bytes or pixel pointer).
template <class Color, class FromBytes, class FromPixel>
bool ReadRectangle(const void* data, int width, int height, TextureFormat format, int x, int y, int bw, int bh,
                   Color* out, FromBytes fromBytes, FromPixel fromPixel)
{
    // Nothing is written to out unless the rectangle lies wholly inside the image.
    if (!CheckRectangle(width, height, x, y, bw, bh))
        return false;
    // PVRTC is decoded as a whole in any case, so it is accepted only when the caller wants all of
    // it.
    const bool wholeImage = x == 0 && y == 0 && bw == width && bh == height;
    if (DecodesAnyRegion(format) || (IsPVRTCTextureFormat(format) && wholeImage))
    {
        DecompressedImageRegion region = DecompressImageRegion(data, width, height, format, x, y, bw, bh);
        if (!region.pixels)
            return false;
        // Texel takes image coordinates and subtracts the region's origin, so the block alignment
        // of the region needs no correction here. out is packed bw to a row.
        for (int j = 0; j < bh; ++j)
            for (int i = 0; i < bw; ++i)
                out[size_t(j) * bw + i] = fromBytes(region.Texel(x + i, y + j));
        ORVEX_FREE(kMemTempAlloc, region.pixels);
        return true;
    }
    if (!IsRectangleReaderFormat(format))
    {
        ErrorString(kUnsupportedFormat);
        return false;
    }
    // The same packed order as above, read straight from the source; fromPixel is ReadPixelColor
    // or ReadPixelColor32, depending on the colour type.
    for (int j = 0; j < bh; ++j)
        for (int i = 0; i < bw; ++i)
            out[size_t(j) * bw + i] = fromPixel(PixelAt(data, width, format, x + i, y + j), format);
    return true;
}

ColorRGBA32 Bytes32(const uint8_t* p) { return ColorRGBA32(p[0], p[1], p[2], p[3]); }
} // namespace

// Integer formats are unpacked here and float and half formats go through ReadPixelColor, which in
// turn hands byte and 4444 formats back to this function. The two delegated sets must stay
// disjoint, or the pair would call each other without end.
ColorRGBA32 ReadPixelColor32(const void* pixel, TextureFormat format)
{
    const uint8_t* p = static_cast<const uint8_t*>(pixel);
    switch (format)
    {
    case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, p[0]);
    case kTexFormatARGB4444:
    {
        const uint16_t w = Load16(p);
        // Multiplying by 17 repeats the nibble in both halves of the byte, so 0 stays 0, 8 becomes
        // 136 and 15 becomes 255.
        return ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17),
                           uint8_t((w >> 12) * 17));
    }
    case kTexFormatRGBA4444:
    {
        const uint16_t w = Load16(p);
        return ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17),
                           uint8_t((w & 15) * 17));
    }
    case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
    case kTexFormatBGR24: return ColorRGBA32(p[2], p[1], p[0], 255);
    case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case kTexFormatBGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
    case kTexFormatRGB565:
    {
        const uint16_t w = Load16(p);
        const int r = w >> 11, g = (w >> 5) & 63, b = w & 31;
        // The top bits are repeated below the shifted value so that full intensity reaches 255:
        // red 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132.
        return ColorRGBA32(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255);
    }
    case kTexFormatARGBFloat:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGBFloat: return ColorRGBA32(ReadPixelColor(pixel, format));
    default: ErrorString(kUnsupportedFormat); return ColorRGBA32(0, 0, 0, 0);
    }
}

// Channels a format doesn't store read as 1, so RHalf gives (r, 1, 1, 1). Float and half values
// are passed on without clamping.
ColorRGBAf ReadPixelColor(const void* pixel, TextureFormat format)
{
    const uint8_t* p = static_cast<const uint8_t*>(pixel);
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    {
        const ColorRGBA32 c = ReadPixelColor32(pixel, format);
        return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
    {
        const ColorRGBA32 c = ReadPixelColor32(pixel, format);
        const float k = 0.06666667f;
        // The integer division by 17 undoes the nibble widening of ReadPixelColor32 exactly, and k
        // is about 1/15, so nibble 15 gives 1.
        return ColorRGBAf(c.r / 17 * k, c.g / 17 * k, c.b / 17 * k, c.a / 17 * k);
    }
    case kTexFormatRGB565:
    {
        const uint16_t w = Load16(p);
        // Scaled from the 5- and 6-bit values directly, not from the widened bytes: red 16 is
        // 16/31 ≈ 0.516, where the byte route would give 132/255 ≈ 0.518.
        return ColorRGBAf(float(w >> 11) * (1.0f / 31.0f), float((w >> 5) & 63) * (1.0f / 63.0f),
                          float(w & 31) * (1.0f / 31.0f), 1.0f);
    }
    // Alpha is stored first, so colour starts at the second float.
    case kTexFormatARGBFloat: return ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
    case kTexFormatRHalf: return ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f);
    case kTexFormatRGHalf: return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f);
    case kTexFormatRGBAHalf: return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
    case kTexFormatRFloat: return ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f);
    case kTexFormatRGFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f);
    case kTexFormatRGBFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f);
    case kTexFormatRGBAFloat: return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
    default: ErrorString(kUnsupportedFormat); return ColorRGBAf(0, 0, 0, 0);
    }
}

ColorRGBAf GetImagePixel(const ImageView& view, int x, int y)
{
    // Goes through the view's row pointer, so unlike the raw-data readers it doesn't assume
    // tightly packed rows.
    return ReadPixelColor(view.GetRowPtr(y) + int64_t(x) * GetBytesPerPixel(view.GetFormat()), view.GetFormat());
}

// On bad arguments the returned region has null pixels, which callers test before use. x and y are
// expected to be non-negative, as the callers here have checked or wrapped them.
DecompressedImageRegion DecompressImageRegion(const void* data, int width, int height, TextureFormat format, int x,
                                              int y, int w, int h)
{
    DecompressedImageRegion region;
    if (!data || width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return region;
    const size_t dataBytes = size_t(CalculateImageSize(width, height, format));
    if (IsPVRTCTextureFormat(format))
    {
        // The origin stays (0, 0) and the requested rectangle is ignored, so Texel still works
        // with image coordinates.
        region.width = width;
        region.height = height;
        region.pixels = static_cast<uint32_t*>(ORVEX_MALLOC(kMemTempAlloc, size_t(width) * height * 4));
        std::memset(region.pixels, 0, size_t(width) * height * 4);
        DecompressTextureImage(format, width, height, data, dataBytes, width, height, region.pixels);
        return region;
    }
    // ASTC data lies in footprints, whatever the generic block size says.
    const int b = IsASTCTextureFormat(format) ? GetASTCFootprint(format) : GetTextureFormatBlockSize(format);
    // The start is rounded down and the end up to whole blocks: with b = 4, x = 6 and w = 3 the
    // region starts at 4 and is (6 + 3 − 4 + 3) / 4 × 4 = 8 wide, covering texels 4 to 11. It may
    // reach past the image edge when the image isn't a multiple of the block.
    region.x = x - x % b;
    region.y = y - y % b;
    region.width = int((int64_t(x) + w - region.x + b - 1) / b * b);
    region.height = int((int64_t(y) + h - region.y + b - 1) / b * b);
    const size_t bytes = size_t(region.width) * region.height * 4;
    region.pixels = static_cast<uint32_t*>(ORVEX_MALLOC(kMemTempAlloc, bytes));
    // Texels the decoder doesn't write read as zero.
    std::memset(region.pixels, 0, bytes);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    // One block row per call, because the source's block rows span the whole image while the
    // region may be narrower; each call sees a contiguous run of blocks as an image region.width ×
    // b in size.
    for (int row = 0; row < region.height; row += b)
    {
        const size_t offset = BlockGridOffset(format, width, b, region.x / b, (region.y + row) / b);
        // The pointer is held to at most the end of the data and the size to what remains, so a
        // block row beyond the data is passed with size 0.
        DecompressTextureImage(format, region.width, b, source + std::min(offset, dataBytes),
                               offset < dataBytes ? dataBytes - offset : 0, region.width, b,
                               region.pixels + size_t(row) * region.width);
    }
    return region;
}

// Missing data or an empty image gives transparent black silently; a compressed format that can't
// be decoded piecewise gives opaque white with an error.
ColorRGBAf GetImagePixelWrapped(const void* data, int width, int height, TextureFormat format, bool clamp, int x,
                                int y)
{
    if (width <= 0 || height <= 0 || !data)
        return ColorRGBAf(0, 0, 0, 0);
    // Wrapping comes first, so both paths below receive coordinates inside the image.
    const int64_t wx = WrapCoordinate(x, width, clamp), wy = WrapCoordinate(y, height, clamp);
    if (DecodesAnyRegion(format))
        return ReadCompressedPixel(data, width, height, format, int(wx), int(wy));
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedFormat);
        return ColorRGBAf(1, 1, 1, 1);
    }
    return ReadPixelColor(PixelAt(data, width, format, wx, wy), format);
}

ColorRGBAf GetImagePixelBilinear(const void* data, int width, int height, TextureFormat format, bool clamp, float u,
                                 float v)
{
    if (IsCompressedTextureFormat(format) && !DecodesAnyRegion(format))
    {
        ErrorString(kUnsupportedFormat);
        return ColorRGBAf(1, 1, 1, 1);
    }
    if (width <= 0 || height <= 0 || !data)
        return ColorRGBAf(0, 0, 0, 0);
    // Far-off and non-finite coordinates are pinned to a range the integer steps can hold.
    auto position = [](float t, int size) {
        // A NaN or infinite coordinate samples from position 0. The limit of 1e15 is held exactly
        // by a double and leaves ample room in int64_t for the + 1 steps below.
        const double f = std::isfinite(t) ? double(t) * size : 0.0;
        return std::clamp(f, -1e15, 1e15);
    };
    const double fx = position(u, width), fy = position(v, height);
    // floor, not truncation, keeps the weights in [0, 1] for negative positions. With u = 0.3 and
    // width 4, fx is 1.2: pixel 1 weighs 0.8 and pixel 2 weighs 0.2.
    const double flx = std::floor(fx), fly = std::floor(fy);
    const int64_t x0 = int64_t(flx), y0 = int64_t(fly);
    const float tx = float(fx - flx), ty = float(fy - fly);
    ColorRGBAf s[4];
    // When all four neighbours lie inside, a single 2 × 2 decode replaces four separate block
    // decodes. GetImagePixels rejects rectangles crossing the edge, so those cases take the
    // wrapped loop.
    if (DecodesAnyRegion(format) && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
        GetImagePixels(data, width, height, format, int(x0), int(y0), 2, 2, s);
    else
        for (int i = 0; i < 4; ++i)
        {
            // Bit 0 of i picks the column and bit 1 the row, the same order in which
            // GetImagePixels fills s. Each neighbour wraps on its own: at u = 1 and width 4, x0 =
            // 4 becomes 0 when repeating and 3 when clamping.
            const int64_t sx = WrapCoordinate(x0 + (i & 1), width, clamp);
            const int64_t sy = WrapCoordinate(y0 + (i >> 1), height, clamp);
            s[i] = DecodesAnyRegion(format) ? ReadCompressedPixel(data, width, height, format, int(sx), int(sy))
                                            : ReadPixelColor(PixelAt(data, width, format, sx, sy), format);
        }
    ColorRGBAf result;
    // Blends along x within each row, then along y between the two rows.
    for (int c = 0; c < 4; ++c)
        result[c] = (s[0][c] * (1 - tx) + s[1][c] * tx) * (1 - ty) + (s[2][c] * (1 - tx) + s[3][c] * tx) * ty;
    return result;
}

bool GetImagePixels(const void* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* out)
{
    // The colour type is settled by the two converters passed on: one for decoded RGBA bytes, one
    // for raw pixels.
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out, ToFloat, ReadPixelColor);
}

bool GetImagePixels32(const void* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* out)
{
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out, Bytes32,
                         ReadPixelColor32);
}
