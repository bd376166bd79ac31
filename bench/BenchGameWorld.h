#pragma once
// The managers a benchmark of the game's scripts needs once the engine and the physics are
// started: the mono manager with the scripting classes, the time manager on a virtual clock
// past its first frames at a steady frame time, and the physics manager.
#include "Platform/Host/HostClock.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

inline void StartBenchGameManagers(HostVirtualClock& clock, double frameSeconds)
{
    auto* mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
    mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    auto* time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    SetTimeManagerClock(&clock);
    time->ResetTime(false);
    for (int i = 0; i < 3; ++i)
    {
        clock.AdvanceBy(HostSecondsToNanoseconds(frameSeconds));
        time->Update();
    }
    auto* physics =
        static_cast<PhysicsManager*>(Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
    physics->Reset();
    physics->AwakeAfterLoad(0);
    SetManagerByIndex(ManagerContext::kPhysicsManager, physics);
}
