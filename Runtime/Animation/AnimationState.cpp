/*
 * Advances one clip's playback: a step of global time moves the whole time, is wrapped into the
 * clip's range, fires the events it passed and then moves the fade. The whole time decides cycles
 * and stopping, while events are compared with the wrapped time. The event index is a cursor kept
 * between steps; a jump in time or a turn of the speed marks it for a new search. That same mark
 * tells a running event loop that the method it called has interfered.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Zero is a sign of its own, so going from speed 1 to 0 counts as a change of direction in
// SetSpeed and FireEvents.
int SignOf(float v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Cycles below the range start count down from -1, not from 0.
int CycleOf(double wholeTime, float start, float length)
{
    if (!(length > 0))
        return 0;
    // The cast below truncates towards zero, so negative values are first pushed down by almost
    // one. With start 0 and length 2, time 3 gives 1.5 and cycle 1, while time -0.5 gives -0.25,
    // then about -1.25 and cycle -1.
    double cycles = (wholeTime - start) / length;
    if (cycles < 0)
        cycles -= 0.99999994;
    // Written as a negated comparison so that NaN is caught too; converting such values to int
    // would be undefined.
    if (!(std::fabs(cycles) < double(std::numeric_limits<int>::max())))
        return 0;
    return int(cycles);
}
} // namespace

AnimationState::AnimationState() : m_Details(new Details)
{
    m_Details->clipNode.state = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_Details->mixingTransforms.clear();
    if (HasFlag(kOwnsCurves))
        std::vector<const void*>().swap(m_Details->curves);
    // The clip's list links through this node, which is freed with m_Details, so it has to leave
    // the list first.
    m_Details->clipNode.Unlink();
    ReleaseScriptingWrapper();
}

void AnimationState::Init(AnimationClip* clip, const char* name, int wrapMode, bool clone, double currentTime)
{
    // The clip's loads and departures reach its states through this hook.
    AnimationClip::SetClipUsersCallback(&AnimationState::OnClipUsersChanged);

    // Init can run again on a live state, so the node leaves the former clip's list before joining
    // another.
    m_Details->clipNode.Unlink();
    m_Clip = clip;
    m_Details->name = name ? name : "";
    m_RangeStart = m_RangeEnd = 0;
    SetFlag(kHasEvents, false);
    if (clip)
    {
        clip->AddStateUser(m_Details->clipNode);
        RefreshFromClip();
    }
    m_Weight = 0;
    m_Time = 0;
    m_WholeTime = 0;
    m_FadeOutLength = 0;
    m_Layer = 0;
    m_EventIndex = -1;
    m_Speed = m_EffectiveSpeed = 1;
    m_BlendMode = 0;
    m_LastGlobalTime = currentTime;
    SetFlag(kFading | kEnabled | kStopWhenFaded | kDestroyWhenStopped | kDestroyNow | kAutoFadeOutStarted,
            false);
    SetFlag(kClone, clone);
    SetEventSearch(kEventSearchNeeded);
    // Range, speed and whole time must be set by now, because the wrapped time and the stop time
    // are derived from them. A range of 0.5 to 2 in Once mode yields a wrapped time of 0.5 and a
    // stop time of 2.
    SetWrapMode(wrapMode);
    m_Time = WrapTime(0);
    m_DirtyMask = kRebindCurves | kResortStates;
}

// Copies the range and whether events exist, so that an ordinary step need not touch the clip.
// m_Clip must not be null.
void AnimationState::RefreshFromClip()
{
    const std::pair<float, float> range = m_Clip->GetRange();
    m_RangeStart = range.first;
    m_RangeEnd = range.second;
    SetFlag(kHasEvents, !m_Clip->m_Events.empty());
}

void AnimationState::DetachFromClip()
{
    m_Details->clipNode.Unlink();
    m_Clip = nullptr;
}

// Walks a circular list whose head, users, is not itself a state. With a null clip the states drop
// their pointer and events but keep the last range and their times.
void AnimationState::OnClipUsersChanged(AnimationClip* clip, AnimationClipStateNode& users)
{
    for (AnimationClipStateNode* node = users.next; node && node != &users;)
    {
        // Read before Unlink can take the node out of the list.
        AnimationClipStateNode* next = node->next;
        auto* state = static_cast<AnimationState*>(node->state);
        if (clip)
        {
            state->RefreshFromClip();
            state->m_DirtyMask |= kRebindCurves;
        }
        else
        {
            state->m_Clip = nullptr;
            state->SetFlag(kHasEvents, false);
            state->m_DirtyMask |= kRebindCurves;
            node->Unlink();
        }
        node = next;
    }
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !HasFlag(kEnabled))
    {
        // Restarts the clock on the change to enabled, so idle time is not played back. A state
        // last advanced at 3 and enabled at 10 steps by 0.1 at 10.1, not by 7.1.
        if (const TimeManager* time = GetTimeManagerPtr())
            m_LastGlobalTime = time->GetCurTime();
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetWeight(float weight)
{
    m_Weight = weight;
    SetFlag(kFading | kStopWhenFaded | kAutoFadeOutStarted, false);
}

void AnimationState::Fade(float target, float length, bool stopWhenFaded)
{
    // Weight per second: from 0.2 to 1 in 0.4 seconds gives 2. Lengths up to a millisecond avoid
    // the division and get a speed that finishes almost at once.
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Repeating a request must not slow a fade already heading for that target. Halfway through a
    // one-second fade from 1 to 0, a new one-second request computes -0.5, and the running -1 is
    // kept.
    if (HasFlag(kFading) && std::fabs(m_FadeTarget - target) < 0.0001f &&
        std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // A weight already at its target gives a speed near zero that might never pass it; the large
    // value completes the fade on the next positive step.
    if (std::fabs(speed) <= 0.0001f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_FadeTarget = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kAutoFadeOutStarted, false);
}

bool AnimationState::AdvanceFade(float step, bool completeNow)
{
    m_Weight += m_FadeSpeed * step;
    // The target must be passed, not just reached, unless completeNow is set; the weight is then
    // clamped back to it.
    const bool complete = completeNow || (m_FadeSpeed > 0 && m_Weight > m_FadeTarget) ||
                          (m_FadeSpeed <= 0 && m_Weight < m_FadeTarget);
    if (!complete)
        return false;
    m_Weight = m_FadeTarget;
    SetFlag(kFading | kAutoFadeOutStarted, false);
    if (!HasFlag(kStopWhenFaded))
        return false;
    // Saved first, because Stop resets the wrapped time.
    m_StoppedTime = m_Time;
    Stop();
    return true;
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below, so stopping a state that was not enabled does not
    // mark it for destruction.
    if (HasFlag(kEnabled) && HasFlag(kDestroyWhenStopped))
        SetFlag(kDestroyNow, true);
    SetFlag(kEnabled | kFading | kStopWhenFaded, false);
    m_WholeTime = 0;
    m_Time = WrapTime(0);
    SetEventSearch(kEventSearchNeeded);
}

void AnimationState::SetTime(float seconds)
{
    m_WholeTime = seconds;
    m_Time = WrapTime(seconds);
    SetEventSearch(kEventSearchNeeded);
}

void AnimationState::UpdateStopTime()
{
    // Default and Once stop at the range end the speed runs towards; the other modes get an
    // infinity that is not reached.
    const float inf = std::numeric_limits<float>::infinity();
    if (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce)
        m_StopTime = m_Speed >= 0 ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0 ? inf : -inf;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_Time = WrapTime(float(m_WholeTime));
    UpdateStopTime();
}

void AnimationState::SetSpeed(float speed)
{
    // FireEvents leaves the state paused on an event whose method set the speed to 0. On resuming,
    // the index steps past that event so it does not fire twice; in an odd PingPong cycle the clip
    // runs against the speed, so the step is reversed.
    if (GetEventSearch() == kEventPaused)
    {
        if (speed != 0)
        {
            int direction = speed > 0 ? 1 : -1;
            if (m_WrapMode == kWrapModePingPong &&
                (CycleOf(m_WholeTime, m_RangeStart, m_RangeEnd - m_RangeStart) & 1) != 0)
                direction = -direction;
            SetEventSearch(kEventIndexValid);
            m_EventIndex += direction;
        }
    }
    else if (SignOf(speed) != SignOf(m_Speed))
        SetEventSearch(kEventSearchNeeded);
    m_Speed = m_EffectiveSpeed = speed;
    UpdateStopTime();
}

float AnimationState::WrapTime(float t) const
{
    const float start = m_RangeStart;
    const float end = m_RangeEnd;
    if (m_WrapMode == kWrapModeOnce || m_WrapMode == kWrapModeClampForever)
    {
        if (t >= end)
            return end;
        if (t < start)
            return start;
        return t;
    }
    if (t >= start && t <= end)
        return t;
    // For a range of 1 to 3, time 6 loops to 2, and time 0 also gives 2 because floor rounds down.
    // PingPong folds time 4.5 back from the end to 1.5. Default mode returns the time unwrapped.
    const float length = end - start;
    const float u = t - start;
    if (m_WrapMode == kWrapModeLoop)
        return length > 0 ? start + (u - length * std::floor(u / length)) : start;
    if (m_WrapMode == kWrapModePingPong)
        return length > 0
                   ? start + (length - std::fabs(u - 2 * length * std::floor(u / (2 * length)) - length))
                   : start;
    return t;
}

bool AnimationState::UpdateAnimationStateFully(double globalTime, Component& component)
{
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = m_EffectiveSpeed * dt;
    if (delta != 0)
    {
        // m_Time keeps its old value while events fire, although the whole time has already moved:
        // the event search starts from it, and a difference afterwards shows that a method moved
        // it.
        const float timeBefore = m_Time;
        const double wholeBefore = m_WholeTime;
        m_WholeTime += delta;
        const float newTime = m_Time + delta;
        const float start = m_RangeStart;
        const float end = m_RangeEnd;
        float result = newTime;
        bool wrapped = false;
        switch (m_WrapMode)
        {
        case kWrapModeDefault:
            break;
        case kWrapModeOnce:
        case kWrapModeClampForever:
            // Clamped from the whole time, which itself runs on past the range and so can still
            // trigger the stop below.
            result = float(std::min(std::max(m_WholeTime, double(start)), double(end)));
            break;
        case kWrapModeLoop:
            wrapped = newTime >= end || newTime < start;
            result = LoopStepTime(newTime);
            break;
        case kWrapModePingPong:
            result = PingPongStepTime();
            break;
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        if (HasFlag(kHasEvents) && m_Clip)
        {
            FireEventsOfStep(component, result, newTime, wrapped, wholeBefore);
            // A method that moved the time keeps its time.
            if (m_Time == timeBefore)
                m_Time = result;
        }
        else
            m_Time = result;
    }

    bool stopped = false;
    bool advanced = false;
    if ((m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce) && !HasFlag(kAutoFadeOutStarted))
    {
        // Time spent beyond the point where the fade-out must begin. With stop time 2, fade-out
        // 0.5 and speed 1, whole time 1.6 gives 0.1; from weight 1 the fade runs at -2 and is
        // advanced at once to 0.8. A zero fade-out length completes and stops in this same step.
        const float overshoot = m_Speed >= 0 ? float(m_WholeTime - (m_StopTime - m_FadeOutLength))
                                             : float((m_StopTime + m_FadeOutLength) - m_WholeTime);
        if (overshoot > 0)
        {
            Fade(0, m_FadeOutLength, true);
            SetFlag(kAutoFadeOutStarted, true);
            stopped = AdvanceFade(overshoot, m_FadeOutLength == 0);
            advanced = true;
        }
    }
    // The step's part before the fade-out began is not faded.
    if (!advanced && HasFlag(kFading))
        stopped = AdvanceFade(dt, false);
    return stopped;
}

// Splits a step into runs that each move one way through the clip. Every run carries an anchor, a
// clip time with its matching whole time, from which FireEvents can work out the whole time of an
// event.
void AnimationState::FireEventsOfStep(Component& component, float r, float newTime, bool loopWrapped,
                                      double wholeBefore)
{
    const bool forward = m_EffectiveSpeed >= 0;
    const double w = m_WholeTime;
    const float start = m_RangeStart;
    const float end = m_RangeEnd;
    const float length = end - start;
    switch (m_WrapMode)
    {
    case kWrapModeDefault:
        FireEvents(forward, component, false, r, start, start);
        return;
    case kWrapModeOnce:
    case kWrapModeClampForever:
        FireEvents(forward, component, false, float(w), start, start);
        return;
    case kWrapModeLoop:
        // The anchor is where the current cycle began: for range 0 to 2, whole time 5 and clip
        // time 1 it is 4, so an event at 0.5 belongs to 4.5.
        if (!loopWrapped)
            FireEvents(forward, component, false, r, start, w - (r - start));
        else if (newTime >= end)
        {
            // Whole time at which the cycle being left began. For range 0 to 2, whole time 4.5 and
            // result 0.5 it is 2; the first run ends at clip time 2 and the second is anchored at
            // 4.
            const double p = w - (r - start) - length;
            if (FireEvents(forward, component, false, end, start, p) && m_Clip)
            {
                m_EventIndex = 0;
                SetEventSearch(kEventIndexValid);
                FireEvents(forward, component, false, r, start, p + length);
            }
        }
        else
        {
            // Running backwards, this is the whole time at the boundary crossed: range 0 to 2,
            // whole time -0.5 and result 1.5 give 0.
            const double n = w + (end - r);
            if (FireEvents(forward, component, false, start, start, n) && m_Clip)
            {
                m_EventIndex = int(m_Clip->m_Events.size()) - 1;
                SetEventSearch(kEventIndexValid);
                FireEvents(forward, component, false, r, start, n - length);
            }
        }
        return;
    case kWrapModePingPong:
    {
        const int cycleBefore = CycleOf(wholeBefore, start, length);
        const int cycleAfter = CycleOf(w, start, length);
        const bool oddCycle = (cycleAfter & 1) != 0;
        const bool clipForward = forward != oddCycle;
        // In an odd cycle the clip time runs against the whole time.
        if (cycleBefore == cycleAfter || !(length > 0))
            FireEvents(clipForward, component, oddCycle, r, start,
                       oddCycle ? w + (r - start) : w - (r - start));
        else if (!clipForward)
        {
            // Bounced at the end.
            const double a = forward ? w - (end - r) : w + (end - r);
            if (FireEvents(true, component, m_Speed < 0, end, end, a) && m_Clip)
            {
                const AnimationClip::Events& events = m_Clip->m_Events;
                const int count = int(events.size());
                // An event exactly at the end has already fired on the way up, so the way back
                // starts one before it.
                m_EventIndex = count > 0 && events.back().time == end ? count - 2 : count - 1;
                SetEventSearch(kEventIndexValid);
                FireEvents(false, component, m_Speed >= 0, r, end, a);
            }
        }
        else
        {
            // Bounced at the start.
            const double b = forward ? w - (r - start) : w + (r - start);
            if (FireEvents(false, component, m_Speed >= 0, start, start, b) && m_Clip)
            {
                const AnimationClip::Events& events = m_Clip->m_Events;
                m_EventIndex = !events.empty() && events.front().time == start ? 1 : 0;
                SetEventSearch(kEventIndexValid);
                FireEvents(true, component, m_Speed < 0, r, start, b);
            }
        }
        return;
    }
    default:
        return;
    }
}

bool AnimationState::FireEvents(bool forward, Component& component, bool reversed, float limit,
                                float anchorClipTime, double anchorWholeTime)
{
    if (!m_Clip)
        return true;
    // Finds the next event in the clip's direction, including one exactly at m_Time. With events
    // at 0.2 and 0.8 and time 0.5, forward picks index 1 and backward index 0.
    if (GetEventSearch() == kEventSearchNeeded)
    {
        const AnimationClip::Events& events = m_Clip->m_Events;
        const int count = int(events.size());
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= m_Time)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= m_Time)
                    found = i;
        }
        // An index left from another direction or time must not fire.
        m_EventIndex = found;
        SetEventSearch(found >= 0 ? kEventIndexValid : kEventNoneFound);
    }

    const int signBefore = SignOf(m_EffectiveSpeed);
    const float timeBefore = m_Time;
    // Clip and count are tested again on each turn because the called method may change both. An
    // event beyond the limit keeps the index for a later step; one exactly on the limit fires.
    while (m_Clip && m_EventIndex >= 0 && m_EventIndex < int(m_Clip->m_Events.size()))
    {
        // A copy: the method may reload the clip under the list.
        AnimationEvent e = m_Clip->m_Events[size_t(m_EventIndex)];
        if (forward ? e.time > limit : e.time < limit)
            return true;
        FireAnimationEvent(e, component, this, nullptr, nullptr);
        if (GetEventSearch() == kEventSearchNeeded)
        {
            // An unchanged sign or a different m_Time means the method set the time; its time
            // stands and the search mark stays for the next step.
            if (SignOf(m_EffectiveSpeed) == signBefore || m_Time != timeBefore)
                return false;
            // Only the speed changed: the state stays on the event.
            m_Time = e.time;
            const double offset = double(e.time) - anchorClipTime;
            m_WholeTime = reversed ? anchorWholeTime - offset : anchorWholeTime + offset;
            if (m_EffectiveSpeed != 0)
            {
                // The speed turned, so the index moves to the neighbour on the side just passed
                // and this event does not fire again.
                m_EventIndex += forward ? -1 : 1;
                SetEventSearch(kEventIndexValid);
            }
            else
                SetEventSearch(kEventPaused);
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

ScriptingObjectPtr AnimationState::GetScriptingWrapper()
{
    return GetOrCreateTrackedReference(this, GetAnimationScriptingClasses().animationState);
}

void AnimationState::ReleaseScriptingWrapper()
{
    if (!m_WrapperHandle)
        return;
    // The managed wrapper can outlive the state, so its pointer back is cleared before the handle
    // is freed. The target is null if the wrapper is already gone.
    if (ScriptingObjectPtr wrapper = GetScriptingGCHandleTarget(m_WrapperHandle))
        *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + 16) = nullptr;
    FreeScriptingGCHandle(m_WrapperHandle);
    m_WrapperHandle = 0;
}
