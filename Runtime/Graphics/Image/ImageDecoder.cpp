/*
 * Common part of decoding shared by the format decoders: it holds the byte source, checks sizes
 * and destinations, and turns failures into one state. OpenMemory wraps a buffer as a source and
 * then goes through Open like a custom reader, so the subclass's ReadHeader pulls its bytes
 * through the stored callback either way.
 */
#include "Runtime/Graphics/Image/ImageDecoder.h"

#include <cstring>

bool ImageDecoder::OpenMemory(const void* data, size_t size)
{
    if (!data)
    {
        m_Error = true;
        m_Width = m_Height = 0;
        return false;
    }
    // Only the pointer and length are kept here, so the bytes must outlive the decoding.
    m_Memory = {static_cast<const uint8_t*>(data), size};
    return Open(&m_Memory, &ReadMemory);
}

bool ImageDecoder::Open(void* source, ReadFunction read)
{
    m_Source = source;
    m_ReadFunction = read;
    return ReadHeader();
}

bool ImageDecoder::DecodeInto(const ImageView& view, int flip)
{
    if (!view.HasPixels() || view.GetWidth() < m_Width || view.GetHeight() < m_Height)
        return Fail();
    return Decode(view.GetImageData(), view.GetRowBytes(), flip, view.GetFormat());
}

bool ImageDecoder::Fail()
{
    ReleaseLibrary();
    m_Error = true;
    m_Width = m_Height = 0;
    return false;
}

bool ImageDecoder::AcceptsSize(uint32_t width, uint32_t height) const
{
    return width >= 1 && height >= 1 && width <= uint32_t(m_MaxDimension) && height <= uint32_t(m_MaxDimension);
}

bool ImageDecoder::RejectsDestination(const uint8_t* pixels, int rowBytes, int bytesPerPixel)
{
    if (m_Error)
        return true;
    // The 64-bit product cannot overflow, and a negative rowBytes fails too.
    if (!pixels || bytesPerPixel == 0 || int64_t(rowBytes) < int64_t(m_Width) * bytesPerPixel)
    {
        Fail();
        return true;
    }
    return false;
}

size_t ImageDecoder::ReadMemory(void* source, void* dst, size_t count)
{
    MemorySource& memory = *static_cast<MemorySource*>(source);
    // With 10 bytes left, a request for 16 yields 10 and the next one 0.
    const size_t n = count < memory.remaining ? count : memory.remaining;
    if (n)
        std::memcpy(dst, memory.data, n);
    memory.data += n;
    memory.remaining -= n;
    return n;
}
