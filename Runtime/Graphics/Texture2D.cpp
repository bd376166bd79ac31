/*
 * Keeps a 2D texture's pixels in a reference-counted CPU copy and brings them to the GPU.
 * InitTexture and ReadStored check sizes and format, then replace that copy. Pixels stored with
 * the object go up through UploadTexture; pixels in a separate stream are queued by
 * AwakeAfterLoadThreaded and finished by AwakeAfterLoad. A size the device cannot take is normally
 * uploaded twice: scaled to fill under the main ID, and padded but unscaled under a second ID.
 * Since the CPU copy may be shared, code that writes pixels calls UnshareTextureData first. A
 * texture that is not readable loses its copy after the upload, so a later re-upload goes back to
 * disk.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/ImageOperations.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/PersistentManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Texture2D, Texture)

namespace
{
bool IsPowerOfTwo(int value)
{
    // A power of two has one bit set, so clearing the lowest bit leaves nothing: 8 & 7 is 0, but 6
    // & 5 is 4. Zero and negative values are ruled out first.
    return value > 0 && (value & (value - 1)) == 0;
}

// Rounds up and leaves powers of two alone: 100 gives 128, 128 stays 128, and anything up to 1
// gives 1. The cap at 2^30 keeps the shift from overflowing an int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

/// ceil(log2(value)) for value ≥ 1.
int CeilLog2(int value)
{
    // Counts doublings until the value is reached: 1 gives 0, 5 gives 3, 8 gives 3.
    int log = 0;
    while ((1 << log) < value && log < 31)
        ++log;
    return log;
}

// Picks ReadStored at compile time. A transfer type that is neither listed here nor the
// PPtrRemapper is treated as a writer, so a new reader type has to be added.
template <class TransferFunction>
constexpr bool kIsTextureReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                                  std::is_same_v<TransferFunction, SwappingStreamedBinaryReader> ||
                                  std::is_same_v<TransferFunction, SafeBinaryReader>;

/// The streamed bytes lie inside the data folder and inside the file.
bool IsStreamedRangeReadable(const EngineString& path, const StreamingInfo& stream, uint64_t bytes)
{
    // The end of the range is computed in 64 bits, so a large offset plus a large size is compared
    // at its true value instead of wrapping at 32 bits.
    return bytes <= stream.size && IsInsideDataFolder(path.c_str()) &&
           uint64_t(stream.offset) + bytes <= GetFileSizeOrZero(path.c_str());
}

// One pixel's worth of bytes that the constructor allocates behind the last image of an
// uncompressed texture, 4 for RGBA32. InitTexture counts it towards its size limit.
uint64_t TailBytes(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(std::max(GetBytesPerPixel(format), 0));
}
} // namespace

// ---- SharedTextureData ----------------------------------------------------------------------

SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                     int imageSize, int imageCount, int mipCount, uint32_t allocationFlags)
    : m_Data(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    // Bit 256 asks for pixel memory and a non-zero low byte asks for it to be cleared: 257 gives
    // zeroed bytes, 256 uninitialized ones, and 1 only the description, as used for streamed
    // pixels.
    if (!(allocationFlags & 256))
        return;
    const size_t bytes = size_t(imageSize) * size_t(imageCount) + size_t(TailBytes(format));
    if (allocationFlags & 0xFF)
        m_Data.resize_initialized(bytes, 0);
    else
        m_Data.resize_uninitialized(bytes);
}

// A deep copy: later writes to one object do not show in the other. A source that only describes
// its pixels gives a copy without bytes too.
SharedTextureData::SharedTextureData(const SharedTextureData& source, MemLabelIdentifier label)
    : m_Data(label), m_Width(source.m_Width), m_Height(source.m_Height), m_Format(source.m_Format),
      m_ImageSize(source.m_ImageSize), m_ImageCount(source.m_ImageCount), m_MipCount(source.m_MipCount)
{
    m_Data.assign(source.m_Data.begin(), source.m_Data.end());
}

// The levels of an image lie back to back, so the offset is the sum of the larger levels. For an 8
// × 8 RGBA32 image, level 2 starts at 256 + 64 = 320 bytes.
size_t SharedTextureData::GetMipOffset(int mip) const
{
    size_t offset = 0;
    for (int level = 0; level < mip; ++level)
        offset += size_t(CalculateImageSize(GetMipWidth(level), GetMipHeight(level), m_Format));
    return offset;
}

// Gives a view onto the stored bytes, not a copy. The view is writable although the method is
// const, so a caller that means to write must hold unshared data, as GetWriteImageReference
// ensures. Without bytes, or with a compressed format, destination is left untouched.
bool SharedTextureData::GetImage(ImageView& destination, int imageIndex, int mip) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    const int width = GetMipWidth(mip);
    destination.Init(width, GetMipHeight(mip), width * GetBytesPerPixel(m_Format), m_Format,
                     const_cast<uint8_t*>(GetMipData(imageIndex, mip)));
    return true;
}

// Drops the success flag, so the caller must already know that the data has bytes and is
// uncompressed; otherwise it gets a default view.
ImageView SharedTextureData::GetImage(int imageIndex, int mip) const
{
    ImageView view;
    GetImage(view, imageIndex, mip);
    return view;
}

int SharedTextureData::ChooseMipForSize(int width, int height) const
{
    // The side that needs the greater reduction decides. A 256 × 64 texture asked for 64 × 64
    // gives max(8 - 6, 6 - 6) = 2, which is the 64 × 16 level. A request larger than the texture
    // goes negative and is clamped to level 0, and a short chain ends at its last level.
    const int mip = std::max(CeilLog2(m_Width) - CeilLog2(std::max(width, 1)),
                             CeilLog2(m_Height) - CeilLog2(std::max(height, 1)));
    return std::clamp(mip, 0, std::max(m_MipCount - 1, 0));
}

// Uncompressed pixels come back as a view onto the stored bytes and scratch stays unused.
// Compressed ones are decoded into scratch, so scratch must live as long as out is read.
bool SharedTextureData::GetReadableImage(int imageIndex, int mip, ImageBuffer& scratch, ImageView& out) const
{
    if (m_Data.empty())
        return false;
    if (!IsCompressedTextureFormat(m_Format))
        return GetImage(out, imageIndex, mip);
    const int width = GetMipWidth(mip), height = GetMipHeight(mip);
    // The decoder gets room for whole 4 × 4 blocks: a width of 5 becomes (5 + 3) & ~3 = 8. The
    // sub-image taken at the end cuts the surplus off again.
    const int paddedWidth = (width + 3) & ~3, paddedHeight = (height + 3) & ~3;
    scratch.Init(paddedWidth, paddedHeight, kTexFormatRGBA32);
    const size_t offset = size_t(imageIndex) * m_ImageSize + GetMipOffset(mip);
    // The decoder is told how many bytes really remain behind the offset, 0 when the level starts
    // past the end.
    const size_t available = offset < m_Data.size() ? m_Data.size() - offset : 0;
    if (!DecompressTextureImage(m_Format, width, height, m_Data.data() + offset, available, paddedWidth,
                                paddedHeight, reinterpret_cast<uint32_t*>(scratch.GetImageData())))
        return false;
    out = scratch.GetSubImage(0, 0, width, height);
    return true;
}

bool SharedTextureData::ExtractImage(const ImageView& destination, int blitMode, bool chooseMip,
                                     int imageIndex) const
{
    const int mip = chooseMip ? ChooseMipForSize(destination.GetWidth(), destination.GetHeight()) : 0;
    ImageBuffer scratch;
    ImageView source;
    if (!GetReadableImage(imageIndex, mip, scratch, source))
        return false;
    BlitImage(destination, source, blitMode);
    // A plain copy does not scale, so a source smaller than the destination leaves a border; the
    // source size tells PadImageEdges where it begins.
    if (blitMode == kBlitCopy)
        PadImageEdges(destination, source.GetWidth(), source.GetHeight());
    return true;
}

// ---- Texture2D life cycle ------------------------------------------------------------------

Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second ID is reserved here whether or not it is ever needed. Without a device it stays
    // invalid, which CleanupBeforeDestroy checks before freeing it.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    ReleaseCPUData();
    DeleteGPUTextures();
}

void Texture2D::CleanupBeforeDestroy()
{
    // The order matters: deleting the textures and removing the registration both use the second
    // ID, so it is freed after them. Clearing it then keeps it from being freed twice.
    DeleteGPUTextures();
    UnregisterTextureID(m_UnscaledTexID, this);
    if (m_UnscaledTexID.IsValid())
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Super::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (awakeMode & 32)
        return;
    // Streamed pixels were queued by AwakeAfterLoadThreaded, so this step only finishes that
    // request. Without a request there is nothing to finish, and UploadTexture is not tried
    // because the CPU copy of a streamed texture normally has no bytes.
    if (!m_StreamData.path.empty())
    {
        if (!m_UploadRequest)
            return;
        RegisterTextureID(m_TexID, this);
        // The second ID is registered only when the request also fills it, under the same
        // condition as in FillAsyncUploadRequest.
        if ((m_Width != m_GLWidth || m_Height != m_GLHeight) && m_LightmapFormat != 6)
            RegisterTextureID(GetUnscaledTextureID(), this);
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SyncAsyncUpload(m_UploadRequest, m_UploadFenceExtra,
                                    quality ? quality->GetCurrent().asyncUploadBufferSize : 4);
        // The request is forgotten once synced, so a second awake does not sync it again. The CPU
        // copy served to describe the upload and is released even if the texture is marked
        // readable.
        m_UploadRequest = nullptr;
        ReleaseCPUData();
        return;
    }
    if (m_CPUData)
        UploadTexture(false);
}

void Texture2D::AwakeAfterLoadThreaded()
{
    const SharedTextureData* cpu = GetSharedTextureData();
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    // Tools read textures without a device: nothing would ever upload their requests.
    if (m_StreamData.path.empty() || !cpu || !manager || !GetRealGfxDeviceUnchecked())
        return;
    AsyncUploadRequest& request = *manager->AcquireRequest();
    request.filePath = GetFileSystem().ToAbsolute(m_StreamData.path.c_str());
    request.textureName = GetName();
    request.fileOffset = m_StreamData.offset;
    request.width = uint32_t(m_Width);
    request.height = uint32_t(m_Height);
    request.format = uint32_t(cpu->GetFormat());
    request.textureID = m_TexID;
    request.mipBias = m_TextureSettings.m_MipBias;
    // As in UploadTexture, 3 stands for a first upload and 1 for one into a texture already there.
    // The extra 4 is given only to objects whose class is exactly Texture2D, not to subclasses.
    request.uploadFlags = (m_Uploaded ? 1u : 3u) |
                          ((m_InitFlags & kUploadFlag4Flag) && GetClassID() == ClassID(Texture2D) ? 4u : 0u);
    request.texture = this;
    // Must come before the range check below, which needs the image size and count filled in here.
    FillAsyncUploadRequest(request);
    const uint64_t bytes = request.imageSize * uint64_t(std::max(request.imageCount, 0));
    // Can only turn readable off: a range outside the data folder or past the end of the file
    // leaves the request marked unreadable.
    request.readable = request.readable && IsStreamedRangeReadable(request.filePath, m_StreamData, bytes);
    // Set when the request is queued, not when it finishes, so that DeleteGPUTextures removes the
    // texture and a later upload counts as an update.
    m_Uploaded = true;
    m_UploadFenceExtra = manager->QueueRequest(&request);
    m_UploadRequest = &request;
}

// The streamed counterpart of BuildUploadCopies: it works out the same sizes, formats and mip
// count but only describes the copies, since the pixels are not in memory yet. The two must change
// together, or streamed and directly uploaded textures would differ.
void Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    const SharedTextureData& cpu = *GetSharedTextureData();
    const TextureFormat format = cpu.GetFormat();
    request.imageSize = uint64_t(cpu.GetImageSize());
    request.imageCount = cpu.GetImageCount();
    request.faceSize = 0;
    const bool conversion = NeedsUploadCopies();
    int mips = m_MipCount;
    bool padded = false;
    if (conversion)
    {
        const int width = TextureSizeForUpload(m_Width, HasMipMap(), format);
        const int height = TextureSizeForUpload(m_Height, HasMipMap(), format);
        mips = HasMipMap() ? CalculateMipMapCount3D(width, height, 1) : 1;
        auto describe = [&](AsyncUploadImage& image, TextureFormat copyFormat) {
            image.width = uint32_t(width);
            image.height = uint32_t(height);
            image.format = uint32_t(copyFormat);
            image.imageCount = uint32_t(cpu.GetImageCount());
            image.imageSize = uint64_t(CalculateImageMipMapSize(width, height, copyFormat, mips));
        };
        // Scaling needs plain pixels, so a compressed source is described as RGBA32 for the main
        // copy. The padded copy keeps its own format because its blocks are moved unscaled.
        describe(request.main, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        describe(request.padded, format);
        // In usage mode 6 only one texture goes up, so the GPU size becomes the upload size and no
        // second ID is filled.
        if (m_LightmapFormat == 6)
        {
            m_GLWidth = width;
            m_GLHeight = height;
        }
        padded = (m_Width != m_GLWidth || m_Height != m_GLHeight) && m_LightmapFormat != 6;
        if (padded)
        {
            m_UnscaledUploaded = true;
            request.unscaledTextureID = GetUnscaledTextureID();
        }
    }
    request.settings = AsyncUploadSettings::Pack(mips, m_TextureSettings.GetEffectiveAniso(), GetDimension(),
                                                 m_LightmapFormat, m_TextureSettings.m_FilterMode,
                                                 m_TextureSettings.m_WrapMode, GetActiveColorSpace(), conversion,
                                                 padded, cpu.GetMipCount() > 1);
}

// Drops only this texture's reference; whoever called Retain keeps the pixels alive.
void Texture2D::ReleaseCPUData()
{
    if (SharedTextureData* data = GetSharedTextureData())
        data->Release(kMemTexture);
    m_CPUData = nullptr;
}

// Removes the textures but keeps both IDs for the next upload. The flags are cleared even without
// a device, so a repeated call does nothing and the next upload starts as a first one.
void Texture2D::DeleteGPUTextures()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (m_Uploaded && device)
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
    if (m_UnscaledUploaded && device)
        device->DeleteTexture(m_UnscaledTexID);
    m_UnscaledUploaded = false;
}

MemLabelIdentifier Texture2D::PixelLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// The caller receives a reference of its own and must release it; without a CPU copy the result is
// null.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    SharedTextureData* data = GetSharedTextureData();
    if (data)
        data->Retain();
    return data;
}

int Texture2D::GetImageCount() const
{
    const SharedTextureData* data = GetSharedTextureData();
    return data ? data->GetImageCount() : 0;
}

// ---- sizes ---------------------------------------------------------------------------------

int Texture2D::TextureSizeForUpload(int size, bool hasMipMap, TextureFormat format)
{
    const int block = GetTextureFormatBlockSize(format);
    // Rounds up to whole blocks: a side of 5 with a block size of 4 becomes 8.
    size = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && caps.npotSupport <= 1 && caps.npotRestrictedFlag)
        size = NextPowerOfTwo(size);
    // A mip chain needs the full support level 2 to keep an odd size, while a single level is
    // content with 1. Where support falls short, 100 becomes 128.
    if (hasMipMap ? caps.npotSupport == 2 : caps.npotSupport > 0)
        return size;
    return NextPowerOfTwo(size);
}

// Follows the same support rules as TextureSizeForUpload, leaving block rounding aside. If the two
// disagreed, NeedsUploadCopies could skip the copies for a size that the GPU dimensions have
// already rounded up.
bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.npotRestrictedFlag && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

// Only whether mipCount exceeds 1 affects the GPU size, so InitTexture can pass 2 for "has mips"
// and set the real count afterwards.
void Texture2D::SetDataSize(int width, int height, TextureFormat format, int mipCount)
{
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_GLWidth = TextureSizeForUpload(width, mipCount > 1, format);
    m_GLHeight = TextureSizeForUpload(height, mipCount > 1, format);
    m_MipCount = mipCount;
}

void Texture2D::UpdatePowerOfTwo()
{
    // Sizes below 1 count as 1, so an empty texture does not divide by zero.
    SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
    m_PowerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    // At support level 1 an odd-sized texture without mips is kept but forced to clamp. This
    // overwrites the stored wrap mode, so a repeat setting is lost.
    if (!m_PowerOfTwo && !HasMipMap() && GetGraphicsCaps().npotSupport == 1)
        m_TextureSettings.m_WrapMode = 1;
}

// ---- initialisation --------------------------------------------------------------------------

bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount,
                            int mipCount, void* nativeTexture)
{
    // The unsigned comparison also catches negative sizes, since -1 becomes 4294967295. Zero
    // passes and gives an empty texture.
    if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide))
    {
        ErrorStringObject("Texture has out of range width / height", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", this);
        return false;
    }
    const bool mips = (flags & kMipMapFlag) != 0;
    // -1 asks for the full chain, counted on the size as uploaded. A 100 × 100 texture rounded up
    // to 128 × 128 has 8 levels on the GPU but 7 of its own.
    if (mipCount == -1)
        mipCount = mips ? CalculateMipMapCount3D(TextureSizeForUpload(width, true, format),
                                                 TextureSizeForUpload(height, true, format), 1)
                        : 1;
    // The CPU copy holds the data's own chain; the GPU chain may be one level longer when
    // the upload rounds the sides up.
    const int dataChain = std::max(CalculateMipMapCount3D(width, height, 1), 1);
    const int cpuMips = mips ? std::clamp(mipCount, 1, dataChain) : 1;
    // Totals are kept in 64 bits and must fit a signed 32-bit size, tail included. The checks all
    // precede the first change of state, so a rejected call leaves the texture as it was.
    const uint64_t imageSize = uint64_t(CalculateImageMipMapSize(width, height, format, cpuMips));
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    if ((width > 0 && height > 0 && imageSize == 0) || imageCount < 1 || total > 0x7FFFFFFFu ||
        total + TailBytes(format) > 0x7FFFFFFFu)
        return false;

    if (nativeTexture)
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->RegisterNativeTexture(m_TexID, nativeTexture);
        // A native texture brings its own pixels. The flag is set before the allocation test
        // below, so no CPU copy is made for it.
        flags |= kNoCPUCopyFlag;
    }
    ReleaseCPUData();
    if (!(flags & kKeepGPUTexturesFlag))
        DeleteGPUTextures();
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    SetDataSize(width, height, format, mips ? 2 : 1);
    const int glChain = CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1);
    // The requested count is checked only now because the GPU size has just been settled. A count
    // outside the chain falls back to a single level.
    m_MipCount = mipCount >= 1 && mipCount <= glChain ? mipCount : 1;
    if (!(flags & kNoCPUCopyFlag))
        m_CPUData = ORVEX_NEW(SharedTextureData, kMemTexture)(PixelLabel(), width, height, format, int(imageSize),
                                                             imageCount, std::min(cpuMips, m_MipCount),
                                                             (flags & kUninitializedFlag) ? 256u : 257u);
    // Comes last because it reads the GPU size and, through HasMipMap, the final mip count.
    UpdatePowerOfTwo();
    return true;
}

void Texture2D::UnshareTextureData()
{
    SharedTextureData* data = GetSharedTextureData();
    // Copies only when somebody else holds the pixels too. The copy is made before the reference
    // is dropped, so the source is still alive while its bytes are read.
    if (!data || data->GetRefCount() == 1)
        return;
    SharedTextureData* copy = ORVEX_NEW(SharedTextureData, kMemTexture)(*data, kMemTexture);
    data->Release(kMemTexture);
    m_CPUData = copy;
}

bool Texture2D::GetWriteImageReference(ImageView& destination, int imageIndex, int mip)
{
    if (!m_CPUData)
        return false;
    // Unsharing may replace m_CPUData, so the data is fetched again after it. Writing through the
    // view changes only the CPU copy; an upload such as UpdateImageData has to follow.
    UnshareTextureData();
    return GetSharedTextureData()->GetImage(destination, imageIndex, mip);
}

// ---- serialization --------------------------------------------------------------------------

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 1 stored a mip flag where version 2 stores the number of levels; ReadStored handles
    // both.
    transfer.SetVersion(2);
    UnshareTextureData();
    // The remapper deals only in object references, and this class has none beyond those its base
    // transfers.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (kIsTextureReader<TransferFunction>)
        ReadStored(transfer);
    else
        WriteStored(transfer);
}

template <class TransferFunction>
void Texture2D::WriteStored(TransferFunction& transfer)
{
    // The stored shape comes from the CPU copy, not from the members, so a texture whose copy was
    // released is written with size 0 and no images. Binary streams are read back by position:
    // fields and the alignment after the bools must keep the order used in ReadStored.
    const SharedTextureData* data = GetSharedTextureData();
    int32_t width = data ? data->GetWidth() : 0;
    int32_t height = data ? data->GetHeight() : 0;
    int32_t imageSize = data ? data->GetImageSize() : 0;
    int32_t format = data ? data->GetFormat() : 0;
    int32_t mipCount = data ? data->GetMipCount() : 1;
    int32_t imageCount = data ? data->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(imageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Streamed pixels stay in their own file, so no bytes are written here. ReadStored takes this
    // zero length as the sign of a streamed texture.
    uint32_t bytes = m_StreamData.path.empty() ? uint32_t(size_t(imageSize) * size_t(imageCount)) : 0;
    const uint8_t* pixels = data ? data->GetData().data() : nullptr;
    transfer.TransferTypelessData(bytes, const_cast<uint8_t*>(pixels), 0, "image data");
    transfer.TransferTypelessDataContent(bytes, pixels);
    transfer.TransferStreamingInfo(m_StreamData);
}

template <class TransferFunction>
void Texture2D::ReadStored(TransferFunction& transfer)
{
    // Everything that shapes memory is read into locals first, and the CPU copy is allocated only
    // once the values prove consistent with each other.
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 0;
    bool mipMap = false;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(imageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    const bool version1 = transfer.IsVersion(1);
    if (version1)
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    uint32_t stored = 0;
    // Reads only the length; the bytes themselves follow once it is known where they should go.
    transfer.TransferTypelessData(stored, nullptr, 0, "image data");

    const TextureFormat textureFormat = TextureFormat(format);
    const bool sizesValid = width >= 1 && width <= kMaxTextureSide && height >= 1 && height <= kMaxTextureSide &&
                            IsValidTextureFormat(format);
    const int dataChain = sizesValid ? CalculateMipMapCount3D(width, height, 1) : 1;
    if (version1)
        mipCount = mipMap ? CalculateMipMapCount3D(TextureSizeForUpload(width, true, textureFormat),
                                                   TextureSizeForUpload(height, true, textureFormat), 1)
                          : 1;
    // A version-1 chain counts the GPU's levels; the stored bytes hold the data's own.
    const int cpuMips = version1 ? std::min(mipCount, dataChain) : mipCount;
    // The chain is summed only over a count the sizes allow: a stored count is not looped over.
    const bool mipsValid = sizesValid && cpuMips >= 1 && cpuMips <= dataChain;
    const uint64_t chain = mipsValid ? uint64_t(CalculateImageMipMapSize(width, height, format, cpuMips)) : 0;
    // An image may be stored larger than its chain but not smaller. A 4 × 4 RGBA32 image with all
    // levels needs 64 + 16 + 4 = 84 bytes, so a stored size of 80 is rejected.
    const bool shapeValid = mipsValid && chain != 0 && imageSize >= 0 && chain <= uint64_t(imageSize) &&
                            imageCount >= 1 && uint64_t(imageSize) * uint64_t(imageCount) <= 0x7FFFFFFFu;
    // Streamed pixels leave the image data empty: the copy then describes them without bytes.
    const bool streamed = shapeValid && stored == 0;
    const bool valid = shapeValid && (streamed || uint64_t(imageSize) * uint64_t(imageCount) <= stored);

    // Bad data does not stop the load: the texture ends up without a CPU copy, and with size 0
    // when the sizes or the format are invalid.
    SetDataSize(sizesValid ? width : 0, sizesValid ? height : 0, textureFormat, valid ? mipCount : 1);
    ReleaseCPUData();
    DeleteGPUTextures();
    SharedTextureData* data = nullptr;
    if (valid)
    {
        // Bytes beyond the images are dropped with the read.
        data = ORVEX_NEW(SharedTextureData, kMemTexture)(PixelLabel(), width, height, textureFormat, imageSize,
                                                        imageCount, cpuMips, streamed ? 1u : 257u);
        m_CPUData = data;
    }
    UpdatePowerOfTwo();
    const uint32_t wanted = data && !streamed ? uint32_t(uint64_t(imageSize) * uint64_t(imageCount)) : 0;
    // The stream must move past all stored bytes whatever happens, or the streaming info behind
    // them would be misread. A matching length is read in place, a longer one goes through a
    // temporary buffer and is cut, and without a copy the bytes are skipped.
    if (data && wanted == stored)
        transfer.TransferTypelessDataContent(stored, data->GetData().data());
    else if (data)
    {
        dynamic_array<uint8_t> all(kMemTempAlloc);
        all.resize_uninitialized(stored);
        transfer.TransferTypelessDataContent(stored, all.data());
        std::memcpy(data->GetData().data(), all.data(), wanted);
    }
    else
        transfer.TransferTypelessDataContent(stored, nullptr);
    // Pixels are stored as raw bytes, so values wider than a byte are turned round here: 16-bit
    // pixels swap in pairs, F8 1F becoming 1F F8, and floats reverse all four bytes.
    if (data && !streamed && transfer.ConvertEndianess())
    {
        uint8_t* bytes = data->GetData().data();
        if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
            for (uint32_t i = 0; i + 1 < wanted; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        else if (format == kTexFormatARGBFloat)
            for (uint32_t i = 0; i + 3 < wanted; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
    }
    transfer.TransferStreamingInfo(m_StreamData);
    // Without bytes and without a stream there is nothing to upload.
    if (streamed && m_StreamData.path.empty())
        ReleaseCPUData();
}

ORVEX_INSTANTIATE_TRANSFER(Texture2D)

// ---- upload --------------------------------------------------------------------------------

void FillTextureUploadCopies(const SharedTextureData& cpu, SharedTextureData* main, SharedTextureData& padded)
{
    // Pixels still in their stream have no bytes here: the copies stay zero.
    if (cpu.GetData().empty())
        return;
    const TextureFormat format = cpu.GetFormat();
    const bool compressed = IsCompressedTextureFormat(format);
    // Runs over the levels of the upload, which may outnumber those of the CPU copy.
    // ChooseMipForSize then returns the last stored level again for the surplus ones.
    for (int image = 0; image < padded.GetImageCount(); ++image)
        for (int mip = 0; mip < padded.GetMipCount(); ++mip)
        {
            const int levelWidth = padded.GetMipWidth(mip), levelHeight = padded.GetMipHeight(mip);
            const int source = cpu.ChooseMipForSize(levelWidth, levelHeight);
            // The level chosen is never larger than the one it fills; a copy that were would
            // stay zero rather than run past the level.
            const bool fits = cpu.GetMipWidth(source) <= levelWidth && cpu.GetMipHeight(source) <= levelHeight;
            if (compressed && fits)
                CopyCompressedImagePadded(format, cpu.GetMipData(image, source), cpu.GetMipWidth(source),
                                          cpu.GetMipHeight(source), padded.GetMipData(image, mip), levelWidth,
                                          levelHeight, true);
            else if (!compressed)
            {
                const ImageView level = padded.GetImage(image, mip);
                const ImageView from = cpu.GetImage(image, source);
                // The padded copy keeps pixels at their original scale in one corner and fills the
                // rest from the edges.
                BlitImage(level, from, kBlitCopy);
                PadImageEdges(level, from.GetWidth(), from.GetHeight());
            }
            // Without a main copy, only the padded one is wanted, as in usage mode 6.
            if (!main)
                continue;
            ImageBuffer scratch;
            ImageView from;
            // A format without a decoder leaves the main copy zero.
            if (cpu.GetReadableImage(image, source, scratch, from))
                BlitImage(main->GetImage(image, mip), from, kBlitBilinearScale);
        }
}

bool Texture2D::BuildUploadCopies(SharedTextureData*& main, SharedTextureData*& padded)
{
    // On success the caller owns one reference to each result and must give up both. On failure
    // neither pointer has been set.
    SharedTextureData& cpu = *GetSharedTextureData();
    const TextureFormat format = cpu.GetFormat();
    const bool compressed = IsCompressedTextureFormat(format);
    const int width = TextureSizeForUpload(m_Width, HasMipMap(), format);
    const int height = TextureSizeForUpload(m_Height, HasMipMap(), format);
    const int mips = HasMipMap() ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int images = cpu.GetImageCount();
    // Padding and decompressing grow the stored images; the copies keep to what a stored
    // texture may hold, so a damaged size cannot ask for gigabytes.
    const uint64_t copyBytes =
        uint64_t(CalculateImageMipMapSize(width, height, compressed ? kTexFormatRGBA32 : format, mips)) *
        uint64_t(images);
    if (copyBytes > 0x7FFFFFFFu)
    {
        ErrorStringObject("Texture is too large to upload.", this);
        return false;
    }
    auto make = [&](TextureFormat copyFormat) {
        const int imageSize = CalculateImageMipMapSize(width, height, copyFormat, mips);
        // The copies start zeroed because FillTextureUploadCopies may leave levels unwritten.
        return ORVEX_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, copyFormat, imageSize, images,
                                                         mips, 257u);
    };
    const bool onlyPadded = m_LightmapFormat == 6;
    padded = make(format);
    main = onlyPadded ? nullptr : make(compressed ? kTexFormatRGBA32 : format);
    FillTextureUploadCopies(cpu, main, *padded);
    // In usage mode 6 the padded pixels themselves go up as the main texture. The second result
    // then points to the CPU copy with an extra reference, so the caller can release both the same
    // way.
    if (onlyPadded)
    {
        main = padded;
        cpu.Retain();
        padded = &cpu;
    }
    return true;
}

bool Texture2D::NeedsUploadCopies() const
{
    const int block = GetTextureFormatBlockSize(GetTextureFormat());
    // The stored pixels can go up unchanged only if both sides are whole blocks and the size is a
    // power of two or the device accepts others. A 100 × 100 texture with mips fills its 4 × 4
    // blocks but still needs copies below support level 2. Relies on UpdatePowerOfTwo having run
    // since the size last changed.
    return !(m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNonPowerOfTwoAllowed()));
}

void Texture2D::UploadTexture(bool dontUseSubImage)
{
    SharedTextureData* cpu = GetSharedTextureData();
    if (!cpu)
    {
        ErrorStringObject("No texture data available to upload", this);
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;

    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    if (!NeedsUploadCopies())
    {
        // Main and padded each take a reference, matching the two given up below; the texture's
        // own reference stays untouched.
        cpu->Retain();
        cpu->Retain();
        main = padded = cpu;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else if (!BuildUploadCopies(main, padded))
        return;

    if (m_LightmapFormat == 6)
    {
        m_GLWidth = main->GetWidth();
        m_GLHeight = main->GetHeight();
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    // The GPU size may allow more levels than the pixels hold, for instance 8 against 7, so the
    // count is limited to what can be read.
    const int mips =
        HasMipMap() ? std::min(CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1), main->GetMipCount()) : 1;
    m_MipCount = mips;
    const uint32_t extra = (m_InitFlags & kUploadFlag4Flag) ? 4u : 0u;
    const int colorSpace = GetActiveColorSpace();
    const uint32_t flags = ((dontUseSubImage || !m_Uploaded) ? 3u : 1u) | extra | (m_IsReadable ? 16u : 0u);
    UploadTexture2DData(m_TexID, main->GetData().data(), uint32_t(main->GetImageSize()), main->GetWidth(),
                        main->GetHeight(), mips, main->GetFormat(), flags, m_LightmapFormat, colorSpace,
                        GetMasterTextureLimit(), device);
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.Apply(m_TexID, GetDimension(), mips > 1, colorSpace, GetShadowSamplingMode(), device);
    m_Uploaded = true;
    // The reference is handed to the device to give up, as it was the device that received these
    // pixels. The padded copy is released directly below when no upload used it.
    device->ReleaseSharedTextureData(main);

    if (m_LightmapFormat == 6 || (m_Width == m_GLWidth && m_Height == m_GLHeight))
        padded->Release(kMemTexture);
    else
    {
        // The second texture has its own uploaded flag, since it may be missing while the main one
        // already exists.
        const uint32_t paddedFlags = (m_UnscaledUploaded ? 1u : 3u) | extra;
        UploadTexture2DData(m_UnscaledTexID, padded->GetData().data(), uint32_t(padded->GetImageSize()),
                            padded->GetWidth(), padded->GetHeight(), mips, padded->GetFormat(), paddedFlags,
                            m_LightmapFormat, colorSpace, GetMasterTextureLimit(), device);
        RegisterTextureID(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), mips > 1, colorSpace, GetShadowSamplingMode(),
                                device);
        m_UnscaledUploaded = true;
        device->ReleaseSharedTextureData(padded);
    }
    device->SetTextureName(m_TexID, GetName());
    // From here on the pixels cannot be read back, and UploadToGfxDevice has to load them from
    // disk.
    if (!m_IsReadable)
        ReleaseCPUData();
}

void Texture2D::ApplySettings()
{
    Super::ApplySettings();
    // The second texture shares these settings and would otherwise keep the old filter or wrap
    // mode.
    if (m_UnscaledUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), GetActiveColorSpace(),
                                GetShadowSamplingMode());
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Such a texture will not be brought back by UploadToGfxDevice, so it stays on the device
    // unless the caller insists.
    if (m_Unreloadable && !forceUnloadAll)
        return;
    DeleteGPUTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_Unreloadable)
        return;
    // A readable texture is not reloaded even when its CPU copy is missing; UploadTexture then
    // reports the error.
    if (m_CPUData || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // Reading from disk overwrites the sampler settings, so values changed at run time are saved
    // and put back, then applied to the device.
    const GLTextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::UpdateImageData()
{
    // The smaller levels are rebuilt first so that the upload carries the new ones.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap() || !m_CPUData)
        return;
    const TextureFormat format = GetSharedTextureData()->GetFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    // Must come before the data is fetched, since unsharing may replace the object. Otherwise the
    // new levels would be written into pixels that others still use.
    UnshareTextureData();
    SharedTextureData& data = *GetSharedTextureData();
    // CreateMipMap writes the whole chain: a copy that holds fewer levels keeps them as they are.
    if (data.GetData().empty() ||
        data.GetMipCount() != CalculateMipMapCount3D(data.GetWidth(), data.GetHeight(), 1))
        return;
    // Each image has its own chain, built from its level 0.
    for (int image = 0; image < data.GetImageCount(); ++image)
        CreateMipMap(data.GetMipData(image, 0), data.GetWidth(), data.GetHeight(), 1, format);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The flag is cleared before the upload because UploadTexture releases the CPU copy according
    // to it. The texture also becomes unreloadable: pixels changed at run time are not on disk, so
    // a reload would bring back the old ones.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_Unreloadable = true;
    }
    const int format = GetTextureFormat();
    if (IsCompressedTextureFormat(format) && format <= 47)
        UpdateImageDataDontTouchMipmap();
    else if ((format < 48 || format > 59) && updateMipmaps)
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

bool Texture2D::ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const
{
    const SharedTextureData* data = GetSharedTextureData();
    // Works from the CPU copy alone, so it fails once a non-readable texture has been uploaded,
    // even though the picture is still on the GPU.
    if (!data)
    {
        ErrorStringObject("Texture is not accessible.", this);
        return false;
    }
    return data->ExtractImage(destination, blitMode, chooseMip, imageIndex);
}
