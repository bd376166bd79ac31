/*
 * Drives the delayed call manager by hand against a fake clock. A test sets time, fixed time or
 * frame number, schedules callbacks and calls Update with the bit of the pass to run. Callbacks
 * append their name to a shared log and clean-ups append it with a leading tilde, so one
 * comparison shows what ran, in which order, and when user data was released. The fixture puts the
 * manager into its global slot and creates the owner object to which most calls belong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"

namespace
{
double s_Time = 0;
double s_FixedTime = 0;
int s_Frame = 0;
std::vector<std::string> s_Log;

double CurrentTime() { return s_Time; }
double FixedTime() { return s_FixedTime; }
int FrameCount() { return s_Frame; }

void Record(Object*, void* userData) { s_Log.push_back(static_cast<const char*>(userData)); }
// The user data is a string literal passed as a void pointer, so releasing it means no more than
// logging it.
void RecordCleanup(void* userData) { s_Log.push_back(std::string("~") + static_cast<const char*>(userData)); }

class DelayedCallManagerTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        RegisterClass_TestGameObject();
        RegisterClass_DelayedCallManager();
        Object::BuildDerivationTable();
        s_Time = s_FixedTime = 0;
        s_Frame = 0;
        s_Log.clear();
        DelayedCallClock clock;
        clock.getCurrentTime = &CurrentTime;
        // Frame time and current time share one source, so a test moves both by setting s_Time.
        clock.getFrameTime = &CurrentTime;
        clock.getFixedTime = &FixedTime;
        clock.getFrameCount = &FrameCount;
        SetDelayedCallClock(&clock);
        m_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        // Free functions such as ScheduleDelayedCall take no manager argument, so the manager must
        // be in this slot before a test uses them.
        SetManagerByIndex(ManagerContext::kDelayedCallManager, m_Manager);
        m_Owner = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        // A test may delete the owner or the manager itself, but must then set the member to null
        // so that it is not deleted twice.
        if (m_Owner)
            DeleteObject(m_Owner);
        if (m_Manager)
            DeleteObject(m_Manager);
        EXPECT_EQ(GetDelayedCallManager(), nullptr) << "destroying the manager clears its slot";
        SetDelayedCallClock(nullptr);
        FreshObjectRegistryTest::TearDown();
    }

    DelayedCall* Schedule(const char* name, int mode, float delay, float rate = 0, DelayedCallback cb = &Record)
    {
        return ScheduleDelayedCall(cb, m_Owner->GetInstanceID(), const_cast<char*>(name), &RecordCleanup, mode,
                                   delay, rate);
    }

    DelayedCallManager* m_Manager = nullptr;
    Object* m_Owner = nullptr;
};

typedef std::vector<std::string> Log;

DelayedCallManager* s_Manager = nullptr;
int s_OwnerID = 0;
void CancelNext(Object*, void* userData)
{
    s_Log.push_back(static_cast<const char*>(userData));
    // Only calls to Record are cancelled, so the running CancelNext call is not matched. The null
    // arguments leave the user data unfiltered, which is why second and third both go.
    s_Manager->CancelCalls(s_OwnerID, &Record, nullptr, nullptr);
}
void ScheduleAnother(Object* object, void* userData)
{
    s_Log.push_back(static_cast<const char*>(userData));
    // With a delay of 0 the inner call is due at once, so only the pass rule can hold it back. It
    // has no clean-up and therefore logs no ~inner.
    ScheduleDelayedCall(&Record, object->GetInstanceID(), const_cast<char*>("inner"), nullptr, 2, 0.0f, 0.0f);
}
} // namespace

TEST_F(DelayedCallManagerTest, DueCallsRunInScheduleOrderAndOnlyInMatchingPasses)
{
    Schedule("a", 2, 1.0f);
    Schedule("b", 2, 1.0f);
    // Scheduled third but due at 0.5, so it runs before a and b. Those share the due time 1.0 and
    // keep the order in which they were scheduled.
    Schedule("early", 2, 0.5f);
    Schedule("endOfFrame", 32, 0.0f);
    Schedule("afterLoad", 16, 0.0f);
    Schedule("later", 2, 5.0f);

    s_Time = 1.0; // a due time equal to the current time runs
    m_Manager->Update(2);
    EXPECT_EQ(s_Log, (Log{"early", "~early", "a", "~a", "b", "~b"}));
    s_Log.clear();
    m_Manager->Update(16);
    m_Manager->Update(32);
    EXPECT_EQ(s_Log, (Log{"afterLoad", "~afterLoad", "endOfFrame", "~endOfFrame"}));
    // Five of the six calls have run; the one due at 5.0 remains.
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCallManagerTest, CallScheduledDuringAPassWaitsForTheNextPass)
{
    Schedule("outer", 2, 0.0f, 0, &ScheduleAnother);
    m_Manager->Update(2);
    EXPECT_EQ(s_Log, (Log{"outer", "~outer"}));
    // The clock has not moved since the first pass, so it is the new pass alone that lets the
    // inner call run.
    m_Manager->Update(2);
    EXPECT_EQ(s_Log, (Log{"outer", "~outer", "inner"}));
}

TEST_F(DelayedCallManagerTest, CancellingTheNextCallFromACallbackSkipsItAndCleansUpOnce)
{
    s_Manager = m_Manager;
    s_OwnerID = m_Owner->GetInstanceID();
    Schedule("first", 2, 0.0f, 0, &CancelNext);
    Schedule("second", 2, 0.0f);
    Schedule("third", 2, 0.0f);
    m_Manager->Update(2);
    // Cancelled calls are cleaned up inside the running callback, whereas the clean-up of the
    // running call waits until its callback has returned. That puts ~first at the end.
    EXPECT_EQ(s_Log, (Log{"first", "~second", "~third", "~first"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, RepeatingCallsKeepTheirUserDataUntilCancelled)
{
    // Delay 0 and rate 1 make the call due at times 0, 1 and 2, once in each pass of the loop. No
    // ~tick may appear between them, since the next run needs the same user data.
    Schedule("tick", 2, 0.0f, 1.0f);
    for (int pass = 0; pass < 3; pass++)
    {
        m_Manager->Update(2);
        s_Time += 1.0;
    }
    EXPECT_EQ(s_Log, (Log{"tick", "tick", "tick"}));
    EXPECT_TRUE(HasDelayedCall(m_Owner->GetInstanceID(), &Record, nullptr, nullptr));
    CancelDelayedCalls(m_Owner->GetInstanceID(), &Record, nullptr, nullptr);
    EXPECT_EQ(s_Log.back(), "~tick");
    EXPECT_FALSE(HasDelayedCall(m_Owner->GetInstanceID(), &Record, nullptr, nullptr));
}

TEST_F(DelayedCallManagerTest, NextFrameModeWaitsForTheFollowingFrame)
{
    // The call is due at once and its mode includes bit 2, so only the bit 8 in mode 10 keeps it
    // from running in the first pass.
    Schedule("coroutine", 10, 0.0f);
    m_Manager->Update(2);
    EXPECT_TRUE(s_Log.empty()) << "same frame";
    s_Frame = 1;
    m_Manager->Update(2);
    EXPECT_EQ(s_Log, (Log{"coroutine", "~coroutine"}));
}

TEST_F(DelayedCallManagerTest, CallsOfAGoneObjectAreDroppedWithTheirCleanUp)
{
    Schedule("orphan", 2, 0.0f);
    // ID 0 belongs to no object and is handled like the deleted owner: the callback is skipped,
    // the user data is still released.
    ScheduleDelayedCall(&Record, 0, const_cast<char*>("nobody"), &RecordCleanup, 2, 0.0f, 0.0f);
    DeleteObject(m_Owner);
    m_Owner = nullptr;
    m_Manager->Update(2);
    EXPECT_EQ(s_Log, (Log{"~orphan", "~nobody"}));
}

TEST_F(DelayedCallManagerTest, DestroyAfterDelay)
{
    // Of an object destroyed earlier by other means: nothing happens.
    Object* victim = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    const int victimID = victim->GetInstanceID();
    DestroyObjectAfterDelay(victim, 0.5f);
    DeleteObject(victim);
    s_Time = 1.0;
    m_Manager->Update(2);
    // The due call is used up even though its object no longer exists.
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(Object::IDToPointer(victimID), nullptr);

    // Due: destroyed.
    Object* due = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    const int dueID = due->GetInstanceID();
    DestroyObjectAfterDelay(due, 0.5f);
    s_Time = 2.0;
    m_Manager->Update(2);
    EXPECT_EQ(Object::IDToPointer(dueID), nullptr);

    // Pending at clean-up: mode 67 runs once more and destroys the live object.
    Object* pending = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    const int pendingID = pending->GetInstanceID();
    // The time is 2, so this call is due at 102, and only the destruction of the manager can bring
    // it forward.
    DestroyObjectAfterDelay(pending, 100.0f);
    // Mode 67 is 64 + 2 + 1 and contains 0x40; mode 2 does not, so this call is cleaned up without
    // running.
    Schedule("plain", 2, 100.0f);
    DeleteObject(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(Object::IDToPointer(pendingID), nullptr);
    EXPECT_EQ(s_Log, (Log{"~plain"})) << "calls without 0x40 are only released";
}

TEST_F(DelayedCallManagerTest, FixedAndDynamicModesTakeTheEarlierClock)
{
    s_Time = 10.0;
    s_FixedTime = 9.5;
    // Mode 3 combines bits 1 and 2 and starts from the smaller clock: min(10.0, 9.5) + 1.0 = 10.5.
    // Mode 1 uses fixed time, also giving 10.5, and mode 2 uses current time, giving 11.0.
    DelayedCall* both = Schedule("both", 3, 1.0f);
    DelayedCall* fixed = Schedule("fixed", 1, 1.0f);
    DelayedCall* frame = Schedule("frame", 2, 1.0f);
    EXPECT_DOUBLE_EQ(both->time, 10.5);
    EXPECT_DOUBLE_EQ(fixed->time, 10.5);
    EXPECT_DOUBLE_EQ(frame->time, 11.0);
    // A rate of 0 means the call does not repeat, and a frame of -1 means it waits for no
    // particular frame.
    EXPECT_TRUE(both->repeat == false && both->frame == -1);
}
