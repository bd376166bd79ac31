/*
 * Runs the shell from launch to clean-up in a headless host application driven by a script, then
 * compares its printed lines, the calls that reached the recording engine and the number of frames
 * with what the script should cause. A script line holds a frame number and an event, and Run
 * returns the exit code. Observers and the engine's per-frame hook look at state in the middle of
 * a run. Engine record, shell flags, screen state and device orientation are global, so tests
 * reset what they touch. The last test works on a view and its display directly, without a run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/GL/GLContext.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Platform/Host/HostScreen.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Classes/Tests/Lifecycle/AppControllerRun.h"
#include "Classes/Tests/Lifecycle/RecordingEngine.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
// Keeps the lines with the marker anywhere in them, so "WARNING ->
// applicationDidReceiveMemoryWarning()" stays with its prefix and other output drops out.
std::vector<std::string> ShellLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find("-> application") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST_F(AppControllerLifecycle, ScriptedRunPausesResumesAndQuits)
{
    OrvexAppController controller;
    std::vector<std::string> snapshots;
    // Added before the run, so it sees the moment of resigning, when the snapshot must already
    // cover the view. It captures locals by reference and has to be removed before they go.
    const HostObserverID id = GetHostNotificationCenter().AddObserver(kHostApplicationWillResignActiveNotification, nullptr,
                                                                      [&](const HostNotification&) {
                                                                          snapshots.push_back(controller.SnapshotView() ? "snapshot" : "none");
                                                                      });
    const int code = Run(controller, "2 t 1 began 100 200\n"
                                     "3 t 1 moved 110 200\n"
                                     "4 t 1 ended 110 200\n"
                                     "5 resign\n"
                                     "5 active\n" // a second activation before the first frame after it
                                     "7 memory\n"
                                     "8 t 2 began 50 60\n"
                                     "8 t 2 ended 50 60\n"
                                     "10 quit 3\n");
    GetHostNotificationCenter().RemoveObserver(id);
    const RecordingEngine& engine = GetRecordingEngine();

    EXPECT_EQ(code, 3);
    const std::vector<std::string> expectedLines = {
        "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
        "-> applicationDidBecomeActive()", "WARNING -> applicationDidReceiveMemoryWarning()", "-> applicationWillTerminate()"};
    EXPECT_EQ(ShellLines(m_Out), expectedLines) << m_Out;

    EXPECT_EQ(controller.GetStartCount(), 1);
    EXPECT_EQ(engine.Count("InitApplicationGraphics"), 1) << "startOrvex: runs once";
    // The whole list is compared, so order and absence both count: resigning drops focus before
    // pausing, activation resumes before giving focus, and neither the touches nor the memory
    // warning adds a call.
    const std::vector<std::string> expectedCalls = {
        "InitApplicationNoGraphics", "InitApplicationGraphics", "LoadApplication", "Focus(true)", // start
        "Focus(false)", "Pause(true)",                                                             // resign
        "Pause(false)", "Focus(true)",                                                             // become active
        "Cleanup"};
    EXPECT_EQ(engine.calls, expectedCalls);
    // The index is the paused state: 1 counts pause messages, 0 resume messages.
    EXPECT_EQ(engine.pauseMessages[1], 1) << "the deferred pause is delivered in the frame before pausing";
    EXPECT_EQ(engine.pauseMessages[0], 1) << "and the resume in the next frame";
    EXPECT_EQ(snapshots, std::vector<std::string>{"snapshot"}) << "a snapshot covers the view while inactive";
    EXPECT_EQ(controller.SnapshotView(), nullptr) << "and is gone once active";
    EXPECT_GE(engine.touchCounts.size(), 3u) << "the scripted touches reach the touch slots";
    EXPECT_EQ(controller.RenderingAPI(), apiOpenGLES3);
}

TEST_F(AppControllerLifecycle, BackgroundBehaviourTwoOnlyDropsFocus)
{
    GetRecordingEngine().backgroundBehaviour = 2;
    OrvexAppController controller;
    std::vector<int> frames;
    const HostObserverID id = GetHostNotificationCenter().AddObserver("", nullptr, [&](const HostNotification& n) {
        if (n.name == kHostApplicationWillResignActiveNotification || n.name == kHostApplicationDidBecomeActiveNotification)
            frames.push_back(GetRecordingEngine().frames);
    });
    EXPECT_EQ(Run(controller, "3 resign\n6 active\n7 quit\n"), 0);
    GetHostNotificationCenter().RemoveObserver(id);
    // The launch activation gives the first entry; the resign at 3 and the activation at 6 give
    // the other two, whose equal counts show that the ticks between them drew nothing.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], frames[2]) << "no frames run while inactive";
    const RecordingEngine& engine = GetRecordingEngine();
    EXPECT_FALSE(engine.Called("Pause(true)"));
    EXPECT_EQ(engine.Count("Focus(false)"), 1);
    EXPECT_EQ(engine.pauseMessages[1], 0);
    EXPECT_EQ(controller.SnapshotView(), nullptr);
}

TEST_F(AppControllerLifecycle, FrameLimitEndsTheRun)
{
    GetRecordingEngine().targetFrameRate = 60;
    OrvexAppController controller;
    // With an empty script the limit alone ends the run, with exit code 0.
    EXPECT_EQ(Run(controller, "", 7), 0);
    EXPECT_EQ(GetRecordingEngine().frames, 7) << "exactly the asked engine frames";
    EXPECT_EQ(controller.GetDisplayLink(), nullptr) << "the link is gone with the run loop";
    EXPECT_EQ(GetRecordingEngine().calls.back(), "Cleanup");
}

// An application left inactive or in the background runs no engine frames; its ticks still
// take frame numbers, so the limit ends its run.
TEST_F(AppControllerLifecycle, FrameLimitEndsAnInactiveRun)
{
    for (const char* event : {"resign", "background"})
    {
        // The second pass would otherwise start with the first run's calls, frame count and flags.
        GetRecordingEngine().Reset();
        g_OrvexShellFlags = OrvexShellFlags();
        OrvexAppController controller;
        EXPECT_EQ(Run(controller, std::string("2 ") + event + "\n", 10), 0) << event;
        // Two counts: GetFrameCount numbers the ticks and reaches the limit of 10, while the
        // engine's frames counts what it ran and stops soon after the event at 2.
        EXPECT_EQ(controller.GetFrameCount(), 10u) << event;
        EXPECT_LT(GetRecordingEngine().frames, 10) << event << ": the frames after it did not run";
        EXPECT_EQ(GetRecordingEngine().calls.back(), "Cleanup") << event;
    }
}

// The audio kit's no-sound output is paced by the run loop's clock, virtual when headless: a
// system started in the first frame has mixed the blocks due by its last update's time.
struct AudioRun
{
    FMOD::System* system = nullptr;
    // Run loop times in nanoseconds: start from the frame that made the system, last from its
    // latest update.
    int64_t start = 0, last = 0;
    int rate = 0;
    unsigned blockLength = 0;
    // Samples mixed by the last update, a whole number of blocks.
    unsigned long long clock = 0;
};
AudioRun s_AudioRun;
// The per-frame hook. The first frame just makes the system and notes the time; the later ones
// update it and record the clock, so the 30-frame run gives 29 updates. A failed assertion leaves
// this function but does not stop the run.
void UpdateAudioKit()
{
    AudioRun& run = s_AudioRun;
    const int64_t now = HostApplication::Get()->GetClock().NowNanoseconds();
    if (!run.system)
    {
        ASSERT_EQ(FMOD::createSystem(&run.system), FMOD_OK);
        ASSERT_EQ(run.system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        ASSERT_EQ(run.system->init(32, 0, nullptr), FMOD_OK);
        run.system->getSoftwareFormat(&run.rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        run.system->getDSPBufferSize(&run.blockLength, nullptr);
        run.start = now;
        return;
    }
    ASSERT_EQ(run.system->update(), FMOD_OK);
    run.last = now;
    unsigned hi = 0, lo = 0;
    run.system->getDSPClock(&hi, &lo);
    // The DSP clock comes as two 32-bit halves; widening hi before the shift keeps its bits, so hi
    // 1 and lo 0 give 4294967296.
    run.clock = (static_cast<unsigned long long>(hi) << 32) | lo;
    // The count includes the frame in progress, so this is the last frame of the run, and the
    // system is released while the application and its clock still exist.
    if (GetRecordingEngine().frames == 30)
    {
        run.system->release();
        run.system = nullptr;
    }
}

TEST_F(AppControllerLifecycle, TheAudioKitFollowsTheRunLoopsClock)
{
    GetRecordingEngine().targetFrameRate = 60;
    GetRecordingEngine().duringFrame = &UpdateAudioKit;
    s_AudioRun = AudioRun();
    OrvexAppController controller;
    EXPECT_EQ(Run(controller, "", 30), 0);
    ASSERT_EQ(s_AudioRun.system, nullptr) << "released in frame 30";
    ASSERT_GT(s_AudioRun.blockLength, 0u);
    const int64_t elapsed = s_AudioRun.last - s_AudioRun.start;
    // The 29 updates span 29 frame steps; asking for 28 leaves one step of slack.
    EXPECT_GE(elapsed, 28 * kHostNanosecondsPerSecond / 60) << "virtual time: a 60th of a second a frame";
    // Multiplying before dividing keeps the part of a second. At a rate of 48000 and blocks of
    // 1024, 29/60 s is 483333333 ns, which gives 23199 samples due; 22 whole blocks fit, so the
    // clock would have to read 22528.
    const unsigned long long due = static_cast<unsigned long long>(elapsed) * unsigned(s_AudioRun.rate) / kHostNanosecondsPerSecond;
    EXPECT_EQ(s_AudioRun.clock, due / s_AudioRun.blockLength * s_AudioRun.blockLength);
}

// One count for the script, the frame limit and the frames run: the events of frame N come
// just before frame N, the first two of which the game view runs before the display link.
int s_FirstTouchFrame = -1;
// Notes the first frame that sees a touch. The engine has already counted the running frame, hence
// the minus one: in frame 2 the count is 3.
void NoteFirstTouchFrame()
{
    if (s_FirstTouchFrame < 0 && GetTouchCount() > 0)
        s_FirstTouchFrame = GetRecordingEngine().frames - 1;
}

TEST_F(AppControllerLifecycle, ScriptFramesTheFrameLimitAndTheFramesRunAreOneCount)
{
    {
        s_FirstTouchFrame = -1;
        GetRecordingEngine().duringFrame = &NoteFirstTouchFrame;
        OrvexAppController controller;
        EXPECT_EQ(Run(controller, "2 t 1 began 100 200\n3 quit 4\n", 5), 4) << "the quit comes before the limit";
        EXPECT_EQ(s_FirstTouchFrame, 2) << "frame 2 sees the touch of frame 2";
        EXPECT_EQ(GetRecordingEngine().frames, 3) << "frames 0 to 2 ran, nothing after the quit";
        EXPECT_EQ(controller.GetFrameCount(), 3u);
    }
    {
        // Paused from frame 2 (which shows the pause) to frame 5: frames 3 and 4 draw nothing.
        GetRecordingEngine().Reset();
        g_OrvexShellFlags = OrvexShellFlags();
        OrvexAppController controller;
        EXPECT_EQ(Run(controller, "2 resign\n5 active\n7 quit\n", 100), 0);
        EXPECT_EQ(GetRecordingEngine().frames, 5) << "frames 0, 1, 2, 5 and 6";
        // Seven numbers, 0 to 6, were used up, although the pause left 3 and 4 undrawn; the quit
        // at 7 comes before that frame is counted.
        EXPECT_EQ(controller.GetFrameCount(), 7u);
    }
}

TEST_F(AppControllerLifecycle, QuitFromScriptsCallsTheHandlerAfterCleanUp)
{
    GetRecordingEngine().quitAtFrame = 4;
    OrvexAppController controller;
    std::vector<std::string> order;
    // The handler decides what follows clean-up, so it has to end the application itself. The
    // engine's last call at that point shows that clean-up came first.
    controller.SetQuitHandler([&] {
        order.push_back(GetRecordingEngine().calls.back());
        HostApplication::Get()->Terminate(0);
    });
    EXPECT_EQ(Run(controller, ""), 0);
    EXPECT_EQ(order, std::vector<std::string>{"Cleanup"});
    EXPECT_EQ(GetRecordingEngine().frames, 4) << "no frame runs after the quit";
    EXPECT_TRUE(g_OrvexShellFlags.inactiveOrQuitting);
}

TEST_F(AppControllerLifecycle, OpenURLPostsOnlyTheGivenValues)
{
    OrvexAppController controller;
    std::vector<HostUserInfo> posted;
    const std::any note = std::string("a note");
    const HostObserverID id = GetHostNotificationCenter().AddObserver(kOrvexOnOpenURL, nullptr, [&](const HostNotification& n) {
        posted.push_back(n.userInfo);
        // Opens a second URL from inside the first notification, so the posts nest. The push comes
        // before this check, so the inner post finds a size of 2 and goes no further.
        if (posted.size() == 1)
        {
            EXPECT_TRUE(controller.OpenURL(*HostApplication::Get(), "orvex://b", "mail", &note));
        }
    });
    EXPECT_EQ(Run(controller, "3 url orvex://a\n4 quit\n"), 0);
    GetHostNotificationCenter().RemoveObserver(id);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].size(), 1u) << "no source application, no annotation: only the URL";
    EXPECT_EQ(std::any_cast<std::string>(posted[0].at("url")), "orvex://a");
    // The URL, the source application and the annotation.
    EXPECT_EQ(posted[1].size(), 3u);
    EXPECT_EQ(std::any_cast<std::string>(posted[1].at("sourceApplication")), "mail");
}
// Automatic rotation: the device turning rotates the interface and the engine view's content;
// a fixed orientation requested later takes over at the next repaint.
TEST_F(AppControllerLifecycle, OrientationFollowsTheDeviceThenTheRequest)
{
    // Screen state and device orientation outlive a test, so both are set before the controller
    // exists and put back at the end.
    ResetIPhoneScreenState();
    SetIPhoneRequestedOrientation(kAutoRotationOrientation);
    HostDevice::SetOrientation(1);
    OrvexAppController controller;
    std::vector<int> seen;
    // The memory warning serves as a probe: the script sends it two frames after the turn, giving
    // a point in the run to read both orientations and then ask for a fixed one, which has two
    // frames to take over before the quit.
    const HostObserverID id = GetHostNotificationCenter().AddObserver(kHostApplicationDidReceiveMemoryWarningNotification, nullptr,
                                                                      [&](const HostNotification&) {
                                                                          seen.push_back(OrvexGetContentOrientation());
                                                                          seen.push_back(GetIPhoneScreenState().currentOrientation);
                                                                          SetIPhoneRequestedOrientation(1);
                                                                      });
    EXPECT_EQ(Run(controller, "4 orientation 3\n6 memory\n8 quit\n"), 0);
    GetHostNotificationCenter().RemoveObserver(id);

    EXPECT_EQ(seen, (std::vector<int>{3, 3})) << "the content and the engine follow the device";
    EXPECT_NE(dynamic_cast<OrvexPortraitOnlyViewController*>(controller.RootViewController()), nullptr)
        << "the requested fixed orientation replaced the autorotating controller";
    EXPECT_EQ(controller.InterfaceOrientation(), 1);
    EXPECT_EQ(controller.Window()->GetInterfaceOrientation(), 1);
    const IPhoneScreenState& screen = GetIPhoneScreenState();
    EXPECT_EQ(screen.currentOrientation, 1);
    EXPECT_LT(screen.systemWidth, screen.systemHeight) << "portrait pixels again";
    ResetIPhoneScreenState();
    HostDevice::SetOrientation(1);
}

// Before 8.0 rotations come as will-rotate and did-rotate, which also post the interface
// notifications.
TEST_F(AppControllerLifecycle, OlderSystemsRotateThroughTheRotationCallbacks)
{
    ResetIPhoneScreenState();
    SetIPhoneRequestedOrientation(kAutoRotationOrientation);
    HostDevice::SetOrientation(1);
    OrvexAppController controller;
    std::vector<std::string> posted;
    HostNotificationCenter& centre = GetHostNotificationCenter();
    const HostObserverID will = centre.AddObserver(kOrvexInterfaceWillChangeOrientation, nullptr,
                                                   [&](const HostNotification&) { posted.push_back("will"); });
    const HostObserverID did = centre.AddObserver(kOrvexInterfaceDidChangeOrientation, nullptr, [&](const HostNotification&) {
        // Reading the content orientation inside the notification shows that the content has
        // already turned when it is posted.
        posted.push_back("did " + std::to_string(OrvexGetContentOrientation()));
    });
    // The fourth argument makes the device report system 7.1, which selects the older callbacks;
    // the limit of 1000 is not reached, as the quit comes at 6.
    EXPECT_EQ(Run(controller, "4 orientation 4\n6 quit\n", 1000, "systemVersion=7.1\n"), 0);
    centre.RemoveObserver(will);
    centre.RemoveObserver(did);
    EXPECT_EQ(posted, (std::vector<std::string>{"will", "did 4"}));
    EXPECT_EQ(GetIPhoneScreenState().currentOrientation, 4);
    ResetIPhoneScreenState();
    HostDevice::SetOrientation(1);
}

// The device's start through the present glue: the shell's context from the API choice is
// kept, the main display's surface gets a context of its own in the same share group, and
// that context is current for the frames.
TEST_F(AppControllerLifecycle, TheMainDisplaysContextSharesTheShellsAndDrawsTheFrames)
{
    OrvexAppController controller;
    static GLContext* s_DuringFrame = nullptr;
    s_DuringFrame = nullptr;
    // A lambda without captures can use the local because it is static; the reset above covers a
    // repeated test in the same process.
    GetRecordingEngine().duringFrame = [] { s_DuringFrame = GLContext::GetCurrent(); };
    EXPECT_EQ(Run(controller, "", 3), 0);
    GetRecordingEngine().duringFrame = nullptr;
    ASSERT_TRUE(GetRecordingEngine().mainContextFromShell) << "the API choice made a context";
    auto* shell = static_cast<GLContext*>(OrvexGetEAGLContext());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(OrvexGetGLESMainContext(), shell);
    auto* main = static_cast<GLContext*>(OrvexGetMainDisplayContextGLES());
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main, shell) << "a context of the surface's own";
    // Sharing a group lets objects such as textures made in one context be used in the other.
    EXPECT_EQ(main->GetShareGroup(), shell->GetShareGroup());
    EXPECT_EQ(main->GetAPI(), shell->GetAPI());
    EXPECT_EQ(s_DuringFrame, main) << "the frame driver makes the main display's context current";
    EXPECT_EQ(OrvexGetContextGLES(), main);
}

// Counts the main surface's rebuilds as the render delegate hears them.
class RebuildCounter : public RenderPluginDelegate
{
public:
    bool RespondsToBeforeMainDisplaySurfaceRecreate() const override { return true; }
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { ++rebuilds; }
    // Heard so far; the test compares it with a count taken after the first forced rebuild, so
    // rebuilds during set-up do not matter.
    int rebuilds = 0;
};

// A bounds change rebuilds the main surface once, at the next check, and the engine hears
// the new pixel size.
TEST_F(AppControllerLifecycle, BoundsChangeRebuildsTheSurfaceOnce)
{
    ResetIPhoneScreenState();
    EnsureStandInGfxDevice();
    OrvexAppController controller;
    auto counter = std::make_shared<RebuildCounter>();
    controller.SetRenderDelegate(counter);
    DisplayManager::Initialize();
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    OrvexView view(MakeHostRect(0, 0, 320, 568), 2.0);
    main->CreateWithWindow(nullptr, &view);
    view.WillRotateToOrientation(1, 0);
    // No run has started the graphics here, so the flag and the surface support are set by hand
    // before the first rebuild.
    g_OrvexShellFlags.graphicsInitialised = true;
    GetSurfaceSupportFlags() = {1, 1, 1};
    view.RecreateGLESSurface();
    const int before = counter->rebuilds;
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(counter->rebuilds, before) << "nothing changed";

    view.SetFrame(MakeHostRect(0, 0, 568, 320));
    // Layout marks the surface for a rebuild and reports the new size at once: 568 points at scale
    // 2.0 are 1136 pixels. The rebuild itself waits for the check below.
    view.LayoutSubviews();
    EXPECT_TRUE(view.NeedsRecreate());
    EXPECT_EQ(GetIPhoneScreenState().systemWidth, 1136);
    EXPECT_EQ(GetIPhoneScreenState().currentOrientation, 3) << "a portrait report on a wide surface is corrected";
    // Two checks in a row, one rebuild: the first clears the mark.
    view.RecreateGLESSurfaceIfNeeded();
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(counter->rebuilds, before + 1);
    EXPECT_EQ(main->Surface()->renderWidth, 1136u);

    // A new anti-aliasing level rebuilds with no layout change, unless the surface has no
    // multisampling to change.
    GetRecordingEngine().msaaSamples = 4;
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(counter->rebuilds, before + 2);
    EXPECT_EQ(main->Surface()->sampleCount, 4);
    GetSurfaceSupportFlags().msaaSupported = 0;
    GetRecordingEngine().msaaSamples = 2;
    view.RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(counter->rebuilds, before + 2);
    // Takes the view from the display before the local view is destroyed.
    main->CreateWithWindow(nullptr, nullptr);
    // The controller never ran, so the displays it did not make are not its to end: a later
    // run must find none that hold this run's screen.
    DisplayManager::Destroy();
    GetSurfaceSupportFlags() = {};
    // Left set, this global would tell a later test that graphics had started before its own run
    // began.
    g_OrvexShellFlags.graphicsInitialised = false;
    ResetIPhoneScreenState();
}
} // namespace
