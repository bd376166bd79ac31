#pragma once
// Pixel reads out of raw texture data: single pixels wrapped, clamped or bilinear, and
// rectangles as float or 32-bit colours, decompressing compressed data on the fly. Raw
// data has rows of width × bytes per pixel, or the format's compressed layout.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Color.h"

/// Transparent black after an error for a format without a reader.
ColorRGBAf ReadPixelColor(const void* pixel, TextureFormat format);
ColorRGBA32 ReadPixelColor32(const void* pixel, TextureFormat format);

/// No bounds test.
ColorRGBAf GetImagePixel(const ImageView& view, int x, int y);
/// Outside coordinates are clamped to the edge or repeated.
ColorRGBAf GetImagePixelWrapped(const void* data, int width, int height, TextureFormat format, bool clamp, int x,
                                int y);
/// Corner-aligned: (u, v) = (0, 0) is pixel (0, 0) exactly.
ColorRGBAf GetImagePixelBilinear(const void* data, int width, int height, TextureFormat format, bool clamp, float u,
                                 float v);
/// blockWidth × blockHeight colours row by row into out; false, with an error, for a bad
/// rectangle or a format without a reader.
bool GetImagePixels(const void* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* out);
bool GetImagePixels32(const void* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* out);

/// A rectangle of compressed data decoded to RGBA32: pixels (TempAlloc, freed by the caller)
/// has width × height texels whose first one is texel (x, y) of the image.
struct DecompressedImageRegion
{
    uint32_t* pixels = nullptr;
    int x = 0, y = 0, width = 0, height = 0;

    const uint8_t* Texel(int ix, int iy) const
    {
        return reinterpret_cast<const uint8_t*>(pixels + size_t(iy - y) * width + (ix - x));
    }
};
/// The block-aligned region around (x, y, w, h) (the whole image for PVRTC).
DecompressedImageRegion DecompressImageRegion(const void* data, int width, int height, TextureFormat format, int x,
                                              int y, int w, int h);
