// Contents: the scaling steps; the integer scaler with its row cache; the float path;
// BlitImage and BlitImageRegion.
#include "Runtime/Graphics/Image/BlitImage.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Graphics/Image/ImageScalers.h"
#include "Runtime/Graphics/Image/TextureFormatDescriptor.h"

namespace
{
// Output pixel i samples the source at start + i * step, with the source index above bit 16 and
// the fraction in the low 16 bits.
struct Steps
{
    int64_t start, step;
};

// 16.16 positions along one axis.
Steps BilinearSteps(int srcSize, int dstSize)
{
    // The products below need 64 bits: a side of 32768 times 65536 no longer fits a 32-bit int.
    const int64_t s = srcSize, d = dstSize;
    if (d < s)
    {
        // Samples at pixel centres.
        const int64_t step = s * 65536 / d;
        // Shrinking 4 to 2 gives step 131072 and start 32768, so the samples fall at 0.5 and 2.5,
        // midway between two pixels. Enlarging 2 to 4 takes the other return: step 21845 and a
        // last position of 65535, just short of pixel 1.
        return {step / 2 - 32768, step};
    }
    // The first sample on the first source pixel, the last on or just before the last.
    return {0, (s * 65536 - 65536) / (d > 1 ? d - 1 : 1)};
}

Steps PointSteps(int srcSize, int dstSize)
{
    const int64_t step = int64_t(srcSize) * 65536 / dstSize;
    // Half a step of offset samples the middle of the span each output pixel covers. Shrinking 4
    // to 2 picks pixels 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1.
    return {step / 2, step};
}

// Source row of a 16.16 vertical position, kept inside the image.
int SourceRow(int64_t v, int height)
{
    // The shift drops the fraction: 114688 (1.75) gives row 1. Callers pass the fraction to the
    // row scaler separately.
    const int64_t r = v >> 16;
    return int(std::clamp<int64_t>(r, 0, height - 1));
}

void CopyOverlap(const ImageView& dst, const ImageView& src)
{
    // Both views must have the same format here, since the byte count comes from src alone. Rows
    // go one at a time because the two strides may differ.
    const int rows = std::min(src.GetHeight(), dst.GetHeight());
    const size_t bytes = size_t(std::min(src.GetWidth(), dst.GetWidth())) * GetBytesPerPixel(src.GetFormat());
    for (int y = 0; y < rows; ++y)
        std::memmove(dst.GetRowPtr(y), src.GetRowPtr(y), bytes);
}

void ConvertOverlap(const ImageView& dst, const ImageView& src)
{
    // One conversion object serves all rows, so a two-step conversion allocates its scratch row
    // once.
    RowConversion conversion;
    if (!conversion.Init(src.GetFormat(), dst.GetFormat()))
        return;
    const int rows = std::min(src.GetHeight(), dst.GetHeight());
    const int width = std::min(src.GetWidth(), dst.GetWidth());
    for (int y = 0; y < rows; ++y)
        conversion.Convert(dst.GetRowPtr(y), src.GetRowPtr(y), width);
}

TextureFormat BilinearWorkingFormat(TextureFormat a, TextureFormat b)
{
    // The order is a preference: the first entry equal to either format wins, so RGB565 with RGB24
    // is blended in RGB24. A hit is one of the two formats, which leaves at most one side to
    // convert.
    static const TextureFormat kOrder[] = {kTexFormatARGB32, kTexFormatBGRA32,   kTexFormatRGBA32,
                                           kTexFormatRGB24,  kTexFormatBGR24,    kTexFormatRGB565,
                                           kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8};
    for (TextureFormat f : kOrder)
        if (f == a || f == b)
            return f;
    // Neither format is listed, so both sides are converted around the scaling.
    return kTexFormatARGB32;
}

// The two most recent converted source rows: row r always ends up in slot 0.
class SourceRowCache
{
public:
    // The view, the conversion and both slots are borrowed and must outlive the cache. Without a
    // conversion the slots are not touched and may be null.
    SourceRowCache(const ImageView& src, RowConversion* conversion, uint8_t* slot0, uint8_t* slot1)
        : m_Src(src), m_Conversion(conversion), m_Slot{slot0, slot1}
    {
    }

    // For each output row, ask for slot 0 first and then slot 1. When the position moves from row
    // 4 to row 5, row 5 is already in slot 1 and is swapped into slot 0, so just row 6 needs
    // converting.
    const uint8_t* Row(int slot, int row)
    {
        if (!m_Conversion)
            return m_Src.GetRowPtr(row);
        // Enlarging maps several output rows to one source row, and the repeats end here.
        if (m_Cached[slot] == row)
            return m_Slot[slot];
        const int other = 1 - slot;
        if (m_Cached[other] == row && m_Slot[other])
        {
            // Pointers and row numbers must be swapped together, or a slot would be labelled with
            // the other slot's row.
            std::swap(m_Slot[0], m_Slot[1]);
            std::swap(m_Cached[0], m_Cached[1]);
            return m_Slot[slot];
        }
        // The full source width is converted, since the horizontal steps may reach any pixel of
        // the row.
        m_Conversion->Convert(m_Slot[slot], m_Src.GetRowPtr(row), m_Src.GetWidth());
        m_Cached[slot] = row;
        return m_Slot[slot];
    }

private:
    const ImageView& m_Src;
    RowConversion* m_Conversion;
    uint8_t* m_Slot[2];
    // No row has the number -1, so the first request for a slot always misses.
    int m_Cached[2] = {-1, -1};
};

// Scales in one working format, converting source rows before the scaler and output rows after it
// as needed. Both sizes must be at least 1, because the step functions divide by the destination
// size.
void ScaleInteger(const ImageView& dst, const ImageView& src, int mode)
{
    const TextureFormat srcFormat = src.GetFormat(), dstFormat = dst.GetFormat();
    TextureFormat working = srcFormat;
    if (srcFormat != dstFormat)
    {
        // Point sampling moves whole pixels, so the conversion goes on the side with the narrower
        // row: after scaling when the width shrinks, before it otherwise.
        if (mode == kBlitPointScale)
            working = dst.GetWidth() < src.GetWidth() ? srcFormat : dstFormat;
        else
            working = BilinearWorkingFormat(srcFormat, dstFormat);
    }
    // Point scaling needs just the pixel size, while blending depends on the channel layout and so
    // on the format.
    RowScaler scaler = mode == kBlitPointScale ? GetPointRowScaler(GetBytesPerPixel(working))
                                               : GetBilinearRowScaler(working);
    // The working format has no scaler, so ARGB32 replaces it, and now both sides may need a
    // conversion.
    if (!scaler)
    {
        working = kTexFormatARGB32;
        scaler = mode == kBlitPointScale ? GetPointRowScaler(4) : GetBilinearRowScaler(working);
    }

    RowConversion toWorking, fromWorking;
    const bool convertSource = working != srcFormat, convertDest = working != dstFormat;
    // This check comes before the allocation, so the early return has nothing to free and leaves
    // dst untouched.
    if ((convertSource && !toWorking.Init(srcFormat, working)) ||
        (convertDest && !fromWorking.Init(working, dstFormat)))
        return;

    // One block: the source rows (two for bilinear) and the destination row, each of the
    // widest converted width plus one pixel.
    const int sourceSlots = convertSource ? (mode == kBlitPointScale ? 1 : 2) : 0;
    // Bilinear with both sides converted takes three slots: two source rows, then the output row
    // at slotBytes * 2. With no conversion there is no block at all.
    const int slots = sourceSlots + (convertDest ? 1 : 0);
    const size_t slotBytes = size_t(std::max(src.GetWidth(), dst.GetWidth()) + 1) * GetBytesPerPixel(working);
    uint8_t* block = slots ? static_cast<uint8_t*>(ORVEX_MALLOC(kMemNewDelete, slotBytes * slots)) : nullptr;
    // If just the destination is converted, block is the output row; the cache receives it as slot
    // 0 but ignores it, having no conversion.
    SourceRowCache cache(src, convertSource ? &toWorking : nullptr, block,
                         sourceSlots == 2 ? block + slotBytes : nullptr);
    uint8_t* dstRow = convertDest ? block + slotBytes * sourceSlots : nullptr;

    const Steps sx = mode == kBlitPointScale ? PointSteps(src.GetWidth(), dst.GetWidth())
                                             : BilinearSteps(src.GetWidth(), dst.GetWidth());
    const Steps sy = mode == kBlitPointScale ? PointSteps(src.GetHeight(), dst.GetHeight())
                                             : BilinearSteps(src.GetHeight(), dst.GetHeight());
    for (int i = 0; i < dst.GetHeight(); ++i)
    {
        // The vertical position is kept in 64 bits, as i * step passes 32 bits on tall images.
        const int64_t v = sy.start + int64_t(i) * sy.step;
        const int r = SourceRow(v, src.GetHeight());
        // The last source row has nothing below it and is blended with itself.
        const int below = r + 1 < src.GetHeight() ? r + 1 : r;
        const uint8_t* row0 = cache.Row(0, r);
        // Point sampling never reads the row below.
        const uint8_t* row1 = mode == kBlitPointScale || below == r ? row0 : cache.Row(1, below);
        uint8_t* out = convertDest ? dstRow : dst.GetRowPtr(i);
        // The low 16 bits of v are the vertical fraction: 114688 selects rows 1 and 2 with
        // fraction 49152, or 0.75.
        scaler(out, row0, row1, dst.GetWidth(), sx.start, sx.step, uint32_t(v) & 65535, src.GetWidth());
        if (convertDest)
            fromWorking.Convert(dst.GetRowPtr(i), dstRow, dst.GetWidth());
    }
    if (block)
        ORVEX_FREE(kMemNewDelete, block);
}

// Bilinear between two images of one 16-byte float format.
void ScaleFloat4(const ImageView& dst, const ImageView& src)
{
    const Steps sx = BilinearSteps(src.GetWidth(), dst.GetWidth());
    const Steps sy = BilinearSteps(src.GetHeight(), dst.GetHeight());
    for (int i = 0; i < dst.GetHeight(); ++i)
    {
        const int64_t v = sy.start + int64_t(i) * sy.step;
        const int r = SourceRow(v, src.GetHeight());
        const int below = r + 1 < src.GetHeight() ? r + 1 : r;
        // Source rows are read in place, so this loop needs no row cache; the row choice matches
        // ScaleInteger.
        BilinearScaleFloat4Row(dst.GetRowPtr(i), src.GetRowPtr(r), src.GetRowPtr(below), dst.GetWidth(), sx.start,
                               sx.step, uint32_t(v) & 65535, src.GetWidth());
    }
}

// Expects at least one float or half side. It takes no mode, so point scaling also ends up
// bilinear here.
void ScaleFloatPath(const ImageView& dst, const ImageView& src)
{
    const bool srcFloat = IsHalfOrFloatTextureFormat(src.GetFormat());
    const bool dstFloat = IsHalfOrFloatTextureFormat(dst.GetFormat());
    if (srcFloat && dstFloat && src.GetFormat() != dst.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    // The float side sets the format of the scaling and of the temporary image. Half formats fail
    // the next test too.
    const TextureFormat stepFormat = srcFloat ? src.GetFormat() : dst.GetFormat();
    if (stepFormat != kTexFormatRGBAFloat && stepFormat != kTexFormatARGBFloat)
    {
        ErrorString("Bilinear floating-point blitter is only supported for RGBA float formats");
        return;
    }
    if (srcFloat && dstFloat)
        ScaleFloat4(dst, src);
    else if (dstFloat)
    {
        // The temporary has the source's size, so the overlap conversion covers the whole image
        // before scaling.
        ImageBuffer converted(src.GetWidth(), src.GetHeight(), stepFormat);
        ConvertOverlap(converted, src);
        ScaleFloat4(dst, converted);
    }
    else
    {
        // Scaling runs first in float, so values are reduced to integers once, after blending.
        ImageBuffer scaled(dst.GetWidth(), dst.GetHeight(), stepFormat);
        ScaleFloat4(scaled, src);
        ConvertOverlap(dst, scaled);
    }
}
} // namespace

void BlitImage(const ImageView& dst, const ImageView& src, int mode)
{
    if (!dst.HasPixels() || !src.HasPixels() || mode < kBlitCopy || mode > kBlitFilteredResample)
        return;
    // Format 21 has no channel description; nothing converts or copies it.
    if (GetTextureFormatDescriptor(src.GetFormat()).kind == kFormatDataNone ||
        GetTextureFormatDescriptor(dst.GetFormat()).kind == kFormatDataNone)
        return;
    // Handled before the size comparison, so this mode runs its filters even when the sizes are
    // equal.
    if (mode == kBlitFilteredResample)
    {
        BlitImageResample(dst, src);
        return;
    }
    // Equal sizes turn both scaling modes into a plain copy or conversion, which never builds
    // steps or a row cache.
    const bool scaling = mode != kBlitCopy && (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight());
    const bool convert = src.GetFormat() != dst.GetFormat();
    if (!scaling && !convert)
        CopyOverlap(dst, src);
    else if (!scaling)
        ConvertOverlap(dst, src);
    else if (IsHalfOrFloatTextureFormat(src.GetFormat()) || IsHalfOrFloatTextureFormat(dst.GetFormat()))
        ScaleFloatPath(dst, src);
    else
        ScaleInteger(dst, src, mode);
}

void BlitImageRegion(const ImageView& dst, int x, int y, const ImageView& src)
{
    if (!dst.HasPixels() || !src.HasPixels())
        return;
    // 64-bit sums keep x + width from overflowing for positions near the int limits.
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(dst.GetWidth(), int64_t(x) + src.GetWidth());
    const int64_t y1 = std::min<int64_t>(dst.GetHeight(), int64_t(y) + src.GetHeight());
    if (x1 <= x0 || y1 <= y0)
        return;
    const int w = int(x1 - x0), h = int(y1 - y0);
    // x0 - x is the number of columns clipped on the left. With x = -3, a source 10 wide and dst 8
    // wide, columns 3 to 9 of src land in columns 0 to 6 of dst.
    const ImageView from = src.GetSubImage(int(x0 - x), int(y0 - y), w, h);
    const ImageView to = dst.GetSubImage(int(x0), int(y0), w, h);
    BlitImage(to, from, kBlitCopy);
}
