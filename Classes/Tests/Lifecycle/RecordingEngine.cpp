/*
 * Answers the shell's engine entry points without an engine: start, pause, focus and cleanup calls
 * go as names into one shared record, and several getters reply from values a test has put there.
 * The graphics start makes a device, runs the shell's callback and then starts touch input. A
 * player-loop frame runs the test's hook, counts deferred pause and resume events and can quit the
 * run.
 */
#include "Classes/Tests/Lifecycle/RecordingEngine.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
RecordingEngine g_Engine;

void Record(const char* name)
{
    g_Engine.calls.push_back(name);
}

class ScreenServices : public NoMouseTouchServices
{
public:
    ScreenServices() : NoMouseTouchServices(750, 1334) {}
    HostView* GetMainView() override { return GetOrvexShellFunctions().getMainView(); }
} g_TouchServices;
} // namespace

bool RecordingEngine::Called(const std::string& name) const
{
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

int RecordingEngine::Count(const std::string& name) const
{
    return int(std::count(calls.begin(), calls.end(), name));
}

RecordingEngine& GetRecordingEngine()
{
    return g_Engine;
}

void EnsureStandInGfxDevice()
{
    // The engine's graphics start makes a device; the null one holds the surface records.
    if (GetRealGfxDeviceUnchecked())
        return;
    GfxDevice* device = NewGfxDevice<GfxDeviceNull>();
    // The device goes into both slots, so the check above turns a second call into a no-op.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
}

void ProcessDeferredPlatformEvents()
{
    DeferredPlatformEvents& e = GetDeferredPlatformEvents();
    if (e.willPause)
        ++g_Engine.pauseMessages[1];
    if (e.willResume)
        ++g_Engine.pauseMessages[0];
    // This assigns through the reference, so the shared flags are cleared and an event is counted
    // in one frame only.
    e = DeferredPlatformEvents();
}

extern "C" {
void OrvexParseCommandLine(int, char**)
{
    Record("ParseCommandLine");
}
void OrvexSetLogEntryHandler(OrvexLogEntryHandlerFunction, void*)
{
}
void OrvexInitApplicationNoGraphics(const char*)
{
    Record("InitApplicationNoGraphics");
}
void OrvexInitApplicationGraphics()
{
    Record("InitApplicationGraphics");
    EnsureStandInGfxDevice();
    // As an OpenGL ES device starts: the shell's context and the main display's surface.
    if (GetSelectedRenderingAPI() == 2 || GetSelectedRenderingAPI() == 3)
        g_Engine.mainContextFromShell = InitMainGLESContext(GetSelectedRenderingAPI());
    GetOrvexShellFunctions().gfxInitedCallback();
    SetTouchInputServices(&g_TouchServices);
    InitTouchInput();
}
void OrvexLoadApplication()
{
    Record("LoadApplication");
}
void OrvexCleanup()
{
    Record("Cleanup");
    ResetTouchSlots();
    SetTouchInputServices(nullptr);
}
void OrvexInputProcess()
{
    // While paused no touch frame is processed, so touchCounts grows only in running frames with a
    // touch.
    if (g_Engine.pauseState != 0)
        return;
    ProcessTouchFrame();
    if (GetTouchCount())
        g_Engine.touchCounts.push_back(GetTouchCount());
}
void OrvexPlayerLoop()
{
    OrvexPlayerLoopFrame(false);
}
void OrvexPlayerLoopFrame(bool)
{
    // Counted before the quit check, so the first frame is 1 and quitAtFrame = 1 quits in it; the
    // default -1 matches no frame.
    ++g_Engine.frames;
    if (g_Engine.duringFrame)
        g_Engine.duringFrame();
    ProcessDeferredPlatformEvents();
    if (g_Engine.quitAtFrame == g_Engine.frames)
    {
        OrvexCleanup();
        GetOrvexShellFunctions().notifyQuit();
    }
}
void OrvexPause(bool pause)
{
    Record(pause ? "Pause(true)" : "Pause(false)");
    // OrvexIsPaused answers true for 2 only, while OrvexInputProcess stops at every value but 0.
    g_Engine.pauseState = pause ? 2 : 0;
}
bool OrvexIsPaused()
{
    return g_Engine.pauseState == 2;
}
void OrvexSetPlayerFocus(bool focus)
{
    Record(focus ? "Focus(true)" : "Focus(false)");
}
int OrvexGetRenderingAPIs(int maxCount, int* apis)
{
    // Capped at the caller's room: with the default list {3, 2} and maxCount 1, only 3 is written
    // and 1 is returned.
    const int n = std::min(maxCount, int(g_Engine.renderingAPIs.size()));
    std::copy(g_Engine.renderingAPIs.begin(), g_Engine.renderingAPIs.begin() + n, apis);
    return n;
}
int OrvexGetTargetFrameRate()
{
    return ClampTargetFrameRateForShell(g_Engine.targetFrameRate);
}
bool OrvexDisableDepthAndStencilBuffers()
{
    return false;
}
bool OrvexUseOSAutorotation()
{
    return false;
}
int OrvexGetAccelerometerFrequency()
{
    return 0;
}
int OrvexGetAppInBackgroundBehavior()
{
    return g_Engine.backgroundBehaviour;
}
int OrvexGetDesiredMSAASampleCount(int defaultSampleCount)
{
    // Only a negative value gives the caller's default; 0 is an answer of its own, so 0 with a
    // default of 4 returns 0.
    return g_Engine.msaaSamples < 0 ? defaultSampleCount : g_Engine.msaaSamples;
}
bool OrvexGetSRGBRequested()
{
    return false;
}
const char* OrvexGetLaunchStoryboardName()
{
    return nullptr;
}
}
