#pragma once
// The application controller: the host application's delegate. It turns every life-cycle
// event into the engine's entry points in a fixed order, owns the window, the engine view,
// the main display and the display link, and forwards notifications and URLs to listeners
// through the notification centre. Its rendering methods live in
// OrvexAppController+Rendering.cpp, its view methods in UI/OrvexAppController+ViewHandling.cpp.
// Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDisplayLink.h"
#include "Platform/Host/HostLocalNotification.h"
#include "Platform/Host/HostValue.h"
#include "Platform/Host/HostWindow.h"

class GLWindow;

class OrvexView;
class DisplayConnection;
class RenderPluginDelegate;
class HostViewController;
struct OrvexFrameStats;
struct RenderSurfaceBase;

inline constexpr const char* kOrvexDidReceiveLocalNotification = "kOrvexDidReceiveLocalNotification";
inline constexpr const char* kOrvexDidReceiveRemoteNotification = "kOrvexDidReceiveRemoteNotification";
inline constexpr const char* kOrvexDidRegisterForRemoteNotificationsWithDeviceToken = "kOrvexDidRegisterForRemoteNotificationsWithDeviceToken";
inline constexpr const char* kOrvexDidFailToRegisterForRemoteNotificationsWithError = "kOrvexDidFailToRegisterForRemoteNotificationsWithError";
inline constexpr const char* kOrvexOnOpenURL = "kOrvexOnOpenURL";

/// Rendering APIs of the choice.
enum OrvexRenderingAPI : int
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

class OrvexAppController : public HostApplicationDelegate
{
public:
    OrvexAppController();
    ~OrvexAppController() override;

    /// The application's delegate while one exists.
    static OrvexAppController* Get();

    // ---- life cycle ----
    bool WillFinishLaunching(HostApplication& app) override { return true; }
    bool DidFinishLaunching(HostApplication& app, const HostUserInfo& options) override;
    void DidBecomeActive(HostApplication& app) override;
    void WillResignActive(HostApplication& app) override;
    void DidEnterBackground(HostApplication& app) override;
    void WillEnterForeground(HostApplication& app) override;
    void DidReceiveMemoryWarning(HostApplication& app) override;
    void WillTerminate(HostApplication& app) override;
    bool OpenURL(HostApplication& app, const char* url, const char* sourceApplication, const std::any* annotation) override;
    /// Each posts its notification (user info: "localNotification", "payload", "deviceToken"
    /// or "error") and then hands the engine what came.
    void DidReceiveLocalNotification(const HostLocalNotification& notification);
    void DidReceiveRemoteNotification(const HostValue& payload, const std::function<void(int)>& completion = nullptr);
    void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken);
    /// description: the error's; null when it has none.
    void DidFailToRegisterForRemoteNotifications(const char* description);
    int SupportedInterfaceOrientationsForWindow() const { return 30; }
    /// The engine's start: graphics, first level, game view, display link, focus. Once.
    void StartOrvex();

    /// With --window, an X11 window shows every frame the main view's layer presents; without
    /// a display the process ends with exit code 1.
    void OpenPresentWindow(HostApplication& app);

    // ---- rendering (OrvexAppController+Rendering.cpp) ----
    void SelectRenderingAPI();
    int RenderingAPI() const;
    void CreateDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    /// One engine frame: the script's events for it, input, frame start, player loop, frame end.
    void RunFrame();
    void CallbackGfxInited();
    void CallbackPresent(const OrvexFrameStats* record);
    void CallbackFramerateChange(float framesPerSecond);
    bool Paused() const;
    void SetPaused(bool paused);
    HostDisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    bool InputEachFrame() const { return m_InputEachFrame; }
    /// The input script's events up to the current frame number that have not run yet.
    void RunScriptForFrame();

    // ---- view handling (UI/OrvexAppController+ViewHandling.cpp) ----
    virtual OrvexView* CreateOrvexView();
    HostViewController* CreateAutorotatingOrvexViewController();
    HostViewController* CreateOrvexViewControllerForOrientation(int orientation);
    HostViewController* CreateRootViewControllerForOrientation(int orientation);
    HostViewController* CreateRootViewController();
    void WillStartWithViewController(HostViewController* controller);
    void WillTransitionToViewController(HostViewController* to, HostViewController* from);
    void TransitionToViewController(HostViewController* controller);
    void UpdateAppOrientation(int orientation);
    void InterfaceWillChangeOrientationTo(int orientation);
    void InterfaceDidChangeOrientationFrom(int orientation);
    void OrientInterface(int orientation);
    void OrientOrvex(int orientation) { OrientInterface(orientation); }
    void CheckOrientationRequest();
    HostView* CreateSnapshotView();
    void CreateUI();
    void ShowGameUI();

    // ---- accessors ----
    HostWindow* Window() const { return m_Window.get(); }
    OrvexView* GetOrvexView() const { return m_OrvexView.get(); }
    HostView* RootView() const { return m_RootView; }
    HostViewController* RootViewController() const { return m_RootController; }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    RenderPluginDelegate* GetRenderDelegate() const { return m_RenderDelegate.get(); }
    void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> d) { m_RenderDelegate = std::move(d); }
    const std::function<void()>& QuitHandler() const { return m_QuitHandler; }
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    int InterfaceOrientation() const { return m_CurOrientation; }
    HostView* SnapshotView() const { return m_SnapshotView.get(); }

    /// The application terminates once frames 0 to frames - 1 are over (0: no frame runs).
    /// Frames are numbered in the order they run, from the first the game view shows; a
    /// tick of a paused or inactive application takes a number too. The script's events
    /// of frame N come just before frame N, which the dump writes as frame-N.png.
    void SetFrameLimit(uint64_t frames)
    {
        m_FrameLimit = frames;
        m_HasFrameLimit = true;
    }
    /// The number of the next frame: the frames run or skipped so far.
    uint64_t GetFrameCount() const { return m_FrameNumber; }
    uint64_t GetEngineFrameCount() const { return m_EngineFrames; }
    int GetStartCount() const { return m_StartCount; }

protected:
    /// Extension points for subclasses.
    virtual void ShouldAttachRenderDelegate() {}
    virtual void PreStartOrvex() {}

private:
    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<OrvexView> m_OrvexView;
    HostView* m_RootView = nullptr;
    HostViewController* m_RootController = nullptr;
    std::unique_ptr<HostView> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
    std::function<void()> m_QuitHandler;
    std::unique_ptr<HostDisplayLink> m_DisplayLink;
    /// --window: the X11 window that shows every presented frame.
    std::unique_ptr<GLWindow> m_GLWindow;
    std::unique_ptr<HostViewController> m_ViewControllerForOrientation[5];
    int m_CurOrientation = 0;
    bool m_InputEachFrame = false;
    bool m_FirstFrameDone = false;
    uint64_t m_FrameLimit = 0;
    bool m_HasFrameLimit = false;
    uint64_t m_EngineFrames = 0;
    uint64_t m_FrameNumber = 0;
    bool m_InScript = false;
    int m_StartCount = 0;
};

/// Registers the shell's functions with the engine (before OrvexParseCommandLine).
void OrvexRegisterShellWithEngine();

extern "C" {
void OrvexNotifyQuit();
void* OrvexGetRootViewController();
HostView* OrvexGetMainView();
int OrvexGetContentOrientation();
void OrvexPostRootControllerNotification(const char* name);
bool OrvexLogEntryHandler(int logType, const char* format, va_list args);
int OrvexSelectedRenderingAPI();
void OrvexGfxInitedCallback();
void OrvexPresentCallback(const OrvexFrameStats* record);
void OrvexInitMainScreenRendering();
void* OrvexGetEAGLContext();
void* OrvexGetMetalBundle();
void* OrvexGetMetalDevice();
void* OrvexGetMainDisplayCommandQueueMTL();
RenderSurfaceBase* OrvexGetMainDisplayColorBuffer();
RenderSurfaceBase* OrvexGetMainDisplayDepthBuffer();
}

/// The rendering-API choice over a preferred list: the first entry that probe accepts
/// (Metal only from iOS 8, GLES 3 only from iOS 7); apiNone when none does.
int ChooseRenderingAPI(const int* apis, int count, bool (*probe)(int api));
/// The shell's probe of one API: whether it can be used here, creating what it needs (the
/// GLES context, or the Metal framework's device and a command queue).
bool ProbeRenderingAPI(int api);
/// The display link's frame interval for a target rate: the integer part of 60 / rate.
int FrameIntervalForTargetRate(int rate);
