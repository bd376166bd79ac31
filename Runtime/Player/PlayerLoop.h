#pragma once
// One frame of the player: time, loading, input, the fixed-step simulation, the script
// phases, audio, rendering and present, and the end-of-frame resets. Modules that are not
// linked to the loop take part through PlayerLoopHooks, called between its phases.
// Main thread only.
#include <cstdint>

/// Optional per-phase functions; a module fills its entries when it registers (a later
/// registration overwrites) and each is called only when set.
struct PlayerLoopHooks
{
    void (*navMeshUpdate)() = nullptr;
    void (*navMeshCrowdUpdate)() = nullptr;
    void (*physicsSimulate)() = nullptr;
    void (*physicsInterpolate)() = nullptr;
    void (*physicsClothUpdate)() = nullptr;
    void (*physicsSyncTransforms)() = nullptr;
    void (*physics2DInterpolate)() = nullptr;
    void (*physics2DSimulate)() = nullptr;
    void (*animationUpdate)() = nullptr;
    void (*canvasUpdateWorldSpace)() = nullptr;
    void (*canvasUpdateCameraSpace)() = nullptr;
    void (*canvasRenderOverlay)(int display) = nullptr;
    void (*canvasUpdate)() = nullptr;
    void (*canvasUpdateBatches)() = nullptr;
    void (*canvasWillRender)() = nullptr;
    void (*fontCacheUpdate)() = nullptr;
    void (*particlesUpdate)() = nullptr;
    void (*directorUpdate)() = nullptr;
    void (*directorLateUpdate)() = nullptr;
    void (*directorFixedUpdate)() = nullptr;
    void (*directorPreAnimation)() = nullptr;
    void (*directorPostAnimation)() = nullptr;
    void (*directorPostFixedStep)() = nullptr;
    void (*directorPreRender)() = nullptr;
    void (*directorPreFixedLoop)() = nullptr;
    void (*directorFixedStepBegin)() = nullptr;
    void (*speedTreeWindUpdate)() = nullptr;
    void (*giUpdate)() = nullptr;
    void (*imguiRenderOverlay)(int display) = nullptr;
    void (*imguiProcessEvents)(bool resetInputRequested) = nullptr;
};

PlayerLoopHooks& GetPlayerLoopHooks();

/// Platform-tick totals of the current frame's phases and its fixed-step count; zeroed at
/// each present and read by the device's present.
struct PlayerFrameTimings
{
    uint64_t fixedBehaviourManagerTicks = 0;
    uint64_t physicsTicks = 0;
    uint64_t behaviourManagerTicks = 0;
    uint64_t delayedCallTicks = 0;
    uint64_t skinningTicks = 0;
    uint64_t animationTicks = 0;
    uint64_t renderingTicks = 0;
    uint32_t fixedStepCount = 0;
};

PlayerFrameTimings& GetPlayerFrameTimings();

/// Called twice late in the frame when given to PlayerLoop (after GI and after skinning).
class PlayerLoopWorker
{
public:
    virtual ~PlayerLoopWorker() = default;
    virtual void Run() = 0;
};

/// One frame. The shell passes batch mode false and render true.
void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopWorker* worker = nullptr);

/// First phase: the target frame rate from the quality level's vSync, then TimeManager::Update.
void PlayerUpdateTime();
/// One step of the asynchronous texture uploads on the main-thread device, with the active
/// quality level's time slice and buffer size.
void ProcessAsyncResourceUploads();
/// vSyncCount >= 1: refresh rate (60 when unknown) / vSyncCount; else the target frame rate
/// setting. Capped at 1000, and 1000 when not positive.
float CalculateTargetFrameRate(int vSyncCount);
/// The engine's target frame rate setting: -1 until someone sets it.
int GetTargetFrameRateSetting();
void SetTargetFrameRateSetting(int rate);

void PlayerRender(bool presentNow);
void PlayerRenderOverlays(int display);
/// The delayed calls due at the end of the frame.
void PlayerRunEndOfFrameCalls();
/// Presents the rendered frame and zeroes the frame timings.
void PresentPendingFrame();
/// Mode 1 always presents; mode 0 only when no frame was finished since the last resolution
/// change. Either way marks a frame finished.
void PlayerFinishFrame(int presentMode);
void UpdateMouseInsideScreen();
/// Sleeps 0.01 s (blocking waits of the loading side).
void PlayerSleepShort();

bool IsInsidePlayerLoop();
bool IsFramePending();
bool IsFrameFinished();
/// Clears the inside-the-loop, frame-pending and frame-finished flags (a fresh player).
void ResetPlayerLoopState();
