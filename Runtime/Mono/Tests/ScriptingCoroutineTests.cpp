/*
 * Runs coroutines through hand-driven frame passes and checks when each step runs, what is logged
 * and when the native records are freed. A test routine is a list of steps, each giving the value
 * to yield, and every resume adds "name:index" to a call list that the tests take and compare. The
 * first step runs inside the start call; later ones come from the delayed, fixed-update or
 * end-of-frame pass, a finished child or a completed operation. A record lives until its coroutine
 * has ended and no managed Coroutine object points at it, which the count of live records makes
 * visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Resources/AsyncOperation.h"

namespace
{
typedef std::vector<std::string> Calls;

// Yielding null asks to be resumed on the next frame.
QuarnObject* YieldNull()
{
    return nullptr;
}

/// Steps keep managed objects through GC handles: std::function storage is not scanned.
RoutineStep YieldHeld(ScriptingGCHandle handle)
{
    // The target is looked up when the step runs, not when the step is built, so the handle must
    // not be freed before then.
    return [handle] { return GetScriptingGCHandleTarget(handle); };
}

Coroutine* RecordOf(ScriptingObjectPtr managed)
{
    // The managed object keeps the pointer to its native record directly after the 16-byte object
    // header.
    return managed ? *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(managed) + 16) : nullptr;
}

// Setting done resumes nothing by itself; the tests call InvokeCoroutine to signal completion.
class TestOperation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

bool Logged(const ScriptingLogCapture& log, const std::string& text)
{
    for (const CapturedLogEntry& entry : log.Get())
        if (entry.message == text)
            return true;
    return false;
}

// Out of line, so that no reference to the managed objects stays in the test's frame.
__attribute__((noinline)) void StartFinishedManagedCoroutines(MonoBehaviour& runner, int count)
{
    // The returned managed objects are dropped at once, which leaves them for the collector to
    // find.
    for (int i = 0; i < count; ++i)
        StartCoroutineFromEnumerator(runner, NewRoutine("f", {YieldNull}));
}

__attribute__((noinline)) void ScrubStack()
{
    // Overwrites stack space that earlier calls have used. Old pointers left there would look like
    // references to a conservative collector and keep the objects alive.
    volatile char scratch[16384];
    for (char& c : const_cast<char(&)[16384]>(scratch))
        c = 0;
}

class CoroutinesTest : public CoroutineTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the object and script made below rely on it.
        CoroutineTest::SetUp();
        m_GameObject = &MakeGameObject("g");
        m_Runner = &AddScript(*m_GameObject, k.runner);
        // The live count covers the whole process, so the tests measure against its value at the
        // start.
        m_LiveBefore = GetLiveCoroutineCount();
        ScriptCalls().clear();
    }
    Coroutine* Start(const std::string& name, std::vector<RoutineStep> steps)
    {
        // Goes straight to the native record, with no method and no managed object. Nothing else
        // then holds the record, so it is freed as soon as the coroutine ends, and the returned
        // pointer must not be used after that.
        return CreateCoroutine(*m_Runner, NewRoutine(name, std::move(steps)), ScriptingMethodPtr());
    }
    int Live() const { return GetLiveCoroutineCount() - m_LiveBefore; }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Runner = nullptr;
    int m_LiveBefore = 0;
};

TEST_F(CoroutinesTest, NullAndZeroSecondsResumeOnTheNextFrameOnly)
{
    for (bool seconds : {false, true})
    {
        SCOPED_TRACE(seconds ? "WaitForSeconds(0)" : "null");
        ASSERT_NE(Start("r", {seconds ? RoutineStep([] { return NewWaitForSeconds(0); }) : YieldNull}),
                  nullptr);
        // Index 0 is the code before the first yield, so a routine with n yields makes n + 1
        // entries.
        EXPECT_EQ(TakeScriptCalls(), Calls{"r:0"});
        // A resume requested during a frame must wait for the next one, even if a wait of 0
        // seconds is already due.
        RunDelayedCalls(); // the same frame's pass
        EXPECT_TRUE(TakeScriptCalls().empty());
        NextFrame();
        EXPECT_EQ(TakeScriptCalls(), Calls{"r:1"});
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(CoroutinesTest, WaitForSecondsWaitsForFrameTime)
{
    Start("r", {[] { return NewWaitForSeconds(0.1f); }});
    TakeScriptCalls();
    // The first frame reaches 0.05 s of the 0.1 s, the second 0.05 + 0.06 = 0.11 s, which is
    // enough.
    NextFrame(0.05);
    EXPECT_TRUE(TakeScriptCalls().empty());
    NextFrame(0.06);
    EXPECT_EQ(TakeScriptCalls(), Calls{"r:1"});
}

TEST_F(CoroutinesTest, FixedUpdateAndEndOfFrameResumeInTheirOwnPasses)
{
    Start("fixed", {[this] { return NewYield(k.waitForFixedUpdate); }});
    Start("end", {[this] { return NewYield(k.waitForEndOfFrame); }});
    TakeScriptCalls();
    // An ordinary frame resumes neither of them; each waits for its own pass.
    NextFrame();
    EXPECT_TRUE(TakeScriptCalls().empty());
    FixedPass();
    EXPECT_EQ(TakeScriptCalls(), Calls{"fixed:1"});
    EndOfFramePass();
    EXPECT_EQ(TakeScriptCalls(), Calls{"end:1"});
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, NestedEnumeratorResumesItsParentInTheSameStep)
{
    Start("parent", {[] { return NewRoutine("child", {YieldNull}); }});
    // The yielded child takes its first step at once, inside the parent's start.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"parent:0", "child:0"}));
    NextFrame();
    // The child's end continues the parent directly, with no extra frame between them.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"child:1", "parent:1"}));
    EXPECT_EQ(Live(), 0);

    // A child that ends in its first step leaves the parent to the next frame.
    Start("parent", {[] { return NewRoutine("child", {}); }});
    EXPECT_EQ(TakeScriptCalls(), (Calls{"parent:0", "child:0"}));
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), Calls{"parent:1"});
}

TEST_F(CoroutinesTest, FinishedInTheFirstStepGivesNullAndIsFreed)
{
    // The record is already gone when the start call returns, so null is the only valid answer.
    // The managed form likewise gives null and no object.
    EXPECT_EQ(Start("r", {}), nullptr);
    EXPECT_EQ(StartCoroutineFromEnumerator(*m_Runner, NewRoutine("m", {})), nullptr);
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, ManagedCoroutineKeepsTheRecordAndAFinishedOneContinuesAtOnce)
{
    ScriptingObjectPtr managed = StartCoroutineFromEnumerator(*m_Runner, NewRoutine("b", {YieldNull}));
    ASSERT_NE(managed, nullptr);
    // Reading the record after the coroutine has ended is allowed only because the managed object
    // still holds it.
    Coroutine* record = RecordOf(managed);
    NextFrame();
    TakeScriptCalls();
    EXPECT_TRUE(record->m_DoneRunning);
    EXPECT_EQ(Live(), 1) << "the managed object still points at it";

    ScriptingGCHandle handle = NewScriptingGCHandle(managed);
    Start("a", {YieldHeld(handle), YieldNull});
    // Waiting for a coroutine that has already ended costs no frame: "a" goes on to its next step
    // within the same start call.
    EXPECT_EQ(TakeScriptCalls(), (Calls{"a:0", "a:1"}));
    FreeScriptingGCHandle(handle);

    Coroutine_CUSTOM_ReleaseCoroutine(managed); // what its finaliser does
    // "a" is still waiting on its second yield and needs this frame to end before the count can
    // reach zero.
    NextFrame();
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, CollectedManagedCoroutinesReleaseTheirRecordsAtTheDrainPoint)
{
    // Runs finalisers that are already queued, so that the drain further down deals with the
    // coroutines made here.
    quarn_gc_run_finalizers();
    StartFinishedManagedCoroutines(*m_Runner, 40);
    // Each routine yields once, so a single frame ends all 40.
    NextFrame();
    EXPECT_EQ(Live(), 40) << "finished, but each still held by its managed object";
    // Must come before the collection, or stale stack slots could still hold the objects.
    ScrubStack();
    // Collecting only finds the dead objects; their finalisers, which release the records, wait
    // for the explicit run.
    quarn_gc_collect();
    quarn_gc_collect();
    EXPECT_EQ(Live(), 40) << "nothing is released outside the drain";
    quarn_gc_run_finalizers();
    // The collector is conservative: most, not necessarily all, are found.
    EXPECT_LT(Live(), 20);
}

TEST_F(CoroutinesTest, OnlyOneCoroutineMayWaitForAnother)
{
    // Two yields keep "b" running long enough for both of the others to try to wait for it.
    ScriptingObjectPtr managed =
        StartCoroutineFromEnumerator(*m_Runner, NewRoutine("b", {YieldNull, YieldNull}));
    ScriptingGCHandle handle = NewScriptingGCHandle(managed);
    ScriptingLogCapture log;
    Start("a", {YieldHeld(handle)});
    Start("c", {YieldHeld(handle)});
    EXPECT_TRUE(Logged(log, "Another coroutine is already waiting for this coroutine!\nCurrently only one "
                            "coroutine can wait for another coroutine!"));
    TakeScriptCalls();
    // The first frame gives b:1 and the second b:2 followed at once by a:1. The third gives "c" a
    // chance to run, which it must not take.
    NextFrame();
    NextFrame();
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), (Calls{"b:1", "b:2", "a:1"})) << "the second waiter is never resumed";
    // The target has to be fetched before the handle is freed. The zero count that follows shows
    // that the refused waiter's record is gone as well.
    Coroutine_CUSTOM_ReleaseCoroutine(GetScriptingGCHandleTarget(handle));
    FreeScriptingGCHandle(handle);
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, StartErrors)
{
    GameObject& other = MakeGameObject("m");
    MonoBehaviour& messenger = AddScript(other, c.messenger);
    ScriptingLogCapture log;
    // "Routine" is declared to return an enumerator but returns a string.
    EXPECT_EQ(StartCoroutineByName(messenger, "Routine", nullptr), nullptr);
    EXPECT_TRUE(Logged(log, "Coroutine 'Routine' couldn't be started!"));
    // Any object that is not an enumerator is refused. With no method given, the message has no
    // name in it.
    EXPECT_EQ(CreateCoroutine(messenger, NewScriptingStringFromUTF8("x"), ScriptingMethodPtr()), nullptr);
    EXPECT_TRUE(Logged(log, "Coroutine couldn't be started!"));
    EXPECT_EQ(StartCoroutineByName(*m_Runner, "Missing", nullptr), nullptr);
    EXPECT_TRUE(Logged(log, "Coroutine 'Missing' couldn't be started!"));

    GameObject& inactive = MakeGameObject("idle", false);
    MonoBehaviour& sleeper = AddScript(inactive, k.runner);
    // The inactive check comes before the first step, so the routine's code does not run at all.
    EXPECT_EQ(StartCoroutineFromEnumerator(sleeper, NewRoutine("r", {YieldNull})), nullptr);
    EXPECT_TRUE(Logged(log, "Coroutine couldn't be started because the the game object 'idle' is inactive!"));
    // Sets the routine that Walk would hand out, so that only the inactive object can be the
    // reason for the failure.
    SetNextWalk("w", {YieldNull});
    EXPECT_EQ(StartCoroutineByName(sleeper, "Walk", nullptr), nullptr);
    EXPECT_TRUE(
        Logged(log, "Coroutine 'Walk' couldn't be started because the the game object 'idle' is inactive!"));
    EXPECT_EQ(TakeScriptCalls(), Calls{"m:Routine"}) << "nothing ran on the inactive object";
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, ResumeForAnotherBehaviourIsRefused)
{
    Coroutine* record = Start("r", {YieldNull});
    MonoBehaviour& other = AddScript(MakeGameObject("o"), k.runner);
    ScriptingLogCapture log;
    // The record belongs to the first behaviour. The refused call must leave its pending resume in
    // place, and the next frame shows that it did.
    Coroutine::Continue(&other, record);
    EXPECT_TRUE(Logged(log, "Coroutine continue failure"));
    TakeScriptCalls();
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), Calls{"r:1"});
}

TEST_F(CoroutinesTest, AsyncOperationResumesOnCompletionOrNextFrame)
{
    // Starts with one reference, held by the test. The waiting coroutine adds the second, which
    // makes the 2 checked below.
    auto* operation = new TestOperation;
    Start("r", {[operation] { return NewManagedAsyncOperation(operation); }});
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 2);

    // A second coroutine on the same operation resumes next frame instead.
    ScriptingLogCapture log;
    Start("s", {[operation] { return NewManagedAsyncOperation(operation); }});
    EXPECT_TRUE(Logged(log, "This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once."));
    TakeScriptCalls();
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), Calls{"s:1"});

    operation->done = true;
    // Resumes "r" inside this call, without a frame pass.
    operation->InvokeCoroutine();
    EXPECT_EQ(TakeScriptCalls(), Calls{"r:1"});
    EXPECT_EQ(operation->GetRefCount(), 1) << "the finished coroutine let its operation go";

    Start("t", {[operation] { return NewManagedAsyncOperation(operation); }});
    // With the operation already done, "t" is treated as if it had yielded null and resumes on the
    // next frame.
    EXPECT_FALSE(operation->HasCoroutineCallback()) << "a done operation is not waited for";
    TakeScriptCalls();
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), Calls{"t:1"});
    // Drops the test's own reference, the last one left after the coroutines have let go.
    operation->Release();
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, StopByNameCancelsEveryResumeButStopsOnlyTheOldestWaiter)
{
    auto* first = new TestOperation;
    auto* second = new TestOperation;
    // Started by name, each comes back as a managed Coroutine holding its record.
    std::vector<ScriptingGCHandle> byName;
    // Three coroutines run under the one name: w1 waits for the next frame, w2 for the first
    // operation and w3 for the second.
    for (int i = 0; i < 3; ++i)
    {
        SetNextWalk("w" + std::to_string(i + 1),
                    {i == 0   ? RoutineStep(YieldNull)
                     : i == 1 ? RoutineStep([first] { return NewManagedAsyncOperation(first); })
                              : RoutineStep([second] { return NewManagedAsyncOperation(second); })});
        ScriptingObjectPtr managed = StartCoroutineByNameManaged(*m_Runner, "Walk", nullptr);
        ASSERT_NE(managed, nullptr);
        // Handles keep the managed objects alive while the test runs, so their records are
        // released only by the explicit calls at the end.
        byName.push_back(NewScriptingGCHandle(managed));
    }
    // Not started by name, so stopping "Walk" must leave it alone.
    Start("other", {YieldNull});
    TakeScriptCalls();

    // Cancels the frame resume of w1 and stops w2, the oldest coroutine waiting on an operation.
    // w3 keeps its callback and still resumes when its operation completes.
    StopCoroutineByName(*m_Runner, "Walk");
    EXPECT_FALSE(first->HasCoroutineCallback()) << "the oldest waiter is stopped";
    EXPECT_TRUE(second->HasCoroutineCallback());
    EXPECT_EQ(first->GetRefCount(), 1);
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), Calls{"other:1"});
    second->done = true;
    second->InvokeCoroutine();
    EXPECT_EQ(TakeScriptCalls(), Calls{"w3:1"});
    first->Release();
    second->Release();
    // Stopped or finished, each record is still counted while its managed object points at it, so
    // all three need releasing.
    for (ScriptingGCHandle handle : byName)
    {
        Coroutine_CUSTOM_ReleaseCoroutine(GetScriptingGCHandleTarget(handle));
        FreeScriptingGCHandle(handle);
    }
    EXPECT_EQ(Live(), 0);
}

TEST_F(CoroutinesTest, StoppingFromInsideAStepAndByDeactivation)
{
    MonoBehaviour* runner = m_Runner;
    Start("self", {[runner]
                   {
                       // Stops the coroutine while its own step is running. The step still returns
                       // normally, but the record must be freed afterwards and the second yield is
                       // not reached.
                       StopAllCoroutines(*runner);
                       return YieldNull();
                   },
                   YieldNull});
    EXPECT_EQ(TakeScriptCalls(), Calls{"self:0"});
    EXPECT_EQ(Live(), 0) << "its yielded value is never handled";

    Coroutine* record = Start("r", {YieldNull, YieldNull});
    // The record has no managed object, so this call frees it and the pointer must not be used
    // again.
    StopCoroutineByHandle(*m_Runner, record);
    ScriptingObjectPtr managed = StartCoroutineFromEnumerator(*m_Runner, NewRoutine("e", {YieldNull}));
    ASSERT_NE(managed, nullptr);
    Start("d", {YieldNull});
    // Deactivating the object stops "e" and "d" together. "d" is freed at once, while the record
    // of "e" stays until its managed object is released.
    m_GameObject->SetActive(false);
    TakeScriptCalls();
    NextFrame();
    EXPECT_TRUE(TakeScriptCalls().empty());
    EXPECT_EQ(Live(), 1) << "only the record the managed object holds is left";
    // The coroutine was already stopped, so this release frees the record immediately, with no
    // frame needed.
    Coroutine_CUSTOM_ReleaseCoroutine(managed);
    EXPECT_EQ(Live(), 0);
}
} // namespace
