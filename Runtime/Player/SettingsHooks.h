#pragma once
// What the settings managers and the screen manager ask of areas that sit above the
// player: the graphics device, textures, LOD selection, the cursor, player preferences
// and the shell's orientation update. Each area installs its
// entries when it starts; an empty entry means the service is absent (no device, no LOD
// group manager, ...) and the caller takes its fallback. Tests install their own.
class Object;
struct Vector2f;

struct SettingsHooks
{
    /// Empty: whether the player has a real graphics device.
    bool (*isGfxDevice)() = nullptr;
    /// The device renders in linear (sRGB) colour space.
    bool (*hasLinearColorSpaceSupport)() = nullptr;
    /// Texture (or null) and hotspot of the default cursor.
    void (*setDefaultCursorTexture)(Object* texture, const Vector2f& hotspot) = nullptr;
    /// The integer preference of the key, or the default when absent or not an integer.
    /// Empty: PlayerPrefs.
    int (*getPlayerPrefsInt)(const char* key, int defaultValue) = nullptr;
    void (*setAnisotropicMode)(int mode) = nullptr;
    void (*setMasterTextureLimit)(int limit, bool reloadTextures) = nullptr;
    /// Both empty while no LOD group manager exists.
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int level) = nullptr;
    /// Asks the shell to evaluate the interface orientation again. Empty: the shell's
    /// OrvexAttemptRotationToDeviceOrientation when the program has the shell.
    void (*attemptRotationToDeviceOrientation)() = nullptr;
    /// Drops a texture ID from the graphics device's texture-ID map.
    void (*forgetTextureID)(int textureID) = nullptr;
};

/// Null restores the empty set. Main thread only.
void SetSettingsHooks(const SettingsHooks* hooks);
const SettingsHooks& GetSettingsHooks();
