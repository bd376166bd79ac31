/*
 * Manages textures that can be drawn into. Loading and the setters bring the settings into range,
 * Create turns them into device colour, depth and sometimes resolve surfaces, and DestroySurfaces
 * takes those down again. Size, format, sample and mip setters refuse while surfaces exist, so
 * Release must come before such a change. SetActive creates surfaces on demand and hands a target
 * setup to the device. A shared record holds the awoken textures, a memory total and a map from
 * surface to owner, through which GetActive gets from the device's current surface back to a
 * texture.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraSeams.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RenderTexture, Texture)
ORVEX_IMPLEMENT_SERIALIZE_WITH(RenderTexture)

namespace
{
// Bytes per pixel, indexed by colour format. A new format needs an entry here as well: one left
// out is zero-filled and would count as taking no memory.
constexpr int kColorBytes[RenderTexture::kMaxColorFormat + 1] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8,
                                                                  16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Bytes per pixel for depth formats 0 to 2: no depth buffer, 16 bits and 32 bits.
constexpr int kDepthBytes[3] = {0, 2, 4};

struct RenderTextureGlobals
{
    List<RenderTexture> all; ///< every awoken render texture, the latest first
    RenderSurfaceOwnerMap* owners = nullptr;
    int64_t totalMemory = 0;
    int grabCount = 0;
    bool reported3D = false;
};
RenderTextureGlobals g_RT;

bool IsPowerOfTwo(int value)
{
    // Clearing the lowest set bit leaves nothing of a power of two: 64 & 63 is 0, while 96 & 95 is
    // 64. The first test keeps out zero and negative sizes.
    return value > 0 && (value & (value - 1)) == 0;
}

GfxDevice* Device()
{
    // The result can be null, so callers test it before use.
    return GetGfxDeviceUnchecked();
}

/// The colour format the surfaces are made in: the defaults become the device's own.
int ResolvedColorFormat(int format, GfxDevice& device)
{
    if (format == kRTFormatDefault)
        format = device.GetDefaultRTFormat();
    else if (format == kRTFormatDefaultHDR)
        format = device.GetDefaultHDRRTFormat();
    // The clamp comes after the defaults are replaced, because the result indexes the capability
    // table in Create.
    return std::clamp(format, 0, int(RenderTexture::kMaxColorFormat));
}
} // namespace

int GetRenderTextureColorBytes(int format)
{
    // A format outside the table counts as 0 bytes instead of reading past its end.
    return format >= 0 && format <= RenderTexture::kMaxColorFormat ? kColorBytes[format] : 0;
}

int GetRenderTextureDepthBytes(int depthFormat)
{
    return depthFormat >= 0 && depthFormat <= 2 ? kDepthBytes[depthFormat] : 0;
}

// ---- RenderSurfaceOwnerMap ------------------------------------------------------------------

RenderSurfaceOwnerMap::RenderSurfaceOwnerMap()
{
    Rehash(kMinBuckets);
}

RenderSurfaceOwnerMap::~RenderSurfaceOwnerMap()
{
    delete[] m_Buckets;
}

// Returns the bucket that holds the key or, if the key is absent, the bucket where it should be
// inserted, so callers must compare the key again. The growing step visits the whole table when
// the bucket count is a power of two: from 5 in a table of 8 it goes 5, 6, 0, 3, 7, 4, 2, 1. The
// loop ends at the key or at an empty bucket, so at least one bucket has to stay empty.
size_t RenderSurfaceOwnerMap::Probe(uintptr_t key) const
{
    const size_t mask = m_BucketCount - 1;
    size_t i = size_t(uint64_t(key) * 0x106689D45497FDB5ull) & mask;
    size_t firstDeleted = ~size_t(0);
    for (size_t step = 1;; ++step)
    {
        const uintptr_t k = m_Buckets[i].key;
        if (k == key)
            return i;
        // An empty bucket proves the key absent. A deleted one does not, as the key may have been
        // placed further along while that bucket was still taken; the first deleted bucket is
        // remembered so that an insertion can reuse it.
        if (k == kEmptyKey)
            return firstDeleted != ~size_t(0) ? firstDeleted : i;
        if (k == kDeletedKey && firstDeleted == ~size_t(0))
            firstDeleted = i;
        i = (i + step) & mask;
    }
}

// Moves the live entries into a new table and leaves the deleted marks behind, so a rehash to the
// same size is useful too. The count must be a power of two because Probe masks with it.
void RenderSurfaceOwnerMap::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = new Bucket[bucketCount];
    m_BucketCount = bucketCount;
    for (size_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = {kEmptyKey, nullptr};
    m_Live = m_Deleted = 0;
    for (size_t i = 0; i < oldCount; ++i)
        if (old[i].key != kEmptyKey && old[i].key != kDeletedKey)
        {
            // Probe reads the members, which is why they already point to the new table here. That
            // table has no deleted marks, so each key lands in an empty bucket.
            m_Buckets[Probe(old[i].key)] = old[i];
            ++m_Live;
        }
    delete[] old;
}

void RenderSurfaceOwnerMap::Insert(const RenderSurfaceBase* surface, RenderTexture* owner)
{
    if (!surface)
        return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    size_t i = Probe(key);
    if (m_Buckets[i].key == key)
    {
        m_Buckets[i].value = owner;
        return;
    }
    // Probing needs empty buckets: deleted ones count against the half as well.
    if ((m_Live + m_Deleted + 1) * 2 >= m_BucketCount)
    {
        // The table doubles only if live entries alone fill the half. With 64 buckets, 31 live
        // entries give 31 * 2 + 2 = 64 and grow it to 128; 10 live and 21 deleted ones also get
        // here, but 22 is below 64, so the size stays and the marks are cleared.
        Rehash(m_Live * 2 + 2 >= m_BucketCount ? m_BucketCount * 2 : m_BucketCount);
        // The earlier index belongs to the old table and means nothing after the rehash.
        i = Probe(key);
    }
    if (m_Buckets[i].key == kDeletedKey)
        --m_Deleted;
    m_Buckets[i] = {key, owner};
    ++m_Live;
}

void RenderSurfaceOwnerMap::Erase(const RenderSurfaceBase* surface)
{
    if (!surface)
        return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    const size_t i = Probe(key);
    if (m_Buckets[i].key != key)
        return;
    // The bucket is marked deleted, not empty: an empty one would end the probe early for keys
    // stored beyond it.
    m_Buckets[i] = {kDeletedKey, nullptr};
    --m_Live;
    ++m_Deleted;
    size_t buckets = m_BucketCount;
    // The table halves while fewer than a fifth of its buckets are live. With 20 live entries in
    // 128 buckets, 100 is below 128 and gives 64, where 100 is no longer below and the loop stops.
    // After a halving the table is less than two fifths live, which leaves room before it grows
    // again.
    while (buckets > kMinBuckets && m_Live * 5 < buckets)
        buckets /= 2;
    if (buckets != m_BucketCount)
        Rehash(buckets);
}

RenderTexture* RenderSurfaceOwnerMap::Find(const RenderSurfaceBase* surface) const
{
    if (!surface)
        return nullptr;
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    const size_t i = Probe(key);
    // For an absent key Probe gives an empty or deleted bucket, hence the second comparison.
    return m_Buckets[i].key == key ? m_Buckets[i].value : nullptr;
}

// ---- life cycle -----------------------------------------------------------------------------

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode), m_ListNode(this)
{
    m_TextureSettings.m_WrapMode = 1;
    // The second texture ID is reserved up front for a depth buffer that can be sampled; Create
    // decides whether it is used. Without a device it stays invalid.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_DepthTexID = device->CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    if (m_DepthTexID.IsValid())
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->FreeTextureID(m_DepthTexID);
}

void RenderTexture::CleanupBeforeDestroy()
{
    // The surfaces go while the object is still whole, since releasing may have to switch the
    // active target and looks up this texture's owner entries. Leaving the list afterwards keeps
    // ReleaseAll from reaching a dying object.
    Release();
    m_ListNode.RemoveFromList();
    UnregisterTextureID(m_DepthTexID, this);
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so remapping ends with the base class.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else
    {
        // The present formats are saved before the transfer overwrites them, to be put back if the
        // values read are out of range.
        const int32_t colorFormat = m_ColorFormat;
        const int32_t depthFormat = m_DepthFormat;
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_DepthFormat, "m_DepthFormat");
        transfer.Transfer(m_ColorFormat, "m_ColorFormat");
        transfer.Transfer(m_MipMap, "m_MipMap");
        transfer.Transfer(m_GenerateMips, "m_GenerateMips");
        transfer.Transfer(m_SRGB, "m_SRGB");
        // The run of flags may leave the position off its boundary; aligning restores it before
        // the settings. Reading and writing share these calls, so their order is the order of the
        // stored data.
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        // The formats index the size and sample tables: a damaged file keeps the old ones.
        if (transfer.IsReading())
        {
            if (m_ColorFormat < 0 || m_ColorFormat > kMaxColorFormat)
            {
                ErrorStringObject("Invalid RenderTextureFormat!", this);
                m_ColorFormat = colorFormat;
            }
            if (m_DepthFormat < 0 || m_DepthFormat > 2)
            {
                ErrorStringObject("Invalid DepthBufferFormat!", this);
                m_DepthFormat = depthFormat;
            }
        }
    }
}

void RenderTexture::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loaded sizes are not checked in Transfer, so they are raised to 1 here, before the texel
    // size is divided out of them.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // Cube faces are square, and the width decides: 256 × 128 becomes 256 × 256.
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    // Wrap mode 0 is kept for power-of-two sizes. A 100 × 64 texture is switched to mode 1, as is
    // a depth format of any size below.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // Awakening can happen more than once: leaving the list first moves the texture to the front
    // instead of linking its node twice.
    m_ListNode.RemoveFromList();
    if (ListNode<RenderTexture>* front = g_RT.all.front())
        m_ListNode.InsertBefore(*front);
    else
        g_RT.all.push_back(m_ListNode);
    UpdateTexelSizeAndMips(m_MipMap);
}

// Estimates the bytes from the settings, whether or not surfaces exist. A 256 × 256 texture with
// 4-byte colour, 4-byte depth and 4 samples gives (262144 + 262144) * 4 = 2097152.
int RenderTexture::GetMemoryUsage() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t colorBytes = GetRenderTextureColorBytes(m_ColorFormat);
    // These are the cases Create treats as depth-only: the colour surface is a placeholder, so
    // just the depth buffer counts.
    if ((m_ColorFormat == 1 && caps.hasDepthTextures) || (m_ColorFormat == 3 && caps.hasNativeShadowMap))
        colorBytes = 0;
    const int64_t pixels = int64_t(m_Width) * m_Height;
    int64_t bytes = colorBytes * pixels;
    if (m_Dimension == kTexDimCUBE)
        bytes *= 6;
    else if (m_Dimension == kTexDim3D)
        bytes *= m_VolumeDepth;
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches a third.
    if (m_MipMap && caps.hasRenderTextureMips)
        bytes += bytes / 3;
    bytes += GetRenderTextureDepthBytes(m_DepthFormat) * pixels;
    bytes *= m_AntiAliasing;
    // The sum is kept in 64 bits and capped on return. At 8192 × 8192 with 16 bytes and 8 samples
    // it reaches 2^33, which an int cannot hold.
    return int(std::min<int64_t>(bytes, INT32_MAX));
}

void RenderTexture::ApplySettings()
{
    GfxDevice* device = Device();
    if (!device)
        return;
    // Forced values go to the device only; the stored settings stay as authored.
    GLTextureSettings settings = m_TextureSettings;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int renderer = device->GetRenderer();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
    {
        // On the OpenGL renderers linear filtering of half and float formats is a separate
        // capability; without it the filter mode sent drops to 0.
        if ((IsHalfRTFormat(m_ColorFormat) && !caps.gles.hasHalfFloatLinear) ||
            (IsFloatRTFormat(m_ColorFormat) && !caps.gles.hasFloatLinear))
            settings.m_FilterMode = 0;
    }
    if (IsDepthRTFormat(m_ColorFormat) || m_SampledDepth)
        settings.m_Aniso = 0;
    // The depth texture has an ID of its own, so it needs the same settings applied a second time
    // when it is sampled.
    settings.Apply(m_TexID, m_Dimension, HasMipMap(), GetActiveColorSpace(), m_ShadowSamplingMode, device);
    if (m_SampledDepth)
        settings.Apply(m_DepthTexID, m_Dimension, HasMipMap(), GetActiveColorSpace(), m_ShadowSamplingMode, device);
}

// ---- settings -------------------------------------------------------------------------------

bool RenderTexture::LogIfCreated(const char* message) const
{
    // Returns true when the setter must stop: the surfaces were made from the old value, and a
    // changed field would no longer describe them.
    if (!IsCreated())
        return false;
    ErrorStringObject(message, this);
    return true;
}

bool RenderTexture::IsMipsAllowed(bool requested) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Cube and volume textures each have a device flag that turns mips off for that dimension
    // alone.
    return caps.hasRenderTextureMips && requested && !(m_Dimension == kTexDimCUBE && caps.workaroundFlags[1]) &&
           !(m_Dimension == kTexDim3D && caps.workaroundFlags[2]);
}

void RenderTexture::UpdateTexelSizeAndMips(bool mipMap)
{
    // The count covers the case without mips and the early return. The size test avoids a division
    // by zero and leaves the earlier texel size in place.
    m_MipCount = 1;
    if (m_Width == 0 || m_Height == 0)
        return;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    if (mipMap)
        m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
}

void RenderTexture::SetWidth(int width)
{
    if (LogIfCreated("Setting width of already created render texture is not supported!"))
        return;
    // The value is stored as given; Create refuses a width below 1.
    m_Width = width;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (LogIfCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetDimension(int dimension)
{
    if (LogIfCreated("Setting dimension of already created render texture is not supported!"))
        return;
    // Whether the size suits the dimension is checked in Create, so size and dimension can be set
    // in either order.
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Create halves an unsupported count until one fits, and from these values it passes through
    // valid counts: 8, 4, 2, 1.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", this);
        return;
    }
    if (LogIfCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (LogIfCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // What is stored is the permitted answer, not the request. It depends on the dimension, so
    // SetDimension belongs before this call; Create asks again in case the dimension changed
    // since.
    m_MipMap = IsMipsAllowed(mipMap);
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // Mips filled by hand and a depth buffer do not go together, so the request is turned into
    // automatic generation instead of being refused.
    if (m_MipMap && m_DepthFormat != 0 && !generate)
    {
        WarningStringObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer", this);
        generate = true;
    }
    if (LogIfCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    const int hdrFormat = Device() ? Device()->GetDefaultHDRRTFormat() : 2;
    // The flag holds only in a linear project and for a colour format other than the device's HDR
    // default. The colour format is read here, so it should be set first.
    const bool effective = sRGB && GetProjectColorSpace() == kLinearColorSpace && m_ColorFormat != hdrFormat;
    if (LogIfCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = effective;
}

void RenderTexture::SetDepthFormat(int format)
{
    // Negative values index the tables as much as large ones.
    if (format < 0 || format > 2)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (LogIfCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    // The default is replaced at once, so the stored format is a concrete one that can index the
    // tables.
    if (format == kRTFormatDefault && Device())
        format = Device()->GetDefaultRTFormat();
    if (format < 0 || format > kMaxColorFormat)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (LogIfCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    // The mode matters to colour format 3 alone. It is sampling state and no property of the
    // surfaces, so it may change after creation and is sent to the device straight away.
    if (mode == m_ShadowSamplingMode || m_ColorFormat != 3)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

// ---- creation -------------------------------------------------------------------------------

bool RenderTexture::CreateFailed(const char* message)
{
    // Returns false so that Create can log and leave in one statement.
    ErrorStringObject(message, this);
    return false;
}

// Takes down whatever surfaces exist and accepts a partly created texture, which is how Create
// uses it after a failure. Null surfaces are skipped both by the owner map and by the loop.
void RenderTexture::DestroySurfaces()
{
    RenderSurfaceOwnerMap& owners = GetOwnerMap();
    // The surface addresses are the map's keys, so the entries go before the loop clears the
    // pointers. The resolve surface was not entered.
    owners.Erase(m_ColorSurface);
    owners.Erase(m_DepthSurface);
    // The amount recorded at creation is subtracted, not a fresh estimate, so the total balances
    // even if a field has changed since. Zeroing it makes a second call harmless.
    g_RT.totalMemory -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    GfxDevice* device = Device();
    RenderManager* manager = GetRenderManagerPtr();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (!*surface)
            continue;
        if (manager)
            manager->OnRenderTextureReleased(*surface, this);
        if (device)
            device->DestroyRenderSurface(surface);
        *surface = nullptr;
    }
}

// Validates the settings, settles what the device can do, then makes the surfaces and registers
// them. It can change the texture's own fields: the size may shrink and a depth format may be
// filled in. Returns true at once if the surfaces exist already.
bool RenderTexture::Create()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderTextures)
        return false;
    if (IsCreated())
        return true;
    GfxDevice* device = Device();
    if (!device)
        return false;
    DestroySurfaces();

    if (m_Width < 1 || m_Height < 1)
        return CreateFailed("RenderTexture.Create failed: width & height must be larger than 0");
    if (m_Dimension == kTexDimCUBE && (!IsPowerOfTwo(m_Width) || m_Width != m_Height))
        return CreateFailed("RenderTexture.Create failed: cube maps must be power of two and width must match height");
    if (!device->IsRenderTargetConfigValid(m_Width, m_Height))
    {
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
            return CreateFailed("RenderTexture.Create failed: requested size is too large.");
        if (caps.maxRenderTextureSize <= 3)
            return CreateFailed("RenderTexture.Create failed: maxRenderTextureSize is too small");
        // A power-of-two size that is too large is halved until the device accepts it: with a
        // limit of 4096, 8192 × 1024 becomes 4096 × 512. Neither side goes below 4, which also
        // ends the loop on a device that refuses everything. The smaller size stays in the fields.
        while (!device->IsRenderTargetConfigValid(m_Width, m_Height) && (m_Width > 4 || m_Height > 4))
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // Computed after the shrinking, since it must describe the final size.
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    if (!caps.SupportsRenderTextureFormat(m_ColorFormat))
        return CreateFailed("RenderTexture.Create failed: format unsupported.");
    if (!powerOfTwo && caps.npotRenderTextureSupport <= 0)
        return CreateFailed("RenderTexture.Create failed: non-power-of-two sizes not supported.");
    if (m_Dimension == kTexDimCUBE && (!caps.hasRenderToCubemap || IsDepthRTFormat(m_ColorFormat)))
        return CreateFailed("RenderTexture.Create failed: cubemap not supported.");
    if (m_Dimension == kTexDim3D && (!caps.has3DTextures || !caps.hasRenderToVolume))
        return CreateFailed("RenderTexture.Create failed: volume texture not supported.");

    // Here the depth surface is what shaders sample, so a depth format is required and the colour
    // surface merely accompanies it.
    const bool depthOnly = (m_ColorFormat == 1 && caps.hasDepthTextures) || (m_ColorFormat == 3 && caps.hasNativeShadowMap);
    if (depthOnly && m_DepthFormat == 0)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            this);
        m_DepthFormat = 1;
    }

    // This is the effective choice for these surfaces; the m_MipMap setting itself is left as it
    // was.
    bool mips = IsMipsAllowed(m_MipMap) && powerOfTwo;
    const int format = ResolvedColorFormat(m_ColorFormat, *device);

    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (caps.hasMultiSampleRenderTextures)
    {
        // The table has three blocks: plain colour formats, the same formats in sRGB, then depth
        // formats. Bit n of an entry stands for n samples. If 8 is requested and both masks have
        // bits 2 and 4, the test of 1 << 8 fails, 1 << 4 passes and the result is 4.
        const uint16_t colorMask = caps.supportsRenderTextureFormat[m_SRGB ? kRenderTextureFormatCount + format : format];
        const uint16_t depthMask = caps.supportsRenderTextureFormat[2 * kRenderTextureFormatCount + m_DepthFormat];
        while (samples >= 2 && (!(colorMask & (1u << samples)) || !(depthMask & (1u << samples))))
            samples /= 2;
    }
    else
        samples = 1;
    if (m_Dimension != kTexDim2D)
        samples = 1;
    // Multisampled surfaces are made without mips.
    if (samples >= 2)
        mips = false;

    // The three IDs decide which surface shaders read through m_TexID: the depth surface of a
    // depth-only texture, the colour surface when it can be sampled directly, or else the resolve
    // surface. An ID left invalid means that surface is drawn into but not sampled.
    TextureID colorID, resolveID, depthID;
    bool needsResolve = false;
    m_SampledDepth = false;
    if (depthOnly)
        depthID = samples < 2 ? m_TexID : TextureID();
    else
    {
        // With automatic resolve the device makes the multisampled surface readable itself.
        // Otherwise m_TexID goes to a separate single-sample surface, which
        // ResolveAntiAliasedSurface fills.
        if (samples < 2 || caps.hasMultiSampleAutoResolve)
            colorID = m_TexID;
        else
        {
            needsResolve = true;
            resolveID = m_TexID;
        }
        // An ordinary colour texture can offer its depth for sampling as well, through the second
        // ID. That takes a single-sample 2D texture, a depth buffer and a device that supports it.
        if (m_Dimension == kTexDim2D && samples < 2 && m_DepthFormat != 0 && caps.hasNativeDepthTexture &&
            !caps.workaroundFlags[0])
        {
            depthID = m_DepthTexID;
            m_SampledDepth = true;
        }
    }

    uint32_t colorFlags = (mips ? 2u : 0u) | (m_GenerateMips ? 128u : 0u) | (m_SRGB ? 4u : 0u);
    if (depthOnly || (!colorID.IsValid() && samples < 2))
        colorFlags |= 64u;
    const TextureDimension dimension = TextureDimension(m_Dimension);
    m_ColorSurface =
        device->CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, dimension, format, colorFlags);
    // The resolve target matches the colour surface in size and format but has one sample,
    // whatever the count chosen above.
    if (needsResolve)
        m_ResolveSurface = device->CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth, dimension,
                                                            format, colorFlags | 512u);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == 3)
    {
        depthFlags |= 8u;
        // New surfaces start from sampling mode 0, so a mode chosen earlier has to be set again
        // after creation.
        m_ShadowSamplingMode = 0;
    }
    if (m_PooledDepth)
        depthFlags |= 32u;
    if (m_DepthFormat == 0 && !depthID.IsValid())
        depthFlags |= 64u;
    m_DepthSurface =
        device->CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, dimension, m_DepthFormat, depthFlags);

    // Both surfaces are required, even for a depth-only texture or one without a depth format. If
    // one of them failed, DestroySurfaces removes the other, and nothing has been added to the
    // memory total yet.
    if (!m_ColorSurface || !m_DepthSurface)
    {
        ErrorStringObject("RenderTexture.Create failed", this);
        DestroySurfaces();
        return false;
    }

    m_RegisteredMemory = GetMemoryUsage();
    g_RT.totalMemory += m_RegisteredMemory;
    RegisterTextureID(m_TexID, this);
    if (m_SampledDepth)
        RegisterTextureID(m_DepthTexID, this);
    if (m_SurfaceHint)
    {
        device->SetRenderSurfaceHint(m_ColorSurface, 2, -4);
        device->SetRenderSurfaceHint(m_DepthSurface, 2, -4);
    }
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    // Colour and depth both lead back to this texture, because GetActive falls back to the depth
    // surface when no colour surface is bound.
    GetOwnerMap().Insert(m_ColorSurface, this);
    GetOwnerMap().Insert(m_DepthSurface, this);
    SetStoredColorSpaceNoDirty(m_SRGB ? 1 : 0);
    // The mip count follows what was created, which may be a single level even though m_MipMap is
    // set.
    UpdateTexelSizeAndMips(mips);
    // Applied after the surfaces exist and m_SampledDepth is settled, since that flag decides
    // whether the depth ID gets settings too.
    ApplySettings();
    return true;
}

RenderTexture* RenderTexture::CreateIfNeeded()
{
    if (!IsCreated() && GetGraphicsCaps().hasRenderTextures)
        Create();
    // Null tells the caller that the surfaces could not be made; SetActive then falls back to the
    // back buffer.
    return IsCreated() ? this : nullptr;
}

void RenderTexture::Release()
{
    // The device is tested first because GetActive needs one. An active texture is replaced by the
    // back buffer before its surfaces go, or the device would be left drawing into destroyed ones.
    if (Device() && GetActive(0) == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", this);
        SetActive(nullptr, 0, -1, 0);
    }
    if (IsCreated())
        DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    if (!Device())
        return;
    // Switching to the back buffer first spares the loop the error that Release logs for an active
    // texture. Release leaves the list alone, so walking it meanwhile is sound.
    SetActive(nullptr, 0, -1, 0);
    g_RT.all.ForEach([](ListNode<RenderTexture>& node) { node.GetData()->Release(); });
}

// ---- activation -----------------------------------------------------------------------------

bool RenderTexture::SetActive(RenderTexture* texture, int mip, int face, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if (texture)
        texture = texture->CreateIfNeeded();
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    if (texture)
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        if (!texture->HasMipMap())
            mip = 0;
    }
    else
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mip = 0;
    }
    return SetActiveSurfaces(1, &color, depth, &texture, mip, face, flags);
}

// Fills a setup for one or more colour targets and a depth target, resolves multisampled targets
// going out of use, binds the setup and then sets viewport and projection flip. Null surfaces
// stand for the back buffer, as do all of them on a device without render textures. Returns false
// only for a 3D texture, and then the bound targets stay as they were.
bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                      RenderTexture* const* textures, int mip, int face, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = caps.hasRenderTextures;
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.colorCount = supported ? std::clamp(count, 1, int(kMaxSupportedRenderTargets)) : 1;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = supported && colors[i] ? colors[i] : device.GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (!surface)
            continue;
        // Bit 4 of the flags overrides the colour surface's own load action, and bit 8 does the
        // same for depth below.
        setup.colorLoadAction[i] = (flags & 4) ? 2 : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // The actions hold for a single activation: once copied into the setup they return to 0,
        // so the next activation does not inherit them.
        surface->loadAction = surface->storeAction = 0;
    }
    RenderSurfaceBase* depthSurface = supported && depth ? depth : device.GetBackBufferDepthSurface();
    setup.depth = depthSurface;
    if (depthSurface)
    {
        setup.depthLoadAction = (flags & 8) ? 2 : depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = depthSurface->storeAction = 0;
    }
    setup.cubemapFace = face;
    const RenderSurfaceBase* first = setup.color[0];
    const bool backBuffer = !first || first->backBuffer;
    // The highest level is one less than the level count of the first surface; the back buffer has
    // just level 0.
    const int maxMip = backBuffer ? 0 : CalculateMipMapCount3D(first->width, first->height, 1) - 1;
    setup.mipLevel = std::clamp(mip, 0, maxMip);
    // Repacks the caller's bits for the device: 16 stays, 4 and 8 become 1 and 2, and 2 becomes 8.
    // Flags of 6 thus give 1 | 8 = 9.
    setup.flags = (flags & 16) | ((flags >> 2) & 3) | ((flags & 2) << 2);

    RenderTexture* texture = supported && count > 0 && textures ? textures[0] : nullptr;
    if (texture && texture->m_Dimension == kTexDim3D)
    {
        if (!g_RT.reported3D)
        {
            // The message appears once, not on each attempt; CleanupClass_RenderTexture clears the
            // mark.
            g_RT.reported3D = true;
            ErrorString("3D RenderTexture cannot be set as active render target");
        }
        return false;
    }

    // Multisampled targets that stop being drawn into are resolved for sampling.
    const int activeCount = device.GetActiveRenderTargetCount();
    // This has to precede SetRenderTargets, because GetActive asks the device for the targets
    // still bound.
    for (int i = 0; i < activeCount; ++i)
    {
        const RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
        const bool staying = std::find(setup.color, setup.color + setup.colorCount, active) != setup.color + setup.colorCount;
        // A target that stays bound needs no resolve yet, unless the caller passed flag 8, which
        // is bit 2 in the setup.
        if (staying && !(setup.flags & 2))
            continue;
        if (RenderTexture* owner = GetActive(i); owner && owner->m_AntiAliasing > 1)
            owner->ResolveAntiAliasedSurface();
    }

    device.SetRenderTargets(setup);

    if (!(flags & kFlagDontSetViewport))
    {
        RectInt viewport;
        if (backBuffer)
        {
            // The back buffer's viewport comes from the current camera if it draws there, else
            // from the screen size, else from the surface itself.
            Camera* camera = GetRenderManagerPtr() ? GetRenderManagerPtr()->GetCurrentCamera() : nullptr;
            Rectf rect;
            if (camera && camera->IsRenderingToBackBuffer())
                rect = camera->GetScreenViewportRect();
            else if (const ScreenManager* screen = GetScreenManagerPtr())
                rect = Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()));
            else if (first)
                rect = Rectf(0.0f, 0.0f, float(first->width), float(first->height));
            viewport = RectfToRectInt(rect);
        }
        else
        {
            const int width = texture ? texture->m_Width : first->width;
            const int height = texture ? texture->m_Height : first->height;
            // The viewport shrinks with the level: 256 × 128 at level 2 gives 64 × 32.
            viewport = {0, 0, width >> setup.mipLevel, height >> setup.mipLevel};
        }
        device.NoteViewport(viewport);
        device.SetViewport(viewport);
    }

    // The back buffer's surface records carry no flip flag here: it is never flipped.
    const bool invert = !caps.usesOpenGLClipSpace && !backBuffer && texture && texture->m_ProjectionFlip;
    device.SetInvertProjectionMatrix(invert);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    const GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(index);
    // With no colour surface in this slot the depth surface can still name the owner.
    if (!surface)
        surface = device.GetActiveRenderDepthSurface();
    if (!surface || surface->backBuffer)
        return nullptr;
    // A surface that was not entered in the map gives null, just as the back buffer does above.
    return GetOwnerMap().Find(surface);
}

// ---- surface operations ---------------------------------------------------------------------

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a resolve surface there is nothing to copy: the texture has one sample or the device
    // resolves by itself.
    if (m_ResolveSurface)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    // Null means the back buffer, as in SetActive.
    if (!texture)
    {
        if (color && device.GetBackBufferColorSurface())
            device.DiscardContents(device.GetBackBufferColorSurface());
        if (depth && device.GetBackBufferDepthSurface())
            device.DiscardContents(device.GetBackBufferDepthSurface());
        return;
    }
    if (!texture->IsCreated())
        return;
    if (color)
        for (RenderSurfaceBase* surface : {texture->m_ColorSurface, texture->m_ResolveSurface})
            if (surface)
                device.DiscardContents(surface);
    if (depth && texture->m_DepthSurface)
        device.DiscardContents(texture->m_DepthSurface);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!CreateIfNeeded())
        return;
    // The pixels must land in the surface that shaders sample, which is the resolve surface when
    // there is one.
    RenderSurfaceBase* surface = m_ResolveSurface ? m_ResolveSurface : m_ColorSurface;
    if (!surface)
        return;
    // A start left of the source is clipped off the width: x = -10 with width 100 becomes x = 0
    // with width 90. The same is done for y below.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The copy cannot be larger than this texture.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GetGfxDevice().GrabIntoRenderTexture(surface, m_DepthSurface, x, y, width, height);
    ++g_RT.grabCount;
}

void RenderTexture::FixTexelSizeYSign(bool positive)
{
    if (GetGraphicsCaps().usesOpenGLClipSpace)
        return;
    // Taking the absolute value first makes the result independent of the present sign, so
    // repeated calls do not flip it back.
    const float y = std::fabs(GetTexelSizeY());
    SetTexelSize(GetTexelSizeX(), positive ? y : -y);
}

void RenderTexture::SetGlobalProperty(const FastPropertyName& name, ShaderPropertySheet& sheet)
{
    // Scale 1 and offset 0 make shaders see the whole texture unchanged.
    sheet.SetTextureWithScaleOffset(name.index, this, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// ---- process-wide state ---------------------------------------------------------------------

int64_t RenderTexture::GetTotalMemory()
{
    return g_RT.totalMemory;
}

int RenderTexture::GetGrabCount()
{
    return g_RT.grabCount;
}

RenderSurfaceOwnerMap& RenderTexture::GetOwnerMap()
{
    // Made on first request, so a texture used before the class is initialised finds a map as
    // well.
    if (!g_RT.owners)
        g_RT.owners = new RenderSurfaceOwnerMap();
    return *g_RT.owners;
}

namespace
{
RenderTexture* RenderTextureFromInstanceID(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    // The ID may belong to another kind of object, so the class is checked before the cast; other
    // objects and unknown IDs give null.
    return object && object->IsDerivedFrom(ClassID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}

int RenderTextureFormatOfID(TextureID id)
{
    Texture* texture = Texture::FindTextureByID(id);
    if (!texture || !texture->IsDerivedFrom(ClassID(RenderTexture)))
        return -1;
    const RenderTexture& rt = *static_cast<RenderTexture*>(texture);
    // A render texture can be found by either of its two IDs. One that is not the main ID belongs
    // to the sampled depth buffer, whatever the colour format is.
    if (id.m_ID != rt.GetTextureID().m_ID)
        return kRTFormatDepth;
    GfxDevice* device = Device();
    return device ? ResolvedColorFormat(rt.GetColorFormat(), *device) : rt.GetColorFormat();
}

void ActivateBackBuffer()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

void GarbageCollectPool(int frames)
{
    // The pool exists only between class initialisation and cleanup, so its absence is tolerated.
    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
        pool->GarbageCollect(frames);
}

void CleanupPool()
{
    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
        pool->Cleanup();
}

void SetServices(bool set)
{
    // One function both installs and removes the hooks, so each hook set here is also cleared
    // here. The unary plus turns a lambda without captures into a plain function pointer, which
    // gives the conditional a common type with nullptr.
    CameraServiceHooks& camera = GetCameraServiceHooks();
    camera.renderTextureFromInstanceID = set ? &RenderTextureFromInstanceID : nullptr;
    camera.renderTextureInstanceID = set ? +[](const RenderTexture& t) { return t.GetInstanceID(); } : nullptr;
    camera.renderTextureIsPersistent = set ? +[](const RenderTexture& t) { return t.IsPersistent(); } : nullptr;
    camera.renderTextureSize = set ? +[](const RenderTexture& t, int& w, int& h) {
        w = t.GetDataWidth();
        h = t.GetDataHeight();
    } : nullptr;
    camera.renderTextureColorSurface = set ? +[](RenderTexture& t) { return t.GetColorSurface(); } : nullptr;
    camera.renderTextureDepthSurface = set ? +[](RenderTexture& t) { return t.GetDepthSurface(); } : nullptr;
    camera.releaseRenderTexture = set ? +[](RenderTexture& t) { t.Release(); } : nullptr;
    GetGfxDeviceResourceHooks().releaseAllRenderTextures = set ? &RenderTexture::ReleaseAll : nullptr;
    GetGfxDeviceResourceHooks().renderTextureFormatOf = set ? &RenderTextureFormatOfID : nullptr;
    PlayerServices& services = GetPlayerServices();
    services.activateBackBuffer = set ? &ActivateBackBuffer : nullptr;
    services.garbageCollectRenderTextures = set ? &GarbageCollectPool : nullptr;
    services.releaseTemporaryRenderTextures = set ? &CleanupPool : nullptr;
}
} // namespace

void InitializeClass_RenderTexture()
{
    RenderTexture::GetOwnerMap();
    CreateRenderTexturePool();
    // The hooks are installed last, when the map and the pool they lead to exist.
    SetServices(true);
}

void CleanupClass_RenderTexture()
{
    // The reverse order of initialisation: outside callers are cut off first, then the pool goes,
    // and the map last because releasing a texture erases its entries there. Deleting the map
    // earlier would make GetOwnerMap create a new one.
    SetServices(false);
    DestroyRenderTexturePool();
    delete g_RT.owners;
    g_RT.owners = nullptr;
    g_RT.reported3D = false;
}
