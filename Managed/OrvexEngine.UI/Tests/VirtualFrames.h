#pragma once
// The engine's time manager on a virtual host clock, so that a test moves real (unscaled)
// time frame by frame and runs the coroutines each frame, as the player loop does.
#include "Platform/Host/HostClock.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/TimeManager.h"

struct VirtualFrames
{
    void Start()
    {
        SetTimeManagerClock(&clock);
        time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        time->ResetTime(true);
        time->Update();
    }
    void Stop()
    {
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(time);
        time = nullptr;
        SetTimeManagerClock(nullptr);
    }
    /// One frame dt seconds of real time later: time, then the coroutines.
    void Next(double dt)
    {
        clock.AdvanceBy(HostSecondsToNanoseconds(dt));
        time->Update();
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
    }

    HostVirtualClock clock;
    TimeManager* time = nullptr;
};
