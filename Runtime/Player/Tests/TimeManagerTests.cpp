/*
 * Drives the time manager through frames of chosen real length and compares the published times
 * with values worked out by hand. Most tests begin with two frames that do not follow the clock:
 * the first after a reset holds time still and the second adds a fixed 0.02 times the scale. Only
 * from the third frame on does real time count. The later tests cover the fixed-step loop, scene
 * changes, the limits on the settings and their serialized form.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/Tests/PlayerTestSupport.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
TEST_F(TimeManagerTest, FirstUpdateHoldsSecondAdvancesBySkippedDeltaTimesScale)
{
    for (float scale : {1.0f, 0.5f, 3.0f})
    {
        m_Time->SetTimeScale(scale);
        // Clears the frame count and sets both first-frame flags again, so each scale starts from
        // the same state.
        m_Time->ResetTime(true);
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
        Frame(5.0);
        EXPECT_EQ(m_Time->GetCurTime(), 0.0) << scale;
        Frame(7.0); // whatever the real time, the skipped delta
        // Gives 0.02 at scale 1, 0.01 at 0.5 and 0.06 at 3.
        EXPECT_NEAR(m_Time->GetCurTime(), 0.02 * scale, 1e-7) << scale;
        EXPECT_EQ(m_Time->GetFrameCount(), 2);
    }
}

TEST_F(TimeManagerTest, LongFrameIsClampedToMaximumTimestep)
{
    for (float scale : {1.0f, 2.0f})
    {
        m_Time->SetTimeScale(scale);
        m_Time->ResetTime(true);
        Frame(0.0);
        Frame(0.1);
        const double before = m_Time->GetCurTime();
        Frame(2.0);
        // The limit applies to the real span before scaling, so at scale 2 the frame adds 2/3 of a
        // second.
        EXPECT_NEAR(m_Time->GetCurTime() - before, (1.0 / 3.0) * scale, 1e-6) << scale;
    }
}

TEST_F(TimeManagerTest, ScaleOneTracksRealTimeLessSkippedAndClampedSpans)
{
    Frame(0.0);
    Frame(0.5);    // skipped: 0.02
    Frame(0.1);    // real
    Frame(2.0);    // clamped to 1/3
    Frame(0.25);   // real
    const double expected = 0.02 + 0.1 + 1.0 / 3.0 + 0.25;
    EXPECT_NEAR(m_Time->GetCurTime(), expected, 1e-6);
    // Unscaled time is neither skipped nor clamped: 0 + 0.5 + 0.1 + 2.0 + 0.25 = 2.85.
    EXPECT_NEAR(m_Time->GetUnscaledTime(), 2.85, 1e-9);
    EXPECT_NEAR(m_Time->GetUnscaledDeltaTime(), 0.25, 1e-9);
}

TEST_F(TimeManagerTest, PauseChangeMakesNextFrameTheSkippedDelta)
{
    Frame(0.0);
    Frame(0.1);
    Frame(0.1);
    const double before = m_Time->GetCurTime();
    m_Time->SetSkipNextDelta();
    // 30 seconds is also far above the maximum timestep, but the skip is decided first, so 0.02 is
    // added and not 1/3.
    Frame(30.0);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.02, 1e-9);
}

TEST_F(TimeManagerTest, FixedStepsRunBehindGameTime)
{
    // The first step after a reset runs at fixed time 0 even though no time has passed.
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());

    Frame(0.0);
    Frame(0.0); // time 0.02: one step due
    EXPECT_EQ(CountFixedSteps(), 1);
    Frame(0.01); // 0.03: short of the next step
    EXPECT_EQ(CountFixedSteps(), 0);
    Frame(2.0); // clamped to 1/3: as many steps as fit below the frame time
    // Time is now about 0.3633, which holds 18 whole steps of 0.02. One was already taken above,
    // which leaves 17.
    EXPECT_EQ(CountFixedSteps(), int((0.03 + 1.0 / 3.0) / 0.02) - 1);
    EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetCurTime());
}

TEST_F(TimeManagerTest, FixedStepPublishesFixedValuesThenFrameValues)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_DOUBLE_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
    // The call that returns false is the one that publishes the frame's values again, so the loop
    // has to run to its end.
    while (m_Time->StepFixedTime())
    {
    }
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(m_Time->GetCurTime(), m_Time->GetDynamicTime());
}

TEST_F(TimeManagerTest, ScaleZeroStopsTimeAndFixedSteps)
{
    m_Time->SetTimeScale(0.0f);
    EXPECT_TRUE(m_Time->StepFixedTime()); // the first step after a reset
    EXPECT_FALSE(m_Time->StepFixedTime());
    for (int i = 0; i < 5; ++i)
    {
        // The five frames pass through the held, the skipped and the clamped case in turn. Each
        // advance is multiplied by the scale, so all of them add 0.
        Frame(0.5);
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
        EXPECT_EQ(CountFixedSteps(), 0);
    }
}

TEST_F(TimeManagerTest, SceneChangeRestartsLevelTimeAndHoldsOneFrame)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.2);
    const double atChange = m_Time->GetCurTime();
    m_Time->DidChangeScene();
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.0, 1e-12);
    Frame(0.3);
    // The change sets the first-frame flag again, so this frame holds time and the next one adds
    // the skipped 0.02.
    EXPECT_EQ(m_Time->GetCurTime(), atChange);
    Frame(0.3);
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.02, 1e-9);
}

TEST_F(TimeManagerTest, ConsistencyClampsSteps)
{
    struct Case
    {
        float fixed, maximum, expectFixed, expectMaximum;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 0.0001f, 1.0f}, Case{0.5f, 0.1f, 0.5f, 0.5f},
                          Case{20.0f, 30.0f, 10.0f, 30.0f}, Case{0.02f, 0.3f, 0.02f, 0.3f}})
    {
        m_Time->Reset();
        // The maximum goes first because its setter only stores the value. SetFixedDeltaTime runs
        // the consistency check, which then sees both numbers.
        m_Time->SetMaximumTimestep(c.maximum);
        m_Time->SetFixedDeltaTime(c.fixed);
        EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), c.expectFixed);
        EXPECT_FLOAT_EQ(m_Time->GetMaximumTimestep(), c.expectMaximum);
    }
}

TEST_F(TimeManagerTest, TransferRoundTripsTheThreeSettings)
{
    // The three values differ from the defaults and from each other, so a lost or swapped field
    // would show.
    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetMaximumTimestep(0.25f);
    m_Time->SetTimeScale(0.75f);
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        m_Time->SerializeWith(writer);
        ASSERT_TRUE(writer.GetCachedWriter().Finish());
    }
    // Three 4-byte floats and nothing from the base class.
    ASSERT_EQ(bytes.size(), 12u);
    auto* read = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject,
                                                           kCreateObjectDefault));
    {
        MemoryCacheReader source(bytes);
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        read->SerializeWith(reader);
        // Detached while the source still exists, since the source ends with this block.
        reader.GetCachedReader().Detach();
    }
    read->AwakeAfterLoad(0);
    EXPECT_FLOAT_EQ(read->GetFixedDeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(read->GetMaximumTimestep(), 0.25f);
    EXPECT_FLOAT_EQ(read->GetTimeScale(), 0.75f);
    DeleteObject(read);
}
} // namespace
