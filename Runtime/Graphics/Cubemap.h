#pragma once
// Cubemap: a Texture2D whose CPU copy holds six square faces (face i at i × image size),
// uploaded as one cube texture with all its mips and clamped wrapping.
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/PPtr.h"

class Cubemap : public Texture2D
{
    ORVEX_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)

public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cubemap() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    int GetDimension() const override { return kTexDimCUBE; }
    /// Square power-of-two faces; the image count is always 6.
    bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                     void* nativeTexture = nullptr) override;
    void UploadTexture(bool dontUseSubImage) override;
    void RebuildMipMap() override;
    void FillAsyncUploadRequest(AsyncUploadRequest& request) override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

/// The device's cube upload; the height is not used. Null device: the main-thread device.
bool UploadTextureCubeData(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int width,
                           int height, int mipCount, TextureFormat format, uint32_t uploadFlags, int colorSpace,
                           GfxDevice* device = nullptr);

void RegisterClass_Cubemap();
