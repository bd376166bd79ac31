#pragma once
// Texture3D: a volume texture of width × height × depth texels in one uncompressed format,
// held in a plain CPU block (all mip levels, level 0 first) and uploaded whole.
#include <cstdint>

#include "Runtime/Graphics/Texture.h"

class Texture3D : public Texture
{
    ORVEX_DECLARE_OBJECT_CLASS(Texture3D, Texture)

public:
    static constexpr int kMaxSide = 2048;

    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;
    int GetMemoryUsage() const override { return int(m_DataSize); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    int GetDimension() const override { return kTexDim3D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override { DeleteGPUTexture(); }
    void UploadToGfxDevice() override { Upload(true); }
    /// The first slice into destination.
    bool ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const override;

    /// Power-of-two sides up to 2048 and a format up to 9; 0xCD fills the new block.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps);
    /// Rebuilds the mips (optional), then uploads.
    void UpdateImageData(bool rebuildMipMaps);

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return TextureFormat(m_Format); }
    uint8_t* GetImageDataPointer() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }

    /// Bytes of the whole chain, in 64 bits so that no side can overflow it.
    static uint64_t ComputeChainSize(int width, int height, int depth, int format, int mipCount);

private:
    void Upload(bool forceCreate);
    void DeleteGPUTexture();
    void FreeData();
    void AllocateData(uint32_t size);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
};

void RegisterClass_Texture3D();
