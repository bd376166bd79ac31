// The acceleration queue over the real touch pump: the frame counter it keys on is the one
// ProcessTouchFrame advances.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Platform/iOS/MotionStores.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
// Supplies the main view that the base leaves to each test. Null will do here, since these tests
// feed samples and pump frames but send no touches.
class NoViewServices : public NoMouseTouchServices
{
public:
    NoViewServices() : NoMouseTouchServices(640, 1136) {}
    HostView* GetMainView() override { return nullptr; }
};

class AccelerationQueueTest : public ::testing::Test
{
protected:
    // The services are installed before touch input starts and removed only after it has shut
    // down, so the pump has them for its whole life.
    void SetUp() override
    {
        SetTouchInputServices(&services);
        InitTouchInput();
    }
    void TearDown() override
    {
        ShutdownTouchInput();
        SetTouchInputServices(nullptr);
    }
    NoViewServices services;
};

TEST_F(AccelerationQueueTest, SamplesOfOneTouchFrameCarryTheirIntervals)
{
    QueueAccelerationEvent(0.1f, 0.2f, -1, 1.0);
    QueueAccelerationEvent(0.3f, 0.4f, -1, 1.25);
    const std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dt, 0.0f) << "the first sample after start-up";
    EXPECT_FLOAT_EQ(events[1].dt, 0.25f);
    EXPECT_EQ(events[1].x, 0.3f);
    EXPECT_EQ(GetCurrentAcceleration(), Vector3f(0.3f, 0.4f, -1));

    // The queue is emptied but the time of the last sample is not forgotten: the next interval is
    // 1.5 - 1.25 = 0.25, not 0.
    ProcessTouchFrame();
    QueueAccelerationEvent(0.5f, 0, 0, 1.5);
    ASSERT_EQ(GetAccelerationEvents().size(), 1u) << "a new touch frame empties the queue first";
    EXPECT_FLOAT_EQ(GetAccelerationEvents()[0].dt, 0.25f);
}

TEST_F(AccelerationQueueTest, A121stSampleIsDroppedButTheCurrentAccelerationFollowsIt)
{
    // Sends x = 0 to 120, one sample more than fits. The queue keeps 0 to 119 and drops the
    // newcomer rather than the oldest, while the current acceleration still moves on to 120.
    for (int i = 0; i < kMaxAccelerationEventsPerFrame + 1; ++i)
        QueueAccelerationEvent(float(i), 0, 0, 1.0 + i * 0.01);
    EXPECT_EQ(GetAccelerationEvents().size(), size_t(kMaxAccelerationEventsPerFrame));
    EXPECT_EQ(GetAccelerationEvents().back().x, 119.0f);
    EXPECT_EQ(GetCurrentAcceleration().x, 120.0f);

    ClearAccelerationEvents();
    EXPECT_TRUE(GetAccelerationEvents().empty());
    EXPECT_EQ(GetCurrentAcceleration(), Vector3f(0, 0, 0));
}

// Under the thread sanitizer: the queue's thread samples while the main thread pumps frames.
TEST_F(AccelerationQueueTest, SamplingThreadAndTouchFramesDoNotRace)
{
    constexpr int kFrames = 200;
    std::atomic<int> frame{0};
    std::thread sampler([&] {
        for (int i = 0; i < kFrames; ++i)
        {
            // Sample i waits until i frames have been pumped, which spreads the samples over the
            // run. It can then overlap the main thread's later frames and its reads of the queue.
            while (frame.load() < i)
                std::this_thread::yield();
            OrvexQueueAccelerationSample(float(i), 0, 0, 1.0 + i);
        }
    });
    for (int i = 0; i < kFrames; ++i)
    {
        ProcessTouchFrame();
        frame.store(i + 1);
        (void)GetAccelerationEvents();
    }
    // Joining first guarantees that the last sample, x = 199, has been queued before it is read.
    sampler.join();
    EXPECT_EQ(GetCurrentAcceleration().x, float(kFrames - 1));
}
} // namespace
