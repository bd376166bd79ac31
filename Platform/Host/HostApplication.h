#pragma once
// The application object. HostApplicationMain sets up the bundle, the sandbox and the
// device profile from the command line, tells the delegate that launching finished,
// makes the application active on the first turn of the run loop and runs the loop until
// Terminate. Life-cycle events reach the delegate in the platform's fixed order.
//
// Host options (kHostOptions below; every other argument is left for the engine): the
// bundle (required), the sandbox, the device profile, the clock (headless or window) and
// the input script.
//
// While it runs, the system log (HostConsoleLog.h) goes to Library/Logs/system.log in the
// sandbox, apart from the program's own output.
//
// After each life-cycle call of the delegate the application posts the matching
// notification below on the default centre (object: the application), so that listeners
// other than the delegate hear it too.
#include <any>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostInputScript.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostSandbox.h"

class HostApplication;

inline constexpr const char* kHostApplicationDidFinishLaunchingNotification = "HostApplicationDidFinishLaunchingNotification";
inline constexpr const char* kHostApplicationDidBecomeActiveNotification = "HostApplicationDidBecomeActiveNotification";
inline constexpr const char* kHostApplicationWillResignActiveNotification = "HostApplicationWillResignActiveNotification";
inline constexpr const char* kHostApplicationDidEnterBackgroundNotification = "HostApplicationDidEnterBackgroundNotification";
inline constexpr const char* kHostApplicationWillEnterForegroundNotification = "HostApplicationWillEnterForegroundNotification";
inline constexpr const char* kHostApplicationDidReceiveMemoryWarningNotification = "HostApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kHostApplicationWillTerminateNotification = "HostApplicationWillTerminateNotification";

enum HostApplicationState : int
{
    kHostApplicationNotRunning = 0,
    kHostApplicationInactive,   ///< launching, or between resigning and the background
    kHostApplicationActive,
    kHostApplicationBackground,
    kHostApplicationTerminated,
};

/// The application's delegate; every call comes on the run loop's thread.
class HostApplicationDelegate
{
public:
    virtual ~HostApplicationDelegate() = default;
    virtual bool WillFinishLaunching(HostApplication& app) { return true; }
    /// options: launch payloads (such as a notification that started the application).
    virtual bool DidFinishLaunching(HostApplication& app, const HostUserInfo& options) { return true; }
    virtual void DidBecomeActive(HostApplication& app) {}
    virtual void WillResignActive(HostApplication& app) {}
    virtual void DidEnterBackground(HostApplication& app) {}
    virtual void WillEnterForeground(HostApplication& app) {}
    virtual void DidReceiveMemoryWarning(HostApplication& app) {}
    virtual void WillTerminate(HostApplication& app) {}
    /// sourceApplication and annotation may be null. Returns whether the URL was handled.
    virtual bool OpenURL(HostApplication& app, const char* url, const char* sourceApplication, const std::any* annotation)
    {
        return false;
    }
};

struct HostOptions
{
    EngineString bundlePath; ///< required
    EngineString sandboxPath; ///< empty: the default under the home folder
    EngineString deviceProfilePath;
    EngineString scriptPath;
    bool headless = true;
};

/// One host option as the command line and its help show it.
struct HostOptionDescription
{
    const char* name;        ///< "--bundle"
    const char* valueName;   ///< "DIR"; null for a switch
    const char* help;        ///< one line
    EngineString HostOptions::*value; ///< where the value goes; null for a switch
};
extern const HostOptionDescription kHostOptions[];
extern const size_t kHostOptionCount;
/// The host option of that name; null when it is none.
const HostOptionDescription* FindHostOption(const char* name);

/// Reads the host options of argv; false (logged) when one lacks its value or no bundle
/// is given.
bool ParseHostOptions(int argc, char** argv, HostOptions& out);

class HostApplication
{
public:
    /// The running application; null outside HostApplicationMain.
    static HostApplication* Get();

    HostRunLoop& GetRunLoop() { return *m_RunLoop; }
    HostClock& GetClock() { return *m_Clock; }
    HostNotificationCenter& GetNotificationCenter() { return GetHostNotificationCenter(); }
    HostApplicationDelegate& GetDelegate() { return m_Delegate; }
    const HostOptions& GetOptions() const { return m_Options; }
    const HostBundle& GetBundle() const { return m_Bundle; }
    const HostSandboxFolders& GetSandbox() const { return m_Sandbox; }
    int GetArgc() const { return m_Argc; }
    char** GetArgv() const { return m_Argv; }
    HostApplicationState GetState() const { return m_State; }
    bool IsHeadless() const { return m_Options.headless; }

    /// Life-cycle events, loop thread only. Each moves through the states in between on
    /// its own: entering the background from active resigns first, becoming active from
    /// the background enters the foreground first. An event that does not apply to the
    /// current state does nothing.
    void BecomeActive();
    void ResignActive();
    void EnterBackground();
    void EnterForeground();
    void ReceiveMemoryWarning();
    bool OpenURL(const char* url, const char* sourceApplication = nullptr, const std::any* annotation = nullptr);

    /// Thread-safe. Ends the run loop; HostApplicationMain then tells the delegate and
    /// returns exitCode.
    void Terminate(int exitCode = 0);
    /// Terminate has been called: the loop ends at its next turn.
    bool IsTerminating() const { return m_Terminating.load(std::memory_order_acquire); }

    /// Plays the events of the input script up to frame (the player's frame numbers, see
    /// HostInputScript.h); nothing without a script. Loop thread only.
    void RunScriptFrame(uint64_t frame);
    bool HasScript() const { return m_Script != nullptr; }

    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    /// The status bar: hidden as the key window's root controller prefers (hidden without
    /// one) until SetStatusBarHidden decides.
    bool IsStatusBarHidden() const;
    void SetStatusBarHidden(bool hidden);
    /// (0, 0, the key window's width, the profile's statusBarHeight) while shown; height 0
    /// while hidden.
    HostRect GetStatusBarFrame() const;

private:
    friend int HostApplicationMain(int argc, char** argv, HostApplicationDelegate* delegate);
    HostApplication(int argc, char** argv, HostApplicationDelegate& delegate) : m_Argc(argc), m_Argv(argv), m_Delegate(delegate) {}
    bool Start();

    int m_Argc;
    char** m_Argv;
    HostApplicationDelegate& m_Delegate;
    HostOptions m_Options;
    HostBundle m_Bundle;
    HostSandboxFolders m_Sandbox;
    std::unique_ptr<HostClock> m_Clock;
    std::unique_ptr<HostRunLoop> m_RunLoop;
    std::unique_ptr<HostInputScriptPlayer> m_Script;
    FILE* m_SystemLog = nullptr; ///< Library/Logs/system.log of the sandbox while running
    HostApplicationState m_State = kHostApplicationNotRunning;
    std::atomic<int> m_ExitCode{0};
    std::atomic<bool> m_Terminating{false};
    bool m_IdleTimerDisabled = false;
    int m_StatusBarHidden = -1; ///< -1: as the root controller prefers
};

/// Runs the application on the calling thread (which becomes its main thread) and returns
/// its exit code; 1 when the bundle, sandbox or device profile cannot be set up, or when
/// an application is already running.
int HostApplicationMain(int argc, char** argv, HostApplicationDelegate* delegate);
