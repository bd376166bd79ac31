#pragma once
// Pixel formats: the values every texture, upload path and CPU image speaks, with their
// per-format arithmetic and the decode constants of texture usage modes.
#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatTwoBytes21 = 21, ///< two bytes a pixel, channels not defined here
    kTexFormatOpaque22 = 22,   ///< valid, but no layout or size here
    kTexFormatRGBFloat = 23,   ///< CPU images only
    kTexFormatCrunch28 = 28,
    kTexFormatCrunch29 = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatOpaque60 = 60,
    kTexFormatOpaque61 = 61,
    kTexFormatCount = 62, ///< one past the largest value
};

namespace TextureFormatDetail
{
inline constexpr uint64_t Bits(int first, int last)
{
    return ((~uint64_t(0)) >> (63 - last)) & ~((uint64_t(1) << first) - 1);
}
inline constexpr bool InMask(uint64_t mask, int format)
{
    return uint32_t(format) < 64u && ((mask >> format) & 1u) != 0;
}
inline constexpr uint64_t kValid = Bits(1, 22) | Bits(30, 36) | Bits(41, 61);
inline constexpr uint64_t kCpuImage = Bits(1, 8) | Bits(13, 21) | Bits(23, 23);
inline constexpr uint64_t kCompressed = Bits(10, 12) | Bits(28, 36) | Bits(41, 59);
inline constexpr uint64_t kAlpha = Bits(1, 2) | Bits(4, 6) | Bits(9, 9) | Bits(11, 14) | Bits(17, 17) |
                                   Bits(20, 20) | Bits(31, 31) | Bits(33, 33) | Bits(36, 36) | Bits(46, 47) |
                                   Bits(54, 59);
inline constexpr uint64_t kHalf = Bits(15, 17);
inline constexpr uint64_t kFloat = Bits(6, 6) | Bits(18, 20) | Bits(23, 23);
inline constexpr uint64_t kFourByFour = Bits(10, 12) | Bits(34, 36) | Bits(41, 47);
} // namespace TextureFormatDetail

/// Bytes of one pixel; 0 for block-compressed and layout-less values.
int GetBytesPerPixel(int format);
/// width × bytes per pixel, no alignment; 0 when that does not fit 32 bits.
int GetRowBytesFromWidthAndFormat(int width, int format);
/// Spare bytes after every image buffer's pixels.
inline int GetImageBufferPadding(int format) { return 16; }

inline bool IsValidTextureFormat(int format) { return TextureFormatDetail::InMask(TextureFormatDetail::kValid, format); }
/// The formats an ImageView or ImageBuffer may hold pixels in.
inline bool IsCPUImageFormat(int format) { return TextureFormatDetail::InMask(TextureFormatDetail::kCpuImage, format); }
inline bool IsCompressedTextureFormat(int format)
{
    return TextureFormatDetail::InMask(TextureFormatDetail::kCompressed, format);
}
/// R16 counts as carrying alpha.
inline bool HasAlphaTextureFormat(int format) { return TextureFormatDetail::InMask(TextureFormatDetail::kAlpha, format); }
inline bool IsHalfTextureFormat(int format) { return TextureFormatDetail::InMask(TextureFormatDetail::kHalf, format); }
inline bool IsFloatTextureFormat(int format) { return TextureFormatDetail::InMask(TextureFormatDetail::kFloat, format); }
inline bool IsHalfOrFloatTextureFormat(int format) { return IsHalfTextureFormat(format) || IsFloatTextureFormat(format); }

// The compressed families that messages name.
inline bool IsDXTTextureFormat(int format) { return format >= 10 && format <= 12; }
inline bool IsCrunchTextureFormat(int format) { return format == 28 || format == 29; }
inline bool IsPVRTCTextureFormat(int format) { return format >= 30 && format <= 33; }
inline bool IsETCTextureFormat(int format) { return format == 34; }
inline bool IsATCTextureFormat(int format) { return format == 35 || format == 36; }
inline bool IsEACTextureFormat(int format) { return format >= 41 && format <= 44; }
inline bool IsETC2TextureFormat(int format) { return format >= 45 && format <= 47; }
inline bool IsASTCTextureFormat(int format) { return format >= 48 && format <= 59; }

/// The smallest mip level side the format stores (16 and 8 for PVRTC, 4 for 4×4 blocks).
int GetTextureFormatMinDimension(int format);
/// 4 for the 4×4-block formats, 1 otherwise (PVRTC and ASTC included).
inline int GetTextureFormatBlockSize(int format)
{
    return TextureFormatDetail::InMask(TextureFormatDetail::kFourByFour, format) ? 4 : 1;
}

/// Bytes of one image; 0 when the size is above INT32_MAX or the format has none.
int CalculateImageSize(int width, int height, int format);
/// floor(log2(max side)) + 1; 0 when every side is 0.
int CalculateMipMapCount3D(int width, int height, int depth);
/// Bytes of mip levels 0 .. mipCount − 1; 0 when the sum is above INT32_MAX.
int CalculateImageMipMapSize(int width, int height, int format, int mipCount);
int CalculateImageFullMipMapSize(int width, int height, int format);

// Render-texture format classes used by the sampler setup.
inline bool IsDepthRTFormat(int format) { return format == 1 || format == 3; }
inline bool IsHalfRTFormat(int format) { return format == 2 || format == 13 || format == 15 || IsDepthRTFormat(format); }
inline bool IsFloatRTFormat(int format) { return format == 11 || format == 12 || format == 14; }

struct TextureDecodeValues
{
    float x, y, z, w;
};
/// The vector shaders undo a texture usage mode with.
TextureDecodeValues GetTextureDecodeValues(int usageMode, bool linear);
/// The same, scaled by an intensity given in gamma space.
TextureDecodeValues GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity);
