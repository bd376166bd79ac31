/*
 * Starts, runs and stops the engine on behalf of the shell. Command-line parsing sets up the
 * runtime and the service hooks, the no-graphics step brings up scripting and the engine, the
 * graphics step adds the device and touch input, and loading the application opens the first
 * level; each step builds on the one before. Frames then run through the player loop, and a quit
 * request seen after a frame leads to OrvexCleanup, which the shell may also call itself. The
 * settings getters have fixed answers for when the settings objects do not exist.
 */
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"
#include "Runtime/Platform/iOS/EngineTouchInputServices.h"
#include "Runtime/Platform/iOS/HardwareStatistics.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Resources/PreloadManager.h"

namespace
{
OrvexLogEntryHandlerFunction g_LogEntryHandler = nullptr;
// Kept by OrvexParseCommandLine for the scripting runtime, which starts later. Only the pointer is
// stored, so the argument array must stay valid until then.
int g_Argc = 0;
char** g_Argv = nullptr;

// Owned here from OrvexInitApplicationNoGraphics until OrvexCleanup; the file system gets the same
// pointer when it is mounted.
AssetCatalogFileSystemHandler* g_AssetCatalog = nullptr;
bool g_CleanedUp = false;


// Never returns, so the start-up steps need no error path after calling it.
[[noreturn]] void StartupFailure(const char* what)
{
    std::printf("   %s\n", what);
    std::fflush(stdout);
    std::exit(1);
}

// Turns the handler's bool into the int that the print hook returns; without a handler the answer
// is 0.
int ConsoleToLogEntryHandler(int printerType, const char* format, va_list args)
{
    return g_LogEntryHandler && g_LogEntryHandler(printerType, format, args) ? 1 : 0;
}

// Ties a flag to the managed method it fires through member pointers, so one loop can serve all
// the ad events. A new ad event needs a row in the table below as well as its flag, or it is never
// fired or cleared.
struct DeferredAdEvent
{
    bool DeferredPlatformEvents::*flag;
    ScriptingMethodPtr CommonScriptingClasses::*method;
};
const DeferredAdEvent kDeferredAdEvents[] = {
    {&DeferredPlatformEvents::adBannerActionFinished, &CommonScriptingClasses::fireBannerWasClicked},
    {&DeferredPlatformEvents::adBannerDidLoad, &CommonScriptingClasses::fireBannerWasLoaded},
    {&DeferredPlatformEvents::adBannerDidFail, &CommonScriptingClasses::fireBannerFailedToLoad},
    {&DeferredPlatformEvents::adInterstitialDidLoad, &CommonScriptingClasses::fireInterstitialWasLoaded},
    {&DeferredPlatformEvents::adInterstitialActionBegins, &CommonScriptingClasses::fireInterstitialWasViewed},
};

void SendApplicationPause(bool paused)
{
    MessageData data;
    data.SetData(paused);
    SendMessageToAllActiveGameObjects(kOnApplicationPause, data);
}
} // namespace



// Works in a fixed order: displays, ads, pause, resume. If a pause and a resume were both flagged
// since the last frame, scripts receive both messages, with the pause first.
void ProcessDeferredPlatformEvents()
{
    DeferredPlatformEvents& e = GetDeferredPlatformEvents();
    if (e.displaysChanged)
    {
        // Cleared before the script method runs, so a display change reported during that call
        // stays pending for the next frame. Without a scripting manager the change is dropped, not
        // kept.
        e.displaysChanged = false;
        if (GetScriptingManager())
            if (const ScriptingMethodPtr fire = GetCommonScriptingClasses().displayFireDisplaysUpdated)
                ScriptingInvocationNoArgs(fire).InvokeChecked();
    }
    // Each ad flag is cleared whether it was set or not, after its event fired.
    for (const DeferredAdEvent& ad : kDeferredAdEvents)
    {
        if (e.*ad.flag && GetScriptingManager())
            if (const ScriptingMethodPtr fire = GetCommonScriptingClasses().*ad.method)
                ScriptingInvocationNoArgs(fire).InvokeChecked();
        e.*ad.flag = false;
    }
    if (e.willPause)
    {
        // Cleared before the message goes out, so a pause flagged while scripts handle this one is
        // not lost; the resume below works the same way.
        e.willPause = false;
        SendApplicationPause(true);
    }
    if (e.willResume)
    {
        e.willResume = false;
        SendApplicationPause(false);
    }
}

extern "C" {
void OrvexParseCommandLine(int argc, char** argv)
{
    g_Argc = argc;
    g_Argv = argv;
    PlayerInitRuntime();
    ParseCommandLine(argc, argv);
    // The player code reaches the platform layer through these function pointers, so they are
    // filled in here, ahead of the later start-up steps.
    PlayerServices& services = GetPlayerServices();
    services.processDeferredPlatformEvents = &ProcessDeferredPlatformEvents;
    services.drainGameCenterCallbacks = &DrainGameCenterCallback;
    services.shutdownTouchInput = &ShutdownTouchInput;
    services.getDisplayCount = [] {
        // Looked up on each call. Without a shell function the answer is 1, for the main display
        // alone.
        const auto count = GetOrvexShellFunctions().getDisplayCount;
        return count ? count() : 1;
    };
    services.getDisplayRenderingSize = &GetDisplayRenderRecordSize;
    services.shouldRenderDisplay = &OrvexShouldRenderDisplay;
    services.waitForScreenshotWriter = &WaitForScreenshotWriter;
    InstallHardwareStatisticsServices();
    InstallWWWCoroutineHooks();
    services.updateStreamedDownloads = &StreamedBundleDownload::UpdateAll;
    InstallIPhoneScreenManager();
}

void OrvexSetLogEntryHandler(OrvexLogEntryHandlerFunction handler, void*)
{
    g_LogEntryHandler = handler;
    // The handler is stored first, so the hook finds it from its first message on; a null handler
    // removes the hook as well.
    SetConsolePrintHook(handler ? &ConsoleToLogEntryHandler : nullptr);
}

void OrvexInitApplicationNoGraphics(const char* bundlePath)
{
    // The engine's clocks follow the application's: a virtual clock in headless runs.
    if (HostApplication* app = HostApplication::Get())
    {
        SetTimeManagerClock(&app->GetClock());
        // ... and the frame a load completes in follows the clock, not the loading thread's speed.
        GetPreloadManager().SetIntegrateWhenPerformed(app->GetClock().IsVirtual());
    }
    // A null path stands for the current directory.
    const std::string bundle = bundlePath ? bundlePath : ".";
    const std::string dataFolder = JoinPath(bundle, "Data").c_str();
    const std::string managedFolder = JoinPath(dataFolder, "Managed").c_str();
    // Uses the arguments kept by OrvexParseCommandLine and the assemblies given to
    // SetOrvexScriptAssemblies, so both calls must come first.
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), g_Argc, g_Argv, GetOrvexScriptAssemblies(), GetOrvexScriptAssemblyCount()))
        StartupFailure("Quarn intialization failed");

    // Mounted before the engine starts, so that "res:" paths can already be resolved while it
    // initialises.
    g_AssetCatalog = new AssetCatalogFileSystemHandler("res:");
    GetFileSystem().Mount(g_AssetCatalog);
    // Arms OrvexCleanup again, so that a start after an earlier cleanup can be torn down too.
    g_CleanedUp = false;

    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        StartupFailure("engine intialization failed");

    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->InitializeAllowedOrientations();
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const int orientation = settings ? settings->defaultScreenOrientation : 0;
        // The value 4 selects auto-rotation; other values are converted as a setting, and 0 stands
        // in when there are no player settings.
        if (orientation == 4)
            screen->SetRequestedOrientation(kAutoRotationOrientation);
        else
            screen->SetRequestedOrientationFromSetting(orientation);
    }
}

void OrvexInitApplicationGraphics()
{
    if (!InitializeGfxDevice(0))
        StartupFailure("gfx device intialization failed");
    // The shell hears of the device once it exists, but before the engine sets up its own graphics
    // on it.
    if (GetOrvexShellFunctions().gfxInitedCallback)
        GetOrvexShellFunctions().gfxInitedCallback();
    if (!PlayerInitEngineGraphics())
        StartupFailure("gfx intialization failed");
    if (GetOrvexShellFunctions().startMotionSensors)
        GetOrvexShellFunctions().startMotionSensors();
    InstallEngineTouchInputServices();
    InitTouchInput();
}

void OrvexLoadApplication()
{
    PlayerLoadFirstLevel();
    GetGfxDevice().BeginFrameStats();
}

void OrvexCleanup()
{
    // A quit from script code cleans up before the shell is told; the terminate that can
    // follow must not tear down a second time.
    if (g_CleanedUp)
        return;
    // Set before the teardown begins, so a call that arrives during it returns at once.
    g_CleanedUp = true;
    if (g_AssetCatalog)
    {
        // Unmounted before it is deleted, so the file system does not keep a pointer to a freed
        // handler. From here on, teardown code can no longer open "res:" paths.
        GetFileSystem().Unmount(g_AssetCatalog);
        delete g_AssetCatalog;
        g_AssetCatalog = nullptr;
    }
    PlayerCleanup(true);
    PlayerCleanupRuntime();
    // The touch services and the clock are taken away only after the player is gone, so code that
    // runs during its teardown still finds them.
    SetTouchInputServices(nullptr);
    SetTimeManagerClock(nullptr);
}

void OrvexInputProcess()
{
    // Any pause state stops input, not just the application's own; neither the sensors nor the
    // touches are processed then.
    if (GetPlayerPause() != 0)
        return;
    if (GetOrvexShellFunctions().updateMotionSensors)
        GetOrvexShellFunctions().updateMotionSensors();
    ProcessTouchFrame();
}

void OrvexPlayerLoop()
{
    OrvexPlayerLoopFrame(false);
}

void OrvexPlayerLoopFrame(bool batchMode)
{
    PlayerLoop(batchMode, !batchMode, nullptr);
    // Checked after the frame, so the frame in which a script asks to quit still runs to its end.
    // Cleanup comes before notifyQuit, so the engine is already down when the shell hears of it.
    const auto quitRequested = GetPlayerServices().isQuitRequested;
    if (quitRequested && quitRequested())
    {
        OrvexCleanup();
        if (GetOrvexShellFunctions().notifyQuit)
            GetOrvexShellFunctions().notifyQuit();
    }
}

void OrvexPause(bool pause)
{
    SetPlayerPause(pause ? kPlayerPausedByApplication : kPlayerRunning, true);
    // Runs on pausing and on resuming. The sync on pausing matters most, since iOS may end a
    // suspended application without further notice.
    PlayerPrefs::Sync();
}

bool OrvexIsPaused()
{
    // True only for the application's own pause, whereas OrvexInputProcess stops for any state
    // other than 0.
    return GetPlayerPause() == kPlayerPausedByApplication;
}

void OrvexSetPlayerFocus(bool focus)
{
    SendApplicationFocus(focus);
}


int OrvexGetRenderingAPIs(int maxCount, int* apis)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    // Gives the reference below something to bind to when there are no build settings; the empty
    // list then leads to the single GLES 2 entry.
    static const std::vector<int32_t> kNone;
    const std::vector<int32_t>& list = build ? build->m_GraphicsAPIs : kNone;
    return RenderingAPIsFromGraphicsAPIList(list.data(), int(list.size()), maxCount, apis);
}

int OrvexGetTargetFrameRate()
{
    // A setting of -1 reaches the shell as 30, and one of 120 as 60.
    return ClampTargetFrameRateForShell(GetTargetFrameRateSetting());
}

bool OrvexDisableDepthAndStencilBuffers()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    // Without player settings the answer is false, so the buffers stay enabled.
    return s && s->disableDepthAndStencilBuffers;
}

bool OrvexUseOSAutorotation()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    return s && s->useOSAutorotation;
}

int OrvexGetAccelerometerFrequency()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    return s ? s->accelerometerFrequency : 0;
}

int OrvexGetAppInBackgroundBehavior()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    return s ? s->iosAppInBackgroundBehavior : 0;
}

int OrvexGetDesiredMSAASampleCount(int defaultSampleCount)
{
    const QualitySettings* q = GetQualitySettingsPtr();
    // The current level is read only when the list of levels is not empty. The shell's default is
    // clamped just like a level's own value, so a default of 8 comes back as 4.
    return ClampMSAASampleCount(q && !q->GetLevels().empty() ? q->GetCurrent().antiAliasing : defaultSampleCount);
}

bool OrvexGetSRGBRequested()
{
    const PlayerSettings* s = GetPlayerSettingsPtr();
    return s && s->GetEffectiveColorSpace() == 1;
}

const char* OrvexGetLaunchStoryboardName()
{
    return GetLaunchStoryboardName();
}
}
