/*
 * Holds what all texture classes share: the device ID, the sampler settings, the quality limits of
 * the process and the map from IDs to textures. A setter stores its value and sends the complete
 * settings to the device. The anisotropy sent is worked out at that moment from the global limits,
 * so a change of limits sends the settings of the loaded textures again. A change of the master
 * limit can instead unload and upload them, and UploadTexture2DData turns a limit into skipped top
 * levels. InitializeClass_Texture installs the hooks through which the device and the quality
 * settings start all this, and CleanupClass_Texture removes them. The shared state has no lock
 * here.
 */
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/SettingsHooks.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Texture, NamedObject)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Texture)

namespace
{
// The two user limits are the ones in force. SetAnisoLimits derives them from the mode, but
// SetGlobalAnisoLimits can change them and leave the mode as it is.
struct TextureGlobals
{
    int masterTextureLimit = 0;
    int anisoMode = 1;
    int forcedMinAniso = 9;
    int maxAniso = 16;
    int userMinAniso = 1;
    int userMaxAniso = 16;
};
TextureGlobals g_Texture;

typedef std::map<int32_t, Texture*> TextureIDRegistry;
// Null until the class is initialised or a first ID is registered, and again after cleanup;
// lookups treat null as an empty map. It does not own the textures.
TextureIDRegistry* g_Registry = nullptr;

/// The loaded textures; sorted by instance ID when asked.
dynamic_array<Object*> LoadedTextures(bool sorted)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Texture), textures, sorted);
    return textures;
}

/// Sprites take their UVs from the upload sizes, which a reload may change; procedural
/// materials follow in their own piece, which does not exist yet.
void AfterTextureReload(bool unload, bool load)
{
    MarkAllSpritesDirty();
}

void ReloadAllTexturesForDevice()
{
    Texture::ReloadAll(true, true, true);
}
} // namespace

// ---- GLTextureSettings ----------------------------------------------------------------------

void GLTextureSettings::CheckConsistency()
{
    // Brings values into the ranges the code knows: a filter mode of 5 becomes 2, a wrap mode of
    // -1 becomes 0. Anisotropy is left alone, as GetEffectiveAniso limits it on use.
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int GLTextureSettings::GetEffectiveAniso() const
{
    // Tested before the minimum, so that forced anisotropy does not reach point-filtered textures
    // or those that turned it off.
    if (m_FilterMode == 0 || m_Aniso == 0)
        return 1;
    // With limits 9 and 16, a level of 2 gives 9, 12 stays 12 and 20 gives 16. The stored level is
    // not changed, so lowering the limits later brings it back.
    if (m_Aniso < g_Texture.userMinAniso)
        return g_Texture.userMinAniso;
    return std::min(m_Aniso, g_Texture.userMaxAniso);
}

void GLTextureSettings::Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace,
                              int shadowSamplingMode, GfxDevice* device) const
{
    // Falls back to the main device. With no device at all nothing is sent, and the settings stay
    // stored for a later call.
    GfxDevice* target = device ? device : GetGfxDeviceUnchecked();
    if (!target)
        return;
    GfxTextureSamplingParams params;
    params.filterMode = m_FilterMode;
    params.wrapMode = m_WrapMode;
    params.anisoLevel = GetEffectiveAniso();
    params.hasMipMap = hasMipMap;
    params.colorSpace = colorSpace;
    params.mipBias = m_MipBias;
    // The device's sampling record has no shadow mode: every texture here samples without
    // comparison, which is what mode 2 asks.
    target->SetTextureParams(texture, TextureDimension(dimension), params);
}

// ---- Texture --------------------------------------------------------------------------------

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // Straight from the real device: its counter is safe from loading threads. A tool that
    // runs without a device leaves the ID 0.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture() {}

// The ID is the key for both the map and the device, so it is cleared last. Once it is 0, a second
// call has no ID to free. Entries under other IDs stay until whoever registered them removes them.
void Texture::CleanupBeforeDestroy()
{
    UnregisterTextureID(m_TexID, this);
    if (m_TexID.IsValid())
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->FreeTextureID(m_TexID);
    m_TexID = TextureID();
    Super::CleanupBeforeDestroy();
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

int Texture::GetActiveColorSpace() const
{
    // The stored colour space counts in a linear project alone; otherwise the device is told 0.
    return GetProjectColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveColorSpace(), GetShadowSamplingMode());
}

// An unchanged value returns before the device is called. The value is stored as given, without
// the clamping of CheckConsistency. The setters below work the same way.
void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetLightmapFormat(int usageMode)
{
    if (m_LightmapFormat == usageMode)
        return;
    m_LightmapFormat = usageMode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// ---- process-wide state ----------------------------------------------------------------------

int Texture::GetMasterTextureLimit()
{
    return g_Texture.masterTextureLimit;
}

// The same limit returns early even when a reload is asked for: after (1, false), a call with (1,
// true) uploads nothing. To reload at an unchanged limit, use ReloadAll.
void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (g_Texture.masterTextureLimit == limit)
        return;
    g_Texture.masterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (Object* object : LoadedTextures(false))
    {
        // Checked before the unload, because this loop would not give a procedural texture its
        // device copy back.
        if (object->GetCachedClassID() == ClassID(ProceduralTexture))
            continue;
        Texture& texture = *static_cast<Texture*>(object);
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    }
    AfterTextureReload(true, true);
}

int Texture::GetAnisoMode()
{
    return g_Texture.anisoMode;
}

void Texture::SetAnisoLimits(int mode, bool forceApply)
{
    if (mode == g_Texture.anisoMode && !forceApply)
        return;
    g_Texture.anisoMode = mode;
    // Mode 0 gives limits 1 to 1, mode 2 gives 9 to 16, and any other value gives 1 to 16.
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(g_Texture.forcedMinAniso, g_Texture.maxAniso);
    else
        SetGlobalAnisoLimits(1, g_Texture.maxAniso);
    // Procedural textures are included here, since this sends settings and needs no pixels.
    for (Object* object : LoadedTextures(false))
        static_cast<Texture*>(object)->ApplySettings();
}

void SetGlobalAnisoLimits(int min, int max)
{
    // Stores first and reports afterwards, so values out of range stay in force. Loaded textures
    // keep what they were sent until their settings are applied again.
    g_Texture.userMinAniso = min;
    g_Texture.userMaxAniso = max;
    if (min <= 0)
        ErrorString("gUserMinAniso < 1");
    if (max > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int& min, int& max)
{
    min = g_Texture.userMinAniso;
    max = g_Texture.userMaxAniso;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    // Sorted by instance ID, so the reload order is the same for the same set of textures.
    const dynamic_array<Object*> textures = LoadedTextures(true);
    dynamic_array<int> ids(kMemTempAlloc);
    for (Object* object : textures)
        ids.push_back(object->GetInstanceID());
    // Resolved again by ID: a reload may destroy other textures on the way.
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (!object || object->GetCachedClassID() == ClassID(ProceduralTexture))
            continue;
        Texture& texture = *static_cast<Texture*>(object);
        // Each texture is unloaded and loaded before the next one is touched, so the device copies
        // are not all gone at once.
        if (unload)
            texture.UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture.UploadToGfxDevice();
    }
    AfterTextureReload(unload, load);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (!g_Registry)
        return nullptr;
    auto it = g_Registry->find(id.m_ID);
    return it == g_Registry->end() ? nullptr : it->second;
}

void Texture::RegisterTextureID(TextureID id, Texture* texture)
{
    if (!g_Registry)
        g_Registry = new TextureIDRegistry();
    // emplace does nothing when the key exists, so the first texture registered under an ID keeps
    // it and a later one is ignored without a message.
    g_Registry->emplace(id.m_ID, texture);
}

void Texture::UnregisterTextureID(TextureID id, const Texture* texture)
{
    if (!g_Registry)
        return;
    auto it = g_Registry->find(id.m_ID);
    // The owner is compared so that a texture whose registration was ignored cannot remove the
    // entry of the one that holds the ID.
    if (it != g_Registry->end() && it->second == texture)
        g_Registry->erase(it);
}

// ---- upload ----------------------------------------------------------------------------------

bool UploadTexture2DData(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t uploadFlags, int usageMode, int colorSpace,
                         int masterTextureLimit, GfxDevice* device)
{
    GfxDevice& target = device ? *device : GetGfxDevice();
    // At least the last level stays: with one level the result is 0, whatever the limit. A
    // negative limit also skips nothing.
    int skip = std::min(masterTextureLimit, mipCount - 1);
    // Lowers the skip until both sides keep at least 8 texels. For 64x16 and a limit of 3 the
    // height would be 2, then 4, then 8, so one level is skipped.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    // 64 bits wide, so the sum of the skipped levels cannot wrap before it is compared with
    // dataSize.
    uint64_t offset = 0;
    // Moves to the next level by changing width and height themselves; the size is added before
    // the halving, as it belongs to the level being left. A side stops at 1, so 4x1 goes to 2x1.
    auto skipLevel = [&]() {
        offset += uint64_t(CalculateImageSize(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    };
    int skipped = 0;
    for (; skipped < skip; ++skipped)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Carries on with the same counter, so both loops together never skip the last level. The
    // 8-texel rule does not hold here: the device maximum comes first.
    for (; skipped < mipCount - 1 && (width > maxSize || height > maxSize); ++skipped)
        skipLevel();

    // Reached when even the last level is too large, such as a single 4096x4096 level on a device
    // limited to 2048. One texel goes up, so the ID still has an image.
    if (width > maxSize || height > maxSize)
    {
        static const uint8_t kPlaceholder[4] = {0xFF, 0x80, 0x80, 0xFF};
        target.UploadTexture2D(texture, kTexDim2D, kPlaceholder, 4, 1, 1, kTexFormatARGB32, 1, uploadFlags,
                               usageMode, colorSpace);
        return true;
    }
    // Data shorter than the skipped levels uploads nothing: the device checks every level
    // against the bytes it is given.
    const bool inside = data && offset <= dataSize;
    // The device gets the remaining bytes and levels along with the size of the first level kept.
    // mipCount - skipped is at least 1 for any chain with a level. True is returned even when the
    // data was null or too short.
    target.UploadTexture2D(texture, kTexDim2D, inside ? data + offset : nullptr, inside ? uint32_t(dataSize - offset) : 0,
                           width, height, format, mipCount - skipped, uploadFlags, usageMode, colorSpace);
    return true;
}

// ---- class life cycle ------------------------------------------------------------------------

void InitializeClass_Texture()
{
    // A registration may have created the map already; it is kept, so its entries are not lost.
    if (!g_Registry)
        g_Registry = new TextureIDRegistry();
    GetGfxDeviceResourceHooks().reloadAllTextures = &ReloadAllTexturesForDevice;
    // Works on a copy and writes it back with two members changed, so hooks set by others survive.
    SettingsHooks hooks = GetSettingsHooks();
    // The lambda fills in the default for forceApply, which a plain function pointer cannot carry.
    hooks.setAnisotropicMode = [](int mode) { Texture::SetAnisoLimits(mode); };
    hooks.setMasterTextureLimit = &Texture::SetMasterTextureLimit;
    SetSettingsHooks(&hooks);
}

void CleanupClass_Texture()
{
    delete g_Registry;
    // Set to null so that later lookups find nothing and the next initialisation builds a new map.
    g_Registry = nullptr;
    // Cleared only while it still points here, so a hook that has since been replaced is left in
    // place.
    if (GetGfxDeviceResourceHooks().reloadAllTextures == &ReloadAllTexturesForDevice)
        GetGfxDeviceResourceHooks().reloadAllTextures = nullptr;
    SettingsHooks hooks = GetSettingsHooks();
    hooks.setAnisotropicMode = nullptr;
    hooks.setMasterTextureLimit = nullptr;
    SetSettingsHooks(&hooks);
}
