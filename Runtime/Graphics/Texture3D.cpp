/*
 * Builds, serializes and uploads volume textures whose texels sit in one CPU block. InitTexture
 * and the reading branch of Transfer both check sizes and format first, then drop the old block
 * and GPU texture, set the members and call AllocateData, which depends on m_Format. Upload sends
 * the block to the device and sets m_Uploaded, the flag that tells DeleteGPUTexture whether there
 * is anything to delete. Without a block Upload does nothing, so m_Data has to be filled first.
 */
#include "Runtime/Graphics/Texture3D.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/ImageOperations.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Texture3D, Texture)

namespace
{
bool IsPowerOfTwo(int value)
{
    // A power of two has a single set bit, which value & (value - 1) clears: 8 & 7 is 0, but 6 & 5
    // is 4. The sign test turns away 0, which would pass the bit test.
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsVolumeFormat(int format)
{
    return format <= 9 && IsValidTextureFormat(format);
}

// Picks the validating branch of Transfer at compile time. A further reader type has to be added
// here, or it would take the writing branch.
template <class TransferFunction>
constexpr bool kIsReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                           std::is_same_v<TransferFunction, SwappingStreamedBinaryReader> ||
                           std::is_same_v<TransferFunction, SafeBinaryReader>;
} // namespace

uint64_t Texture3D::ComputeChainSize(int width, int height, int depth, int format, int mipCount)
{
    const uint64_t pixel = uint64_t(std::max(GetBytesPerPixel(format), 0));
    uint64_t size = 0;
    // Each side halves per level but stays at least 1: with 4 bytes per pixel, 4 x 2 x 1 and 3
    // levels give 32 + 8 + 4 = 44 bytes. The limit of 32 keeps the shift below the width of int,
    // where a larger one is undefined.
    for (int i = 0; i < mipCount && i < 32; ++i)
        size += pixel * uint64_t(std::max(1, width >> i)) * uint64_t(std::max(1, height >> i)) *
                uint64_t(std::max(1, depth >> i));
    return size;
}

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    // If CleanupBeforeDestroy has already deleted the GPU texture, m_Uploaded is false and the
    // second delete does nothing.
    FreeData();
    DeleteGPUTexture();
}

void Texture3D::CleanupBeforeDestroy()
{
    DeleteGPUTexture();
    Super::CleanupBeforeDestroy();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if ((awakeMode & ~4) != 0 || m_Data)
        Upload(false);
}

void Texture3D::FreeData()
{
    if (m_Data)
        ORVEX_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::DeleteGPUTexture()
{
    if (m_Uploaded)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so the next Upload asks for creation again.
    m_Uploaded = false;
}

// Overwrites m_Data without freeing it, so FreeData has to run first. The block is one texel
// longer than the chain, and m_DataSize leaves that tail out.
void Texture3D::AllocateData(uint32_t size)
{
    const size_t texel = size_t(std::max(GetBytesPerPixel(m_Format), 0));
    m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTexture, size_t(size) + texel, 32));
    m_DataSize = size;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps)
{
    // Every check comes before the first member changes, so a refused call leaves the existing
    // texture as it was. Zero and negative sides fail here too, which keeps the texel size
    // divisions below away from 0.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", this);
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", this);
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || depth > kMaxSide)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", this);
        return false;
    }
    const int mipCount = mipMaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = ComputeChainSize(width, height, depth, format, mipCount);
    // Below 2^31 the size fits both the uint32_t cast and the int of GetMemoryUsage. Sides of 2048
    // pass the check above, yet even at 1 byte per pixel they need 2^33 bytes and stop here.
    if (size >= (uint64_t(1) << 31))
    {
        ErrorStringObject("Texture3D is too large", this);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    FreeData();
    DeleteGPUTexture();
    AllocateData(uint32_t(size));
    std::memset(m_Data, 0xCD, size + size_t(GetBytesPerPixel(format)));
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture3D::Upload(bool forceCreate)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!GetGraphicsCaps().has3DTextures || !device || !m_Data)
        return;
    // The flag is 2 when the texture must be created, by request or because none is uploaded, and
    // 0 when an uploaded one is refreshed.
    const uint32_t flags = (forceCreate || !m_Uploaded) ? 2u : 0u;
    device->UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format, m_MipCount, flags);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

void Texture3D::UpdateImageData(bool rebuildMipMaps)
{
    if (rebuildMipMaps && m_MipCount > 1 && m_Data)
    {
        // The error does not end the call: the block is still uploaded with the mip levels it has.
        if (IsCompressedTextureFormat(m_Format))
            ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        else
            CreateMipMap(m_Data, m_Width, m_Height, m_Depth, TextureFormat(m_Format));
    }
    Upload(false);
}

bool Texture3D::ExtractImage(const ImageView& destination, int blitMode, bool, int) const
{
    if (!m_Data)
        return false;
    ImageView slice;
    // Level 0 starts the block, so a width x height view at m_Data covers its first slice without
    // a copy.
    slice.Init(m_Width, m_Height, m_Width * GetBytesPerPixel(m_Format), TextureFormat(m_Format), m_Data);
    BlitImage(destination, slice, blitMode);
    return true;
}

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (kIsReader<TransferFunction>)
    {
        // Read into locals first, so that unchecked values from the stream do not reach the
        // members.
        int32_t width = 0, height = 0, depth = 0, format = 0, mipCount = 1;
        uint32_t dataSize = 0;
        bool mipMap = false;
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        // Version 1 stored a flag instead of a level count; the count is derived below, once the
        // sizes are known to be valid.
        const bool version1 = transfer.IsVersion(1);
        if (version1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        uint32_t stored = 0;
        transfer.TransferTypelessData(stored, nullptr, 0, "image data");

        // The sizes come from the file: the block must hold the whole chain before any upload reads it.
        const auto inRange = [](int side) { return side >= 1 && side <= kMaxSide; };
        const bool sizesValid = inRange(width) && inRange(height) && inRange(depth) && IsVolumeFormat(format);
        const int chainLength = sizesValid ? CalculateMipMapCount3D(width, height, depth) : 1;
        if (version1)
            mipCount = mipMap ? chainLength : 1;
        // For a 44-byte chain, dataSize 44 and stored 64 pass, while dataSize 40 fails.
        const bool valid = sizesValid && mipCount >= 1 && mipCount <= chainLength &&
                           ComputeChainSize(width, height, depth, format, mipCount) <= dataSize &&
                           dataSize <= stored;
        FreeData();
        DeleteGPUTexture();
        m_Width = valid ? width : 0;
        m_Height = valid ? height : 0;
        m_Depth = valid ? depth : 0;
        m_Format = valid ? format : int32_t(kTexFormatARGB32);
        m_MipCount = valid ? mipCount : 1;
        // FreeData leaves m_DataSize alone, and the failing path returns before AllocateData would
        // set it.
        m_DataSize = 0;
        if (!valid)
        {
            ErrorStringObject(sizesValid ? "Texture3D data is smaller than its mip chain"
                                         : "Texture3D has out of range width / height / depth",
                              this);
            transfer.TransferTypelessDataContent(stored, nullptr);
            return;
        }
        AllocateData(dataSize);
        if (stored == dataSize)
            transfer.TransferTypelessDataContent(stored, m_Data);
        else
        {
            // A longer stored block is read whole into a temporary, since m_Data has room only for
            // dataSize and one texel.
            dynamic_array<uint8_t> all(kMemTempAlloc);
            all.resize_uninitialized(stored);
            transfer.TransferTypelessDataContent(stored, all.data());
            std::memcpy(m_Data, all.data(), dataSize);
        }
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Align();
        transfer.Transfer(m_DataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        uint32_t bytes = m_Data ? m_DataSize : 0;
        transfer.TransferTypelessData(bytes, m_Data, 0, "image data");
        transfer.TransferTypelessDataContent(bytes, m_Data);
    }
}

ORVEX_INSTANTIATE_TRANSFER(Texture3D)
