#pragma once
// The screen state that the shell and the engine share on this platform: the pixel size of
// the view's surface, the size the engine renders at, the game's resolution request, the
// current interface orientation and the requested one (5: automatic rotation), with the
// shell's functions over it. Orientations: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Player/ScreenManager.h"

constexpr int kAutoRotationOrientation = 5;

struct IPhoneScreenState
{
    int32_t systemWidth = 0, systemHeight = 0;
    int32_t renderingWidth = 0, renderingHeight = 0;
    int32_t requestedWidth = 0, requestedHeight = 0; ///< 0 or less: no request
    int32_t currentOrientation = 0;
    int32_t requestedOrientation = 0;
    /// Bit (o - 1) set when orientation o may be used by automatic rotation; the screen
    /// manager's mask replaces it while one exists.
    int32_t allowedOrientationMask = 0xF;
};

/// The platform's screen manager over the state below.
class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, int fullscreen, int refreshRate) override;
    /// The shell picks the request up at its next surface check.
    bool SetResolutionImmediate(int, int, int, int) override { return true; }
    /// The rendering size at 60 Hz.
    Resolution GetCurrentResolution() const override;
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void SetRequestedOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    /// Refused: the shell owns the orientation.
    void SetScreenOrientation(int orientation) override;
};

IPhoneScreenState& GetIPhoneScreenState();
/// Back to the initial state (tests, a fresh player).
void ResetIPhoneScreenState();

/// Swaps a resolution request that contradicts orientation (portrait taller, landscape wider).
void NormalizeRequestedSizeForOrientation(int orientation);
/// The current orientation when automatic rotation is requested, else the requested one.
int GetEffectiveRequestedOrientation();
/// The game's resolution request, normalised for the effective orientation.
void RequestIPhoneResolution(int width, int height);
/// The game's orientation request (1..4, or 5 for automatic rotation).
void SetIPhoneRequestedOrientation(int orientation);
/// The shell has rebuilt the main surface at this size.
void SetIPhoneRenderingSize(int width, int height);

extern "C" {
/// The view's new surface size in pixels and its content orientation → the orientation
/// settled on (corrected when it contradicts the size).
int OrvexSetScreenSizeAndOrientation(unsigned width, unsigned height, int orientation);
void OrvexGetRenderingResolution(int* width, int* height);
int OrvexRequestedScreenOrientation();
bool OrvexIsAutorotationRequested();
bool OrvexIsOrientationAllowed(int orientation);
/// Tells the managed layer which screens exist (at the next frame and at once).
void OrvexUpdateDisplayList();
}

/// Installs ScreenManagerIPhone as the platform's screen manager class.
void InstallIPhoneScreenManager();

/// The screens that OrvexUpdateDisplayList last handed to the managed display list.
const std::vector<void*>& GetLastDisplayList();
