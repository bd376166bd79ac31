/*
 * Turns the host application's life-cycle events into engine calls and answers the engine's calls
 * back into the shell. Launch prepares clocks, the engine without graphics, the rendering API, the
 * window, the view and the main display. The first activation then queues StartOrvex on the run
 * loop, which brings up graphics, loads the application and creates the display link. Once the
 * engine is ready, activating and resigning deal with pause, focus and the snapshot view. The
 * extern "C" functions find the controller through g_Controller, and g_OrvexShellFlags carries the
 * start and activity state between the callbacks.
 */
#include "Classes/OrvexAppController.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Classes/Orvex/WWWConnection.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/iPhone_Device.h"
#include "Classes/VideoPlayback.h"
#include "Platform/Host/HostInputScript.h"
#include "Classes/iPhone_Sensors.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLWindow.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Runtime/Objects/Random.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/NotificationEntryPoints.h"
#include "Runtime/Platform/iOS/PlatformServices.h"

namespace
{
// Set by the constructor and cleared by the destructor; it does not own the controller. The engine
// callbacks below check it for null because they can be called while no controller exists.
OrvexAppController* g_Controller = nullptr;

void ShellPrint(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so the life-cycle trace is complete up to the last event even when stdout
    // is a pipe or the process dies.
    std::fflush(stdout);
}

// Callback for quarn_set_local_clock. The untyped pointer has to be the HostClock registered with
// it, as the cast checks nothing.
int64_t ElapsedOf(void* clock)
{
    return static_cast<HostClock*>(clock)->NowNanoseconds();
}

// Two headless runs must see the same: the scripts' local time runs from the profile's clock
// with the virtual time, and the random numbers start from its seed. Real runs keep the
// system's clock and the clock-seeded state.
void RepeatHeadlessTimeAndChance(HostApplication& app)
{
    if (!app.GetClock().IsVirtual())
        return;
    const HostDeviceProfile& profile = GetHostDeviceProfile();
    // The seed is applied even when the profile gives no clock; only the local time below depends
    // on hasClock.
    GetGlobalRandom().SetSeed(profile.randomSeed);
    if (profile.hasClock)
    {
        const HostCivilTime& c = profile.clock;
        // The profile's date is the starting point and ElapsedOf supplies the nanoseconds run
        // since. The clock is passed by address, so the destructor later takes the callback out
        // again.
        quarn_set_local_clock(quarn_date_time_make(c.year, c.month, c.day, c.hour, c.minute, c.second, 0), &ElapsedOf,
                              &app.GetClock());
    }
}
} // namespace

OrvexAppController::OrvexAppController()
{
    g_Controller = this;
}

OrvexAppController::~OrvexAppController()
{
    if (m_DisplayLink)
        m_DisplayLink->Invalidate();
    // The main display refers to this controller's window and view.
    if (m_MainDisplay)
        DisplayManager::Destroy();
    // A controller constructed later has already replaced the pointer, and destroying the older
    // one must not clear it.
    if (g_Controller == this)
        g_Controller = nullptr;
    // The application and its clock are gone.
    quarn_set_local_clock(QuarnDateTime{0}, nullptr, nullptr);
}

OrvexAppController* OrvexAppController::Get()
{
    return g_Controller;
}

// The order matters: the host settings and clocks come before the engine's first initialisation,
// the API choice before the view, and the view before the window and display that use it. The
// engine's graphics are not started here but in StartOrvex, after the first activation.
bool OrvexAppController::DidFinishLaunching(HostApplication& app, const HostUserInfo& options)
{
    ShellPrint("-> applicationDidFinishLaunching()");
    // The device profile is known once the application runs, so the version flags are
    // read again from it here.
    OrvexSetVersionFlags(GetHostDeviceProfile().systemVersion.c_str());
    SetHostScriptMoviePlayer(&OrvexPlayScriptMovie);
    // The pointer form of any_cast gives null when the entry holds another type, so such an entry
    // is ignored instead of throwing. At launch the notification goes straight to the engine,
    // without the post to the notification centre that DidReceiveLocalNotification makes.
    if (auto it = options.find("localNotification"); it != options.end())
        if (const HostLocalNotification* n = std::any_cast<HostLocalNotification>(&it->second))
            OrvexDidReceiveLocalNotification(*n);
    if (auto it = options.find("remoteNotification"); it != options.end())
        if (const HostValue* payload = std::any_cast<HostValue>(&it->second))
            OrvexDidReceiveRemoteNotification(*payload);
    if (!HostDevice::IsGeneratingOrientationNotifications())
        HostDevice::BeginGeneratingOrientationNotifications();
    // The audio kit's outputs follow the run loop's clock: virtual when headless, so audio
    // comes out the same on every run.
    AudioKitSetHostClock(&app.GetClock());

    // Has to precede the engine's initialisation, so that whatever time or random numbers it uses
    // there already come from the profile.
    RepeatHeadlessTimeAndChance(app);
    OrvexInitApplicationNoGraphics(app.GetBundle().GetPath().c_str());

    SelectRenderingAPI();
    // Uses the choice SelectRenderingAPI has just made, and runs before CreateOrvexView so that
    // the view class is set up when the first view is built.
    OrvexRenderingView::InitializeForAPI(RenderingAPI());
    m_Window = std::make_unique<HostWindow>(HostScreen::GetMainScreen()->GetBounds());
    m_OrvexView.reset(CreateOrvexView());
    OpenPresentWindow(app);
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance()->MainDisplay();
    // The display gets plain pointers; the window and view stay owned by this controller, which is
    // why the destructor takes the display down first.
    m_MainDisplay->CreateWithWindow(m_Window.get(), m_OrvexView.get());
    CreateUI();
    PreStartOrvex();
    KeyboardDelegate::Initialize();
    return true;
}

// Does nothing when headless or when the view has no layer, so it must be called after the view is
// created. The window is sized in pixels, as screen points times scale with fractions cut off: 320
// x 480 points at scale 2 open 640 x 960.
void OrvexAppController::OpenPresentWindow(HostApplication& app)
{
    GLLayer* layer = m_OrvexView ? m_OrvexView->GetGLLayer() : nullptr;
    if (layer && !app.IsHeadless())
    {
        HostScreen* screen = HostScreen::GetMainScreen();
        const double scale = OrvexScreenScale(screen);
        std::string why;
        m_GLWindow = GLWindow::Open(int(screen->GetBounds().size.width * scale),
                                    int(screen->GetBounds().size.height * scale), "OrvexPlayer", &why);
        if (!m_GLWindow)
        {
            std::fprintf(stderr, "OrvexPlayer: --window needs an X display: %s\n", why.c_str());
            std::exit(1);
        }
        m_GLWindow->Attach(*layer);
    }
}

// Undoes what WillResignActive did, or requests the engine's start if it was never requested. An
// activation that arrives between the request and the engine being ready only clears the inactive
// flag.
void OrvexAppController::DidBecomeActive(HostApplication& app)
{
    ShellPrint("-> applicationDidBecomeActive()");
    if (m_SnapshotView)
    {
        // The root view holds only a plain pointer to the snapshot, so it is taken out of the view
        // tree before it is destroyed.
        m_SnapshotView->RemoveFromSuperview();
        m_SnapshotView.reset();
    }
    if (g_OrvexShellFlags.engineReady)
    {
        // The engine is not paused here if the background behaviour let it run on; then only the
        // focus is given back.
        if (OrvexIsPaused())
        {
            OrvexPause(false);
            OrvexWillResume();
        }
        OrvexSetPlayerFocus(true);
    }
    else if (!g_OrvexShellFlags.startRequested)
    {
        // Set before the timer is queued, so a second activation before it fires cannot queue
        // another start. The lambda keeps a bare this, so the controller must still exist when the
        // run loop calls it.
        g_OrvexShellFlags.startRequested = true;
        app.GetRunLoop().AddTimer(0, 0, [this] { StartOrvex(); });
    }
    g_OrvexShellFlags.inactiveOrQuitting = false;
}

void OrvexAppController::WillResignActive(HostApplication&)
{
    ShellPrint("-> applicationWillResignActive()");
    if (g_OrvexShellFlags.engineReady)
    {
        OrvexStopVideoOnResign();
        OrvexSetPlayerFocus(false);
        const int behaviour = OrvexGetAppInBackgroundBehavior();
        // With other values the engine is left unpaused and no snapshot is shown; it only loses
        // focus and its video is stopped.
        if (behaviour == 0 || behaviour == 1)
        {
            OrvexWillPause();
            // One more frame, in which the deferred pause message is delivered.
            Repaint();
            OrvexPause(true);
            // Taken after the last frame and the pause. CreateSnapshotView may return null, in
            // which case nothing is put over the root view.
            m_SnapshotView.reset(CreateSnapshotView());
            if (m_SnapshotView && m_RootView)
                m_RootView->AddSubview(m_SnapshotView.get());
        }
    }
    // Raised last, so the extra Repaint above still runs with the flag as it was before resigning.
    g_OrvexShellFlags.inactiveOrQuitting = true;
}

void OrvexAppController::DidEnterBackground(HostApplication&)
{
    ShellPrint("-> applicationDidEnterBackground()");
}

void OrvexAppController::WillEnterForeground(HostApplication&)
{
    ShellPrint("-> applicationWillEnterForeground()");
    if (g_OrvexShellFlags.engineReady && m_OrvexView)
        m_OrvexView->RecreateGLESSurfaceIfNeeded();
}

void OrvexAppController::DidReceiveMemoryWarning(HostApplication&)
{
    ShellPrint("WARNING -> applicationDidReceiveMemoryWarning()");
}

void OrvexAppController::WillTerminate(HostApplication&)
{
    ShellPrint("-> applicationWillTerminate()");
    // The run loop is gone after this; the link must not outlive it.
    if (m_DisplayLink)
        m_DisplayLink->Invalidate();
    // With the pointer null, the destructor skips its own Invalidate. The link goes before
    // OrvexCleanup so that no tick can run a frame in an engine that is being taken down.
    m_DisplayLink.reset();
    OrvexCleanup();
    OrvexStopMotionSensors();
    AudioKitSetHostClock(nullptr); // the clock goes with the run loop
}

// Missing arguments leave their key out of the user info, so listeners should look for a key
// before reading it. The result is true whether or not a listener handled the URL.
bool OrvexAppController::OpenURL(HostApplication&, const char* url, const char* sourceApplication, const std::any* annotation)
{
    HostUserInfo info;
    if (url)
        info["url"] = std::string(url);
    if (sourceApplication)
        info["sourceApplication"] = std::string(sourceApplication);
    if (annotation)
        info["annotation"] = *annotation;
    GetHostNotificationCenter().Post(kOrvexOnOpenURL, this, std::move(info));
    return true;
}

void OrvexAppController::DidReceiveLocalNotification(const HostLocalNotification& notification)
{
    GetHostNotificationCenter().Post(kOrvexDidReceiveLocalNotification, this, {{"localNotification", notification}});
    OrvexDidReceiveLocalNotification(notification);
}

void OrvexAppController::DidReceiveRemoteNotification(const HostValue& payload, const std::function<void(int)>& completion)
{
    GetHostNotificationCenter().Post(kOrvexDidReceiveRemoteNotification, this, {{"payload", payload}});
    OrvexDidReceiveRemoteNotification(payload);
    // Called once listeners and engine have both been given the payload, and with the same result
    // whatever they did with it.
    if (completion)
        completion(1);
}

void OrvexAppController::DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken)
{
    GetHostNotificationCenter().Post(kOrvexDidRegisterForRemoteNotificationsWithDeviceToken, this, {{"deviceToken", deviceToken}});
    // The engine receives a pointer into the caller's vector, valid only as long as that vector is
    // unchanged.
    OrvexDidRegisterForRemoteNotifications(deviceToken.data(), deviceToken.size());
}

void OrvexAppController::DidFailToRegisterForRemoteNotifications(const char* description)
{
    HostUserInfo info;
    if (description)
        info["error"] = std::string(description);
    GetHostNotificationCenter().Post(kOrvexDidFailToRegisterForRemoteNotificationsWithError, this, std::move(info));
    // A null description is passed on as null, while the posted user info then simply has no
    // "error" entry.
    OrvexDidFailToRegisterForRemoteNotifications(description);
}

// Graphics come first, then the display list and the application's load. The display link is
// created after loading and after the game view is shown, so its ticks find something to run.
void OrvexAppController::StartOrvex()
{
    if (g_OrvexShellFlags.engineReady)
    {
        HostRaiseAssertion("[OrvexAppController startOrvex:] called after Orvex has been initialized", __FILE__, __LINE__);
        // Needed for the case where the assertion handler returns; a second start must not go on.
        return;
    }
    ++m_StartCount;
    OrvexInitApplicationGraphics();
    DisplayManager::Instance()->UpdateDisplayListInOrvex();
    OrvexLoadApplication();
    ShowGameUI();
    CreateDisplayLink();
    OrvexSetPlayerFocus(true);
}

// ---- functions for the engine ----

extern "C" {
// The flag is raised before the handler runs, so code the handler calls already sees the
// application as quitting. Without a controller or a handler the process exits at once with code
// 0.
void OrvexNotifyQuit()
{
    g_OrvexShellFlags.inactiveOrQuitting = true;
    OrvexAppController* app = OrvexAppController::Get();
    if (!app || !app->QuitHandler())
        std::exit(0);
    app->QuitHandler()();
}

void* OrvexGetRootViewController()
{
    OrvexAppController* app = OrvexAppController::Get();
    return app ? app->RootViewController() : nullptr;
}

HostView* OrvexGetMainView()
{
    OrvexAppController* app = OrvexAppController::Get();
    return app ? reinterpret_cast<HostView*>(app->GetOrvexView()) : nullptr;
}

int OrvexGetContentOrientation()
{
    OrvexAppController* app = OrvexAppController::Get();
    return app && app->GetOrvexView() ? app->GetOrvexView()->ContentOrientation() : 0;
}

void OrvexPostRootControllerNotification(const char* name)
{
    // The sender is the root view controller, or null when there is no controller; a null name
    // posts nothing.
    if (name)
        GetHostNotificationCenter().Post(name, OrvexGetRootViewController());
}

bool OrvexLogEntryHandler(int, const char* format, va_list args)
{
    HostSystemLogV(format, args);
    return true;
}
}

// Fills one table and hands it over at the end, so a new entry must be set before
// OrvexRegisterShellFunctions. The functions defined above look the controller up on each call, so
// this can run before one is constructed.
void OrvexRegisterShellWithEngine()
{
    OrvexShellFunctions f;
    f.notifyQuit = &OrvexNotifyQuit;
    f.getMainView = &OrvexGetMainView;
    f.getRootViewController = &OrvexGetRootViewController;
    f.getContentOrientation = &OrvexGetContentOrientation;
    f.gfxInitedCallback = &OrvexGfxInitedCallback;
    f.presentCallback = &OrvexPresentCallback;
    f.selectedRenderingAPI = &OrvexSelectedRenderingAPI;
    f.startMotionSensors = &OrvexStartMotionSensors;
    f.stopMotionSensors = &OrvexStopMotionSensors;
    f.updateMotionSensors = &OrvexUpdateMotionSensors;
    f.pollGameControllers = &OrvexPollGameControllers;
    f.finishVideoPlayback = &OrvexFinishVideoPlayback;
    f.keyboardShow = &OrvexKeyboardShow;
    f.keyboardHide = &OrvexKeyboardHide;
    f.keyboardSetParams = &OrvexKeyboardSetParams;
    f.keyboardSetText = &OrvexKeyboardSetText;
    f.keyboardGetText = &OrvexKeyboardGetText;
    f.keyboardIsActive = &OrvexKeyboardIsActive;
    f.keyboardIsDone = &OrvexKeyboardIsDone;
    f.keyboardWasCanceled = &OrvexKeyboardWasCanceled;
    f.keyboardSetInputHidden = &OrvexKeyboardSetInputHidden;
    f.isDisplayAvailable = &OrvexIsDisplayAvailable;
    f.getDisplayCount = &OrvexGetDisplayCount;
    f.getDisplayRenderingSize = &OrvexGetDisplayRenderingSize;
    f.displayStartFrameRendering = &OrvexDisplayStartFrameRendering;
    f.getEAGLContext = &OrvexGetEAGLContext;
    f.initMainScreenRendering = &OrvexInitMainScreenRendering;
    f.getMainDisplayContextGLES = &OrvexGetMainDisplayContextGLES;
    f.getContextGLES = &OrvexGetContextGLES;
    f.makeCurrentEAGLContext = &OrvexMakeCurrentEAGLContext;
    f.getCurrentEAGLContext = &OrvexGetCurrentEAGLContext;
    f.getMetalBundle = &OrvexGetMetalBundle;
    f.getMetalDevice = &OrvexGetMetalDevice;
    f.getMainDisplayCommandQueueMTL = &OrvexGetMainDisplayCommandQueueMTL;
    // Works on the same table, so it too has to come before the registration.
    OrvexWWWFillShellFunctions(f);
    f.releaseADBanner = &OrvexReleaseADBanner;
    f.releaseADInterstitial = &OrvexReleaseADInterstitial;
    OrvexRegisterShellFunctions(f);
    SetFallbackFontNamesFunction(&OrvexGetFallbackFontNames);
}
