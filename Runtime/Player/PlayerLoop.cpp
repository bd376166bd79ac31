/*
 * Runs one frame as a fixed sequence of manager calls, hooks and services, where an empty pointer
 * simply drops its step. PlayerLoop updates the clock and the uploads, then sets the re-entry
 * guard and hands over to PlayerLoopBody. The body takes the fixed steps before the per-frame
 * script phases and renders after both. PlayerRender leaves a frame pending, and PlayerFinishFrame
 * decides whether it is presented, using a flag that a resolution change clears. The phase timers
 * add to one shared record, which PresentPendingFrame zeroes.
 */
#include "Runtime/Player/PlayerLoop.h"

#include <thread>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/MainThreadMessageQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SendMessageQueue.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// True while PlayerLoopBody runs; a nested PlayerLoop call sees it and returns.
bool g_InsideLoop = false;
bool g_FramePending = false;
// Stays true from the first finished frame on, until a resolution change or ResetPlayerLoopState;
// in present mode 0 it holds back further presents.
bool g_FrameFinished = false;
int g_TargetFrameRateSetting = -1;

// Adds the ticks between construction and destruction to one counter of the timings.
class PhaseTimer
{
public:
    // Keeps a reference, so the counter must outlive the scope. Time is added to the total, which
    // lets several scopes of one frame share a counter.
    explicit PhaseTimer(uint64_t& counter) : m_Counter(counter), m_Start(GetPlatformTicks()) {}
    ~PhaseTimer() { m_Counter += GetPlatformTicks() - m_Start; }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    uint64_t& m_Counter;
    uint64_t m_Start;
};


void UpdateDelayedCalls(int mask)
{
    PhaseTimer timer(GetPlayerFrameTimings().delayedCallTicks);
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mask);
}

void UpdateNetworkManagers()
{
    for (int index : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
        if (GameManager* manager = GetGameManagerByIndex(index))
            manager->UpdateNetwork();
}

// The loop's body between the re-entry guard and the end: every return leaves the guard to
// the caller.
void PlayerLoopBody(bool batchMode, bool render, PlayerLoopWorker* worker)
{
    PlayerServices& services = GetPlayerServices();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    PlayerFrameTimings& timings = GetPlayerFrameTimings();
    GfxDevice& device = GetGfxDevice();

    // 4
    if (!device.IsValidState() && !device.HandleInvalidState())
    {
        // The handler is tried once here. If it cannot restore the device, the whole frame is
        // dropped, scripts and simulation included, not just the drawing.
        WarningString("Skipped frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    const int presentMode = device.PresentsAtFrameEnd() ? 1 : 0;

    // 5-7
    GetBackgroundJobQueue().ExecuteMainThreadCallbacks();
    if (!batchMode)
        UpdateMouseInsideScreen();
    const bool playing = IsPlaying();
    CallIfSet(services.updateStreamedDownloads);
    CallIfSet(services.updatePreloading);
    if (render)
        CallIfSet(services.updateVisibilityHistory);

    // 8-11
    CallIfSet(services.garbageCollectRenderTextures, 15);
    CallIfSet(hooks.fontCacheUpdate);
    CallIfSet(hooks.canvasUpdate);
    if (playing)
        CallIfSet(services.processInput);
    UpdateDelayedCalls(kRunStartupFrame);
    CallIfSet(services.processDeferredPlatformEvents);
    CallIfSet(services.processQueuedLogMessages);
    ExecuteMainThreadMessages();
    CallIfSet(services.runManagedFinalizers);

    // 12-13
    CallIfSet(hooks.directorPreFixedLoop);
    TimeManager* time = GetTimeManagerPtr();
    uint32_t steps = 0;
    // The time manager decides how many steps are due, from none to several; without a manager
    // there are none.
    while (time && time->StepFixedTime())
    {
        ++steps;
        // Outside play mode the due steps are still taken and counted, but nothing is simulated.
        if (!playing)
            continue;
        CallIfSet(hooks.directorFixedStepBegin);
        // Only the first step of a frame syncs: with three steps due, steps is 1, 2 and 3, and the
        // last two skip this.
        if (steps == 1)
            CallIfSet(hooks.physicsSyncTransforms);
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
        {
            PhaseTimer timer(timings.fixedBehaviourManagerTicks);
            if (AreBehaviourManagersCreated())
                GetFixedBehaviourManager().Update();
            CallIfSet(hooks.directorFixedUpdate);
        }
        {
            PhaseTimer timer(timings.animationTicks);
            CallIfSet(hooks.animationUpdate);
        }
        {
            PhaseTimer timer(timings.physicsTicks);
            CallIfSet(hooks.physicsSimulate);
            CallIfSet(hooks.physics2DSimulate);
        }
        CallIfSet(hooks.directorPostFixedStep);
        UpdateDelayedCalls(kRunFixedFrameRate);
    }
    timings.fixedStepCount = steps;

    // 14-16
    if (playing)
    {
        CallIfSet(hooks.physicsInterpolate);
        CallIfSet(hooks.physics2DInterpolate);
    }
    // Sampled before the per-frame script updates, so that the end of the frame can tell a request
    // already standing here from one raised later.
    const bool resetInputRequested = services.getResetInputRequest && services.getResetInputRequest();
    CallIfSet(hooks.imguiProcessEvents, resetInputRequested);
    if (playing && services.scriptsUseMouseEvents && services.scriptsUseMouseEvents())
        CallIfSet(services.sendMouseEvents);
    CallIfSet(hooks.navMeshUpdate);
    CallIfSet(hooks.speedTreeWindUpdate);

    // 17-21
    {
        PhaseTimer timer(timings.behaviourManagerTicks);
        if (AreBehaviourManagersCreated())
            GetBehaviourManager().Update();
        CallIfSet(hooks.directorUpdate);
    }
    UpdateDelayedCalls(kRunDynamicFrameRate);
    CallIfSet(hooks.navMeshCrowdUpdate);
    if (playing)
    {
        PhaseTimer timer(timings.animationTicks);
        CallIfSet(hooks.directorPreAnimation);
        CallIfSet(hooks.animationUpdate);
        CallIfSet(hooks.directorPostAnimation);
    }
    if (playing)
        UpdateNetworkManagers();
    {
        PhaseTimer timer(timings.behaviourManagerTicks);
        if (AreBehaviourManagersCreated())
            GetLateBehaviourManager().Update();
        CallIfSet(hooks.directorLateUpdate);
    }
    UpdateDelayedCalls(kRunDynamicFrameRate);

    // 22-25
    CallIfSet(hooks.canvasUpdate);
    CallIfSet(hooks.canvasUpdateBatches);
    CallIfSet(hooks.canvasWillRender);
    IAudio* audio = GetIAudio();
    if (audio)
        audio->Update();
    CallIfSet(hooks.particlesUpdate);
    // One answer for cloth, skinning and the pre-render step, so they run together or not at all;
    // PlayerRender checks the device again itself.
    const bool deviceValid = device.IsValidState();
    if (render && deviceValid)
        CallIfSet(hooks.physicsClothUpdate);
    CallIfSet(services.updateSubstances);
    CallIfSet(services.flushRenderJobs);
    CallIfSet(hooks.giUpdate);
    if (worker)
        worker->Run();

    // 26-29
    if (render && deviceValid)
    {
        PhaseTimer timer(timings.skinningTicks);
        CallIfSet(services.updateAllSkinnedMeshes);
    }
    DeliverQueuedMessages(GetSendMessageQueue());
    if (AreBehaviourManagersCreated())
        GetUpdateManager().Update();
    if (worker)
        worker->Run();
    if (render && deviceValid)
    {
        if (audio)
            audio->UpdateMedia();
        CallIfSet(hooks.directorPreRender);
    }
    CallIfSet(hooks.canvasUpdateWorldSpace);
    if (GetJobQueue())
        ExecuteMainThreadJobs();
    CallIfSet(hooks.canvasUpdateCameraSpace);

    // 30
    if (render)
    {
        // Still running when PlayerFinishFrame presents, so after a present the ticks of this
        // scope go into the freshly zeroed record.
        PhaseTimer timer(timings.renderingTicks);
        if (!batchMode)
            PlayerRender(false);
        else
            CallIfSet(services.clearRenderManagerIntermediateRenderers);
        // These calls run after the cameras but before EndFrame, while the device frame is still
        // open; batch mode runs them too.
        PlayerRunEndOfFrameCalls();
        if (!batchMode)
        {
            device.EndFrame();
            PlayerFinishFrame(presentMode);
        }
    }

    // 31-33
    CallIfSet(services.clearSceneIntermediateRenderers);
    // With the finished flag cleared, the next PlayerFinishFrame presents even in mode 0, which
    // otherwise presents only once.
    if (services.applyPendingResolution && services.applyPendingResolution())
        g_FramePending = g_FrameFinished = false;
    CallIfSet(services.resetInputFrame);
    CallIfSet(services.updateGuiEventQueue);
    CallIfSet(services.shaderPerFrameUpdate);
    // True only for a request that was absent at the sample above and has appeared since.
    if (!resetInputRequested && services.getResetInputRequest && services.getResetInputRequest())
        CallIfSet(services.resetInput);
    GetMemoryManager().PerFrameUpdate(0);
    CallIfSet(services.drainGameCenterCallbacks);
    if (services.advanceSkinningFrame)
        services.advanceSkinningFrame();
    // The new frame's chunks go to the record table of its stamp's parity: that one is emptied.
    AdvanceDynamicVBOFrame();
    // Must follow the advance, since it reads the new stamp. Cutting to sixteen bits keeps the
    // parity: 65537 becomes 1, and both are odd.
    device.ResetDynamicVBOFrame(uint16_t(GetDynamicVBOFrameStamp()));
    if (presentMode == 1)
        device.BeginFrameStats();
}
} // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    static PlayerLoopHooks s_Hooks;
    return s_Hooks;
}

PlayerFrameTimings& GetPlayerFrameTimings()
{
    static PlayerFrameTimings s_Timings;
    return s_Timings;
}

void ProcessAsyncResourceUploads()
{
    // Nothing can be queued for a device that does not exist yet.
    if (!IsGfxDevice())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int timeSlice = quality ? quality->GetCurrent().asyncUploadTimeSlice : 2;
    const int bufferSize = quality ? quality->GetCurrent().asyncUploadBufferSize : 4;
    GetGfxDevice().ProcessAsyncUploads(timeSlice, bufferSize);
}

// The clock moves before the body so that fixed steps and scripts see the new time. The guard
// matters because a callback reached from the body could call in here again and start a second
// frame halfway through the first.
void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopWorker* worker)
{
    PlayerUpdateTime();
    ProcessAsyncResourceUploads();
    if (g_InsideLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                    "recursively. Please contact Customer Support with a sample project so that we can reproduce "
                    "the problem and troubleshoot it.");
        return;
    }
    g_InsideLoop = true;
    PlayerLoopBody(batchMode, performRendering, worker);
    g_InsideLoop = false;
}

void PlayerUpdateTime()
{
    PlayerServices& services = GetPlayerServices();
    const int vSyncCount = services.getVSyncCount ? services.getVSyncCount() : 0;
    const float rate = CalculateTargetFrameRate(vSyncCount);
    TimeManager* time = GetTimeManagerPtr();
    if (!time)
        return;
    // The manager receives a rate only under vSync, cut to a whole number: a refresh rate of 75
    // with a count of 2 gives 37.5, passed as 37. Otherwise it gets 0, not the setting.
    time->SetTargetFrameRate(vSyncCount >= 1 ? int(rate) : 0);
    time->Update();
}

float CalculateTargetFrameRate(int vSyncCount)
{
    float rate;
    if (vSyncCount >= 1)
    {
        const PlayerServices& services = GetPlayerServices();
        int refresh = services.getRefreshRate ? services.getRefreshRate() : 0;
        // A missing service and a refresh rate of zero or less both fall back to 60; with a count
        // of 2 that yields 30.
        if (refresh <= 0)
            refresh = 60;
        rate = float(refresh) / float(vSyncCount);
    }
    else
        rate = float(GetTargetFrameRateSetting());
    // The default setting of -1 and a setting of 0 land here and mean 1000, as does a rate above
    // the cap, for example 1200.
    if (!(rate > 0.0f) || rate > 1000.0f)
        return 1000.0f;
    return rate;
}

int GetTargetFrameRateSetting()
{
    return g_TargetFrameRateSetting;
}

void SetTargetFrameRateSetting(int rate)
{
    g_TargetFrameRateSetting = rate;
}

void PlayerRenderOverlays(int display)
{
    GfxDevice& device = GetGfxDevice();
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    CallIfSet(GetPlayerLoopHooks().imguiRenderOverlay, display);
    device.SetSRGBWrite(sRGB);
}

// Draws the displays in turn and leaves the frame pending. PlayerLoopBody passes false, since it
// still has end-of-frame calls to run before it ends the frame itself; true ends and presents at
// once.
void PlayerRender(bool presentNow)
{
    PlayerServices& services = GetPlayerServices();
    GfxDevice& device = GetGfxDevice();
    // Keeps trying until the device is valid or the handler gives up; in the latter case no frame
    // is begun and the pending flag is left as it was.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            WarningString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    CallIfSet(services.renderOffscreenCameras);
    CallIfSet(services.activateBackBuffer);
    if (!device.IsInsideFrame())
        device.BeginFrame();

    const int displays = services.getDisplayCount ? services.getDisplayCount() : 1;
    for (int display = 0; display < displays; ++display)
    {
        if (services.shouldRenderDisplay && !services.shouldRenderDisplay(display))
            continue;
        CallIfSet(services.setRenderDisplay, display);
        device.SetActiveDisplay(display);
        CallIfSet(services.renderCameras, display);
        CallIfSet(GetPlayerLoopHooks().canvasRenderOverlay, display);
        if (services.isStereoscopic && services.isStereoscopic())
        {
            // Overlays go once into the draw buffer in use and once into buffer 1; buffer 0 is
            // selected again for the next display.
            PlayerRenderOverlays(display);
            device.EnableDrawBuffer(1);
            PlayerRenderOverlays(display);
            device.EnableDrawBuffer(0);
        }
        else
            PlayerRenderOverlays(display);
    }

    device.CompleteAllGeometryJobs();
    CallIfSet(services.activateBackBuffer);
    g_FramePending = true;
    if (presentNow)
    {
        device.EndFrame();
        device.SetInvertProjectionMatrix(false);
        device.PresentFrame();
        g_FramePending = false;
    }
    CallIfSet(services.setRenderDisplay, 0);
}

void PlayerRunEndOfFrameCalls()
{
    // Calls the manager directly, so inside the loop this time counts towards renderingTicks and
    // not delayedCallTicks.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kEndOfFrame);
}

void PresentPendingFrame()
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
    g_FramePending = false;
    // Only after the present, which reads the totals.
    GetPlayerFrameTimings() = PlayerFrameTimings();
}

void PlayerFinishFrame(int presentMode)
{
    if (presentMode == 1 || (presentMode == 0 && !g_FrameFinished))
        PresentPendingFrame();
    g_FrameFinished = true;
}

// Only ever reports inside: a position beyond the edges makes no call and leaves the earlier
// state.
void UpdateMouseInsideScreen()
{
    PlayerServices& services = GetPlayerServices();
    if (!services.setCursorInsideWindow || !services.getMousePosition)
        return;
    float x = 0, y = 0;
    services.getMousePosition(x, y);
    const int width = services.getScreenWidth ? services.getScreenWidth() : 0;
    const int height = services.getScreenHeight ? services.getScreenHeight() : 0;
    // Both edges count as inside, so a width of 800 accepts 0 and 800; with no size services only
    // the point 0, 0 passes.
    if (x >= 0 && x <= float(width) && y >= 0 && y <= float(height))
        services.setCursorInsideWindow(true);
}

void PlayerSleepShort()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool IsInsidePlayerLoop()
{
    return g_InsideLoop;
}

bool IsFramePending()
{
    return g_FramePending;
}

bool IsFrameFinished()
{
    return g_FrameFinished;
}

// The target frame rate setting, the hooks and the timings are kept.
void ResetPlayerLoopState()
{
    g_InsideLoop = g_FramePending = g_FrameFinished = false;
}
