/*
 * Owns the one global screen manager, which a platform factory creates, and implements the
 * bookkeeping its subclasses share. Resolution requests are only stored at first; a later
 * ApplyPendingResolution call fills the fields left at -1 from the current state and passes them
 * to the virtual SetResolutionImmediate. The factory must be installed before CreateScreenManager,
 * and GetScreenManager may be called only while a manager exists, because it dereferences the
 * global without a check.
 */
#include "Runtime/Player/ScreenManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SettingsHooks.h"

// The shell's orientation update; absent from programs without the shell.
extern "C" void OrvexAttemptRotationToDeviceOrientation() __attribute__((weak));

namespace
{
ScreenManager* s_ScreenManager = nullptr;
ScreenManagerFactory s_Factory = nullptr;
} // namespace

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    if (m_TextureID != 0)
        if (const auto forget = GetSettingsHooks().forgetTextureID)
            forget(m_TextureID);
}

ScreenManager::~ScreenManager()
{
    // Looked up by ID rather than held as a pointer, so a texture already destroyed elsewhere
    // gives null here and is not deleted twice.
    if (Object* texture = Object::IDToPointer(m_BlitTextureID))
        DeleteObject(texture);
}

void ScreenManager::RequestResolution(int width, int height, int fullscreen, int refreshRate)
{
    // All four fields are overwritten, so a second request before the apply replaces the first
    // entirely, even where it passes -1.
    m_Pending.width = width;
    m_Pending.height = height;
    m_Pending.fullscreen = fullscreen;
    m_Pending.refreshRate = refreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_Pending.width == -1 && m_Pending.height == -1 && m_Pending.fullscreen == -1 && m_Pending.refreshRate == -1)
        return false;
    // A request of (1280, 720, -1, -1) on a windowed screen becomes (1280, 720, 0, 0), since the
    // base GetCurrentResolution reports a refresh rate of 0.
    const int width = m_Pending.width != -1 ? m_Pending.width : GetWidth();
    const int height = m_Pending.height != -1 ? m_Pending.height : GetHeight();
    const bool fullscreen = m_Pending.fullscreen != -1 ? m_Pending.fullscreen == 1 : IsFullscreen();
    const int refreshRate = m_Pending.refreshRate != -1 ? m_Pending.refreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullscreen ? 1 : 0, refreshRate);
    // The request is dropped whatever SetResolutionImmediate returned, so true means that one was
    // pending, not that the screen changed.
    m_Pending = PendingResolution();
    return true;
}

Resolution ScreenManager::GetCurrentResolution() const
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    resolution.refreshRate = 0;
    return resolution;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor() && GetLockCursor() != 1);
}

void ScreenManager::SetAllowedOrientation(int maskBit, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= maskBit;
    else
        m_AllowedOrientations &= ~maskBit;
    // The mask is already updated when the shell looks at it. An installed hook takes precedence;
    // the weak function's address is null in a program without the shell, so it is tested before
    // the call.
    if (const auto attempt = GetSettingsHooks().attemptRotationToDeviceOrientation)
        attempt();
    else if (OrvexAttemptRotationToDeviceOrientation)
        OrvexAttemptRotationToDeviceOrientation();
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(0);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    if (Object* existing = Object::IDToPointer(m_BlitTextureID))
        return static_cast<LowerResBlitTexture*>(existing);
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(
        ProduceObjectOfClass<LowerResBlitTexture>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(kBlitTextureAwakeMode);
    texture->SetHideFlags(kBlitTextureHideFlags);
    m_BlitTextureID = texture->GetInstanceID();
    return texture;
}

void ScreenManager::InitializeAllowedOrientations()
{
    const PlayerSettings& settings = GetPlayerSettings();
    // The settings put landscape right at index 2 and left at 3, the reverse of the mask order
    // (left 4, right 8), so the pairs are spelled out instead of computed as 1 << index.
    SetAllowedOrientation(kMaskPortrait, settings.GetAllowedAutorotation(0));
    SetAllowedOrientation(kMaskPortraitUpsideDown, settings.GetAllowedAutorotation(1));
    SetAllowedOrientation(kMaskLandscapeRight, settings.GetAllowedAutorotation(2));
    SetAllowedOrientation(kMaskLandscapeLeft, settings.GetAllowedAutorotation(3));
}

void ScreenManager::SetRequestedOrientationFromSetting(int defaultOrientation)
{
    // Adding 1 to the setting would swap the landscapes: setting 2 must give kLandscapeRight,
    // which is 4, and setting 3 kLandscapeLeft, which is 3.
    static const int kRequested[4] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (defaultOrientation >= 0 && defaultOrientation < 4)
        SetRequestedOrientation(kRequested[defaultOrientation]);
}

void SetScreenManagerFactory(ScreenManagerFactory factory)
{
    s_Factory = factory;
}

bool CreateScreenManager()
{
    if (!s_Factory)
    {
        ErrorString("No screen manager is available on this platform");
        return false;
    }
    // The old manager goes before the factory runs, so a factory that returns null leaves no
    // manager at all. Without a factory this point is not reached and an existing manager stays.
    ReleaseScreenManager();
    s_ScreenManager = s_Factory();
    return s_ScreenManager != nullptr;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void ReleaseScreenManager()
{
    delete s_ScreenManager;
    s_ScreenManager = nullptr;
}
