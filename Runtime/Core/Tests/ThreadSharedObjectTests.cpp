/*
 * Exercises reference counting where the last release destroys the object, including releases from
 * several threads at once. A counter held outside the object records destructor runs, so it can
 * still be read once the object is gone. The weak record test uses the same counting for a record
 * that stays valid after its target has been cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Utilities/WeakPtrSharedData.h"

namespace
{
struct Tracked : ThreadSharedObject
{
    explicit Tracked(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
    ~Tracked() override { m_Destroyed->fetch_add(1); }
    std::atomic<int>* m_Destroyed;
};
} // namespace

TEST(ThreadSharedObjectTests, LastReleaseFromAnyThreadDestroysOnce)
{
    std::atomic<int> destroyed(0);
    Tracked* object = ORVEX_NEW(Tracked, kMemThread)(&destroyed);
    EXPECT_EQ(object->GetRefCount(), 1);

    const int kThreads = 4, kRounds = 1000;
    // All references are taken before any thread starts, so the count is 4001 and the 4000
    // releases leave exactly the creator's one.
    for (int i = 0; i < kThreads * kRounds; ++i)
        object->Retain();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i)
                object->Release(kMemThread);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release(kMemThread);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ThreadSharedObjectTests, WeakRecordOutlivesItsTarget)
{
    int target = 7;
    WeakPtrSharedData* shared = ORVEX_NEW(WeakPtrSharedData, kMemThread)(&target);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Retain(); // a weak pointer
    EXPECT_EQ(shared->GetTarget(), &target);

    // The target dies first: it clears the record and drops its own reference.
    shared->ClearTarget();
    shared->Release(kMemThread);
    EXPECT_EQ(shared->GetTarget(), nullptr);
    EXPECT_EQ(shared->GetRefCount(), 1);
    // This drops the last reference and frees the record alone; the target is a local variable and
    // is not owned by it.
    shared->Release(kMemThread);
}

TEST(ThreadSharedObjectTests, ReleaseAndDeleteFreesPlainNewObjectsAtZero)
{
    std::atomic<int> destroyed(0);
    // Plain new is paired with ReleaseAndDelete, whereas objects made with ORVEX_NEW go through
    // Release with their memory label.
    Tracked* object = new Tracked(&destroyed);
    object->Retain();
    object->ReleaseAndDelete();
    EXPECT_EQ(destroyed.load(), 0);
    object->ReleaseAndDelete(); // ASan checks it went through the matching delete
    EXPECT_EQ(destroyed.load(), 1);
}
