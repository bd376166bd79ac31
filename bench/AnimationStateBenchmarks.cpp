// One advance of 10,000 enabled Loop and PingPong states of a clip without events, beside
// the same time, wrap and fade arithmetic written as one plain loop over structures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr double kFrame = 1.0 / 60.0;

// The clip is made on the first call and shared by all states. Its range is written straight into
// the cached field, which gives it a length of 1.5 s without any curves.
AnimationClip& Clip()
{
    static AnimationClip* s_Clip = []
    {
        RegisterClass_Transform();
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
        Object::BuildDerivationTable();
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_CachedRange = {0.0f, 1.5f};
        return clip;
    }();
    return *s_Clip;
}

Component& AnyComponent()
{
    static Component* s_Component = []
    {
        // Called for its side effect: it registers Transform and builds the derivation table,
        // which Produce needs on the next line.
        Clip();
        return static_cast<Component*>(
            Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *s_Component;
}

// Even states loop and odd ones play back and forth. Speeds run from 0.5 to 0.599 and repeat after
// 100 states, so the states drift apart and do not all wrap in the same frame. MakePlainStates
// must use the same pattern for the two sums to be comparable.
std::unique_ptr<AnimationState[]> MakeStates(int count)
{
    std::unique_ptr<AnimationState[]> states(new AnimationState[size_t(count)]);
    for (int i = 0; i < count; ++i)
    {
        AnimationState& s = states[size_t(i)];
        s.Init(&Clip(), "clip", i % 2 ? kWrapModePingPong : kWrapModeLoop, false, 0);
        s.SetWeight(1);
        s.SetEnabled(true);
        s.SetSpeed(0.5f + 0.001f * float(i % 100));
    }
    return states;
}

void BM_AnimationStateAdvance(benchmark::State& state)
{
    const int count = int(state.range(0));
    Component& component = AnyComponent();
    std::unique_ptr<AnimationState[]> states = MakeStates(count);
    // Time keeps growing over all iterations, so the timed loop includes the frames in which
    // states wrap.
    double time = 0;
    for (auto _ : state)
    {
        time += kFrame;
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(states[size_t(i)].UpdateAnimationState(time, component));
    }
    // The same sum from both programs: the times after 600 frames of fresh states.
    states = MakeStates(count);
    // The library chooses the number of timed iterations, so the sum is taken from a fixed run of
    // 600 frames, or 10 s. State 0 at speed 0.5 covers 5 s, which is three loops of 1.5 s and 0.5
    // s more.
    double sum = 0;
    for (int frame = 1; frame <= 600; ++frame)
        for (int i = 0; i < count; ++i)
            states[size_t(i)].UpdateAnimationState(frame * kFrame, component);
    for (int i = 0; i < count; ++i)
        sum += states[size_t(i)].GetWrappedTime();
    state.counters["time sum"] = sum;
}
// target: <= 1.3x
BENCHMARK(BM_AnimationStateAdvance)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct PlainState
{
    // The weight can fade, and time is the wrapped position inside the clip. The double wholeTime
    // below is the unwrapped distance from which the wrapped time is derived, so wrapping errors
    // do not add up.
    float weight, time;
    double wholeTime, lastGlobalTime;
    float speed, stopTime, fadeOutLength, fadeTarget, fadeSpeed;
    bool fading, autoFadeOutStarted;
    int wrapMode;
    float start, end;
};

std::vector<PlainState> MakePlainStates(int count)
{
    std::vector<PlainState> states(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        PlainState& s = states[size_t(i)];
        // Zeroes every field first: the last global time starts at 0, so the first step covers the
        // whole time passed in, and fading stays off.
        s = PlainState{};
        s.weight = 1;
        s.speed = 0.5f + 0.001f * float(i % 100);
        s.wrapMode = i % 2 ? kWrapModePingPong : kWrapModeLoop;
        s.stopTime = INFINITY;
        s.start = 0;
        s.end = 1.5f;
    }
    return states;
}

void AdvancePlain(std::vector<PlainState>& states, double time)
{
    for (PlainState& s : states)
    {
        // The subtraction is done in double and only the small difference is narrowed, so a large
        // global time does not cost precision in the step.
        const float dt = float(time - s.lastGlobalTime);
        s.lastGlobalTime = time;
        const float delta = s.speed * dt;
        if (delta != 0)
        {
            s.wholeTime += delta;
            const float newTime = s.time + delta;
            const float length = s.end - s.start;
            float result = newTime;
            if (s.wrapMode == kWrapModeLoop)
            {
                // While the new time stays in the half-open range from start to end, the plain sum
                // is kept and the division is avoided. Reaching end exactly already wraps to
                // start.
                if (newTime >= s.end || newTime < s.start)
                {
                    const double u = s.wholeTime - s.start;
                    // With length 1.5 a whole time of 3.7 gives floor(2.47) = 2 and so 3.7 - 3.0 =
                    // 0.7. Floor also handles backward play: -0.2 becomes 1.3. An empty range
                    // yields start instead of dividing by zero.
                    result = length > 0 ? float(s.start + (u - length * std::floor(u / length))) : s.start;
                }
            }
            else if (length > 0)
            {
                const float u = float(s.wholeTime - s.start);
                // A triangle wave with a period of twice the length. With length 1.5 a whole time
                // of 2 gives 1.5 - |2 - 1.5| = 1.0, on the way back, and 3.5 gives 0.5, forward
                // again. With no length the unwrapped time is kept.
                result =
                    s.start + (length - std::fabs((u - 2 * length * std::floor(u / (2 * length))) - length));
            }
            s.time = result;
        }
        bool stopped = false;
        if (s.fading)
        {
            s.weight += s.fadeSpeed * dt;
            // The direction of the fade decides which side of the target counts as past it.
            // Landing exactly on the target does not stop yet.
            stopped =
                (s.fadeSpeed > 0 && s.weight > s.fadeTarget) || (s.fadeSpeed <= 0 && s.weight < s.fadeTarget);
        }
        benchmark::DoNotOptimize(stopped);
    }
}

void BM_AnimationStateAdvance_Reference(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<PlainState> states = MakePlainStates(count);
    double time = 0;
    for (auto _ : state)
    {
        time += kFrame;
        AdvancePlain(states, time);
    }
    // Starts again from fresh states and repeats the 600 frames of the other benchmark, so equal
    // sums show that both programs do the same arithmetic.
    states = MakePlainStates(count);
    double sum = 0;
    for (int frame = 1; frame <= 600; ++frame)
        AdvancePlain(states, frame * kFrame);
    for (const PlainState& s : states)
        sum += s.time;
    state.counters["time sum"] = sum;
}
// reference: the same advance as one loop over plain structures, without events or the state's bookkeeping
BENCHMARK(BM_AnimationStateAdvance_Reference)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
