/*
 * Computes the storage size of images, rows and mip chains, and the decode factors for texture
 * usage modes. CalculateImageSize applies the block or bits-per-pixel rule of a format and falls
 * back to the per-pixel byte table; the mip functions add up its results level by level. Sizes are
 * worked out in 64 bits and returned as int, with 0 for both a format without a size and a result
 * that does not fit. The functions keep no state.
 */
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
const uint8_t kBytesPerPixel[kTexFormatCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,  // 10-19
    16, 2, 0, 12,                  // 20-23; the rest carry no per-pixel size
};

// Rounds up for a non-negative x: 5 over 4 gives 2, and 0 gives 0.
int64_t CeilDiv(int64_t x, int64_t n) { return (x + n - 1) / n; }

// Despite the name, a size outside the int range becomes 0, not the nearest limit.
int ClampToInt32(int64_t size) { return size > INT32_MAX || size < 0 ? 0 : int(size); }

// Follows the sRGB curve below 1 and a plain 2.2 power above it, for intensities brighter than
// white. The separate case returns exactly 1 for 1, with no rounding from pow.
float GammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}
} // namespace

int GetBytesPerPixel(int format)
{
    // The cast turns a negative format into a huge number, so one comparison rejects both ends.
    return uint32_t(format) < uint32_t(kTexFormatCount) ? kBytesPerPixel[format] : 0;
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return ClampToInt32(int64_t(width) * GetBytesPerPixel(format));
}

int GetTextureFormatMinDimension(int format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return GetTextureFormatBlockSize(format);
}

int CalculateImageSize(int width, int height, int format)
{
    const int64_t w = width, h = height;
    // A zero side passes this test: DXT1 then yields 0 bytes, but PVRTC is raised to its minimum
    // and yields 32.
    if (w < 0 || h < 0)
        return 0;
    int64_t size;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
        size = CeilDiv(w, 4) * CeilDiv(h, 4) * 8;
        break;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
    case kTexFormatASTC_RGB_4x4:
    case kTexFormatASTC_RGBA_4x4:
        size = CeilDiv(w, 4) * CeilDiv(h, 4) * 16;
        break;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        size = (2 * std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) + 7) / 8;
        break;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        size = (4 * std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) + 7) / 8;
        break;
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        // Only the minimum of 4 is enforced; larger sides are not rounded to whole blocks, so 5×5
        // takes (100 + 7) / 8 = 13 bytes.
        size = (4 * std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) + 7) / 8;
        break;
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        size = (8 * std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) + 7) / 8;
        break;
    default:
        if (IsASTCTextureFormat(format))
        {
            // Starts at 5×5 because both 4×4 formats have their own case above; the RGBA one would
            // give remainder 5, past the end of the table.
            static const int kFootprint[5] = {5, 6, 8, 10, 12};
            const int n = kFootprint[(format - kTexFormatASTC_RGB_5x5) % 6];
            size = CeilDiv(w, n) * CeilDiv(h, n) * 16;
        }
        else
            size = h * w * GetBytesPerPixel(format);
        break;
    }
    return ClampToInt32(size);
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // Including 0 in the maximum keeps negative sides from reaching the cast, and the zero test is
    // needed because __builtin_clz(0) is undefined.
    const uint32_t largest = uint32_t(std::max(std::max(width, height), std::max(depth, 0)));
    return largest == 0 ? 0 : 32 - __builtin_clz(largest);
}

int CalculateImageMipMapSize(int width, int height, int format, int mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    int64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        // Shifting an int by 32 or more is undefined, and by level 31 the side would be 0 anyway.
        // A mipCount beyond the full chain adds further 1×1 levels.
        const int w = i < 31 ? std::max(1, width >> i) : 1;
        const int h = i < 31 ? std::max(1, height >> i) : 1;
        const int level = CalculateImageSize(w, h, format);
        // A level of 0 is ambiguous, so a 1×1 probe tells overflow from a format that has no size.
        if (level == 0 && CalculateImageSize(1, 1, format) != 0)
            return 0; // a level too large for 32 bits
        total += level;
        if (total > INT32_MAX)
            return 0;
    }
    return int(total);
}

int CalculateImageFullMipMapSize(int width, int height, int format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

TextureDecodeValues GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 1:
    case 7:
        return {linear ? 4.5947938f : 2.0f, 0.01f, 0.0f, 0.0f};
    case 2:
    case 5:
        return {linear ? 34.493244f : 5.0f, linear ? 2.2f : 1.0f, 0.0f, 0.0f};
    case 4:
        return {2.0f, 0.01f, -1.0f, 0.0f};
    default:
        return {1.0f, 0.01f, 0.0f, 0.0f};
    }
}

// Modes 1 and 7 double the intensity before the gamma conversion, whereas modes 2 and 5 scale
// after it. Linear mode 1 at 0.5 therefore gives GammaToLinear(1) = 1.
TextureDecodeValues GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity)
{
    switch (usageMode)
    {
    case 0:
        return {linear ? GammaToLinear(intensity) : intensity, 0.01f, 0.0f, 0.0f};
    case 1:
    case 7:
        return {linear ? GammaToLinear(2.0f * intensity) : 2.0f * intensity, 0.01f, 0.0f, 0.0f};
    case 2:
    case 5:
        if (linear)
            return {GammaToLinear(intensity) * 34.493244f, 2.2f, 0.0f, 0.0f};
        return {5.0f * intensity, 1.0f, 0.0f, 0.0f};
    // The remaining modes, such as 3 and 4, ignore intensity.
    default:
        return GetTextureDecodeValues(usageMode, linear);
    }
}
