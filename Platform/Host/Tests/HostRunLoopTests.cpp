/*
 * Drives a run loop with posted tasks, timers and stop requests, and compares what ran, in which
 * order and at what time. The fixture's virtual clock is moved by the loop itself instead of by
 * real waiting, so times can be compared exactly; the last test uses the monotonic clock.
 * RunOneTurn takes a timeout in seconds, where a negative one waits without limit, and answers how
 * many tasks ran. Tasks run on the thread that turns the loop, while other threads only call Post
 * or Stop.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Host/HostRunLoop.h"

namespace
{
constexpr int64_t kMs = 1000000;

class HostRunLoopTest : public ::testing::Test
{
protected:
    // Declared before the loop, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the clock outlives the loop.
    HostVirtualClock m_Clock;
    HostRunLoop m_Loop{m_Clock};
};

// Each thread's posts arrive in its own order; nothing is lost or run twice. The loop
// blocks in poll on the eventfd between posts, so no sleeping is involved.
TEST_F(HostRunLoopTest, PostsFromSeveralThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    // Neither total nor seen needs a lock: the producers only capture them, and the tasks that
    // change them run on this thread inside RunOneTurn.
    int total = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t, &seen, &total] {
            for (int i = 0; i < kPerThread; ++i)
                m_Loop.Post([t, i, &seen, &total] {
                    seen[t].push_back(i);
                    ++total;
                });
        });
    // Ends after 4 * 500 = 2000 tasks, however they are spread over turns. A lost post would leave
    // this waiting instead of failing.
    while (total < kThreads * kPerThread)
        m_Loop.RunOneTurn(-1.0);
    for (std::thread& thread : threads)
        thread.join();

    // A task queued twice would still be waiting here and make the count nonzero.
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 0);
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    EXPECT_EQ(m_Clock.NowNanoseconds(), 0) << "waiting for posts must not move virtual time";
}

TEST_F(HostRunLoopTest, WorkAddedDuringATurnRunsInTheNextTurn)
{
    std::vector<const char*> order;
    m_Loop.Post([&] {
        order.push_back("post");
        m_Loop.Post([&] { order.push_back("post from post"); });
        m_Loop.AddTimer(0.0, 0.0, [&] { order.push_back("timer from post"); });
    });
    // The first turn counts 1 although its task queued a post and a timer that is due at once;
    // those two make up the 2 of the next turn.
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 1);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 2);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_STREQ(order[1], "post from post"); // posts before timers within a turn
    EXPECT_STREQ(order[2], "timer from post");
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 0);
}

TEST_F(HostRunLoopTest, TimersOnTheVirtualClockFireInDeadlineOrderWithoutSleeping)
{
    std::vector<std::pair<int, int64_t>> fired;
    auto record = [&](int which) { return [&, which] { fired.emplace_back(which, m_Clock.NowNanoseconds()); }; };
    m_Loop.AddTimer(0.030, 0.0, record(3));
    m_Loop.AddTimer(0.010, 0.0, record(1));
    const HostTimerID cancelled = m_Loop.AddTimer(0.020, 0.0, record(2));
    m_Loop.AddTimer(0.030, 0.0, record(4)); // same deadline: adding order
    EXPECT_TRUE(m_Loop.CancelTimer(cancelled));
    EXPECT_FALSE(m_Loop.CancelTimer(cancelled));

    // Virtual time goes to 10 ms for timer 1 and to 30 ms for timers 3 and 4; the cancelled timer
    // 2 leaves no entry.
    while (m_Loop.GetTimerCount() > 0)
        m_Loop.RunOneTurn(-1.0);
    const std::vector<std::pair<int, int64_t>> expected = {{1, 10 * kMs}, {3, 30 * kMs}, {4, 30 * kMs}};
    EXPECT_EQ(fired, expected);
}

TEST_F(HostRunLoopTest, TimeoutBoundsTheVirtualWait)
{
    int fired = 0;
    m_Loop.AddTimer(1.0, 0.0, [&] { ++fired; });
    // The timer is due at 1000 ms, so a wait of 0.25 s ends at 250 ms with nothing run. The later
    // 5 s timeout is cut short by the timer, 750 ms away.
    EXPECT_EQ(m_Loop.RunOneTurn(0.25), 0);
    EXPECT_EQ(m_Clock.NowNanoseconds(), 250 * kMs);
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 0) << "a zero timeout never waits";
    EXPECT_EQ(m_Loop.RunOneTurn(5.0), 1);
    EXPECT_EQ(m_Clock.NowNanoseconds(), 1000 * kMs);
    EXPECT_EQ(fired, 1);
}

// A repeating timer that falls behind fires once late, skips the periods it missed instead
// of bursting, keeps its phase, and may cancel itself from its own task.
TEST_F(HostRunLoopTest, RepeatingTimerSkipsMissedPeriodsAndCancelsItself)
{
    std::vector<int64_t> times;
    // Captured by reference, because the identifier is known only after AddTimer returns, before
    // the task first runs.
    HostTimerID id = 0;
    id = m_Loop.AddTimer(0.010, 0.010, [&] {
        times.push_back(m_Clock.NowNanoseconds());
        // The second firing, at 20 ms, moves the clock to 55 ms, past the deadlines at 30, 40 and
        // 50. One late firing at 55 stands for all three, and the next is back on the 10 ms grid
        // at 60.
        if (times.size() == 2)
            m_Clock.AdvanceBy(35 * kMs); // the task runs long
        if (times.size() == 4)
        {
            EXPECT_TRUE(m_Loop.CancelTimer(id));
        }
    });
    // The limit of ten turns keeps the test finite if the timer fails to cancel itself.
    for (int i = 0; i < 10 && m_Loop.GetTimerCount() > 0; ++i)
        m_Loop.RunOneTurn(-1.0);
    const std::vector<int64_t> expected = {10 * kMs, 20 * kMs, 55 * kMs, 60 * kMs};
    EXPECT_EQ(times, expected);
    EXPECT_EQ(m_Loop.GetTimerCount(), 0u);
}

TEST_F(HostRunLoopTest, StopFromAnotherThreadEndsRun)
{
    int turns = 0;
    std::thread stopper;
    m_Loop.Post([&] {
        ++turns;
        // The thread is assigned inside a task that Run executes, so it can be joined once Run has
        // returned.
        stopper = std::thread([this] { m_Loop.Stop(); });
    });
    m_Loop.Run();
    stopper.join();
    EXPECT_EQ(turns, 1);

    // The request has to be remembered until Run starts; otherwise Run would wait forever, as
    // nothing else is queued.
    m_Loop.Stop(); // a stop before Run ends it at once
    m_Loop.Run();
}

TEST(HostRunLoopMonotonic, ShortTimerWakesTheLoop)
{
    HostMonotonicClock clock;
    HostRunLoop loop(clock);
    ASSERT_TRUE(loop.IsValid());
    bool fired = false;
    const int64_t start = clock.NowNanoseconds();
    loop.AddTimer(0.002, 0.0, [&] { fired = true; });
    // A turn may end before the timer is due, so turns are repeated up to a limit.
    for (int i = 0; i < 100 && !fired; ++i)
        loop.RunOneTurn(1.0);
    EXPECT_TRUE(fired);
    // The start was read before the timer was added, so the full 2 ms must have passed. There is
    // no upper bound, since a busy machine may wake the loop late.
    EXPECT_GE(clock.NowNanoseconds() - start, 2 * kMs);
}
} // namespace
