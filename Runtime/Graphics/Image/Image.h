#pragma once
// CPU images: ImageView describes pixels it does not own, ImageBuffer owns its block.
// A record without pixels is empty, and every image operation ignores it.
#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Math/Color.h"

class ImageView
{
public:
    ImageView() = default;
    /// Keeps pixels only for a CPU-image format with both sides at least 1.
    ImageView(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    {
        Init(width, height, rowBytes, format, pixels);
    }
    void Init(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int row) const { return m_Image + int64_t(row) * m_RowBytes; }
    bool HasPixels() const { return m_Image != nullptr; }

    /// A view onto the sub-rectangle clamped to this one; empty when nothing is left.
    ImageView GetSubImage(int x, int y, int width, int height) const;

    /// Reverses the order of the rows in place.
    void FlipImageY();
    /// Sets the channels the mask names (bit 0: red, green and blue; bit 1: alpha) to
    /// color; half and float formats log an error and stay as they are.
    void ClearImage(const ColorRGBA32& color, int clearMask);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

class ImageBuffer : public ImageView
{
public:
    ImageBuffer() = default;
    ImageBuffer(int width, int height, TextureFormat format) { Init(width, height, format); }
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    /// Frees any block, then allocates rows of width × bytes per pixel plus the padding.
    void Init(int width, int height, TextureFormat format);
    /// New size fields; the block stays when it is large enough (and, with exact, the same
    /// size). The content is not converted.
    void Reformat(int width, int height, TextureFormat format, bool exact = false);
    /// Takes source's size and format and copies its pixels in.
    void SetImage(const ImageView& source, bool exact = false);
    /// Resamples into the new size and format unless both are unchanged.
    void ReformatImage(int width, int height, TextureFormat format, int blitMode);
    void ResampleInto(int width, int height, TextureFormat format, int blitMode);

private:
    void Release();
    /// A 16-aligned block for the current fields, or null when they hold no pixels.
    static uint8_t* AllocateBlock(int width, int height, TextureFormat format);
};
