#pragma once
// The engine's screen: resolution requests applied between frames, the current
// resolution, cursor state, sleep timeout, allowed and requested orientations, the
// display being rendered, and the texture that stands for the lower-resolution render
// target. The base keeps the platform-neutral bookkeeping with do-nothing defaults; the
// platform subclass answers the screen's size and overrides what the platform has.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Object.h"

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

/// Wraps the native texture chosen at present time so that the engine's blit can draw it:
/// a 2D texture of its own size whose uploads do nothing.
class LowerResBlitTexture : public Object
{
public:
    typedef Object Super;
    static constexpr ClassIDType kClassIDStatic = ClassID(Texture);
    static constexpr bool kIsAbstractStatic = false;
    static constexpr int kTextureDimension2D = 2;

    LowerResBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassID() const override { return ClassID(Texture); }
    /// Removes its texture ID from the device's texture-ID map.
    void CleanupBeforeDestroy() override;

    int GetDimension() const { return kTextureDimension2D; }
    int GetDataWidth() const { return m_Width; }
    int GetDataHeight() const { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    int GetTextureID() const { return m_TextureID; }
    void SetTextureID(int textureID) { m_TextureID = textureID; }
    /// (1/width, 1/height); the height's sign is negative where the source's rows run downwards.
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void UploadToGfxDevice() {}

private:
    int m_Width = 0;
    int m_Height = 0;
    float m_TexelSizeX = 0.0f;
    float m_TexelSizeY = 0.0f;
    int m_TextureID = 0;
};

class ScreenManager
{
public:
    /// Orientations: 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right,
    /// 5 automatic rotation. Allowed-orientation mask bits are 1 << (orientation - 1).
    enum Orientation
    {
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeLeft = 3,
        kLandscapeRight = 4,
        kAutoRotation = 5,
    };
    enum OrientationMask
    {
        kMaskPortrait = 1,
        kMaskPortraitUpsideDown = 2,
        kMaskLandscapeLeft = 4,
        kMaskLandscapeRight = 8,
    };
    /// -1 in a field keeps the current value.
    struct PendingResolution
    {
        int32_t width = -1;
        int32_t height = -1;
        int32_t fullscreen = -1; ///< 1 full screen, other values windowed
        int32_t refreshRate = -1;
    };

    ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;
    /// Destroys the blit texture when it still exists.
    virtual ~ScreenManager();

    virtual void RequestResolution(int width, int height, int fullscreen, int refreshRate);
    /// Applies a pending request through SetResolutionImmediate and clears it; false when
    /// nothing was pending.
    virtual bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, int fullscreen, int refreshRate) { return false; }
    virtual void SetRenderDisplay(int displayIndex) {}
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetSystemResolution() const { return GetCurrentResolution(); }
    /// The width and height, refresh rate 0.
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    /// 0 not locked, 1 locked.
    virtual int GetLockCursor() const { return 0; }
    virtual void SetLockCursor(int lockMode) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int timeout) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    /// Stores it and shows the cursor only when it is shown and not locked.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_IsFullscreen; }
    /// When true the player loop draws the GUI overlays once per eye buffer.
    virtual bool IsStereoscopic() const { return false; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    /// Sets or clears one mask bit, then lets the shell re-evaluate the interface orientation.
    virtual void SetAllowedOrientation(int maskBit, bool enabled);

    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    /// Created, registered, reset and awakened on first use; hidden and kept by unloading.
    LowerResBlitTexture* GetLowerResBlitTexture();
    /// Portrait, upside down, landscape right and left from the player settings' autorotation flags.
    void InitializeAllowedOrientations();
    /// Player-settings default orientation 0..3 (portrait, upside down, landscape right,
    /// landscape left) to the requested orientation; other values do nothing.
    void SetRequestedOrientationFromSetting(int defaultOrientation);

    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetAllowedOrientationMask() const { return m_AllowedOrientations; }
    bool IsOrientationAllowed(int maskBit) const { return (m_AllowedOrientations & maskBit) != 0; }
    const PendingResolution& GetPendingResolution() const { return m_Pending; }

    static constexpr int kBlitTextureHideFlags = 61;
    static constexpr int kBlitTextureAwakeMode = 4;

protected:
    PendingResolution m_Pending;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_IsFullscreen = false;
    int32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = kPortrait;
    int32_t m_RequestedOrientation = 0;
    int m_BlitTextureID = 0;
};

typedef ScreenManager* (*ScreenManagerFactory)();
/// The platform's screen manager class, installed by the platform layer at start-up.
void SetScreenManagerFactory(ScreenManagerFactory factory);
/// Creates the platform screen manager as the global; false (and an error) without a factory.
bool CreateScreenManager();
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
/// Destroys the global and clears it.
void ReleaseScreenManager();
