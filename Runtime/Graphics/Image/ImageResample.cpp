/*
 * Resizes one image view into another with stb_image_resize. GetResampleFormat picks a working
 * format from the two sides' formats, the source is converted to it if needed, ResampleImage
 * filters, and the result is converted to the destination's format if that differs. BlitImage does
 * both conversions, so temporaries exist only for a side that isn't already in the working format.
 */
#include "Runtime/Graphics/Image/ImageResample.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/BlitImage.h"

// The resizer's working memory comes from the temporary label, 16-byte aligned.
#define STBIR_MALLOC(size, context) ORVEX_MALLOC_ALIGNED(kMemTempAlloc, (size), 16)
// Both macros must be defined before the include below, whose implementation falls back to its own
// allocator otherwise. The context argument is ignored.
#define STBIR_FREE(ptr, context) ORVEX_FREE(kMemTempAlloc, (ptr))
#include "Runtime/Graphics/Image/StbImageResizeImplementation.h"

namespace
{
// How the resizer should view a pixel; alphaChannel is the index of alpha within it, or
// STBIR_ALPHA_CHANNEL_NONE.
struct ResampleLayout
{
    stbir_datatype type;
    int channels;
    int alphaChannel;
};

// Colour order doesn't matter, since colour channels are filtered alike; only alpha's position
// does, because the resizer weights colour by it. The default serves RGBAFloat, so a format added
// to GetResampleFormat needs its own case here.
ResampleLayout LayoutOf(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return {STBIR_TYPE_UINT8, 1, 0};
    case kTexFormatRGB24:
    case kTexFormatBGR24: return {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE};
    case kTexFormatRGBA32:
    case kTexFormatBGRA32: return {STBIR_TYPE_UINT8, 4, 3};
    case kTexFormatARGB32: return {STBIR_TYPE_UINT8, 4, 0};
    case kTexFormatRGBFloat: return {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE};
    case kTexFormatARGBFloat: return {STBIR_TYPE_FLOAT, 4, 0};
    default: return {STBIR_TYPE_FLOAT, 4, 3}; // RGBAFloat
    }
}

void ResampleImage(const ImageView& dst, const ImageView& src)
{
    const ResampleLayout layout = LayoutOf(src.GetFormat());
    // Chosen for each axis on its own, an unchanged size counting as enlarging: 64 × 64 to 32 ×
    // 128 uses Mitchell across and the cubic B-spline down.
    const stbir_filter horizontal = dst.GetWidth() < src.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter vertical = dst.GetHeight() < src.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    int context = 0;
    stbir_resize(src.GetImageData(), src.GetWidth(), src.GetHeight(), src.GetRowBytes(), dst.GetImageData(),
                 dst.GetWidth(), dst.GetHeight(), dst.GetRowBytes(), layout.type, layout.channels,
                 layout.alphaChannel, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical,
                 STBIR_COLORSPACE_LINEAR, &context);
}
} // namespace

TextureFormat GetResampleFormat(TextureFormat src, TextureFormat dst)
{
    // The order is the priority: the first entry matching either side wins. RGBA32 to RGB24 works
    // in RGB24, so alpha is dropped before filtering.
    static const TextureFormat kDirect[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                            kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                            kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (TextureFormat f : kDirect)
        if (f == src || f == dst)
            return f;
    // Packed 16-bit formats can't be filtered directly and are widened to bytes; ARGB4444 with
    // RGB565 works in ARGB32, and then both sides are converted.
    if (src == kTexFormatARGB4444 || dst == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (src == kTexFormatRGBA4444 || dst == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (src == kTexFormatRGB565 || dst == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

void BlitImageResample(const ImageView& dst, const ImageView& src)
{
    const TextureFormat working = GetResampleFormat(src.GetFormat(), dst.GetFormat());
    if (working == kTexFormatNone)
        return;
    const bool srcIn = src.GetFormat() == working, dstIn = dst.GetFormat() == working;
    ImageBuffer convertedSource, resampled;
    if (!srcIn)
    {
        convertedSource.Init(src.GetWidth(), src.GetHeight(), working);
        BlitImage(convertedSource, src, kBlitCopy);
    }
    if (!dstIn)
        resampled.Init(dst.GetWidth(), dst.GetHeight(), working);
    const ImageView& from = srcIn ? src : convertedSource;
    const ImageView& to = dstIn ? dst : resampled;
    // A temporary without pixels ends the call here, before anything is written to dst.
    if (!from.HasPixels() || !to.HasPixels())
        return;
    ResampleImage(to, from);
    if (!dstIn)
        BlitImage(dst, resampled, kBlitCopy);
}
