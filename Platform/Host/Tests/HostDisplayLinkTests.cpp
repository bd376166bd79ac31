#include <gtest/gtest.h>

#include <vector>

#include "Platform/Host/HostDisplayLink.h"

namespace
{
class HostDisplayLinkTest : public ::testing::Test
{
protected:
    // Runs turns until the link has called back count more times.
    void RunCallbacks(HostDisplayLink& link, uint64_t count)
    {
        const uint64_t target = link.GetCallbackCount() + count;
        for (int guard = 0; guard < 10000 && link.GetCallbackCount() < target; ++guard)
            m_Loop.RunOneTurn(-1.0);
        ASSERT_EQ(link.GetCallbackCount(), target);
    }
    static int64_t NearestTick(int64_t time)
    {
        return (time * HostDisplayLink::kBaseRate + kHostNanosecondsPerSecond / 2) / kHostNanosecondsPerSecond;
    }
    // Base ticks since the clock's start at each callback.
    std::vector<int64_t> TickIndices() const
    {
        std::vector<int64_t> ticks;
        for (int64_t t : m_Times)
            ticks.push_back(NearestTick(t));
        return ticks;
    }

    HostVirtualClock m_Clock;
    HostRunLoop m_Loop{m_Clock};
    std::vector<int64_t> m_Times;
    HostDisplayLink::Callback m_Record = [this](HostDisplayLink&) { m_Times.push_back(m_Clock.NowNanoseconds()); };
};

TEST_F(HostDisplayLinkTest, FrameIntervalCountsBaseTicks)
{
    for (int interval : {1, 2, 3})
    {
        SCOPED_TRACE(interval);
        m_Times.clear();
        HostDisplayLink link(m_Loop, m_Record);
        link.SetFrameInterval(interval);
        const int64_t startTick = NearestTick(m_Clock.NowNanoseconds());
        link.Resume();
        RunCallbacks(link, 5);
        const std::vector<int64_t> ticks = TickIndices();
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i] - ticks[i - 1], interval);
        EXPECT_EQ(ticks[0], startTick + 1);
        EXPECT_DOUBLE_EQ(link.GetDuration(), interval / 60.0);
        link.Invalidate();
    }
}

// Sixty ticks at interval 1 land exactly on one second: tick times come from the tick
// number, so 1/60 s never accumulates rounding.
TEST_F(HostDisplayLinkTest, TicksDoNotDrift)
{
    HostDisplayLink link(m_Loop, m_Record);
    link.Resume();
    RunCallbacks(link, 600);
    EXPECT_EQ(m_Times.back(), 10 * kHostNanosecondsPerSecond);
    EXPECT_DOUBLE_EQ(link.GetTimestamp(), 10.0);
}

TEST_F(HostDisplayLinkTest, PauseStopsCallbacksAndResumeWaitsForTheNextTick)
{
    HostDisplayLink link(m_Loop, m_Record);
    EXPECT_TRUE(link.IsPaused()) << "links start paused";
    link.Resume();
    RunCallbacks(link, 2);
    link.Pause();
    EXPECT_EQ(m_Loop.GetTimerCount(), 0u);
    m_Clock.AdvanceBy(kHostNanosecondsPerSecond / 10); // 6 ticks go by while paused
    EXPECT_EQ(m_Loop.RunOneTurn(0.0), 0);
    link.Resume();
    RunCallbacks(link, 1);
    EXPECT_EQ(TickIndices(), (std::vector<int64_t>{1, 2, 9}));

    link.Invalidate();
    link.Resume();
    EXPECT_TRUE(link.IsPaused());
    EXPECT_EQ(m_Loop.GetTimerCount(), 0u);
}

// The shell's tick handler pauses the link, runs a frame and resumes it; a frame that takes
// longer than the interval drops the ticks it missed.
TEST_F(HostDisplayLinkTest, PauseAndResumeInsideTheCallbackAndSlowFrames)
{
    HostDisplayLink link(m_Loop, [this](HostDisplayLink& self) {
        self.Pause();
        m_Times.push_back(m_Clock.NowNanoseconds());
        if (m_Times.size() == 2)
            m_Clock.AdvanceBy(kHostNanosecondsPerSecond / 20); // a frame of 3 ticks
        if (m_Times.size() == 3)
            self.SetFrameInterval(2);
        self.Resume();
    });
    link.Resume();
    RunCallbacks(link, 5);
    EXPECT_EQ(TickIndices(), (std::vector<int64_t>{1, 2, 6, 8, 10}));
}

TEST_F(HostDisplayLinkTest, IntervalBelowOneMeansEveryTick)
{
    HostDisplayLink link(m_Loop, m_Record);
    link.SetFrameInterval(0);
    EXPECT_EQ(link.GetFrameInterval(), 1);
    link.SetFrameInterval(-4);
    EXPECT_EQ(link.GetFrameInterval(), 1);
}
} // namespace
