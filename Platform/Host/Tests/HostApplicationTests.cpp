/*
 * Runs the whole application through HostApplicationMain on a small bundle, sandbox and device
 * file in the test folder, then compares what the delegate heard and the exit code. Run does not
 * return until the application has ended, so steps that need it alive go into the delegate's
 * onActive callback, and results are collected in locals of the test. The folder settings are
 * process-wide and are put back after each test. Option parsing is tested on its own, without a
 * run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDisplayLink.h"
#include "Platform/Host/HostWindow.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Files/ApplicationFolders.h"

namespace
{
// Turns each callback into a word in events, so a test can compare the whole life cycle at once.
// onActive is where a test puts its own steps for the running application.
class RecordingDelegate : public HostApplicationDelegate
{
public:
    std::vector<std::string> events;
    std::function<void(HostApplication&)> onActive;

    bool WillFinishLaunching(HostApplication&) override { return Add("willFinish"); }
    bool DidFinishLaunching(HostApplication& app, const HostUserInfo&) override
    {
        // Launching happens in the inactive state; activation comes later as a separate step.
        EXPECT_EQ(app.GetState(), kHostApplicationInactive);
        return Add("didFinish");
    }
    void DidBecomeActive(HostApplication& app) override
    {
        // Recorded first, so "active" stands before whatever events the callback sets off.
        Add("active");
        if (onActive)
        {
            // Called from a local object, which keeps the callback and its captures alive until it
            // returns.
            auto run = std::move(onActive);
            run(app);
        }
    }
    void WillResignActive(HostApplication&) override { Add("resign"); }
    void DidEnterBackground(HostApplication&) override { Add("background"); }
    void WillEnterForeground(HostApplication&) override { Add("foreground"); }
    void DidReceiveMemoryWarning(HostApplication&) override { Add("memory"); }
    void WillTerminate(HostApplication&) override { Add("terminate"); }
    bool OpenURL(HostApplication&, const char* url, const char* source, const std::any*) override
    {
        return Add(std::string("url ") + url + (source ? " from " + std::string(source) : ""));
    }

private:
    // Returns true so that the callbacks with a bool result can record and agree in one
    // expression.
    bool Add(const std::string& event)
    {
        events.push_back(event);
        return true;
    }
};

class HostApplicationTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        // An empty file is enough for these runs. The set-up failure test also uses it as a
        // sandbox path that is no folder.
        WriteFile("Bundle/Data/globalgamemanagers", "");
        WriteFile("device.txt", "model=iPhone5,2\nlanguages=en-GB\n");
    }
    void TearDown() override
    {
        // The run points these settings into the test folder. They are reset so that the next test
        // does not start with paths of this one.
        SetPlatformSettingsFolder("");
        SetApplicationFolders(ApplicationFolders());
        HostTestFolder::TearDown();
    }
    // Takes args by value because argv needs writable characters. The pointers stay valid, as the
    // strings are neither moved nor resized before the call returns.
    int Run(std::vector<std::string> args, HostApplicationDelegate* delegate)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The closing null follows the convention of main and is not counted: 8 arguments give an
        // argc of 8 and 9 pointers.
        argv.push_back(nullptr);
        return HostApplicationMain(int(args.size()), argv.data(), delegate);
    }
    std::vector<std::string> StandardArgs()
    {
        return {"player", "--bundle", Path("Bundle"), "--sandbox", Path("Sandbox"), "--device", Path("device.txt"),
                "-batchmode"};
    }
};

// A headless run: launch, activation on the first turn, three display-link frames on the
// virtual clock, then termination with the requested exit code.
TEST_F(HostApplicationTest, HeadlessRunDrivesFramesAndTerminates)
{
    RecordingDelegate delegate;
    // Declared outside the callback, since the link has to go on ticking after onActive has
    // returned.
    std::unique_ptr<HostDisplayLink> link;
    int frames = 0;
    delegate.onActive = [&](HostApplication& app) {
        EXPECT_EQ(HostApplication::Get(), &app);
        EXPECT_TRUE(app.IsHeadless());
        // The model comes from the device file written in SetUp, which shows that the profile is
        // loaded before activation.
        EXPECT_EQ(GetHostDeviceProfile().model, "iPhone5,2");
        EXPECT_EQ(GetHostMainBundle(), &app.GetBundle());
        EXPECT_EQ(GetApplicationDocumentsFolder(), Path("Sandbox/Documents").c_str());
        EXPECT_EQ(GetApplicationCachesFolder(), Path("Sandbox/Library/Caches").c_str());
        EXPECT_EQ(GetPlatformSettingsFolder(), Path("Sandbox/Library/Preferences").c_str());
        EXPECT_EQ(GetApplicationBundleFolder(), Path("Bundle").c_str());
        link = std::make_unique<HostDisplayLink>(app.GetRunLoop(), [&](HostDisplayLink& self) {
            // Counts callbacks and not screen refreshes, so the frame interval of 2 set below
            // still ends the run at the third call. The 3 given to Terminate is the exit code and
            // just happens to be equal.
            if (++frames == 3)
            {
                self.Invalidate(); // the loop goes away before the link does
                HostApplication::Get()->Terminate(3);
            }
        });
        link->SetFrameInterval(2);
        link->Resume();
    };
    EXPECT_EQ(Run(StandardArgs(), &delegate), 3);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"willFinish", "didFinish", "active", "terminate"}));
    // The global pointers must be cleared by the time the run returns, or later code would reach a
    // destroyed application.
    EXPECT_EQ(HostApplication::Get(), nullptr);
    EXPECT_EQ(GetHostMainBundle(), nullptr);
    // The test itself never makes this folder, so the run must have created it, and it stays after
    // the end.
    EXPECT_TRUE(IsFolder(Path("Sandbox/Documents")));
    link.reset();
}

// Its answer is a plain field, so a test can change it between two readings of the status bar.
class StatusBarController : public HostViewController
{
public:
    bool PrefersStatusBarHidden() const override { return hidden; }
    bool hidden = false;
};

// The status bar follows the key window's root controller until the application decides.
TEST_F(HostApplicationTest, StatusBarFollowsTheRootControllerUntilSet)
{
    // Replaces the file from SetUp. It names no screen size, so the width of 375 expected below is
    // the default one.
    WriteFile("device.txt", "statusBarHeight=24\n");
    RecordingDelegate delegate;
    std::vector<HostRect> frames;
    delegate.onActive = [&](HostApplication& app) {
        // A hidden bar keeps its width and has a height of 0. The four readings should give
        // heights of 0, 24, 0 and 24.
        frames.push_back(app.GetStatusBarFrame()); // no window: hidden
        HostWindow window(MakeHostRect(0, 0, 375, 667));
        StatusBarController controller;
        window.SetRootViewController(&controller);
        window.MakeKeyAndVisible();
        frames.push_back(app.GetStatusBarFrame());
        // Nothing tells the application of this change; the next reading has to ask the controller
        // anew to drop from 24 to 0.
        controller.hidden = true;
        frames.push_back(app.GetStatusBarFrame());
        // The controller still says hidden here, so a height of 24 proves that the application's
        // own setting comes first.
        app.SetStatusBarHidden(false);
        frames.push_back(app.GetStatusBarFrame());
        // The controller is declared after the window and so destroyed first; detaching it keeps
        // the window from holding a pointer to a dead object.
        window.SetRootViewController(nullptr);
        app.Terminate(0);
    };
    EXPECT_EQ(Run(StandardArgs(), &delegate), 0);
    const std::vector<HostRect> expected = {MakeHostRect(0, 0, 375, 0), MakeHostRect(0, 0, 375, 24),
                                            MakeHostRect(0, 0, 375, 0), MakeHostRect(0, 0, 375, 24)};
    EXPECT_EQ(frames, expected);
}

TEST_F(HostApplicationTest, LifeCycleEventsFollowTheStates)
{
    RecordingDelegate delegate;
    std::vector<std::string> states;
    // The calls run inside the first activation, so the expected list continues right after the
    // first "active". The first EnterBackground adds "resign" and "background", the later
    // BecomeActive adds "foreground" and "active", and the repeated or misplaced calls add
    // nothing.
    delegate.onActive = [&](HostApplication& app) {
        app.EnterBackground();   // resigns first
        app.EnterBackground();   // already there: nothing
        app.ReceiveMemoryWarning();
        app.BecomeActive();      // enters the foreground first
        app.ResignActive();
        app.EnterForeground();   // not in the background: nothing
        // The application has resigned and is inactive at this point, yet the URL still reaches
        // the delegate.
        EXPECT_TRUE(app.OpenURL("orvex://x", "mail"));
        // A null URL is refused before the delegate hears of it, so the list holds a single "url"
        // entry.
        EXPECT_FALSE(app.OpenURL(nullptr));
        app.Terminate();
    };
    // Terminate without an argument ends the run with exit code 0.
    EXPECT_EQ(Run(StandardArgs(), &delegate), 0);
    const std::vector<std::string> expected = {"willFinish", "didFinish", "active", "resign", "background", "memory",
                                               "foreground", "active", "resign", "url orvex://x from mail", "terminate"};
    EXPECT_EQ(delegate.events, expected);
}

// Logs each touch in the view's own coordinates, with the number of touches the event carries.
class TouchRecordingView : public HostView
{
public:
    using HostView::HostView;
    void TouchesBegan(const HostTouchSet& t, const HostTouchEvent& e) override { Add("began", t, e); }
    void TouchesMoved(const HostTouchSet& t, const HostTouchEvent& e) override { Add("moved", t, e); }
    void TouchesEnded(const HostTouchSet& t, const HostTouchEvent& e) override { Add("ended", t, e); }
    std::vector<std::string> log;

private:
    void Add(const char* what, const HostTouchSet& t, const HostTouchEvent& e)
    {
        // The window delivers touches one by one, so the first element is the whole set.
        const HostPoint p = t[0]->LocationInView(this);
        log.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " of " +
                      std::to_string(e.allTouches.size()));
    }
};

// The script plays frame by frame: touches go into the key window by hit testing, the
// life-cycle events reach the delegate and the notification centre, quit ends the run.
TEST_F(HostApplicationTest, ScriptDrivesTouchesAndLifeCycle)
{
    // Each line starts with the number of the frame it plays in. Frame 5 has no line and passes
    // without effect, and the line for frame 7 lies behind the quit at 6, so it must not run. The
    // 4 after quit is the exit code.
    WriteFile("input.txt", "0 t 1 began 10 20\n1 t 2 began 30 40\n1 t 1 moved 12 22\n2 t 1 ended 12 22\n"
                           "3 resign\n3 memory\n4 active\n6 quit 4\n7 resign\n");
    RecordingDelegate delegate;
    HostWindow window(MakeHostRect(0, 0, 320, 568));
    // The view starts 10 below the top of the window, so the window point 10,20 is logged as 10,10
    // and 30,40 as 30,30. A log in window coordinates would fail the test.
    TouchRecordingView view(MakeHostRect(0, 10, 320, 558));
    window.AddSubview(&view);
    window.MakeKeyAndVisible();
    std::vector<std::string> posted;
    const HostObserverID id = GetHostNotificationCenter().AddObserver("", nullptr, [&](const HostNotification& n) {
        // Searching backwards from position 0 can match just at the start, so this tests for the
        // prefix and ignores other notifications.
        if (n.name.rfind("HostApplication", 0) == 0)
            posted.push_back(n.name.c_str());
    });
    std::unique_ptr<HostDisplayLink> link;
    delegate.onActive = [&](HostApplication& app) {
        ASSERT_TRUE(app.HasScript());
        link = std::make_unique<HostDisplayLink>(app.GetRunLoop(), [&](HostDisplayLink& self) {
            // The count already includes the callback that is running, so the first call gives
            // frame 0, where the script starts.
            const uint64_t frame = self.GetCallbackCount() - 1;
            HostApplication::Get()->RunScriptFrame(frame);
            if (frame == 6)
                self.Invalidate(); // the loop goes away before the link does
        });
        link->Resume();
    };
    std::vector<std::string> args = StandardArgs();
    args.insert(args.end(), {"--script", Path("input.txt")});
    EXPECT_EQ(Run(args, &delegate), 4);
    link.reset();
    // The observer writes to the local vector posted, so it has to be removed before the test
    // returns.
    GetHostNotificationCenter().RemoveObserver(id);

    // Touch 1 is still down when touch 2 begins, hence "of 2". The last line also says 2, because
    // a touch that is just ending is still counted. In frame 1 the began comes before the moved.
    // Touch 2 is never lifted, and quitting sends no cancel for it.
    EXPECT_EQ(view.log, (std::vector<std::string>{"began 10,10 of 1", "began 30,30 of 2", "moved 12,12 of 2", "ended 12,12 of 2"}));
    const std::vector<std::string> expected = {"willFinish", "didFinish", "active", "resign", "memory", "active", "terminate"};
    EXPECT_EQ(delegate.events, expected) << "nothing runs after quit";
    // The notifications follow the order of the delegate's events; "willFinish" alone has no
    // counterpart here.
    EXPECT_EQ(posted, (std::vector<std::string>{kHostApplicationDidFinishLaunchingNotification, kHostApplicationDidBecomeActiveNotification,
                                                kHostApplicationWillResignActiveNotification,
                                                kHostApplicationDidReceiveMemoryWarningNotification,
                                                kHostApplicationDidBecomeActiveNotification, kHostApplicationWillTerminateNotification}));
}

TEST_F(HostApplicationTest, SetUpFailuresEndWithExitCodeOne)
{
    // Each row spoils one thing: an absent bundle, a sandbox path that is a file, an absent device
    // file, an option without its value, an absent script and, in the last two, no usable bundle
    // path.
    const std::vector<std::vector<std::string>> cases = {
        {"player", "--bundle", Path("absent"), "--sandbox", Path("Sandbox")},
        {"player", "--bundle", Path("Bundle"), "--sandbox", Path("Bundle/Data/globalgamemanagers")},
        {"player", "--bundle", Path("Bundle"), "--sandbox", Path("Sandbox"), "--device", Path("absent.txt")},
        {"player", "--bundle", Path("Bundle"), "--sandbox"},
        {"player", "--bundle", Path("Bundle"), "--sandbox", Path("Sandbox"), "--script", Path("absent.txt")},
        {"player", "--sandbox", Path("Sandbox")},
        {"player", "--bundle", "", "--sandbox", Path("Sandbox")},
    };
    for (const auto& args : cases)
    {
        RecordingDelegate delegate;
        EXPECT_EQ(Run(args, &delegate), 1) << args.back();
        // Set-up has to fail before launching starts, so the delegate does not even hear
        // "willFinish". The last argument serves as the label of the failing row.
        EXPECT_TRUE(delegate.events.empty()) << args.back();
    }
}

TEST(HostOptions, HostOptionsAreReadAndOthersLeftAlone)
{
    // The strings live in an array because argv points into their characters, and they must
    // outlast the parsing.
    std::string args[] = {"player", "--window", "-batchmode", "--bundle", "B", "--frames", "5", "--headless"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), args[7].data()};
    HostOptions options;
    // Parsing succeeds although -batchmode is among the arguments, so an option it does not handle
    // is no error.
    ASSERT_TRUE(ParseHostOptions(8, argv, options));
    EXPECT_EQ(options.bundlePath, "B");
    EXPECT_TRUE(options.headless) << "the last of --window and --headless wins";
    // The same arguments without --headless, so --window is the last word on the matter.
    char* windowArgv[] = {args[0].data(), args[1].data(), args[3].data(), args[4].data()};
    HostOptions windowed;
    ASSERT_TRUE(ParseHostOptions(4, windowArgv, windowed));
    EXPECT_FALSE(windowed.headless);
    HostOptions noBundle;
    // A count of 2 shows the parser just "player" and "--window", although the array goes on to
    // name a bundle.
    EXPECT_FALSE(ParseHostOptions(2, argv, noBundle)) << "the bundle is required";
}
} // namespace
