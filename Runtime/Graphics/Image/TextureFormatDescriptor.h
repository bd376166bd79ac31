#pragma once
// The channel description of each CPU-image format that the blitter converts through.
#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

enum TextureFormatDataKind : uint32_t
{
    kFormatDataNone = 0,
    kFormatDataInteger = 1,  ///< channels packed in one little-endian word
    kFormatDataFloat = 256,  ///< 32-bit float components
    kFormatDataHalf = 65536, ///< 16-bit half-float components
};

/// Integer formats: (bits, position, mask) in the pixel word. Float and half formats:
/// (present, component index, 1 << index). Absent: all zero.
struct TextureFormatChannel
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};

struct TextureFormatDescriptor
{
    uint32_t kind;
    uint32_t bytesPerPixel;
    TextureFormatChannel luminance; ///< zero in every descriptor
    TextureFormatChannel alpha;
    TextureFormatChannel red;
    TextureFormatChannel green;
    TextureFormatChannel blue;
};

namespace TextureFormatDescriptorDetail
{
inline constexpr TextureFormatChannel kNo = {0, 0, 0};
inline constexpr TextureFormatChannel Int(uint32_t bits, uint32_t shift)
{
    return {bits, shift, ((1u << bits) - 1u) << shift};
}
inline constexpr TextureFormatChannel Comp(uint32_t index) { return {1, index, 1u << index}; }

inline constexpr TextureFormatDescriptor Describe(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return {kFormatDataInteger, 1, kNo, Int(8, 0), kNo, kNo, kNo};
    case kTexFormatARGB4444: return {kFormatDataInteger, 2, kNo, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0)};
    case kTexFormatRGB24: return {kFormatDataInteger, 3, kNo, kNo, Int(8, 0), Int(8, 8), Int(8, 16)};
    case kTexFormatRGBA32: return {kFormatDataInteger, 4, kNo, Int(8, 24), Int(8, 0), Int(8, 8), Int(8, 16)};
    case kTexFormatARGB32: return {kFormatDataInteger, 4, kNo, Int(8, 0), Int(8, 8), Int(8, 16), Int(8, 24)};
    case kTexFormatARGBFloat: return {kFormatDataFloat, 16, kNo, Comp(0), Comp(1), Comp(2), Comp(3)};
    case kTexFormatRGB565: return {kFormatDataInteger, 2, kNo, kNo, Int(5, 11), Int(6, 5), Int(5, 0)};
    case kTexFormatBGR24: return {kFormatDataInteger, 3, kNo, kNo, Int(8, 16), Int(8, 8), Int(8, 0)};
    case kTexFormatRGBA4444: return {kFormatDataInteger, 2, kNo, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4)};
    case kTexFormatBGRA32: return {kFormatDataInteger, 4, kNo, Int(8, 24), Int(8, 16), Int(8, 8), Int(8, 0)};
    case kTexFormatRHalf: return {kFormatDataHalf, 2, kNo, kNo, Comp(0), kNo, kNo};
    case kTexFormatRGHalf: return {kFormatDataHalf, 4, kNo, kNo, Comp(0), Comp(1), kNo};
    case kTexFormatRGBAHalf: return {kFormatDataHalf, 8, kNo, Comp(3), Comp(0), Comp(1), Comp(2)};
    case kTexFormatRFloat: return {kFormatDataFloat, 4, kNo, kNo, Comp(0), kNo, kNo};
    case kTexFormatRGFloat: return {kFormatDataFloat, 8, kNo, kNo, Comp(0), Comp(1), kNo};
    case kTexFormatRGBFloat: return {kFormatDataFloat, 12, kNo, kNo, Comp(0), Comp(1), Comp(2)};
    case kTexFormatRGBAFloat: return {kFormatDataFloat, 16, kNo, Comp(3), Comp(0), Comp(1), Comp(2)};
    default: return {kFormatDataNone, 0, kNo, kNo, kNo, kNo, kNo};
    }
}
} // namespace TextureFormatDescriptorDetail

/// The row of format; kind kFormatDataNone for formats without one (21 and all non-CPU formats).
const TextureFormatDescriptor& GetTextureFormatDescriptor(int format);
