#pragma once
// Decoders of PNG and JPEG bytes. A failure sets the error flag, zeroes the size and
// releases the library records; every later step then does nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Image/Image.h"

/// The largest side a decoder accepts unless told otherwise.
inline constexpr int kMaxDecodedImageDimension = 16384;

class ImageDecoder
{
public:
    /// Pulls up to count bytes into dst; answers how many came.
    typedef size_t (*ReadFunction)(void* source, void* dst, size_t count);

    /// Headers wider or taller than maxDimension fail before any pixels are allocated.
    explicit ImageDecoder(int maxDimension = kMaxDecodedImageDimension) : m_MaxDimension(maxDimension) {}
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    /// Decodes from size bytes at data; null data is a failure.
    bool OpenMemory(const void* data, size_t size);
    /// Stores the reader and reads the header.
    bool Open(void* source, ReadFunction read);
    /// Writes the image's rows into pixels, row i at i × rowBytes; with flip (bit 0) the top
    /// row of the picture goes to the last memory row.
    virtual bool Decode(uint8_t* pixels, int rowBytes, int flip, TextureFormat format) = 0;
    /// Decode into a view that must be at least the header's size.
    bool DecodeInto(const ImageView& view, int flip);

    bool HasError() const { return m_Error; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    /// The reader, as the library callbacks use it.
    size_t Read(void* dst, size_t count) { return m_ReadFunction(m_Source, dst, count); }

protected:
    virtual bool ReadHeader() = 0;
    /// Destroys whatever library records exist.
    virtual void ReleaseLibrary() = 0;
    /// Error set, size 0, records destroyed; always false.
    bool Fail();
    /// Header sides within 1 .. the limit.
    bool AcceptsSize(uint32_t width, uint32_t height) const;
    /// Nothing to decode (error set) or a destination that cannot hold the rows.
    bool RejectsDestination(const uint8_t* pixels, int rowBytes, int bytesPerPixel);

    struct MemorySource
    {
        const uint8_t* data;
        size_t remaining;
    };
    static size_t ReadMemory(void* source, void* dst, size_t count);

    bool m_Error = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Source = nullptr;
    ReadFunction m_ReadFunction = nullptr;
    MemorySource m_Memory = {nullptr, 0};
    void* m_LibraryState = nullptr;
    void* m_LibraryAux = nullptr;
    int m_MaxDimension;
};

/// PNG through libpng; decodes into RGBA32, ARGB32 or BGRA32.
class PngDecoder : public ImageDecoder
{
public:
    using ImageDecoder::ImageDecoder;
    ~PngDecoder() override;
    bool Decode(uint8_t* pixels, int rowBytes, int flip, TextureFormat format) override;

protected:
    bool ReadHeader() override;
    void ReleaseLibrary() override;

private:
    bool DecodeRows(uint8_t* pixels, int rowBytes, int flip, TextureFormat format);
    uint8_t** m_Rows = nullptr;
};

/// JPEG through libjpeg-turbo; decodes into RGB24, RGBA32, ARGB32, BGR24 or BGRA32.
class JpegDecoder : public ImageDecoder
{
public:
    using ImageDecoder::ImageDecoder;
    ~JpegDecoder() override;
    bool Decode(uint8_t* pixels, int rowBytes, int flip, TextureFormat format) override;

protected:
    bool ReadHeader() override;
    void ReleaseLibrary() override;

private:
    bool DecodeRows(uint8_t* pixels, int rowBytes, int flip, int colorSpace);
};
