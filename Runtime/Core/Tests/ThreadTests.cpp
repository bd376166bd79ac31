/*
 * Tests the thread wrapper, main-thread identity, time conversion and the platform semaphore,
 * mostly by running small thread bodies that report back through a context or a global flag. A
 * body gets its context as the user data pointer, and the test reads the results only after a join
 * or a semaphore wait has ordered them. The main-thread test changes process-wide state and
 * restores it before it ends, because later tests rely on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Carries the thread's own object into its body, and a semaphore to report back with, since the
// test cannot join a thread that has joined itself.
struct SelfJoinContext
{
    Thread* thread;
    Semaphore done;
};

void* JoinItself(void* userData)
{
    SelfJoinContext* context = static_cast<SelfJoinContext*>(userData);
    context->thread->Join(false);
    // Signalled only after Join has returned, so both error messages are written before the test
    // collects the output.
    context->done.Signal();
    return nullptr;
}

struct NameContext
{
    char platformName[32];
    bool wasMainThread;
};

void* RecordNameUntilQuit(void* userData)
{
    NameContext* context = static_cast<NameContext*>(userData);
    // The 32-byte field leaves room for the 16 bytes, terminator included, that Linux allows for a
    // thread name.
    pthread_getname_np(pthread_self(), context->platformName, sizeof(context->platformName));
    context->wasMainThread = CurrentThreadIsMainThread();
    return nullptr;
}

// Set by the thread body and cleared by each test before Start; a value left from an earlier run
// would end the wait for the new thread too soon.
std::atomic<bool> g_Started;

// Receives its own Thread as user data and runs until a quit is signalled, so a join without that
// signal would never return.
void* SpinUntilQuit(void* userData)
{
    Thread* thread = static_cast<Thread*>(userData);
    g_Started = true;
    while (!thread->IsQuitSignaled())
        ;
    return nullptr;
}
} // namespace

TEST(ThreadTests, JoinItselfLogsBothErrorsAndLeavesItNotRunning)
{
    // Static: the thread detaches itself and touches its object after the test has seen it.
    static Thread thread;
    // Static for the same reason as the thread: the body may still be inside Signal when Wait
    // returns here.
    static SelfJoinContext context;
    context.thread = &thread;
    thread.SetName("SelfJoiner");
    testing::internal::CaptureStdout();
    thread.Start(JoinItself, &context);
    context.done.Wait();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("***Thread 'SelfJoiner' tried to join itself!***"), std::string::npos) << out;
    EXPECT_NE(out.find("Error joining threads: 35"), std::string::npos) << out; // EDEADLK
    EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadTests, JoinOfNeverStartedThreadOnlyClearsRunning)
{
    Thread thread;
    testing::internal::CaptureStdout();
    thread.Join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
}

// One main thread at a time: a thread made the main one takes the name from the one before.
TEST(ThreadTests, TheMainThreadIsTheOneMadeSoLast)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    bool before = true, made = false;
    // The lambda writes to locals by reference; the immediate join makes them complete and keeps
    // them alive for the thread.
    std::thread([&] {
        before = CurrentThreadIsMainThread();
        SetCurrentThreadAsMainThread();
        made = CurrentThreadIsMainThread();
    }).join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(made);
    EXPECT_FALSE(CurrentThreadIsMainThread()) << "no longer the main thread";
    // Takes the role back, since the checks below and later tests expect this thread to be the
    // main one.
    SetCurrentThreadAsMainThread();
    EXPECT_TRUE(CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(GetMainThreadId(), pthread_self()));
}

TEST(ThreadTests, LongNameIsCutForThePlatformAndKeptWhole)
{
    const char* name = "A very long thread name indeed";
    Thread thread;
    thread.SetName(name);
    NameContext context = {};
    thread.Start(RecordNameUntilQuit, &context, 256 * 1024);
    thread.Join();
    // Fifteen characters plus the terminator fill the 16-byte platform limit, while GetName still
    // returns the full name.
    EXPECT_STREQ(context.platformName, "A very long thr");
    EXPECT_FALSE(context.wasMainThread);
    EXPECT_EQ(thread.GetName(), name);
    EXPECT_TRUE(CurrentThreadIsMainThread());

    char out[Thread::kPlatformNameLength + 1];
    Thread::MakePlatformName("short", out);
    EXPECT_STREQ(out, "short");
    Thread::MakePlatformName(nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST(ThreadTests, JoinSignalsQuitAndTheThreadIsReusable)
{
    Thread thread;
    // The second round starts with the same object after a join, when its quit signal from the
    // first round is still set.
    for (int round = 0; round < 2; ++round)
    {
        g_Started = false;
        thread.Start(SpinUntilQuit, &thread);
        // Waits until the body is really running, so that the join has a live loop to stop.
        while (!g_Started)
            ;
        EXPECT_TRUE(thread.IsRunning());
        thread.Join(true);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.IsQuitSignaled());
    }
}

TEST(ThreadTests, PriorityMapping)
{
    struct Case
    {
        ThreadPriority priority;
        int minimum, maximum, defaultPriority, expected;
    };
    // Below normal lies midway between minimum and default, rounded down: 1 and 50 give 25, -20
    // and -5 give -13. A range of 0 to 0 leaves 0 as the only result.
    const Case cases[] = {
        {kLowestPriority, 1, 99, 50, 1},      {kBelowNormalPriority, 1, 99, 50, 25},
        {kNormalPriority, 1, 99, 50, 50},     {kAboveNormalPriority, 1, 99, 50, 1},
        {kHighestPriority, 1, 99, 50, 99},    {kBelowNormalPriority, -20, 19, -5, -13},
        {kBelowNormalPriority, 0, 0, 0, 0},   {kHighestPriority, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thread::CalculatePlatformPriority(c.priority, c.minimum, c.maximum, c.defaultPriority), c.expected)
            << "priority " << c.priority << " range " << c.minimum << ".." << c.maximum;
}

TEST(ThreadTests, SetPriorityOnRunningThreadKeepsItRunning)
{
    Thread thread;
    // Set once before the thread exists and twice while it runs; the last value is the one
    // reported.
    thread.SetPriority(kBelowNormalPriority);
    g_Started = false;
    thread.Start(SpinUntilQuit, &thread);
    thread.SetPriority(kAboveNormalPriority);
    thread.SetPriority(kNormalPriority);
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    thread.Join(true);
}

TEST(ThreadTests, SleepSplitsWholeSecondsAndMicroseconds)
{
    struct Case
    {
        double seconds;
        long wholeSeconds, microseconds;
    };
    // A part below one microsecond is dropped, so 0.0000004 gives 0 and 0. Negative and NaN inputs
    // also give zero for both parts.
    const Case cases[] = {{1.5, 1, 500000}, {0.0000004, 0, 0}, {0.25, 0, 250000},
                          {2.0, 2, 0},      {-1.0, 0, 0},      {std::nan(""), 0, 0}};
    for (const Case& c : cases)
    {
        // Starting from -1 shows that zero results are really written rather than left over.
        long s = -1, us = -1;
        Thread::SplitSleepTime(c.seconds, s, us);
        EXPECT_EQ(s, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(us, c.microseconds) << c.seconds;
    }
    // Tiny and negative durations have to return; there is no value to check.
    Thread::Sleep(0.0000004);
    Thread::Sleep(-3.0);
}

TEST(ThreadTests, TimeConversionAndProcessorCount)
{
    EXPECT_EQ(AbsoluteTimeToNanoseconds(0), 0u);
    EXPECT_EQ(AbsoluteTimeToNanoseconds(123456789), 123456789u);
    // A zero divisor gives 0 instead of a division by zero.
    EXPECT_EQ(ConvertTicksToNanoseconds(1000, 1, 0), 0u);
    // The product exceeds 64 bits; the quotient does not.
    EXPECT_EQ(ConvertTicksToNanoseconds(100000000000000000ull, 125, 3), 4166666666666666666ull);
    double a = GetSecondsSinceStartup();
    double b = GetSecondsSinceStartup();
    EXPECT_GE(a, 0.0);
    // Two readings in a row may be equal, so the clock only has to not go backwards.
    EXPECT_GE(b, a);
    EXPECT_GE(GetCpuCount(), 1);
}

TEST(ThreadTests, PlatformSemaphoreSlot)
{
    PlatformSemaphoreHandle handle = nullptr;
    PlatformSemaphore::Signal(handle); // empty slot: no effect
    PlatformSemaphore::Create(handle);
    ASSERT_NE(handle, nullptr);
    // The signal comes first and is kept, so the wait on the same thread returns instead of
    // blocking.
    PlatformSemaphore::Signal(handle);
    PlatformSemaphore::Wait(handle);
    PlatformSemaphore::Signal(handle);
    PlatformSemaphore::Reset(handle); // the pending signal is gone
    // A fresh signal is needed after the reset, or the next wait would block forever.
    PlatformSemaphore::Signal(handle);
    PlatformSemaphore::Wait(handle);
    PlatformSemaphore::Destroy(handle);
    // Destroy also empties the slot, returning it to the state it had before Create.
    EXPECT_EQ(handle, nullptr);
}
