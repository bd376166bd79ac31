/*
 * Runs the player loop and its helper functions against recorders and compares the order or number
 * of calls. Loop hooks, player services, the audio stub, the worker and the graphics device push
 * names onto s_Calls, while a few file-level flags supply the answers that the loop asks for. The
 * fixture fills the global hook and service tables before each test and replaces them with default
 * ones afterwards. A test advances the clock and runs a frame, usually through RunFrame, and may
 * first replace a single hook to step in at that phase.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/Tests/AudioStub.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<std::string> s_Calls;
// The answer of getResetInputRequest. The recorded resetInput does not lower it, so once raised it
// stays raised across frames until the next SetUp.
bool s_ResetRequest = false;
int s_VSync = 0;
bool s_ResolutionApplied = false;
bool s_DeviceValid = true;

void Rec(const char* name)
{
    s_Calls.push_back(name);
}

class RecordingAudio : public AudioStub
{
public:
    void SetPause(bool) override { Rec("audio.SetPause"); }
    void FixedUpdate() override { Rec("audio.FixedUpdate"); }
    void Update() override { Rec("audio.Update"); }
    void StopMedia() override { Rec("audio.StopMedia"); }
    void UpdateMedia() override { Rec("audio.UpdateMedia"); }
};

class RecordingWorker : public PlayerLoopWorker
{
public:
    void Run() override { Rec("worker"); }
};

// Takes its validity from s_DeviceValid and reports that an invalid state could not be handled, so
// a lost device stays lost for the frame. A present is logged and then passed on to the base
// class.
class LosableDevice : public GfxDeviceNull
{
public:
    bool IsValidState() override { return s_DeviceValid; }
    bool HandleInvalidState() override { return false; }
    void PresentFrame() override
    {
        Rec("present");
        GfxDeviceNull::PresentFrame();
    }
};

// Both macros log the field's own name, so the strings in the expected lists are the member names.
// They need a local variable called hooks or services in scope.
#define REC_HOOK(field) hooks.field = [] { Rec(#field); }
#define REC_SERVICE(field) services.field = [] { Rec(#field); }

class PlayerLoopTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        s_Calls.clear();
        s_ResetRequest = false;
        s_VSync = 0;
        s_ResolutionApplied = false;
        s_DeviceValid = true;
        // The loop keeps state between calls, such as whether the frame is finished. Resetting it
        // here and in TearDown stops one test from affecting the next.
        ResetPlayerLoopState();
        SetGfxDevice(&m_Device);
        SetIAudio(&m_Audio);
        CreateBehaviourManagers();

        PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        REC_HOOK(navMeshUpdate);
        REC_HOOK(navMeshCrowdUpdate);
        REC_HOOK(physicsSimulate);
        REC_HOOK(physicsInterpolate);
        REC_HOOK(physicsClothUpdate);
        REC_HOOK(physicsSyncTransforms);
        REC_HOOK(physics2DInterpolate);
        REC_HOOK(physics2DSimulate);
        REC_HOOK(animationUpdate);
        REC_HOOK(canvasUpdateWorldSpace);
        REC_HOOK(canvasUpdateCameraSpace);
        // Recorders that take an argument check it as well: any value but the expected one logs
        // "?", which makes the comparison of the sequence fail.
        hooks.canvasRenderOverlay = [](int display) { Rec(display == 0 ? "canvasRenderOverlay(0)" : "?"); };
        REC_HOOK(canvasUpdate);
        REC_HOOK(canvasUpdateBatches);
        REC_HOOK(canvasWillRender);
        REC_HOOK(fontCacheUpdate);
        REC_HOOK(particlesUpdate);
        REC_HOOK(directorUpdate);
        REC_HOOK(directorLateUpdate);
        REC_HOOK(directorFixedUpdate);
        REC_HOOK(directorPreAnimation);
        REC_HOOK(directorPostAnimation);
        REC_HOOK(directorPostFixedStep);
        REC_HOOK(directorPreRender);
        REC_HOOK(directorPreFixedLoop);
        REC_HOOK(directorFixedStepBegin);
        REC_HOOK(speedTreeWindUpdate);
        REC_HOOK(giUpdate);
        hooks.imguiRenderOverlay = [](int display) { Rec(display == 0 ? "imguiRenderOverlay(0)" : "?"); };
        hooks.imguiProcessEvents = [](bool reset) { Rec(reset ? "imguiProcessEvents(reset)" : "imguiProcessEvents"); };

        PlayerServices& services = GetPlayerServices();
        REC_SERVICE(updatePreloading);
        REC_SERVICE(updateStreamedDownloads);
        services.garbageCollectRenderTextures = [](int frames) { Rec(frames == 15 ? "renderTexturePoolGC(15)" : "?"); };
        REC_SERVICE(updateVisibilityHistory);
        REC_SERVICE(clearSceneIntermediateRenderers);
        REC_SERVICE(clearRenderManagerIntermediateRenderers);
        REC_SERVICE(renderOffscreenCameras);
        services.renderCameras = [](int display) { Rec(display == 0 ? "renderCameras(0)" : "?"); };
        REC_SERVICE(flushRenderJobs);
        REC_SERVICE(updateAllSkinnedMeshes);
        // Written out because this service returns a value, which the macro's lambda does not.
        services.advanceSkinningFrame = [] {
            Rec("advanceSkinningFrame");
            return 0;
        };
        REC_SERVICE(shaderPerFrameUpdate);
        REC_SERVICE(updateSubstances);
        REC_SERVICE(processInput);
        // The point (1, 1) lies within the 100 by 100 screen given below, which is why a normal
        // frame logs "cursorInside".
        services.getMousePosition = [](float& x, float& y) { x = y = 1; };
        services.getScreenWidth = [] { return 100; };
        services.getScreenHeight = [] { return 100; };
        services.setCursorInsideWindow = [](bool inside) { Rec(inside ? "cursorInside" : "cursorOutside"); };
        services.getResetInputRequest = [] { return s_ResetRequest; };
        REC_SERVICE(resetInputFrame);
        REC_SERVICE(resetInput);
        REC_SERVICE(updateGuiEventQueue);
        services.applyPendingResolution = [] {
            Rec("applyPendingResolution");
            return s_ResolutionApplied;
        };
        services.setRenderDisplay = [](int display) { Rec(display == 0 ? "setRenderDisplay(0)" : "?"); };
        services.getVSyncCount = [] { return s_VSync; };
        services.getRefreshRate = [] { return 60; };
        services.scriptsUseMouseEvents = [] { return true; };
        REC_SERVICE(sendMouseEvents);
        REC_SERVICE(processDeferredPlatformEvents);
        REC_SERVICE(processQueuedLogMessages);
        REC_SERVICE(runManagedFinalizers);
        REC_SERVICE(drainGameCenterCallbacks);
    }
    void TearDown() override
    {
        // The tables are emptied first. The device and the audio stub are fixture members, so the
        // global pointers to them must also be cleared before the fixture is destroyed.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        GetPlayerServices() = PlayerServices();
        SetGfxDevice(nullptr);
        SetIAudio(nullptr);
        DestroyBehaviourManagers();
        ResetPlayerLoopState();
        TimeManagerTest::TearDown();
    }

    // Moves the clock and then runs one frame outside batch mode. With 0.0 seconds the frame runs
    // without any real time having passed.
    void RunFrame(double seconds, PlayerLoopWorker* worker = nullptr)
    {
        Advance(seconds);
        PlayerLoop(false, true, worker);
    }

    LosableDevice m_Device;
    RecordingAudio m_Audio;
};

TEST_F(PlayerLoopTest, OneFramePassesThePhasesInOrder)
{
    RecordingWorker worker;
    // Two warm-up frames bring the game time to 0.02, and their calls are discarded so that the
    // list covers the third frame alone.
    RunFrame(0.0);
    RunFrame(0.0);
    s_Calls.clear();
    RunFrame(0.04, &worker); // game time 0.02 -> 0.06: fixed steps at 0.04 and 0.06

    // The calls of one fixed step as every step but the first makes them. The frame covers two
    // steps of 0.02, so this list is used twice.
    const std::vector<std::string> fixedStep = {"directorFixedStepBegin", "audio.FixedUpdate", "directorFixedUpdate",
                                                "animationUpdate", "physicsSimulate", "physics2DSimulate",
                                                "directorPostFixedStep"};
    std::vector<std::string> expected = {
        "cursorInside", "updateStreamedDownloads", "updatePreloading", "updateVisibilityHistory",
        "renderTexturePoolGC(15)", "fontCacheUpdate", "canvasUpdate", "processInput",
        "processDeferredPlatformEvents", "processQueuedLogMessages", "runManagedFinalizers",
        "directorPreFixedLoop",
        // the first step of the frame syncs transforms, later steps do not
        "directorFixedStepBegin", "physicsSyncTransforms"};
    // The opening entry is skipped because the list above already holds it, followed by the
    // transform sync that only the first step makes. The second step is then added whole.
    expected.insert(expected.end(), fixedStep.begin() + 1, fixedStep.end());
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    // The phases that follow the fixed steps. The worker runs on both sides of the skinned mesh
    // update, and canvasUpdate and animationUpdate turn up again because they also ran earlier in
    // the frame.
    const std::vector<std::string> rest = {
        "physicsInterpolate", "physics2DInterpolate", "imguiProcessEvents", "sendMouseEvents", "navMeshUpdate",
        "speedTreeWindUpdate", "directorUpdate", "navMeshCrowdUpdate", "directorPreAnimation", "animationUpdate",
        "directorPostAnimation", "directorLateUpdate", "canvasUpdate", "canvasUpdateBatches", "canvasWillRender",
        "audio.Update", "particlesUpdate", "physicsClothUpdate", "updateSubstances", "flushRenderJobs", "giUpdate",
        "worker", "updateAllSkinnedMeshes", "worker", "audio.UpdateMedia", "directorPreRender",
        "canvasUpdateWorldSpace", "canvasUpdateCameraSpace",
        // rendering and present
        "renderOffscreenCameras", "setRenderDisplay(0)", "renderCameras(0)", "canvasRenderOverlay(0)",
        "imguiRenderOverlay(0)", "setRenderDisplay(0)", "present",
        // end of frame
        "clearSceneIntermediateRenderers", "applyPendingResolution", "resetInputFrame", "updateGuiEventQueue",
        "shaderPerFrameUpdate", "drainGameCenterCallbacks", "advanceSkinningFrame"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(s_Calls, expected);
    // Two fixed steps ran in this frame, yet the counter reads 0 by the time the loop returns.
    EXPECT_EQ(GetPlayerFrameTimings().fixedStepCount, 0u) << "zeroed by the present";
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, BatchModeSkipsMouseAndRenderingButRunsEndOfFrame)
{
    RunFrame(0.0);
    s_Calls.clear();
    Advance(0.02);
    PlayerLoop(true, true);
    // Looks for a name anywhere in the recorded calls; this test is about which phases run, not
    // their order.
    auto has = [](const char* name) { return std::find(s_Calls.begin(), s_Calls.end(), name) != s_Calls.end(); };
    EXPECT_FALSE(has("cursorInside"));
    EXPECT_FALSE(has("renderCameras(0)"));
    EXPECT_FALSE(has("present"));
    // A rendered frame clears the scene's intermediate renderers instead; this call takes its
    // place when rendering is skipped.
    EXPECT_TRUE(has("clearRenderManagerIntermediateRenderers"));
    EXPECT_TRUE(has("advanceSkinningFrame"));
}

// The inner call must return after logging the error. Had it run a frame, it would have reached
// the same hook and called itself again, so a count of one shows that it stopped, and the last
// entry shows that the outer frame reached its end.
TEST_F(PlayerLoopTest, RecursiveCallIsRefusedAndOuterFrameGoesOn)
{
    LogCapture log;
    GetPlayerLoopHooks().navMeshUpdate = [] {
        Rec("navMeshUpdate");
        PlayerLoop(false, true);
    };
    RunFrame(0.0);
    EXPECT_TRUE(log.Contains("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                             "recursively. Please contact Customer Support with a sample project so that we can "
                             "reproduce the problem and troubleshoot it."));
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "navMeshUpdate"), 1);
    EXPECT_EQ(s_Calls.back(), "advanceSkinningFrame");
    EXPECT_FALSE(IsInsidePlayerLoop());
}

// The check comes before everything else in the frame, so not even the cursor update is recorded.
// The early exit also has to clear the inside-loop mark, or the next frame would be refused as
// recursive.
TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrame)
{
    LogCapture log;
    s_DeviceValid = false;
    RunFrame(0.0);
    EXPECT_TRUE(log.Contains("Skipped frame because GfxDevice is in invalid state (device lost)"));
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_FALSE(IsInsidePlayerLoop());
}

// With a positive vSync count the rate is the refresh rate divided by it, so 60 / 2 gives 30, and
// the time manager stores that rate. With 0 or a negative count the setting decides: 45 stays 45,
// 5000 is cut to 1000, and -1 means 1000. The time manager then stores 0.
TEST_F(PlayerLoopTest, TargetFrameRateFromVSync)
{
    struct Case
    {
        int vSync, setting;
        float rate;
        int stored;
    };
    for (const Case& c : {Case{1, -1, 60, 60}, Case{2, -1, 30, 30}, Case{0, -1, 1000, 0}, Case{-1, -1, 1000, 0},
                          Case{0, 45, 45, 0}, Case{0, 5000, 1000, 0}})
    {
        SetTargetFrameRateSetting(c.setting);
        s_VSync = c.vSync;
        EXPECT_FLOAT_EQ(CalculateTargetFrameRate(c.vSync), c.rate) << c.vSync << " " << c.setting;
        // Reads the count through the service, not from an argument, which is why s_VSync is set
        // as well.
        PlayerUpdateTime();
        EXPECT_EQ(m_Time->GetTargetFrameRate(), c.stored) << c.vSync;
    }
    // The last case left 5000 in the setting, so it is put back before the next check.
    SetTargetFrameRateSetting(-1);
    GetPlayerServices().getRefreshRate = [] { return 0; };
    // A refresh rate of 0 is replaced by 60, and 60 / 1 gives 60.
    EXPECT_FLOAT_EQ(CalculateTargetFrameRate(1), 60);
}

TEST_F(PlayerLoopTest, FinishFramePresentsOnceUntilAResolutionChange)
{
    PlayerFinishFrame(0);
    // The frame is already finished, so a second call with 0 presents nothing. A call with 1
    // presents regardless, which brings the count to 2.
    PlayerFinishFrame(0);
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "present"), 1);
    PlayerFinishFrame(1);
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "present"), 2);

    // A frame that applies a new resolution ends unfinished, so the next PlayerFinishFrame(0)
    // presents again instead of returning early.
    s_ResolutionApplied = true;
    RunFrame(0.0);
    EXPECT_FALSE(IsFrameFinished());
    s_Calls.clear();
    PlayerFinishFrame(0);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"present"});
}

TEST_F(PlayerLoopTest, ResetInputRequestedDuringFrameResetsOnceAtItsEnd)
{
    // directorUpdate comes after the GUI events in the frame, so the GUI has missed the request
    // and the reset has to happen at the end.
    GetPlayerLoopHooks().directorUpdate = [] { s_ResetRequest = true; };
    RunFrame(0.0);
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "resetInput"), 1);
    // Raised before the frame: the GUI sees it, and no second reset follows.
    s_Calls.clear();
    RunFrame(0.0);
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "resetInput"), 0);
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "imguiProcessEvents(reset)"), 1);
}
} // namespace
