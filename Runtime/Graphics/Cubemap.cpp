/*
 * Specialises Texture2D for six square faces stored one after another in the CPU copy. InitTexture
 * checks the shape and leaves allocation to the base class, RebuildMipMap fills the smaller levels
 * of each face, and UploadTexture hands all faces to the device as one block.
 * FillAsyncUploadRequest describes the same block for the streamed path. Both upload paths force
 * wrap mode 1.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/ImageOperations.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Cubemap, Texture2D)

namespace
{
bool IsPowerOfTwo(int value)
{
    // A power of two shares no bits with its predecessor: 8 & 7 is 0, while 6 & 5 is 4. Zero would
    // pass that test, hence the check for a positive value.
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(6)
{
}

Cubemap::~Cubemap() {}

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}

ORVEX_INSTANTIATE_TRANSFER(Cubemap)

bool Cubemap::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int, int mipCount,
                          void* nativeTexture)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", this);
        return false;
    }
    // The caller's image count is ignored and six is always passed on.
    return Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture);
}

bool UploadTextureCubeData(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int width,
                           int, int mipCount, TextureFormat format, uint32_t uploadFlags, int colorSpace,
                           GfxDevice* device)
{
    GfxDevice& target = device ? *device : GetGfxDevice();
    target.UploadTextureCube(texture, data, dataSize, faceSize, width, format, mipCount, uploadFlags, colorSpace);
    return true;
}

void Cubemap::UploadTexture(bool dontUseSubImage)
{
    SharedTextureData* cpu = GetSharedTextureData();
    // This only logs; whether the upload goes ahead is decided by the checks below.
    if (GetGLWidth() != GetGLHeight() || !cpu || cpu->GetImageCount() != 6)
        ErrorStringObject("GetGLWidth() != GetGLHeight() || GetImageCount() != 6", this);
    // Fewer than six faces, or faces smaller than the chain of the upload size, would have
    // the device read past the pixels.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!cpu || !device || cpu->GetImageCount() < 6 || cpu->GetWidth() != GetGLWidth() ||
        cpu->GetHeight() != GetGLWidth() ||
        cpu->GetData().size() < size_t(cpu->GetImageSize()) * 6)
        return;
    // The pointer is fetched again after unsharing, so the sizes and pixels below come from the
    // data in place after that call. The acquire is paired with ReleaseSharedTextureData after the
    // upload.
    UnshareTextureData();
    cpu = AcquireSharedTextureData();
    const uint32_t faceSize = uint32_t(cpu->GetImageSize());
    // The bit of value 2 is added for the first upload, or when the caller rules out a sub-image
    // update.
    const uint32_t flags = (dontUseSubImage || !m_Uploaded) ? 3u : 1u;
    device->UploadTextureCube(m_TexID, cpu->GetData().data(), faceSize * 6, faceSize, GetGLWidth(),
                              cpu->GetFormat(), m_MipCount, flags, GetActiveColorSpace());
    device->ReleaseSharedTextureData(cpu);
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_Uploaded = true;
    device->SetTextureName(m_TexID, GetName());
    // This comes last because the upload above still reads the CPU pixels.
    if (!m_IsReadable)
        ReleaseCPUData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    SharedTextureData* data = GetSharedTextureData();
    if (data && IsCompressedTextureFormat(data->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    if (!data || data->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", this);
        return;
    }
    UnshareTextureData();
    data = GetSharedTextureData();
    // CreateMipMap is given neither a mip count nor a buffer size, so the data must already have
    // room for the levels it writes. Any other count returns without an error and leaves the mips
    // alone.
    if (data->GetData().empty() || data->GetMipCount() != CalculateMipMapCount3D(data->GetWidth(), data->GetHeight(), 1))
        return;
    for (int face = 0; face < 6; ++face)
        CreateMipMap(data->GetMipData(face, 0), data->GetWidth(), data->GetWidth(), 1, data->GetFormat());
}

void Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    Texture2D::FillAsyncUploadRequest(request);
    const SharedTextureData& cpu = *GetSharedTextureData();
    // The base class has filled the request for a 2D texture; the sizes are now replaced so that
    // all faces count as one image. Six faces of 64 bytes give faceSize 64, imageSize 384 and
    // imageCount 1.
    request.faceSize = uint32_t(cpu.GetImageSize());
    request.imageSize = uint64_t(request.faceSize) * uint64_t(cpu.GetImageCount());
    request.imageCount = 1;
    request.width = uint32_t(GetGLWidth());
    request.height = uint32_t(GetGLHeight());
    // The cube upload reads six whole faces.
    request.readable = cpu.GetImageCount() == 6 && cpu.GetWidth() == cpu.GetHeight();
    m_TextureSettings.m_WrapMode = 1;
    // Clears the wrap field and both conversion bits, then stores 1 in the wrap field at bit 25.
    // NeedsConversion and UploadsPadded thus both read false for a cube map.
    request.settings = (request.settings & ~(AsyncUploadSettings::kWrapMask | AsyncUploadSettings::kConversionBits)) |
                       (1u << 25);
}
