#pragma once
// Texture: the abstract base of every texture object. It owns the device's texture ID, the
// sampler settings with their application to the device, the usage mode and stored colour
// space, the texel size and mip count its subclasses keep up to date.
//
// Index: GLTextureSettings; Texture; the process-wide texture state (master texture limit,
// anisotropic limits, the ID registry); UploadTexture2DData; default texture IDs.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/NamedObject.h"

class GfxDevice;
class ImageView;

/// A texture's sampler settings, serialized as "m_TextureSettings".
struct GLTextureSettings
{
    int32_t m_FilterMode = 1; ///< 0 nearest, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;      ///< 0: none
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0; ///< 0 repeat, 1 clamp

    void Reset() { *this = GLTextureSettings(); }
    /// Filter into 0..2 and wrap into 0..1; anisotropy and bias stay.
    void CheckConsistency();
    /// 1 without filtering or anisotropy, else the level raised to gUserMinAniso and capped
    /// by gUserMaxAniso.
    int GetEffectiveAniso() const;
    /// The device's SetTextureParams for the ID; null device: the main-thread device.
    void Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace, int shadowSamplingMode,
               GfxDevice* device = nullptr) const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

class Texture : public NamedObject
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Texture, NamedObject)

public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    bool SkipReferenceScan() const override { return true; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- what every texture answers ----
    virtual int GetDimension() const = 0; ///< 2 2D, 3 volume, 4 cube
    virtual int GetShadowSamplingMode() const { return 2; }
    /// A second ID when the texture keeps an unscaled copy, else the main one.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    /// Size as uploaded.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    /// m_TextureSettings to the device.
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    /// True when pixels were delivered into destination.
    virtual bool ExtractImage(const ImageView& destination, int blitMode, bool chooseMip, int imageIndex) const = 0;

    TextureID GetTextureID() const { return m_TexID; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    /// 1/width and 1/height; negative y for flipped render textures.
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    int GetUsageMode() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    /// The stored colour space when the project renders linear, else 0.
    int GetActiveColorSpace() const;

    // Setters that re-apply the sampler settings when the value changes.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetLightmapFormat(int usageMode);
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoDirty(int colorSpace) { m_ColorSpace = colorSpace; }

    // ---- process-wide state ----
    static int GetMasterTextureLimit();
    /// With reloadTextures every texture but procedural ones goes up again at the new limit.
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    /// 0 disabled, 1 per texture, 2 forced on; re-applies every texture's settings.
    static void SetAnisoLimits(int mode, bool forceApply = false);
    static int GetAnisoMode();
    /// Re-creates the GPU copies of every loaded texture (the device's reload step).
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    /// Null when no texture registered the ID.
    static Texture* FindTextureByID(TextureID id);
    /// Insert-if-absent: an earlier registration of the ID stays.
    static void RegisterTextureID(TextureID id, Texture* texture);
    /// Removes the entry only when it is the texture's own.
    static void UnregisterTextureID(TextureID id, const Texture* texture);

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    void* m_CPUData = nullptr; ///< the subclass's shared CPU pixels
    int32_t m_LightmapFormat = 0; ///< usage mode
    int32_t m_ColorSpace = 0;     ///< colour space the texture data is stored in
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
};

/// Direct access to the global anisotropy limits; values out of 1..16 are reported, not clamped.
void SetGlobalAnisoLimits(int min, int max);
void GetGlobalAnisoLimits(int& min, int& max);

/// Every 2D upload: top levels skipped by the master texture limit (never below 8 pixels a
/// side) and by the device's maximum size; an image still too large goes up as a 1 × 1
/// placeholder. Null device: the main-thread device.
bool UploadTexture2DData(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t uploadFlags, int usageMode, int colorSpace,
                         int masterTextureLimit, GfxDevice* device = nullptr);

/// The decode vector shaders apply to a texture of the usage mode; linear when the project
/// renders in linear colour space.
inline Vector4f GetTextureDecodeVector(int usageMode, bool linear)
{
    const TextureDecodeValues v = GetTextureDecodeValues(usageMode, linear);
    return Vector4f(v.x, v.y, v.z, v.w);
}

/// The device IDs of the default texture of each dimension (0 to 5) that the built-in
/// textures create at start-up; 0 until then.
inline TextureID g_DefaultTextureIDs[6];
inline TextureID GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 6 ? g_DefaultTextureIDs[dimension] : TextureID();
}
inline void SetDefaultTextureID(int dimension, TextureID id)
{
    if (dimension >= 0 && dimension < 6)
        g_DefaultTextureIDs[dimension] = id;
}

void RegisterClass_Texture();
void InitializeClass_Texture();
void CleanupClass_Texture();
