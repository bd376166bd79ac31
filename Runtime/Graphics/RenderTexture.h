#pragma once
// RenderTexture: a texture the GPU renders into. It validates its description against the
// device's capabilities, creates the colour, resolve and depth surfaces, makes itself (or
// the back buffer) the active target, resolves and discards contents and accounts for its
// GPU memory. Settings change only while no surface exists.
//
// Index: RenderSurfaceOwnerMap; RenderTexture (life cycle, serialization, setters, creation,
// activation, surface operations); the process-wide render-texture state.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ListNode.h"

struct RenderSurfaceBase;
class ShaderPropertySheet;
struct FastPropertyName;

/// Surface handle → owning render texture: open addressing over a power-of-two bucket array
/// (at least 32), quadratic probing, doubled at one half and halved below one fifth.
class RenderSurfaceOwnerMap
{
public:
    static constexpr size_t kMinBuckets = 32;

    RenderSurfaceOwnerMap();
    ~RenderSurfaceOwnerMap();
    RenderSurfaceOwnerMap(const RenderSurfaceOwnerMap&) = delete;
    RenderSurfaceOwnerMap& operator=(const RenderSurfaceOwnerMap&) = delete;

    /// Inserts or overwrites; a null surface is ignored.
    void Insert(const RenderSurfaceBase* surface, class RenderTexture* owner);
    void Erase(const RenderSurfaceBase* surface);
    class RenderTexture* Find(const RenderSurfaceBase* surface) const;

    size_t GetBucketCount() const { return m_BucketCount; }
    size_t GetLiveCount() const { return m_Live; }

private:
    struct Bucket
    {
        uintptr_t key;
        class RenderTexture* value;
    };
    static constexpr uintptr_t kEmptyKey = ~uintptr_t(0);
    static constexpr uintptr_t kDeletedKey = uintptr_t(-2);
    size_t Probe(uintptr_t key) const; ///< the key's bucket or the empty one that ends its chain
    void Rehash(size_t bucketCount);

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Live = 0;
    size_t m_Deleted = 0;
};

class RenderTexture : public Texture
{
    ORVEX_DECLARE_OBJECT_CLASS(RenderTexture, Texture)

public:
    /// SetActive flags.
    enum : uint32_t
    {
        kFlagDontSetViewport = 1,
        kFlagResolveLeaving = 2, ///< setup flag 2: resolve even targets that stay
        kFlagClearColor = 4,     ///< colour load action 2
        kFlagClearDepth = 8,     ///< depth load action 2
        kFlagForceSetup = 16,
    };
    static constexpr int kMaxColorFormat = 21;

    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    int GetMemoryUsage() const override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- Texture ----
    int GetDimension() const override { return m_Dimension; }
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    // ---- creation ----
    bool Create();
    /// Creates when render textures are supported; null when it still has no surface.
    RenderTexture* CreateIfNeeded();
    bool IsCreated() const { return m_ColorSurface || m_DepthSurface; }
    void Release();
    /// Makes the back buffer active, then releases every render texture.
    static void ReleaseAll();

    // ---- settings (refused once created) ----
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetShadowSamplingMode(int mode);
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    void SetSurfaceHint(bool hint) { m_SurfaceHint = hint; }
    void SetPooledDepth(bool pooled) { m_PooledDepth = pooled; }
    void SetProjectionFlip(bool flip) { m_ProjectionFlip = flip; }

    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetSurfaceHint() const { return m_SurfaceHint; }
    bool GetPooledDepth() const { return m_PooledDepth; }
    bool IsDepthSampled() const { return m_SampledDepth; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    int GetRegisteredMemory() const { return m_RegisteredMemory; }

    // ---- activation ----
    /// Null for the back buffer. False when nothing was bound.
    static bool SetActive(RenderTexture* texture, int mip = 0, int face = -1, uint32_t flags = 0);
    static bool SetActiveSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  RenderTexture* const* textures, int mip, int face, uint32_t flags);
    /// The owner of the device's active colour surface at index (else of the depth surface);
    /// null for the back buffer.
    static RenderTexture* GetActive(int index = 0);

    // ---- surface operations ----
    void ResolveAntiAliasedSurface();
    /// Null discards the back buffer's contents.
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    void GrabPixels(int x, int y, int width, int height);
    void FixTexelSizeYSign(bool positive);
    void SetGlobalProperty(const FastPropertyName& name, ShaderPropertySheet& sheet);

    // ---- process-wide state ----
    /// Bytes of every created render texture.
    static int64_t GetTotalMemory();
    /// GrabPixels calls since start.
    static int GetGrabCount();
    static RenderSurfaceOwnerMap& GetOwnerMap();

private:
    bool IsMipsAllowed(bool requested) const;
    void UpdateTexelSizeAndMips(bool mipMap);
    void DestroySurfaces();
    bool LogIfCreated(const char* message) const;
    bool CreateFailed(const char* message);

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    int32_t m_Dimension = 2;
    int32_t m_ShadowSamplingMode = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_SurfaceHint = false;
    bool m_PooledDepth = false;
    bool m_ProjectionFlip = true;
    TextureID m_DepthTexID;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolveSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int32_t m_RegisteredMemory = 0;
    ListNode<RenderTexture> m_ListNode;
    bool m_SampledDepth = false;
};

/// Bytes per pixel of a colour format (0 outside 0..21) and of a depth format (0 outside 0..2).
int GetRenderTextureColorBytes(int format);
int GetRenderTextureDepthBytes(int depthFormat);

void RegisterClass_RenderTexture();
void InitializeClass_RenderTexture();
void CleanupClass_RenderTexture();
