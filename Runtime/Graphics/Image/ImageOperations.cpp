// Contents: ImageView::FlipImageY and ClearImage; CreateMipMap; PadImageEdges;
// CopyCompressedImagePadded.
#include "Runtime/Graphics/Image/ImageOperations.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/TextureFormatDescriptor.h"

// Swaps rows from the outside inwards, so an odd middle row stays put: with height 5, rows 0 and
// 4, then 1 and 3. Only pixel bytes move; padding at the row ends stays.
void ImageView::FlipImageY()
{
    if (!m_Image || m_Height <= 1)
        return;
    const TextureFormatDescriptor& d = GetTextureFormatDescriptor(m_Format);
    // For these formats the image is left as it is, without a message.
    if (d.kind == kFormatDataNone || d.bytesPerPixel == 0 || (d.kind == kFormatDataInteger && d.bytesPerPixel > 4))
        return;
    // Every pixel of every kind is a whole number of bytes, so a row swaps as its bytes.
    const size_t bytes = size_t(m_Width) * d.bytesPerPixel;
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(GetRowPtr(top), GetRowPtr(top) + bytes, GetRowPtr(bottom));
}

// Bit 0 of clearMask selects the colour channels and bit 1 alpha; channels not selected keep their
// values. The float check comes first, so the error is logged even for a view without pixels.
void ImageView::ClearImage(const ColorRGBA32& color, int clearMask)
{
    if (IsHalfOrFloatTextureFormat(m_Format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (!m_Image)
        return;
    const TextureFormatDescriptor& d = GetTextureFormatDescriptor(m_Format);
    if (d.kind != kFormatDataInteger || d.bytesPerPixel < 1 || d.bytesPerPixel > 4)
        return;
    // Keeps the channel's top bits and moves them into place: 255 in a 5-bit channel at shift 11
    // becomes 31 << 11 = 0xF800. A channel the format lacks adds nothing.
    auto place = [](const TextureFormatChannel& c, uint8_t value) {
        return c.bits ? (uint32_t(value) >> (8 - c.bits)) << c.shift : 0u;
    };
    const uint32_t fill = place(d.red, color.r) | place(d.green, color.g) | place(d.blue, color.b) |
                          place(d.alpha, color.a);
    uint32_t mask = 0;
    if (clearMask & 1)
        mask |= d.red.mask | d.green.mask | d.blue.mask;
    if (clearMask & 2)
        mask |= d.alpha.mask;
    // Happens, for example, when only alpha is to be cleared and the format has none.
    if (!mask)
        return;
    const int bpp = int(d.bytesPerPixel);
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* p = GetRowPtr(y);
        for (int x = 0; x < m_Width; ++x, p += bpp)
        {
            // Assembled byte by byte, lowest first, which suits 1 to 4 bytes per pixel and depends
            // on neither alignment nor the CPU's byte order.
            uint32_t pixel = 0;
            for (int i = 0; i < bpp; ++i)
                pixel |= uint32_t(p[i]) << (8 * i);
            // With mask 0xFF000000, fill 0x80112233 over pixel 0xFF445566 gives 0x80445566.
            pixel = (fill & mask) | (pixel & ~mask);
            for (int i = 0; i < bpp; ++i)
                p[i] = uint8_t(pixel >> (8 * i));
        }
    }
}

// Fills in the levels behind the first one, each made from the level before it. They lie tightly
// packed one after another, so pixels must have room for the whole chain and rows carry no
// padding.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    const int bpp = GetBytesPerPixel(format);
    if (!pixels || !IsCPUImageFormat(format) || bpp == 0)
        return;
    const int levels = CalculateMipMapCount3D(width, height, depth);
    uint8_t* level = pixels;
    uint8_t* scratch = nullptr;
    int w = width, h = height, d = std::max(depth, 1);
    for (int l = 1; l < levels; ++l)
    {
        // Sides halve rounding down and stop at 1: 8×2 becomes 4×1, 2×1, 1×1.
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        const size_t sliceBytes = size_t(w) * h * bpp, newSliceBytes = size_t(nw) * nh * bpp;
        // The next level starts after all d slices of this one: 4×4×2 at 4 bytes per pixel puts it
        // 128 bytes on.
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
            BlitImage(ImageView(nw, nh, nw * bpp, format, next), ImageView(w, h, w * bpp, format, level),
                      kBlitBilinearScale);
        else
        {
            // One slice of the first volume level plus a pixel is enough for every later one.
            if (!scratch)
                scratch = static_cast<uint8_t*>(ORVEX_MALLOC(kMemTempAlloc, newSliceBytes + bpp));
            // Output slice s blends source slices 2s and 2s + 1, each scaled down first. With an
            // odd depth the last slice is not used: depth 5 gives 2 slices, made from 0 to 3.
            for (int s = 0; s < nd; ++s)
            {
                uint8_t* out = next + newSliceBytes * s;
                BlitImage(ImageView(nw, nh, nw * bpp, format, out),
                          ImageView(w, h, w * bpp, format, level + sliceBytes * (2 * s)), kBlitBilinearScale);
                BlitImage(ImageView(nw, nh, nw * bpp, format, scratch),
                          ImageView(w, h, w * bpp, format, level + sliceBytes * (2 * s + 1)), kBlitBilinearScale);
                // The sum is taken as int, so it cannot wrap; the average rounds down, 10 and 13
                // giving 11.
                for (size_t i = 0; i < newSliceBytes; ++i)
                    out[i] = uint8_t((scratch[i] + out[i]) >> 1);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (scratch)
        ORVEX_FREE(kMemTempAlloc, scratch);
}

// Repeats the last valid column to the right and the last valid row onwards: for 5×3 valid pixels
// in an 8×4 view, columns 5 to 7 copy column 4 and row 3 copies row 2.
void PadImageEdges(const ImageView& view, int validWidth, int validHeight)
{
    if (!view.HasPixels() || validWidth < 1 || validHeight < 1)
        return;
    const int bpp = GetBytesPerPixel(view.GetFormat());
    // A valid size beyond the view is cut to it, which leaves nothing to pad in that direction.
    const int vw = std::min(validWidth, view.GetWidth()), vh = std::min(validHeight, view.GetHeight());
    for (int y = 0; y < vh; ++y)
    {
        uint8_t* row = view.GetRowPtr(y);
        for (int x = vw; x < view.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * bpp, row + size_t(vw - 1) * bpp, bpp);
    }
    // Taken after the columns are padded, so the copied row is already full width and the corner
    // gets the last valid pixel.
    const uint8_t* last = view.GetRowPtr(vh - 1);
    for (int y = vh; y < view.GetHeight(); ++y)
        std::memcpy(view.GetRowPtr(y), last, size_t(view.GetWidth()) * bpp);
}

// Copies whole 4×4 blocks, cropping to the smaller of the two sizes. Without clear, destination
// blocks outside the source keep their old bytes.
void CopyCompressedImagePadded(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* dest, int destWidth, int destHeight, bool clear)
{
    if (!source || !dest || sourceWidth < 0 || sourceHeight < 0)
        return;
    const bool eightBytes = format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4 ||
                            format == kTexFormatEAC_R || format == kTexFormatEAC_R_SIGNED ||
                            format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA1;
    // Every format not listed above counts as 16 bytes per block.
    const size_t blockBytes = eightBytes ? 8 : 16;
    const int destBlocks = (destWidth + 3) / 4, destRows = (destHeight + 3) / 4;
    const int srcBlocks = std::min((sourceWidth + 3) / 4, destBlocks);
    const int srcRows = std::min((sourceHeight + 3) / 4, destRows);
    // The source pitch uses the uncropped width, so cropped blocks are still stepped over. A
    // 10-pixel row of 8-byte blocks takes 3 blocks, 24 bytes; a 16-pixel destination row takes 32.
    const size_t srcPitch = size_t((sourceWidth + 3) / 4) * blockBytes, destPitch = size_t(destBlocks) * blockBytes;
    for (int r = 0; r < srcRows; ++r)
    {
        uint8_t* out = dest + destPitch * r;
        std::memcpy(out, source + srcPitch * r, size_t(srcBlocks) * blockBytes);
        if (clear)
            std::memset(out + size_t(srcBlocks) * blockBytes, 0, destPitch - size_t(srcBlocks) * blockBytes);
    }
    // Block rows below the source are zeroed as one run, since destination rows are contiguous.
    if (clear && destRows > srcRows)
        std::memset(dest + destPitch * srcRows, 0, destPitch * (destRows - srcRows));
}
