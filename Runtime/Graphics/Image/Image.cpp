/*
 * Manages CPU image memory: views that describe borrowed pixels, and buffers that own one aligned
 * block. The block pointer alone tells whether an image holds pixels; the size and format fields
 * are set even when it is null. Reformat may keep the old block and leaves stale pixels in it,
 * SetImage reformats and then copies, and ResampleInto blits the old pixels into a new block
 * before freeing the old one.
 */
#include "Runtime/Graphics/Image/Image.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/BlitImage.h"

namespace
{
bool HoldsPixels(int width, int height, int format)
{
    return width >= 1 && height >= 1 && IsCPUImageFormat(format);
}

// Bytes of the rows alone, or -1 when they do not fit a 32-bit size.
int64_t ImageBytes(int width, int height, int format)
{
    // The first cast makes the whole product 64-bit, so the limit is tested on the true size.
    const int64_t bytes = int64_t(width) * GetBytesPerPixel(format) * height;
    return bytes > INT32_MAX ? -1 : bytes;
}
} // namespace

void ImageView::Init(int width, int height, int rowBytes, TextureFormat format, void* pixels)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Image = pixels && HoldsPixels(width, height, format) ? static_cast<uint8_t*>(pixels) : nullptr;
}

ImageView ImageView::GetSubImage(int x, int y, int width, int height) const
{
    if (!m_Image)
        return ImageView(0, 0, m_RowBytes, m_Format, nullptr);
    // The origin is clamped first and the size is then measured from it, so a negative x shifts
    // the rectangle instead of trimming it: x = -2 with width 5 gives columns 0 to 4.
    const int x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int y0 = std::clamp(y, 0, m_Height);
    int w = int(std::min<int64_t>(int64_t(x0) + width, m_Width) - x0);
    int h = int(std::min<int64_t>(int64_t(y0) + height, m_Height) - y0);
    if (w < 1)
        w = 0;
    if (h < 1)
        h = 0;
    // The sub-view keeps the parent's stride, so its rows step through the parent's memory.
    uint8_t* pixels = m_Image + int64_t(y0) * m_RowBytes + int64_t(x0) * GetBytesPerPixel(m_Format);
    return ImageView(w, h, m_RowBytes, m_Format, w && h ? pixels : nullptr);
}

ImageBuffer::~ImageBuffer() { Release(); }

void ImageBuffer::Release()
{
    if (m_Image)
        ORVEX_FREE(kMemNewDelete, m_Image);
    m_Image = nullptr;
}

uint8_t* ImageBuffer::AllocateBlock(int width, int height, TextureFormat format)
{
    if (!HoldsPixels(width, height, format))
        return nullptr;
    const int64_t bytes = ImageBytes(width, height, format);
    if (bytes < 0)
        return nullptr;
    // The padding lies after the last row and is not counted in the row bytes.
    return static_cast<uint8_t*>(
        ORVEX_MALLOC_ALIGNED(kMemNewDelete, size_t(bytes) + GetImageBufferPadding(format), 16));
}

void ImageBuffer::Init(int width, int height, TextureFormat format)
{
    Release();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_Image = AllocateBlock(width, height, format);
}

void ImageBuffer::Reformat(int width, int height, TextureFormat format, bool exact)
{
    // The capacity is worked out from the current fields, as the block's real size is not stored.
    // After a shrink that kept its block, a later growth is therefore measured against the smaller
    // size.
    const int64_t oldSize = int64_t(m_Height) * m_RowBytes + GetBytesPerPixel(m_Format);
    const int newRowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newSize = int64_t(height) * newRowBytes + GetBytesPerPixel(format);
    // An image without pixels, or one too large to allocate, drops the block even if it would fit
    // by size.
    const bool keep = m_Image && HoldsPixels(width, height, format) && ImageBytes(width, height, format) >= 0 &&
                      oldSize >= newSize && (!exact || oldSize == newSize);
    if (!keep)
    {
        Release();
        m_Image = AllocateBlock(width, height, format);
    }
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = newRowBytes;
}

void ImageBuffer::SetImage(const ImageView& source, bool exact)
{
    // Reformatting could free the very pixels about to be copied.
    if (&source == this)
        return;
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    // Size and format now match, so this is a plain row copy.
    BlitImage(*this, source, kBlitCopy);
}

void ImageBuffer::ReformatImage(int width, int height, TextureFormat format, int blitMode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ResampleInto(width, height, format, blitMode);
}

void ImageBuffer::ResampleInto(int width, int height, TextureFormat format, int blitMode)
{
    // The new block must exist beside the old one, since the current pixels are the source of the
    // blit.
    uint8_t* block = AllocateBlock(width, height, format);
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // If the allocation was refused, the view is empty and the blit does nothing; the image then
    // ends up without pixels but with the new fields.
    BlitImage(ImageView(width, height, rowBytes, format, block), *this, blitMode);
    // Must follow the blit, which still reads the old block.
    Release();
    m_Image = block;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
}
