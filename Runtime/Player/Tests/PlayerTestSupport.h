/*
 * Base fixture for tests that need frame time under their own control. SetUp rebuilds the object
 * system and creates the manager on the virtual clock; derived tests then call Frame or Advance,
 * and TearDown unhooks it all again.
 */
#pragma once
// A fresh object registry with a TimeManager in its slot, read through a virtual clock that
// the test moves by hand.
#include <gtest/gtest.h>

#include "Platform/Host/HostClock.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/TimeManager.h"

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_TimeManager();
        Object::BuildDerivationTable();
        SetTimeManagerClock(&m_Clock);
        m_Time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        m_Time->ResetTime(true);
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The slot is emptied before the delete, so the context never holds a dangling pointer.
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Time);
        // The clock is a member of this fixture and must not stay registered after it.
        SetTimeManagerClock(nullptr);
        CleanupObjectStatics();
        InitializeObjectStatics();
    }

    void Advance(double seconds) { m_Clock.AdvanceBy(HostSecondsToNanoseconds(seconds)); }
    /// Moves the clock, then runs one Update.
    void Frame(double seconds)
    {
        Advance(seconds);
        m_Time->Update();
    }
    // Consumes the pending fixed steps while counting, so a second call without new time starts
    // from what is left.
    int CountFixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    HostVirtualClock m_Clock;
    TimeManager* m_Time = nullptr;
};
