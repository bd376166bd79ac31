#pragma once
// ProceduralTexture: the output texture of a procedural material. Only what textures ask
// of it lives here; the procedural materials that generate and upload it own the rest.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Texture.h"

class ProceduralTexture : public Texture
{
    ORVEX_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)

public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    /// Unlike other textures, its references are followed.
    bool SkipReferenceScan() const override { return false; }
    int GetDimension() const override { return kTexDim2D; }
    /// The image last uploaded; 0 × 0 before the first upload.
    int GetDataWidth() const override { return m_UploadedWidth; }
    int GetDataHeight() const override { return m_UploadedHeight; }
    /// The procedural material regenerates its textures after a reload; nothing to do here.
    void UnloadFromGfxDevice(bool forceUnloadAll) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const override
    {
        return false;
    }

    int GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    void SetSubstanceMaterial(int instanceID) { m_SubstanceMaterial = instanceID; }
    void SetUploadedSize(int width, int height)
    {
        m_UploadedWidth = width;
        m_UploadedHeight = height;
    }
    dynamic_array<uint8_t>& GetBakedData() { return m_BakedData; }

private:
    int m_SubstanceMaterial = 0; ///< instance ID of the owning material
    int m_UploadedWidth = 0;
    int m_UploadedHeight = 0;
    dynamic_array<uint8_t> m_BakedData;
    dynamic_array<uint8_t> m_GeneratedData;
};

/// A procedural texture made at run time under the label: its own texture ID, initial
/// fields, a run-time instance ID, then Reset and AwakeAfterLoad with the awake mode.
ProceduralTexture* CreateProceduralTextureFromCode(int awakeMode, MemLabelIdentifier label);

void RegisterClass_ProceduralTexture();
