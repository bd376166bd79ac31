#pragma once
// One clip playing inside a legacy Animation component: its weight and fade, its time both
// wrapped into the clip's range and whole, its speed and wrap mode, and where it stands
// among the clip's events.
#include <cstdint>
#include <map>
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
    bool UpdateAnimationState(double globalTime, Component& component);

    /// Fires events from the event index up to the limit; false when a called method moved
    /// the time or turned the speed.
    bool FireEvents(bool forward, Component& component, bool reversed, float limit, float anchorClipTime,
                    double anchorWholeTime);

    int GetLayer() const { return m_Layer; }
    int GetBlendMode() const { return m_BlendMode; }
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
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }

    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const char* name) { m_ParentName = name; }
    /// Transform instance IDs with their recursive flags.
    std::map<int, bool>& GetMixingTransforms() { return m_MixingTransforms; }

    /// The curve of the clip that drives each bound curve of the component, or null.
    std::vector<const void*>& GetCurves() { return m_Curves; }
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
    void UpdateStopTime();
    void RefreshFromClip();
    /// True when the fade completed and stopped the state.
    bool AdvanceFade(float step, bool completeNow);
    void FireEventsOfStep(Component& component, float result, float newTime, bool loopWrapped, double wholeBefore);
    void ReleaseScriptingWrapper();

    // The GC handle comes first: the managed wrapper is a tracked reference to this record.
    ScriptingGCHandle m_WrapperHandle = 0;
    std::vector<const void*> m_Curves;
    float m_Weight = 0;
    float m_Time = 0;
    double m_WholeTime = 0;
    double m_LastGlobalTime = 0;
    int32_t m_Layer = 0;
    float m_Speed = 1;
    float m_EffectiveSpeed = 1;
    float m_StopTime = 0;
    float m_FadeOutLength = 0;
    float m_FadeTarget = 0;
    float m_FadeSpeed = 0;
    uint16_t m_Flags = uint16_t(kEventSearchNeeded << kEventSearchShift);
    int32_t m_EventIndex = -1;
    uint32_t m_DirtyMask = kRebindCurves | kResortStates;
    int32_t m_WrapMode = kWrapModeDefault;
    int32_t m_BlendMode = 0;
    float m_StoppedTime = 0;
    float m_SavedWeight = 0;
    float m_RangeStart = 0;
    float m_RangeEnd = 0;
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateNode m_ClipNode;
    EngineString m_Name;
    EngineString m_ParentName;
    std::map<int, bool> m_MixingTransforms;
};
