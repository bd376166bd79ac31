/*
 * Takes the program from its command line to its exit code. HostApplicationMain keeps the one
 * application object on its stack, has Start turn the options into process-wide settings, a clock
 * and a run loop, and then stays in the loop. The life-cycle methods check m_State, so an event
 * that does not fit is dropped. Terminate merely records the code and stops the loop; the farewell
 * calls and the teardown follow on the main thread once Run returns.
 */
#include "Platform/Host/HostApplication.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/ApplicationFolders.h"

namespace
{
// Not owned: points at the local object in HostApplicationMain, from a successful Start until just
// before that function returns.
HostApplication* g_Application = nullptr;
} // namespace

// A null last member marks a switch. ParseHostOptions treats each switch except --window as
// headless, so a new switch needs its own handling there.
const HostOptionDescription kHostOptions[] = {
    {"--bundle", "DIR", "the application bundle: the folder that holds Data/ (required)", &HostOptions::bundlePath},
    {"--headless", nullptr, "virtual clock: time jumps from deadline to deadline, nothing sleeps (default)", nullptr},
    {"--window", nullptr, "monotonic clock: timers and the display link run in real time", nullptr},
    {"--script", "FILE", "timed input events played frame by frame (at most 1 MiB)", &HostOptions::scriptPath},
    {"--device", "FILE", "device profile, key=value lines (default: the built-in profile)", &HostOptions::deviceProfilePath},
    {"--sandbox", "DIR", "root of Documents and Library (default: ~/.local/share/orvex3d)", &HostOptions::sandboxPath},
};
// Counted here because the header declares the array without a size, so other sources cannot apply
// sizeof to it.
const size_t kHostOptionCount = sizeof(kHostOptions) / sizeof(kHostOptions[0]);

// Compares whole names, so "--bundle=DIR" is not found; the value has to be the next argument. The
// result points into the static table and stays valid.
const HostOptionDescription* FindHostOption(const char* name)
{
    for (const HostOptionDescription& option : kHostOptions)
        if (name && std::strcmp(option.name, name) == 0)
            return &option;
    return nullptr;
}

// Given "prog --bundle Game --window", index 1 finds --bundle and takes "Game" from index 2, then
// index 3 turns headless off. Unknown arguments are passed over without complaint, and a repeated
// option keeps its last value.
bool ParseHostOptions(int argc, char** argv, HostOptions& out)
{
    for (int i = 1; i < argc; ++i)
    {
        const HostOptionDescription* option = FindHostOption(argv[i]);
        if (!option)
            continue;
        if (!option->value)
        {
            out.headless = std::strcmp(option->name, "--window") != 0;
            continue;
        }
        // An empty value counts as missing, just like the end of argv.
        if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1])
        {
            ErrorString(FormatString("The option %s needs a value (%s)", option->name, option->valueName).c_str());
            return false;
        }
        out.*option->value = argv[++i];
    }
    if (out.bundlePath.empty())
    {
        ErrorString("No application bundle given: --bundle DIR is required");
        return false;
    }
    return true;
}

HostApplication* HostApplication::Get()
{
    return g_Application;
}

// The steps that can make the start fail come first; the process-wide setters run only after all
// of them have succeeded. Without a profile path the default-constructed profile is used.
bool HostApplication::Start()
{
    if (!ParseHostOptions(m_Argc, m_Argv, m_Options))
        return false;
    if (!m_Bundle.Open(m_Options.bundlePath))
        return false;
    EngineString sandboxRoot = m_Options.sandboxPath;
    if (sandboxRoot.empty())
        sandboxRoot = JoinPath(ReadHomeFolder(), ".local/share/orvex3d");
    if (!CreateHostSandbox(sandboxRoot, m_Sandbox))
        return false;
    HostDeviceProfile profile;
    if (!m_Options.deviceProfilePath.empty() && !LoadHostDeviceProfile(m_Options.deviceProfilePath.c_str(), profile))
        return false;
    if (!m_Options.scriptPath.empty())
    {
        std::vector<HostScriptEvent> events;
        if (!LoadHostInputScript(m_Options.scriptPath.c_str(), events))
            return false;
        m_Script = std::make_unique<HostInputScriptPlayer>(std::move(events));
    }

    SetHostDeviceProfile(profile);
    HostScreen::ResetMainScreen();
    // The system log of the device is kept apart from the program's own output.
    const EngineString logs = JoinPath(m_Sandbox.library, "Logs");
    // The result is not checked: the folder usually exists from an earlier run. If the log cannot
    // be opened, m_SystemLog stays null and the start goes on without it.
    mkdir(logs.c_str(), 0755);
    m_SystemLog = std::fopen(JoinPath(logs, "system.log").c_str(), "a");
    if (m_SystemLog)
        SetHostSystemLogStream(m_SystemLog);
    SetHostSandbox(m_Sandbox);
    // Registers the address of a member, which is why HostApplicationMain resets it to null before
    // the application goes away.
    SetHostMainBundle(&m_Bundle);
    ApplicationFolders folders;
    folders.bundlePath = m_Bundle.GetPath();
    folders.documentsPath = m_Sandbox.documents;
    folders.cachesPath = m_Sandbox.caches;
    folders.userConfigPath = m_Sandbox.preferences;
    SetApplicationFolders(folders);
    SetPlatformSettingsFolder(m_Sandbox.preferences);

    if (m_Options.headless)
        m_Clock = std::make_unique<HostVirtualClock>();
    else
        m_Clock = std::make_unique<HostMonotonicClock>();
    // Built on the clock, so the clock comes first. m_RunLoop is also declared after m_Clock and
    // is therefore destroyed before it.
    m_RunLoop = std::make_unique<HostRunLoop>(*m_Clock);
    return true;
}

// EnterForeground leaves the state inactive, so a background application passes the second check
// and activates in the same call.
void HostApplication::BecomeActive()
{
    if (m_State == kHostApplicationBackground)
        EnterForeground();
    if (m_State != kHostApplicationInactive)
        return;
    m_State = kHostApplicationActive;
    m_Delegate.DidBecomeActive(*this);
    GetNotificationCenter().Post(kHostApplicationDidBecomeActiveNotification, this);
}

// The state changes after the calls here, so listeners to a "will" event still see active; the
// "did" events set the state first.
void HostApplication::ResignActive()
{
    if (m_State != kHostApplicationActive)
        return;
    m_Delegate.WillResignActive(*this);
    GetNotificationCenter().Post(kHostApplicationWillResignActiveNotification, this);
    m_State = kHostApplicationInactive;
}

// ResignActive does nothing unless active, so an inactive application goes straight on, and one
// already in the background stops at the check and sends no second event.
void HostApplication::EnterBackground()
{
    ResignActive();
    if (m_State != kHostApplicationInactive)
        return;
    m_State = kHostApplicationBackground;
    m_Delegate.DidEnterBackground(*this);
    GetNotificationCenter().Post(kHostApplicationDidEnterBackgroundNotification, this);
}

// Ends inactive, not active; activation is a separate step made by BecomeActive.
void HostApplication::EnterForeground()
{
    if (m_State != kHostApplicationBackground)
        return;
    m_Delegate.WillEnterForeground(*this);
    GetNotificationCenter().Post(kHostApplicationWillEnterForegroundNotification, this);
    m_State = kHostApplicationInactive;
}

void HostApplication::ReceiveMemoryWarning()
{
    if (m_State != kHostApplicationNotRunning && m_State != kHostApplicationTerminated)
    {
        m_Delegate.DidReceiveMemoryWarning(*this);
        GetNotificationCenter().Post(kHostApplicationDidReceiveMemoryWarningNotification, this);
    }
}

bool HostApplication::OpenURL(const char* url, const char* sourceApplication, const std::any* annotation)
{
    if (!url || m_State == kHostApplicationNotRunning || m_State == kHostApplicationTerminated)
        return false;
    return m_Delegate.OpenURL(*this, url, sourceApplication, annotation);
}

// An explicit choice, 0 or 1, wins over the controller. At -1 the key window's root controller is
// asked, and a missing window or controller means hidden.
bool HostApplication::IsStatusBarHidden() const
{
    if (m_StatusBarHidden >= 0)
        return m_StatusBarHidden != 0;
    const HostWindow* window = HostWindow::GetKeyWindow();
    const HostViewController* root = window ? window->GetRootViewController() : nullptr;
    return !root || root->PrefersStatusBarHidden();
}

void HostApplication::SetStatusBarHidden(bool hidden)
{
    m_StatusBarHidden = hidden ? 1 : 0;
}

HostRect HostApplication::GetStatusBarFrame() const
{
    const HostWindow* window = HostWindow::GetKeyWindow();
    // Before there is a key window the main screen supplies the width; hiding the bar changes only
    // the height.
    const double width = window ? window->GetBounds().size.width : HostScreen::GetMainScreen()->GetBounds().size.width;
    return MakeHostRect(0, 0, width, IsStatusBarHidden() ? 0 : GetHostDeviceProfile().statusBarHeight);
}

void HostApplication::RunScriptFrame(uint64_t frame)
{
    if (m_Script)
        m_Script->RunFrame(*this, frame);
}

// The code is stored before the flag, so a thread that sees IsTerminating true also sees the code.
// m_RunLoop is null until Start has made it.
void HostApplication::Terminate(int exitCode)
{
    m_ExitCode.store(exitCode, std::memory_order_release);
    m_Terminating.store(true, std::memory_order_release);
    if (m_RunLoop)
        m_RunLoop->Stop();
}

int HostApplicationMain(int argc, char** argv, HostApplicationDelegate* delegate)
{
    if (g_Application)
    {
        HostRaiseAssertion("HostApplicationMain called while an application is running", __FILE__, __LINE__);
        return 1;
    }
    // Declared before app, which holds a reference to its delegate, so it is destroyed after app.
    HostApplicationDelegate fallbackDelegate;
    HostApplication app(argc, argv, delegate ? *delegate : fallbackDelegate);
    if (!app.Start())
        return 1;
    g_Application = &app;

    // Launching counts as inactive, the state from which the posted BecomeActive can activate.
    app.m_State = kHostApplicationInactive;
    app.m_Delegate.WillFinishLaunching(app);
    app.m_Delegate.DidFinishLaunching(app, HostUserInfo());
    app.GetNotificationCenter().Post(kHostApplicationDidFinishLaunchingNotification, &app);
    // The first activation comes from the loop, after launching has returned.
    app.m_RunLoop->Post([&app] { app.BecomeActive(); });
    app.m_RunLoop->Run();

    // Comes from whatever state the loop ended in, with no resigning first. Get and the bundle
    // still work during these calls.
    app.m_Delegate.WillTerminate(app);
    app.GetNotificationCenter().Post(kHostApplicationWillTerminateNotification, &app);
    app.m_State = kHostApplicationTerminated;
    SetHostMainBundle(nullptr);
    // The log is detached before the file is closed, so that nothing logged later is written to a
    // closed stream.
    if (app.m_SystemLog)
    {
        SetHostSystemLogStream(nullptr);
        std::fclose(app.m_SystemLog);
    }
    g_Application = nullptr;
    return app.m_ExitCode.load(std::memory_order_acquire);
}
