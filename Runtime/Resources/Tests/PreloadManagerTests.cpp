/*
 * Tests how queued operations pass through PreloadManager: performed on its loading thread, then
 * integrated on the main thread in the order they were performed. FakeOperation records these
 * stages and has switches that hold it at a chosen point, so a test can look at the state in
 * between. The loading thread appends names to s_Performed under s_OrderMutex, and tests read them
 * back through Performed(). A new operation carries its creator's reference and the queue holds
 * another until integration, so tests release what they create.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Resources/AsyncOperation.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"

using namespace persisttest;

namespace
{
std::mutex s_OrderMutex;
std::vector<std::string> s_Performed;
int s_Destroyed = 0;

// Operation whose answers the test controls. The switches that change after queuing are atomic
// because the loading thread may be running by then; mustComplete and canContinue are set before
// AddToQueue.
class FakeOperation : public PreloadManagerOperation
{
public:
    explicit FakeOperation(std::string name, int priority = 0) : m_Name(std::move(name)) { SetPriority(priority); }
    ~FakeOperation() override { ++s_Destroyed; }

    void Perform() override
    {
        std::lock_guard<std::mutex> lock(s_OrderMutex);
        s_Performed.push_back(m_Name);
        // Leaves the last tenth to IntegrateMainThread, so an operation that is performed but not
        // integrated reads 0.9.
        SetProgress(0.9f);
    }
    void IntegrateMainThread() override
    {
        integrated = true;
        SetProgress(1.0f);
    }
    bool GetAllowSceneActivation() override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation.store(allow); }
    bool MustCompleteNextFrame() override { return mustComplete; }
    bool CanContinueBeforeIntegration() override { return canContinue; }
    bool IntegrateTimeSliced(int) override { return !integrationBlocked.load(); }

    std::atomic<bool> allowActivation{true};
    std::atomic<bool> integrationBlocked{false};
    bool mustComplete = false;
    bool canContinue = true;
    bool integrated = false;

private:
    std::string m_Name;
};

// Brings an operation out of kQueued without integrating it. The thread must be able to reach it:
// an earlier operation that waits with canContinue false would keep it queued until the deadline.
void WaitUntilPerformed(PreloadManager& manager, FakeOperation& operation)
{
    // The loading thread starts with the first main-thread step. Should the thread perform
    // the operation before that step looks, the step must not integrate it: the caller
    // wants it performed and waiting, and may hold no reference of its own.
    operation.integrationBlocked = true;
    manager.UpdatePreloadingSingleStep(0, 0);
    const double deadline = GetSecondsSinceStartup() + 30.0;
    while (operation.GetStatus() == PreloadManagerOperation::kQueued && GetSecondsSinceStartup() < deadline)
        std::this_thread::yield();
    operation.integrationBlocked = false;
    ASSERT_EQ(operation.GetStatus(), PreloadManagerOperation::kPerformed);
}

// Counts both halves of a continuation. It has to outlive the operation it is passed to, since the
// callbacks write through a raw pointer.
struct Resumes
{
    int resumed = 0;
    int cleaned = 0;
};
void Resume(Object*, void* data) { ++static_cast<Resumes*>(data)->resumed; }
void Clean(void* data) { ++static_cast<Resumes*>(data)->cleaned; }

class PreloadManagerThreadTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        RegisterClass_Object();
        RegisterProbe<310>(0, "Waiter");
        Object::BuildDerivationTable();
        s_Performed.clear();
        s_Destroyed = 0;
    }
    std::vector<std::string> Performed()
    {
        std::lock_guard<std::mutex> lock(s_OrderMutex);
        return s_Performed;
    }
};
} // namespace

TEST(PreloadTimeSlice, BudgetPerThreadPriority)
{
    // Priorities 0, 2 and 4 have budgets of their own, 2, 10 and 50 ms; the other values tried, -1
    // and 5 among them, get 4.
    const std::pair<int, int> table[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}, {-1, 4}};
    for (const auto& [priority, milliseconds] : table)
        EXPECT_EQ(GetPreloadTimeSliceMilliseconds(priority), milliseconds) << priority;
    PreloadManager manager;
    EXPECT_EQ(manager.GetThread().GetPriority(), kBelowNormalPriority);
    EXPECT_STREQ(manager.GetThread().GetName(), "OrvexPreload");
}

TEST_F(PreloadManagerThreadTest, HigherPriorityFirstAndEqualPrioritiesInQueueOrder)
{
    struct Case
    {
        int first, second;
        std::vector<std::string> expected;
    };
    // Priorities of a and b in queue order: 0 then 5 puts b first, while the tie of 3 and 3 leaves
    // a in front.
    const Case cases[] = {{0, 5, {"b", "a"}}, {3, 3, {"a", "b"}}, {5, 0, {"a", "b"}}};
    for (const Case& c : cases)
    {
        s_Performed.clear();
        PreloadManager manager;
        auto* a = new FakeOperation("a", c.first);
        auto* b = new FakeOperation("b", c.second);
        // Both are queued before the first main-thread step starts the thread, so it has to choose
        // between them instead of taking a at once.
        manager.AddToQueue(a);
        manager.AddToQueue(b);
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_EQ(Performed(), c.expected) << c.first << " then " << c.second;
        EXPECT_TRUE(a->IsDone() && b->IsDone());
        EXPECT_EQ(a->GetRefCount(), 1) << "the queue's reference is dropped after integration";
        a->Release();
        b->Release();
    }
}

TEST_F(PreloadManagerThreadTest, HeldActivationStaysAtNinetyPercentAndBlocksFollowers)
{
    PreloadManager manager;
    auto* held = new FakeOperation("held");
    auto* next = new FakeOperation("next");
    held->allowActivation = false;
    manager.AddToQueue(held);
    manager.AddToQueue(next);
    // After the helper lifts its block, allowActivation still holds this one back. Its canContinue
    // is true, so the thread goes on to perform next in the meantime.
    WaitUntilPerformed(manager, *held);
    WaitUntilPerformed(manager, *next);
    for (int frame = 0; frame < 3; ++frame)
    {
        manager.UpdatePreloading();
        EXPECT_FALSE(held->IsDone());
        EXPECT_FLOAT_EQ(held->GetProgress(), 0.9f);
        EXPECT_FALSE(next->IsDone()) << "integration is strictly in performed order";
    }
    held->SetAllowSceneActivation(true);
    manager.UpdatePreloading();
    EXPECT_TRUE(held->IsDone());
    EXPECT_FLOAT_EQ(held->GetProgress(), 1.0f);
    manager.UpdatePreloading();
    EXPECT_TRUE(next->IsDone());
    held->Release();
    next->Release();
}

TEST_F(PreloadManagerThreadTest, MustCompleteNextFrameFinishesEverythingIgnoringHeldActivation)
{
    PreloadManager manager;
    auto* held = new FakeOperation("held");
    auto* urgent = new FakeOperation("urgent");
    held->allowActivation = false;
    urgent->mustComplete = true;
    manager.AddToQueue(held);
    manager.AddToQueue(urgent);
    // One update has to finish both. urgent must complete now, and held comes before it in
    // integration order, so the refusal to activate is overridden.
    manager.UpdatePreloading();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    held->Release();
    urgent->Release();
}

TEST_F(PreloadManagerThreadTest, StopIntegratesPerformedAndDropsQueuedReleasingWaitersUnresumed)
{
    Object* waiter = Make<310>();
    // Declared outside the block so that the counters can be read after the manager and its
    // operations are gone.
    Resumes performedWaiter, queuedWaiter;
    int destroyedBefore = s_Destroyed;
    {
        PreloadManager manager;
        // The thread parks after the first until it is integrated, so the second stays queued.
        auto* parking = new FakeOperation("parking");
        parking->canContinue = false;
        auto* queued = new FakeOperation("queued");
        parking->SetCoroutineCallback(&Resume, waiter, &performedWaiter, &Clean);
        queued->SetCoroutineCallback(&Resume, waiter, &queuedWaiter, &Clean);
        manager.AddToQueue(parking);
        manager.AddToQueue(queued);
        parking->Release(); // the creators let go; the lists keep the operations alive
        queued->Release();
        WaitUntilPerformed(manager, *parking);
        // Stop decides by status: parking is performed, so it is integrated and its waiter
        // resumed; queued never ran, so it is dropped and its waiter gets the cleanup alone.
        manager.Stop();
        EXPECT_EQ(Performed(), std::vector<std::string>{"parking"});
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        // The creators' references are already gone, so a count of 2 shows that Stop itself
        // dropped the last ones, ahead of the manager's destructor.
        EXPECT_EQ(s_Destroyed - destroyedBefore, 2);
    }
    EXPECT_EQ(performedWaiter.resumed, 1);
    EXPECT_EQ(performedWaiter.cleaned, 1);
    EXPECT_EQ(queuedWaiter.resumed, 0);
    EXPECT_EQ(queuedWaiter.cleaned, 1);
}

TEST_F(PreloadManagerThreadTest, ContinuationOfDestroyedBehaviourOnlyCleansUpAndRunsOnce)
{
    Object* waiter = Make<310>();
    Resumes resumes;
    PreloadManager manager;
    auto* operation = new FakeOperation("a");
    operation->SetCoroutineCallback(&Resume, waiter, &resumes, &Clean);
    // The waiter dies after the continuation is bound but before the operation completes, so
    // Resume must be skipped while Clean still runs.
    DeleteObject(waiter);
    m_Owned.clear();
    manager.AddToQueue(operation);
    manager.WaitForAllAsyncOperationsToComplete();
    // The continuation was used up on completion; were it still bound, this call would raise
    // cleaned to 2.
    operation->InvokeCoroutine();
    EXPECT_EQ(resumes.resumed, 0);
    EXPECT_EQ(resumes.cleaned, 1);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    operation->Release();
}

TEST_F(PreloadManagerThreadTest, ThreadRestartsAfterStop)
{
    PreloadManager manager;
    auto* first = new FakeOperation("first");
    manager.AddToQueue(first);
    manager.WaitForAllAsyncOperationsToComplete();
    manager.Stop();
    auto* second = new FakeOperation("second");
    // Stop is not final: work queued after it must still be performed and integrated by the wait
    // below.
    manager.AddToQueue(second);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(second->IsDone());
    first->Release();
    second->Release();
}

TEST_F(PreloadManagerThreadTest, NegativePriorityFromScriptIsRefusedAndZeroStored)
{
    // Starts at 7 so that reading 0 proves a write: -3 replaces the old priority instead of
    // leaving it in place.
    FakeOperation operation("a", 7);
    {
        LogCapture log;
        SetAsyncOperationPriorityFromScript(operation, -3);
        EXPECT_TRUE(log.Contains("Priority can't be set to negative value"));
    }
    EXPECT_EQ(operation.GetPriority(), 0);
    SetAsyncOperationPriorityFromScript(operation, 4);
    EXPECT_EQ(operation.GetPriority(), 4);
    operation.Retain(); // a stack operation is never released to zero
}

TEST(AsyncOperationBase, DefaultsOfTheBaseSlots)
{
    struct Minimal : AsyncOperation
    {
        bool IsDone() override { return false; }
        float GetProgress() override { return 0; }
    };
    auto* operation = new Minimal;
    // The base ignores both setters: 9 reads back as 0, and activation stays allowed.
    operation->SetPriority(9);
    operation->SetAllowSceneActivation(false);
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->CleanupCoroutine(); // no continuation: nothing
    operation->Release();
}
