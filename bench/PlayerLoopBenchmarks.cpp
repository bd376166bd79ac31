// The player loop over an empty level.
//   BM_PlayerLoopEmptyFrame: one frame of the whole loop (time, fixed steps, every phase and
//     the null device's present) over a level of 1000 GameObjects with their Transforms and
//     no scripts; the clock moves one 60 Hz tick per frame.
//   BM_PlayerLoopEmptyFrame_Reference: the same tick of the time manager alone (its update
//     and fixed steps), the least a frame must do.
// Times are microseconds per frame; "frame" is the time manager's frame count at the end.
#include <benchmark/benchmark.h>

#include "Platform/Host/HostClock.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr int kGameObjects = 1000;
constexpr int64_t kTick = kHostNanosecondsPerSecond / 60;

struct EmptyLevel
{
    HostVirtualClock clock;
    TimeManager* time = nullptr;

    EmptyLevel()
    {
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_Behaviour();
        RegisterClass_TimeManager();
        RegisterClass_DelayedCallManager();
        Object::BuildDerivationTable();
        InitializeClass_GameObject();
        InitializeClass_Behaviour();
        InstallTimeManagerDelayedCallClock();
        SetTimeManagerClock(&clock);
        time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->AwakeAfterLoad(0);
        time->ResetTime(true);
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        SetManagerByIndex(ManagerContext::kDelayedCallManager,
                          Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        for (int i = 0; i < kGameObjects; ++i)
            CreateGameObject("Empty", "Transform", nullptr);
        SetGfxDevice(&device);
    }
    GfxDeviceNull device;
};

EmptyLevel& GetLevel()
{
    static EmptyLevel s_Level;
    return s_Level;
}

void BM_PlayerLoopEmptyFrame(benchmark::State& state)
{
    EmptyLevel& level = GetLevel();
    for (auto _ : state)
    {
        level.clock.AdvanceBy(kTick);
        PlayerLoop(false, true);
    }
    state.counters["frame"] = double(level.time->GetFrameCount());
}

void BM_PlayerLoopEmptyFrame_Reference(benchmark::State& state)
{
    EmptyLevel& level = GetLevel();
    for (auto _ : state)
    {
        level.clock.AdvanceBy(kTick);
        level.time->Update();
        while (level.time->StepFixedTime())
        {
        }
    }
    state.counters["frame"] = double(level.time->GetFrameCount());
}
} // namespace

BENCHMARK(BM_PlayerLoopEmptyFrame)->Unit(benchmark::kMicrosecond);
// reference: the time manager's tick alone, the least a frame does
BENCHMARK(BM_PlayerLoopEmptyFrame_Reference)->Unit(benchmark::kMicrosecond);
