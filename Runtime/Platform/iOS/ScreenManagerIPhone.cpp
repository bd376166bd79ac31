/*
 * Keeps the one screen state that the shell and the engine's screen manager both read and write.
 * The game's size and orientation requests come in through ScreenManagerIPhone, which passes them
 * to its base class and then stores them in g_State. The shell reports the real surface through
 * OrvexSetScreenSizeAndOrientation, which settles the orientation and picks the rendering size.
 * Whichever side changes, the stored request is turned to fit the effective orientation. The last
 * function passes the available displays to the scripts.
 */
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

#include <algorithm>
#include <vector>

#include "Platform/Host/HostScreen.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Platform/iOS/SystemInfo.h"
#include "Runtime/Player/PlayerServices.h"

namespace
{
IPhoneScreenState g_State;
// Plain addresses of host screens, replaced as a whole by each OrvexUpdateDisplayList; the list
// does not own them.
std::vector<void*> g_LastDisplayList;

// Neither this nor IsLandscape holds for 0 or 5, so those values never turn a size.
bool IsPortrait(int o)
{
    return o == 1 || o == 2;
}

bool IsLandscape(int o)
{
    return o == 3 || o == 4;
}
} // namespace

IPhoneScreenState& GetIPhoneScreenState()
{
    return g_State;
}

void ResetIPhoneScreenState()
{
    g_State = IPhoneScreenState();
}

// With orientation 3, a request of 640 by 960 becomes 960 by 640. The comparisons are strict, so a
// square request stays as it is, and so does a request that already fits.
void NormalizeRequestedSizeForOrientation(int orientation)
{
    IPhoneScreenState& s = g_State;
    // Zero or less on either side means there is no complete request to turn.
    if (s.requestedWidth <= 0 || s.requestedHeight <= 0)
        return;
    if ((IsPortrait(orientation) && s.requestedHeight < s.requestedWidth) ||
        (IsLandscape(orientation) && s.requestedWidth < s.requestedHeight))
        std::swap(s.requestedWidth, s.requestedHeight);
}

// Under automatic rotation this is 0 until the shell reports an orientation, and a request made
// that early is stored unturned.
int GetEffectiveRequestedOrientation()
{
    return g_State.requestedOrientation == kAutoRotationOrientation ? g_State.currentOrientation : g_State.requestedOrientation;
}

// Stores the request only; the rendering size stays until the shell next reports its surface or
// calls SetIPhoneRenderingSize.
void RequestIPhoneResolution(int width, int height)
{
    g_State.requestedWidth = width;
    g_State.requestedHeight = height;
    NormalizeRequestedSizeForOrientation(GetEffectiveRequestedOrientation());
}

void SetIPhoneRequestedOrientation(int orientation)
{
    // Must be stored before the next line, which reads it back to find the effective orientation.
    g_State.requestedOrientation = orientation;
    NormalizeRequestedSizeForOrientation(GetEffectiveRequestedOrientation());
}

void SetIPhoneRenderingSize(int width, int height)
{
    // Both sides are stored before the cameras update, so that one asking the screen manager for
    // its size gets the new surface.
    g_State.renderingWidth = width;
    g_State.renderingHeight = height;
    // Cameras whose aspect follows the screen would keep the old surface's shape; the
    // service is set while the render manager exists.
    if (const auto update = GetPlayerServices().updateAllCameraAspects)
        update();
}

const std::vector<void*>& GetLastDisplayList()
{
    return g_LastDisplayList;
}

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullscreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    // Only the size goes into the shared state; fullscreen and refreshRate reach the base class
    // alone.
    RequestIPhoneResolution(width, height);
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    Resolution r;
    r.width = g_State.renderingWidth;
    r.height = g_State.renderingHeight;
    r.refreshRate = 60;
    return r;
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    // The idle timer is only on or off, so the timeout once set is not remembered: after
    // SetSleepTimeout(60) this answers 15 while the timer is on.
    return IsIdleTimerEnabled() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    // -1 is the one value that turns the idle timer off; 0 leaves it on like any other number.
    SetIdleTimerEnabled(timeout != -1);
}

int ScreenManagerIPhone::GetWidth() const
{
    return g_State.renderingWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return g_State.renderingHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetDeviceDPI();
}

void ScreenManagerIPhone::SetRequestedOrientation(int orientation)
{
    ScreenManager::SetRequestedOrientation(orientation);
    SetIPhoneRequestedOrientation(orientation);
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return g_State.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void InstallIPhoneScreenManager()
{
    // The sizes and orientations live in g_State and not in the object, so a newly made manager
    // sees the same screen as the one before it.
    SetScreenManagerFactory([]() -> ScreenManager* { return new ScreenManagerIPhone(); });
}

extern "C" {
// Trusts the size over the orientation: 1136 by 640 reported as 1 settles on 3, and 640 by 1136
// reported as 3 settles on 2. A square surface contradicts nothing.
int OrvexSetScreenSizeAndOrientation(unsigned width, unsigned height, int orientation)
{
    IPhoneScreenState& s = g_State;
    s.systemWidth = int32_t(width);
    s.systemHeight = int32_t(height);
    s.currentOrientation = orientation;
    // With orientation 0 the system size is stored, but the request and the rendering size stay as
    // they were.
    if (orientation == 0)
        return 0;
    int o = orientation;
    if (IsPortrait(o) && s.systemHeight < s.systemWidth)
        o = o == 1 ? 3 : 4;
    else if (IsLandscape(o) && s.systemWidth < s.systemHeight)
        o = o == 3 ? 2 : 1;
    s.currentOrientation = o;
    // Has to run before the rendering size is picked below, since it may swap the two requested
    // sides.
    NormalizeRequestedSizeForOrientation(o);
    // A fixed orientation request follows the settled orientation; 5 is kept, or automatic
    // rotation would end at the first report.
    if (s.requestedOrientation != kAutoRotationOrientation)
        s.requestedOrientation = o;
    s.renderingWidth = s.requestedWidth > 0 ? s.requestedWidth : s.systemWidth;
    s.renderingHeight = s.requestedHeight > 0 ? s.requestedHeight : s.systemHeight;
    return o;
}

// A pending request wins over the rendering size, so the shell learns of a new resolution before
// it has rebuilt the surface. Either pointer may be null.
void OrvexGetRenderingResolution(int* width, int* height)
{
    if (width)
        *width = g_State.requestedWidth > 0 ? g_State.requestedWidth : g_State.renderingWidth;
    if (height)
        *height = g_State.requestedHeight > 0 ? g_State.requestedHeight : g_State.renderingHeight;
}

int OrvexRequestedScreenOrientation()
{
    return GetEffectiveRequestedOrientation();
}

bool OrvexIsAutorotationRequested()
{
    return g_State.requestedOrientation == kAutoRotationOrientation;
}

bool OrvexIsOrientationAllowed(int orientation)
{
    // Keeps the shift below within 0 to 3; 5 asks for automatic rotation and is no orientation
    // itself.
    if (orientation < 1 || orientation > 4)
        return false;
    const ScreenManager* screen = GetScreenManagerPtr();
    const int mask = screen ? screen->GetAllowedOrientationMask() : g_State.allowedOrientationMask;
    // Orientation 3 tests bit 2: a mask of 5 (binary 0101) allows 1 and 3 and refuses 2 and 4.
    return (mask >> (orientation - 1)) & 1;
}

// Raises the flag for the next frame and also calls the managed display list directly, if
// scripting is up.
void OrvexUpdateDisplayList()
{
    OrvexSetDisplaysChangedPending();
    std::vector<void*> available;
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    // While the shell has registered no availability function, every host screen counts as
    // available.
    for (HostScreen* screen : HostScreen::GetScreens())
        if (!shell.isDisplayAvailable || shell.isDisplayAvailable(screen))
            available.push_back(screen);
    // Recorded before the scripting checks, so GetLastDisplayList is up to date even when no
    // script hears of the change.
    g_LastDisplayList = available;

    ScriptingManager* scripting = GetScriptingManager();
    const ScriptingMethodPtr recreate = scripting ? GetCommonScriptingClasses().displayRecreateDisplayList : nullptr;
    const ScriptingClassPtr intPtr = scripting ? scripting->GetCoreScriptingClasses().intPtr : nullptr;
    if (!recreate || !intPtr)
        return;
    // An array of IntPtr holding the bare addresses, one pointer-sized element for each screen.
    ScriptingArrayPtr array = NewScriptingArray(intPtr, int32_t(sizeof(void*)), int32_t(available.size()));
    for (size_t i = 0; i < available.size(); ++i)
        *static_cast<void**>(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(void*)))) = available[i];
    ScriptingInvocation invocation(recreate);
    invocation.arguments.AddArray(array);
    invocation.InvokeChecked();
}
}
