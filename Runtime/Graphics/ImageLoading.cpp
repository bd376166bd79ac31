/*
 * Turns PNG or JPEG bytes into level 0 of a texture. Texture2D::LoadImage calls
 * LoadImageIntoTexture, which picks a decoder by the first byte. Both decoder paths meet in
 * LoadWithDecoder, which opens the data to learn its size, has PrepareTextureForDecode supply a
 * view of that size and decodes through it. The pixels land in the texture itself or, when
 * compressing, in a buffer owned by LoadImageIntoTexture. A failure on the way comes back to that
 * function as false and leads to the fallback picture.
 */
#include "Runtime/Graphics/ImageLoading.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
bool LoadWithDecoder(ImageDecoder& decoder, Texture2D& texture, const void* data, size_t size, bool compress,
                     TextureFormat target, dynamic_array<uint8_t>& buffer)
{
    // Opening comes first: the width and height that size the view are read from the decoder
    // afterwards. If decoding then fails, the texture may already have its new size and format,
    // and the caller has to replace them.
    if (!decoder.OpenMemory(data, size))
        return false;
    ImageView view;
    if (!PrepareTextureForDecode(texture, compress ? kTexFormatDXT5 : target, decoder.GetWidth(),
                                 decoder.GetHeight(), compress, view, buffer) ||
        !decoder.DecodeInto(view, 1))
    {
        buffer.clear();
        return false;
    }
    return true;
}
} // namespace

bool Texture2D::LoadImage(const void* data, size_t size, bool compressRequest, bool markNonReadable)
{
    if (!LoadImageIntoTexture(*this, data, size, compressRequest, markNonReadable))
        return false;
    UpdateImageData();
    return true;
}

bool LoadJpegIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, TextureFormat target,
                         dynamic_array<uint8_t>& buffer)
{
    JpegDecoder decoder(kMaxDecodedImageDimension);
    return LoadWithDecoder(decoder, texture, data, size, compress, target, buffer);
}

bool LoadPngIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, TextureFormat target,
                        dynamic_array<uint8_t>& buffer)
{
    PngDecoder decoder(kMaxDecodedImageDimension);
    return LoadWithDecoder(decoder, texture, data, size, compress, target, buffer);
}

bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, int width, int height, bool compress,
                             ImageView& out, dynamic_array<uint8_t>& buffer)
{
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != format ||
        !texture.GetSharedTextureData())
    {
        const uint32_t flags = (texture.HasMipMap() ? uint32_t(Texture2D::kMipMapFlag) : 0u) |
                               uint32_t(Texture2D::kUninitializedFlag);
        if (!texture.InitTexture(width, height, format, flags, 1, -1))
            return false;
    }
    if (!compress)
        return texture.GetWriteImageReference(out, 0, 0);
    if (uint32_t(width) > 0xFFFFFFFBu || uint32_t(height) > 0xFFFFFFFBu)
        return false;
    // With mipmaps the buffer has room for the whole chain, although the view covers level 0 only:
    // 4×4 RGBA32 needs (16 + 4 + 1) × 4 = 84 bytes. A size that overflows comes back as 0 and is
    // refused below.
    const uint64_t bytes = texture.HasMipMap()
                               ? uint64_t(CalculateImageFullMipMapSize(width, height, kTexFormatRGBA32))
                               : uint64_t(width) * uint64_t(height) * 4u;
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return false;
    buffer.set_memory_label(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(bytes));
    out.Init(width, height, width * 4, kTexFormatRGBA32, buffer.data());
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool compressRequest,
                          bool markNonReadable)
{
    // Without device support the request is dropped, and the image loads uncompressed.
    const bool compress = compressRequest && GetGraphicsCaps().hasS3TC;
    texture.UnshareTextureData();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    bool loaded = false;
    if (data && size)
    {
        const uint8_t first = *static_cast<const uint8_t*>(data);
        if (first == 0xFF)
            loaded = LoadJpegIntoTexture(texture, data, size, compress, kTexFormatRGB24, buffer);
        else if (first == 0x89)
            loaded = LoadPngIntoTexture(texture, data, size, compress, kTexFormatARGB32, buffer);
    }
    if (!loaded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1))
            return false;
        ImageView view;
        if (texture.GetWriteImageReference(view, 0, 0))
            FillFallbackImage(view);
    }
    // Only the compressed path can leave a DXT format here: the others ask for RGB24 or ARGB32,
    // and the fallback is RGB24.
    if (IsDXTTextureFormat(texture.GetTextureFormat()))
        return false;
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return true;
}
