#pragma once
// One clip playing inside a legacy Animation component: its weight and fade, its time both
// wrapped into the clip's range and whole, its speed and wrap mode, and where it stands
// among the clip's events.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace Orvex
{
class Component;
}
using Orvex::Component;

enum WrapMode : int32_t
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

class AnimationState
{
public:
    enum EventSearch : uint16_t
    {
        kEventIndexValid = 0,
        kEventSearchNeeded = 1,
        kEventNoneFound = 2,
        kEventPaused = 3,
    };
    enum DirtyBits : uint32_t
    {
        kRebindCurves = 1,
        kResortStates = 2,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    /// The clip may be null: no range, no events.
    void Init(AnimationClip* clip, const char* name, int wrapMode, bool clone, double currentTime);

    void SetEnabled(bool enabled);
    /// Leaves the clip's list of states; the state keeps no clip.
    void DetachFromClip();
    bool GetEnabled() const { return HasFlag(kEnabled); }
    void SetWeight(float weight);
    float GetWeight() const { return m_Weight; }
    void Fade(float target, float length, bool stopWhenFaded);
    bool IsFading() const { return HasFlag(kFading); }
    float GetFadeTarget() const { return m_FadeTarget; }
    void Stop();
    void SetTime(float seconds);
    /// The whole (unwrapped) time.
    float GetTime() const { return float(m_WholeTime); }
    double GetWholeTime() const { return m_WholeTime; }
    /// The time wrapped into the clip's range.
    float GetWrappedTime() const { return m_Time; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetLength() const { return m_RangeEnd; }
    float GetStopTime() const { return m_StopTime; }
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetWrapRangeStart() const { return m_RangeStart; }
    float WrapTime(float t) const;

    /// Advances to the global time; true when the state stopped during this step. The
    /// component hands itself in for the events.
    bool UpdateAnimationState(double globalTime, Component& component)
    {
        // Most states loop without fading or events: that step stays inline.
        if ((m_WrapMode == kWrapModeLoop || m_WrapMode == kWrapModePingPong) &&
            (m_Flags & (kHasEvents | kFading)) == 0)
        {
            const float delta = m_EffectiveSpeed * float(globalTime - m_LastGlobalTime);
            m_LastGlobalTime = globalTime;
            if (delta != 0)
            {
                m_WholeTime += delta;
                m_Time = m_WrapMode == kWrapModeLoop ? LoopStepTime(m_Time + delta) : PingPongStepTime();
            }
            return false;
        }
        return UpdateAnimationStateFully(globalTime, component);
    }

    /// Fires events from the event index up to the limit; false when a called method moved
    /// the time or turned the speed.
    bool FireEvents(bool forward, Component& component, bool reversed, float limit, float anchorClipTime,
                    double anchorWholeTime);

    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    uint32_t TakeDirtyMask()
    {
        const uint32_t mask = m_DirtyMask;
        m_DirtyMask = 0;
        return mask;
    }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    int GetEventIndex() const { return m_EventIndex; }
    EventSearch GetEventSearch() const { return EventSearch((m_Flags >> kEventSearchShift) & 3); }
    bool HasEvents() const { return HasFlag(kHasEvents); }
    bool ShouldDestroyNow() const { return HasFlag(kDestroyNow); }
    bool IsClone() const { return HasFlag(kClone); }
    void SetDestroyWhenStopped(bool on) { SetFlag(kDestroyWhenStopped, on); }
    float GetStoppedTime() const { return m_StoppedTime; }

    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Details->name; }
    const EngineString& GetParentName() const { return m_Details->parentName; }
    void SetParentName(const char* name) { m_Details->parentName = name; }
    /// Transform instance IDs with their recursive flags.
    std::map<int, bool>& GetMixingTransforms() { return m_Details->mixingTransforms; }

    /// The curve of the clip that drives each bound curve of the component, or null.
    std::vector<const void*>& GetCurves() { return m_Details->curves; }
    void SetOwnsCurves(bool owns) { SetFlag(kOwnsCurves, owns); }

    /// The managed AnimationState pointing back at this state, made on first request.
    ScriptingObjectPtr GetScriptingWrapper();

    /// Installed as the clip-users hook: a loaded clip refreshes its states, a departing
    /// one (null) is forgotten by them.
    static void OnClipUsersChanged(AnimationClip* clip, AnimationClipStateNode& users);

private:
    enum Flag : uint16_t
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kDestroyWhenStopped = 1 << 3,
        kOwnsCurves = 1 << 4,
        kAutoFadeOutStarted = 1 << 5,
        kDestroyNow = 1 << 6,
        kHasEvents = 1 << 7,
        kClone = 1 << 8,
    };
    static constexpr int kEventSearchShift = 9;

    bool HasFlag(uint16_t f) const { return (m_Flags & f) != 0; }
    void SetFlag(uint16_t f, bool on) { m_Flags = on ? uint16_t(m_Flags | f) : uint16_t(m_Flags & ~f); }
    void SetEventSearch(EventSearch s)
    {
        m_Flags = uint16_t((m_Flags & ~(3u << kEventSearchShift)) | (uint32_t(s) << kEventSearchShift));
    }
    bool UpdateAnimationStateFully(double globalTime, Component& component);
    /// A Loop step's time: the new time inside the range, else wrapped from the whole time
    /// in double, so that one long step lands where many short ones do.
    float LoopStepTime(float newTime) const
    {
        if (newTime < m_RangeEnd && newTime >= m_RangeStart)
            return newTime;
        const float length = m_RangeEnd - m_RangeStart;
        const double u = m_WholeTime - m_RangeStart;
        return length > 0 ? float(m_RangeStart + (u - length * std::floor(u / length))) : m_RangeStart;
    }
    /// A PingPong step's time, from the whole time in float.
    float PingPongStepTime() const
    {
        const float length = m_RangeEnd - m_RangeStart;
        if (!(length > 0))
            return m_RangeStart;
        const float u = float(m_WholeTime - m_RangeStart);
        return m_RangeStart + (length - std::fabs((u - 2 * length * std::floor(u / (2 * length))) - length));
    }
    void UpdateStopTime();
    void RefreshFromClip();
    /// True when the fade completed and stopped the state.
    bool AdvanceFade(float step, bool completeNow);
    void FireEventsOfStep(Component& component, float result, float newTime, bool loopWrapped,
                          double wholeBefore);
    void ReleaseScriptingWrapper();

    // The GC handle comes first: the managed wrapper is a tracked reference to this record.
    // What an advance reads follows it, within one cache line.
    ScriptingGCHandle m_WrapperHandle = 0;
    float m_Weight = 0;
    double m_WholeTime = 0;
    double m_LastGlobalTime = 0;
    float m_Time = 0;
    float m_Speed = 1;
    float m_EffectiveSpeed = 1;
    float m_StopTime = 0;
    float m_FadeOutLength = 0;
    float m_RangeStart = 0;
    float m_RangeEnd = 0;
    int32_t m_WrapMode = kWrapModeDefault;
    uint16_t m_Flags = uint16_t(kEventSearchNeeded << kEventSearchShift);
    float m_FadeTarget = 0;
    float m_FadeSpeed = 0;
    int32_t m_EventIndex = -1;
    int32_t m_Layer = 0;
    uint32_t m_DirtyMask = kRebindCurves | kResortStates;
    int32_t m_BlendMode = 0;
    float m_StoppedTime = 0;
    AnimationClip* m_Clip = nullptr;
    // What an advance never reads lives apart, so that many states advance through few
    // cache lines.
    struct Details
    {
        AnimationClipStateNode clipNode;
        std::vector<const void*> curves;
        EngineString name;
        EngineString parentName;
        std::map<int, bool> mixingTransforms;
    };
    std::unique_ptr<Details> m_Details;
};
