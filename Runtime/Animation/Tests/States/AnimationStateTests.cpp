/*
 * Drives AnimationState objects by hand and checks how they wrap time, stop, fade, resume after a
 * pause and follow their clip and managed wrapper. Play enables a state at global time 0, and
 * Advance then hands it absolute global times, so the expected values can be worked out from the
 * clip's range alone. The game object made in SetUp supplies the component that the update asks
 * for. Log counts go through TakeLog, which empties the log as it counts.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Animation/Tests/States/AnimationTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
class AnimationStateTest : public AnimationWorldTest
{
protected:
    void SetUp() override
    {
        // The base class starts the runtime and registers the object classes, which MakeGameObject
        // needs on the next line.
        AnimationWorldTest::SetUp();
        m_GameObject = &MakeGameObject();
    }
    /// An enabled state at full weight, started at global time 0.
    void Play(AnimationState& state, AnimationClip& clip, int wrapMode)
    {
        state.Init(&clip, "clip", wrapMode, false, 0);
        state.SetWeight(1);
        state.SetEnabled(true);
    }
    bool Advance(AnimationState& state, double time)
    {
        // The time is a point on the global clock, not a step: advancing to 0.5 and then to 1.2
        // moves a state of speed 1 by 0.7 the second time. The result is true for the update in
        // which the state stopped.
        return state.UpdateAnimationState(time, m_GameObject->GetComponentAtIndex(0));
    }
    size_t CountLogged(const char* text)
    {
        // TakeLog empties the log, so a second call counts just the messages logged since the
        // first.
        size_t n = 0;
        for (const LoggedMessage& m : TakeLog())
            n += m.text == text;
        return n;
    }
    GameObject* m_GameObject = nullptr;
};

TEST_F(AnimationStateTest, OnceStopsAtItsEndAfterItsFadeOut)
{
    struct Case
    {
        // The three vectors run in parallel: entry i gives the time to advance to, the expected
        // result of that update and the expected weight after it.
        float fadeOut;
        std::vector<double> steps;
        std::vector<bool> stopped;
        std::vector<float> weights;
    };
    // In the second case the fade has run 0.3 of its 0.4 at time 0.9, which leaves a weight of
    // 0.25, and at 1.05 it is over and the state stops.
    const Case cases[] = {
        {0, {0.5, 1.2}, {false, true}, {1, 0}},
        // The fade-out begins 0.4 before the end: weight 1 - 0.1 / 0.4 after the first step past it.
        {0.4f, {0.5, 0.7, 0.9, 1.05}, {false, false, false, true}, {1, 0.75f, 0.25f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fadeOut);
        AnimationState state;
        Play(state, MakeClip(0, 1), kWrapModeOnce);
        state.SetFadeOutLength(c.fadeOut);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            EXPECT_EQ(Advance(state, c.steps[i]), c.stopped[i]) << "step " << i;
            EXPECT_NEAR(state.GetWeight(), c.weights[i], 1e-5) << "step " << i;
        }
        EXPECT_FALSE(state.GetEnabled());
        // The end of the clip counts here, not the time of the step that crossed it: the result is
        // 1 after a step to 1.2 as well as after one to 1.05.
        EXPECT_FLOAT_EQ(state.GetStoppedTime(), 1) << "the time when the fade stopped it";
        EXPECT_EQ(state.GetTime(), 0) << "a stopped state rewinds";
    }
}

TEST_F(AnimationStateTest, WrapModesPlaceTheTime)
{
    struct Case
    {
        // The state is advanced to the global time "to"; "wrapped" is the expected place inside
        // the clip's range and "whole" the expected unwrapped time.
        const char* name;
        int wrapMode;
        float start, end;
        double to;
        float wrapped;
        float whole;
    };
    // On the range 0 to 1, 2.5 loops twice and leaves 0.5, while 1.25 bounces 0.25 back from the
    // end to 0.75. On the range 1 to 2, 0.25 lies 0.75 below the start and so lands 0.75 below the
    // end, at 1.25.
    const Case cases[] = {
        {"ClampForever holds the last frame and never stops", kWrapModeClampForever, 0, 1, 5, 1, 5},
        {"Loop reads the unwrapped whole time", kWrapModeLoop, 0, 1, 2.5, 0.5f, 2.5f},
        {"PingPong bounces back", kWrapModePingPong, 0, 1, 1.25, 0.75f, 1.25f},
        {"Loop below the start wraps upwards", kWrapModeLoop, 1, 2, 0.25, 1.25f, 0.25f},
        {"an unknown mode leaves the time unwrapped", 3, 0, 1, 1.5, 1.5f, 1.5f},
        {"a zero-length Loop rests at the range start", kWrapModeLoop, 0.5f, 0.5f, 0.3, 0.5f, 0.3f},
        {"a zero-length PingPong rests at the range start", kWrapModePingPong, 0.5f, 0.5f, 0.3, 0.5f, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationState state;
        Play(state, MakeClip(c.start, c.end), c.wrapMode);
        // Puts the time at 0 also for clips whose range starts later, so the whole time after the
        // update equals the global time advanced to.
        state.SetTime(0);
        EXPECT_FALSE(Advance(state, c.to));
        EXPECT_TRUE(state.GetEnabled());
        EXPECT_FLOAT_EQ(state.GetWrappedTime(), c.wrapped);
        EXPECT_FLOAT_EQ(state.GetTime(), c.whole);
        TakeLog();
    }
}

TEST_F(AnimationStateTest, AnUnknownWrapModeLogsOnEveryAdvance)
{
    AnimationState state;
    Play(state, MakeClip(0, 1), 3);
    // Emptied after Play, so that the counts below cover the updates alone.
    TakeLog();
    Advance(state, 1.5);
    EXPECT_EQ(CountLogged("Unknown wrapMode"), 1u);
    Advance(state, 2);
    EXPECT_EQ(CountLogged("Unknown wrapMode"), 1u);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 2);
}

TEST_F(AnimationStateTest, OneLargeLoopStepLandsWhereManySmallOnesDo)
{
    AnimationClip& clip = MakeClip(0, 0.7f);
    AnimationState once, often;
    Play(once, clip, kWrapModeLoop);
    Play(often, clip, kWrapModeLoop);
    // Fourteen loops of 0.7 make 9.8, which leaves 0.55 of the 10.35. The loop below reaches the
    // same time in 1035 steps of 0.01, and the tolerance absorbs their rounding.
    Advance(once, 10.35);
    for (int i = 1; i <= 1035; ++i)
        Advance(often, i * 0.01);
    EXPECT_NEAR(once.GetWrappedTime(), 0.55, 1e-4);
    EXPECT_NEAR(often.GetWrappedTime(), once.GetWrappedTime(), 1e-4);
}

TEST_F(AnimationStateTest, WrapModeAndSpeedChangesRewrapAndMoveTheStopTime)
{
    AnimationState state;
    Play(state, MakeClip(0.5f, 2), kWrapModeDefault);
    state.SetTime(3.25f);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 3.25f);
    // The range is 1.5 long: 3.25 lies 2.75 past the start, one loop takes off 1.5, and the
    // remaining 1.25 is added to 0.5 to give 1.75.
    state.SetWrapMode(kWrapModeLoop);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.75f) << "re-wrapped at once";
    state.SetWrapMode(kWrapModeOnce);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 2);
    EXPECT_FLOAT_EQ(state.GetStopTime(), 2);
    state.SetSpeed(-1);
    EXPECT_FLOAT_EQ(state.GetStopTime(), 0.5f) << "a backward state stops at the range start";
    state.SetWrapMode(kWrapModeLoop);
    // A looping state has no end to stop at, so its stop time is infinite, with the sign of the
    // direction it plays in.
    EXPECT_EQ(state.GetStopTime(), -INFINITY);
    state.SetSpeed(2);
    EXPECT_EQ(state.GetStopTime(), INFINITY);
}

struct FakeClock : HostClock
{
    // Stands still until a test moves it, so the time manager sees exactly the steps that the test
    // makes.
    int64_t now = 0;
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
};

TEST_F(AnimationStateTest, EnablingAfterAPauseDoesNotJump)
{
    FakeClock clock;
    SetTimeManagerClock(&clock);
    auto* time = static_cast<TimeManager*>(
        Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    // Entered in m_Made so that TearDown destroys the manager with the other objects.
    m_Made.push_back(time->GetInstanceID());
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    // Lifts the limit on a single frame's time above the 20 second steps below, so that the pause
    // reaches the current time in full.
    time->SetMaximumTimestep(1000);
    time->ResetTime(false);

    AnimationState state;
    Play(state, MakeClip(0, 100), kWrapModeLoop);
    Advance(state, 1);
    state.SetEnabled(false);
    for (int i = 0; i < 3; ++i)
    {
        clock.now += int64_t(20) * 1000000000;
        time->Update();
    }
    const double now = time->GetCurTime();
    ASSERT_GT(now, 10.0);
    // The state was left at time 1. If it went on counting from its last update, the next one
    // would add the whole pause; instead just the 0.25 after enabling is added, which gives 1.25.
    state.SetEnabled(true);
    Advance(state, now + 0.25);
    EXPECT_FLOAT_EQ(state.GetTime(), 1.25f);

    // The clock lives on this function's stack and the manager is destroyed in TearDown, so both
    // global pointers are cleared before the test returns.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    SetTimeManagerClock(nullptr);
}

TEST_F(AnimationStateTest, FadesFinishInOneStepBelowTheShortestLength)
{
    struct Case
    {
        float length;
        bool finished;
    };
    // The two lengths lie on either side of the limit. The update of 0.0001 covers a tenth of a
    // fade of 0.001, so a weight of 1 after it shows that the fade was finished at once and not
    // run in proportion.
    for (const Case& c : {Case{0.001f, true}, Case{0.0011f, false}})
    {
        SCOPED_TRACE(c.length);
        AnimationState state;
        Play(state, MakeClip(0, 1), kWrapModeLoop);
        state.SetWeight(0);
        state.Fade(1, c.length, false);
        Advance(state, 0.0001);
        EXPECT_EQ(state.IsFading(), !c.finished);
        if (c.finished)
            EXPECT_EQ(state.GetWeight(), 1);
        else
            EXPECT_LT(state.GetWeight(), 1);
    }

    // A running faster fade to the same target is kept.
    AnimationState state;
    Play(state, MakeClip(0, 1), kWrapModeLoop);
    state.SetWeight(0);
    state.Fade(1, 0.1f, false);
    // With the first fade kept, 0.05 of 0.1 gives a weight of 0.5; had the slower one replaced it,
    // the weight would be 0.05.
    state.Fade(1, 1, true);
    Advance(state, 0.05);
    EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5);
}

TEST_F(AnimationStateTest, TheClipTellsItsStatesOfLoadsAndDeparture)
{
    AnimationClip& clip = MakeClip(0, 5);
    AnimationState state;
    Play(state, clip, kWrapModeLoop);
    EXPECT_FLOAT_EQ(state.GetLength(), 5);
    EXPECT_FALSE(state.HasEvents());
    // Takes away the bits that Init and Play left behind, so the mask read after the reload shows
    // what the reload caused.
    state.TakeDirtyMask();

    AnimationEvent e;
    e.time = 3;
    clip.m_Events.push_back(e);
    clip.AwakeAfterLoad(0); // the range is measured again: up to the event
    EXPECT_FLOAT_EQ(state.GetLength(), 3);
    EXPECT_TRUE(state.HasEvents());
    EXPECT_EQ(state.TakeDirtyMask() & AnimationState::kRebindCurves, AnimationState::kRebindCurves);

    // The clip's id stays in m_Made; TearDown looks objects up by id and skips those that are
    // gone.
    DestroyObjectImmediate(&clip);
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.HasEvents());
    Advance(state, 0.5); // nothing left to fire from
}

TEST_F(AnimationStateTest, TheManagedWrapperIsMadeOnceAndLetGoWithTheState)
{
    // Made with new so that the test can delete the state while it still holds the wrapper.
    auto* state = new AnimationState;
    state->Init(&MakeClip(0, 1), "clip", kWrapModeDefault, false, 0);
    ScriptingObjectPtr wrapper = state->GetScriptingWrapper();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(state->GetScriptingWrapper(), wrapper);
    auto* managed = reinterpret_cast<OrvexEngine::AnimationState*>(wrapper);
    EXPECT_EQ(managed->m_Ptr.value, state);
    delete state;
    EXPECT_EQ(managed->m_Ptr.value, nullptr) << "the wrapper no longer points at the state";
}
} // namespace
