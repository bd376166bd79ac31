#pragma once
// Texture2D: the 2D texture with an optional CPU copy of its pixels. The pixels live in a
// SharedTextureData that the device and the uploader may hold while the main thread goes
// on: every writer makes it private first (copy-on-write). The upload scales, pads or
// decompresses the chain when the device cannot take it as stored.
//
// Index: SharedTextureData; Texture2D (life cycle, serialization, initialisation, upload,
// CPU image access, pixel access, encoding); the screen-reading permission.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/StreamingInfo.h"

/// The reference-counted CPU pixels of a texture: image i at i × image size, the mip levels
/// of an image one after the other from level 0.
class SharedTextureData : public ThreadSharedObject
{
public:
    /// Allocation flags: 256 allocates image size × image count bytes (plus one pixel for
    /// uncompressed formats); a non-zero low byte zeroes them.
    SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format, int imageSize,
                      int imageCount, int mipCount, uint32_t allocationFlags);
    /// A private copy of source's bytes and sizes.
    SharedTextureData(const SharedTextureData& source, MemLabelIdentifier label);

    /// False without bytes or for compressed formats; else mip level `mip` of the image.
    bool GetImage(ImageView& destination, int imageIndex, int mip) const;
    ImageView GetImage(int imageIndex, int mip) const;
    /// Byte offset of the level inside an image.
    size_t GetMipOffset(int mip) const;
    uint8_t* GetMipData(int imageIndex, int mip) { return m_Data.data() + size_t(imageIndex) * m_ImageSize + GetMipOffset(mip); }
    const uint8_t* GetMipData(int imageIndex, int mip) const
    {
        return m_Data.data() + size_t(imageIndex) * m_ImageSize + GetMipOffset(mip);
    }
    int GetMipWidth(int mip) const { return m_Width >> mip > 1 ? m_Width >> mip : 1; }
    int GetMipHeight(int mip) const { return m_Height >> mip > 1 ? m_Height >> mip : 1; }

    dynamic_array<uint8_t>& GetData() { return m_Data; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }

    /// The level closest in size to a destination of width × height (a larger source level
    /// is taken over a smaller one), within the chain.
    int ChooseMipForSize(int width, int height) const;
    /// Pixels for an image operation: the level itself when uncompressed, else decoded into
    /// `scratch` (RGBA32, sides rounded up to 4) with its top-left part described. False when
    /// the format has no decoder or no bytes.
    bool GetReadableImage(int imageIndex, int mip, ImageBuffer& scratch, ImageView& out) const;
    /// Level mip of image imageIndex into destination: a mode-0 copy padded by repeating the
    /// edges, or a scale with a non-zero mode. False when no pixels could be read.
    bool ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const;

private:
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;
};

struct AsyncUploadRequest;

class Texture2D : public Texture
{
    ORVEX_DECLARE_OBJECT_CLASS(Texture2D, Texture)

public:
    /// Init flags.
    enum : uint32_t
    {
        kMipMapFlag = 1,
        kUploadFlag4Flag = 8, ///< passed to the device as upload flag 4
        kUninitializedFlag = 16,
        kKeepGPUTexturesFlag = 32,
        kNoCPUCopyFlag = 64,
    };
    /// Sides above this are refused.
    static constexpr int kMaxTextureSide = 16384;

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    /// A streamed texture queues its asynchronous upload here, on the loading thread.
    void AwakeAfterLoadThreaded() override;
    void Reset() override;
    int GetMemoryUsage() const override { return int(sizeof(Texture2D)); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- Texture ----
    int GetDimension() const override { return m_TextureDimension; }
    TextureID GetUnscaledTextureID() const override { return m_UnscaledUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNonPowerOfTwoAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const override;

    // ---- Texture2D ----
    virtual void UploadTexture(bool dontUseSubImage);
    TextureFormat GetTextureFormat() const { return m_TextureFormat < 0 ? kTexFormatARGB32 : m_TextureFormat; }
    /// Sizes within 1 .. 16,384 (0 allowed), a valid format; mipCount −1 for the whole chain
    /// with kMipMapFlag. False, with its message, for bad parameters; silently on overflow.
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount,
                             int mipCount, void* nativeTexture = nullptr);
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();
    /// The source description and conversion of a streamed upload.
    virtual void FillAsyncUploadRequest(AsyncUploadRequest& request);
    /// The pending streamed upload: request and fence (null and 0 without one).
    AsyncUploadRequest* GetUploadFence(uint32_t& fence) const
    {
        fence = m_UploadFenceExtra;
        return m_UploadRequest;
    }

    /// Makes the CPU copy private before a write.
    void UnshareTextureData();
    /// False without a CPU copy; otherwise unshares and views the level.
    bool GetWriteImageReference(ImageView& destination, int imageIndex, int mip);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    /// The GPU side for a data side under the device's power-of-two rules.
    static int TextureSizeForUpload(int size, bool hasMipMap, TextureFormat format);

    SharedTextureData* GetSharedTextureData() const { return static_cast<SharedTextureData*>(m_CPUData); }
    /// One more reference for the caller, who releases it with Release(kMemTexture).
    SharedTextureData* AcquireSharedTextureData();
    int GetImageCount() const;
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_Unreloadable; }
    void SetIsUnreloadable(bool value) { m_Unreloadable = value; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    TextureID GetUnscaledTextureIDRaw() const { return m_UnscaledTexID; }
    uint32_t GetInitFlags() const { return m_InitFlags; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    /// Stored with a stream, the texture writes no image data: its pixels live in the stream's file.
    void SetStreamData(const StreamingInfo& stream) { m_StreamData = stream; }

    // ---- pixel access ----
    /// True when a CPU copy with both sides non-zero exists; otherwise one message (once per text).
    bool CheckHasPixelData() const;
    ColorRGBAf GetPixelBilinear(int imageIndex, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int imageIndex) const;
    bool GetPixels32(int mip, ColorRGBA32* colors, int count) const;
    bool SetPixels32(int mip, const ColorRGBA32* colors, int count);
    /// From the active render target into mip 0; bit 8 of flags rebuilds mips, the low byte flips.
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, int flags);
    /// encoding 0 PNG, 1 JPG; appends to out.
    bool EncodeTo(dynamic_array<uint8_t>& out, int encoding, int quality);
    bool EncodeToJPG(dynamic_array<uint8_t>& out, int quality) { return EncodeTo(out, 1, quality); }
    /// PNG or JPEG bytes into the texture, then mip maps and the upload (ImageLoading.h).
    bool LoadImage(const void* data, size_t size, bool compressRequest, bool markNonReadable);

protected:
    template <class TransferFunction>
    void ReadStored(TransferFunction& transfer);
    template <class TransferFunction>
    void WriteStored(TransferFunction& transfer);
    void ReleaseCPUData();
    void DeleteGPUTextures();
    /// Data sizes and format stored, GL sizes and the mip count derived.
    void SetDataSize(int width, int height, TextureFormat format, int mipCount);
    /// Texel size from the GL size; the power-of-two flag; clamp for restricted devices.
    void UpdatePowerOfTwo();
    MemLabelIdentifier PixelLabel() const;
    /// Builds the main and padded copies at the GL size (the latter, for usage mode 6, is
    /// the only one and the CPU copy is handed on as the second).
    bool BuildUploadCopies(SharedTextureData*& main, SharedTextureData*& padded);
    /// Whether the upload needs resized, padded or decompressed copies of the CPU pixels.
    bool NeedsUploadCopies() const;

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_TextureFormat = TextureFormat(-1);
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_InitFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_Unreloadable = false;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    AsyncUploadRequest* m_UploadRequest = nullptr;
    uint32_t m_UploadFenceExtra = 0;
};

/// Fills every level of the main copy (null: none) and the padded copy from the closest
/// level of the source chain, as the upload of a texture with copies does.
void FillTextureUploadCopies(const SharedTextureData& source, SharedTextureData* main, SharedTextureData& padded);

/// Whether scripts may read pixels back from the screen: true at start; a downloaded texture
/// used without its site's permission clears it.
bool IsScreenReadingAllowed();
void SetScreenReadingAllowed(bool allowed);

void RegisterClass_Texture2D();
