#pragma once
// The playback of a state that plays one clip in its one motion set, inline so that a frame
// which plays two such states (a running transition) takes both in one call.
#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/StateMachine/StatePlayback.h"

namespace kinevo
{
inline float MotionSetWeight(const StateMachineInput& input, uint32_t motionSet)
{
    if (!input.m_MotionSetWeights)
        return motionSet == 0 ? 1.0f : 0.0f;
    return input.m_MotionSetWeights[motionSet];
}

[[gnu::always_inline]] inline float ClipLength(const AnimationClip* clip)
{
    const ClipMuscleConstant* constant = clip ? clip->GetValidMuscleClipConstant() : nullptr;
    return constant ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

/// A state's mirror and cycle offset this frame: its own or its parameters'.
struct StateLeafFrame
{
    bool m_Mirror;
    float m_Cycle;        ///< within [0, 1]
    float m_MirrorOffset; ///< half a cycle when mirrored
};

/// GetStateLeafFrame of a state that reads a mirror or cycle-offset parameter.
StateLeafFrame ReadStateLeafFrame(const StateConstant& state, const ValueArrayConstant* parameters,
                                  const ValueArray* values);

/// Inline: most states read neither parameter, and a blend state asks every frame.
[[gnu::always_inline]] inline StateLeafFrame GetStateLeafFrame(const StateConstant& state,
                                                               const ValueArrayConstant* parameters,
                                                               const ValueArray* values)
{
    if (state.m_MirrorParamID != 0 || state.m_CycleOffsetParamID != 0)
        return ReadStateLeafFrame(state, parameters, values);
    const float cycle = state.m_CycleOffset < 0.0f ? 0.0f : state.m_CycleOffset > 1.0f ? 1.0f : state.m_CycleOffset;
    return {state.m_Mirror, cycle, state.m_Mirror ? 0.5f : 0.0f};
}

/// The settings of a clip playable that a state sets whatever its leaf.
inline void SetStateSettings(AnimationClipPlayable& clip, const StateConstant& state)
{
    clip.m_StateValues.m_ShortNameHash = state.m_NameID;
    clip.m_StateValues.m_PathHash = state.m_PathID;
    clip.m_StateValues.m_FullPathHash = state.m_FullPathID;
    clip.m_StateValues.m_TagHash = state.m_TagID;
    clip.m_StateValues.m_Loop = state.m_Loop;
}

/// What a weighted leaf and its state set on the leaf's clip playable.
inline void SetLeafSettings(AnimationClipPlayable& clip, const StateConstant& state, float speedFactor,
                            bool leafMirror, float leafCycleOffset, bool mirror, float cycle,
                            float mirrorOffset)
{
    clip.m_Direction = state.m_Speed * speedFactor;
    clip.m_Mirror = mirror != leafMirror;
    clip.m_CycleOffset = cycle + leafCycleOffset + mirrorOffset;
    SetStateSettings(clip, state);
}

/// A state's frame as its clips take it.
struct StateTiming
{
    float m_Time, m_PreviousTime, m_Duration, m_Multiplier;
    int32_t m_FirstMessages;
};

/// The frame's timing of a clip playable that plays a clip of the length.
inline void SetClipTimes(AnimationClipPlayable& clip, const StateTiming& timing, const StateConstant& state,
                         const StateMachineMemory& memory, float length)
{
    clip.m_Time = timing.m_Time * length;
    clip.m_PreviousTime = timing.m_PreviousTime * length;
    clip.m_StateValues.m_NormalizedTime = timing.m_Time;
    clip.m_StateValues.m_Length = timing.m_Duration;
    clip.m_StateValues.m_Speed = state.m_Speed;
    clip.m_StateValues.m_SpeedParameterValue = timing.m_Multiplier;
    clip.m_WriteDefaultValues = state.m_WriteDefaultValues;
    clip.m_StateMachineMemory = &memory;
}

/// The frame's messages and timing of a clip playable that plays a clip of the length.
inline void SetClipTiming(AnimationClipPlayable& clip, float weight, const StateTiming& timing,
                          const StateConstant& state, const StateMachineMemory& memory, float length)
{
    if ((clip.m_ClipFlags & kNoStateMessage) && weight > 0.0f)
        clip.m_ClipFlags = timing.m_FirstMessages;
    SetClipTimes(clip, timing, state, memory, length);
}

inline void SetClipTiming(AnimationClipPlayable& clip, float weight, const StateTiming& timing,
                          const StateConstant& state, const StateMachineMemory& memory)
{
    SetClipTiming(clip, weight, timing, state, memory, ClipLength(clip.m_Clip));
}

/// The clip of the table entry, or null.
inline AnimationClip* TableClip(const ControllerClipTable& clips, uint32_t index)
{
    return clips.m_Entries && index < clips.m_Count ? clips.m_Entries[index].m_Clip : nullptr;
}

inline float& SlotPreviousTime(StateMachineMemory& memory, StateSlot slot)
{
    return slot == kCurrentStateSlot ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
}

/// What a state's advance and its lone clip read of the frame's input and memory: read once
/// for a frame that plays two states, since their stores to the playables could alias them.
struct StateFrameInput
{
    ControllerClipTable m_ClipTable;
    const float* m_MotionSetWeights;
    const ValueArray* m_Parameters;
    GotoStateRequest* m_GotoStateRequest;
    float m_DeltaTime, m_Speed;
    int32_t m_FirstMessages;
    bool m_MayGoto;    ///< false: the memory's goto state is known inactive
    bool m_ResetMasks; ///< the slot's masks are reset (there are motion sets)
};

/// resetMasks: the slot's masks are reset, and there are motion sets.
[[gnu::always_inline]] inline StateFrameInput GetStateFrameInput(const StateMachineInput& input, bool mayGoto,
                                                                 bool resetMasks)
{
    return {input.m_ClipTable,
            input.m_MotionSetWeights,
            input.m_Parameters,
            input.m_GotoStateRequest,
            input.m_DeltaTime,
            input.m_Speed,
            input.m_FirstEval == 1 ? kStateEnterMessages : kStateUpdateMessages,
            mayGoto,
            resetMasks};
}

/// Advances the slot's state by d, its duration at speed 1 (0 counts 1), and its speed: the
/// memory's multiplier, duration and normalized time, and the frame's timing of its clips.
[[gnu::always_inline]] inline StateTiming
AdvanceState(float d, const ValueArrayConstant* parameters, const StateConstant& state,
             const StateFrameInput& input, StateMachineMemory& memory, StateSlot slot, bool takeStart)
{
    if (d == 0.0f)
        d = 1.0f;
    float multiplier = 1.0f;
    if (state.m_SpeedParamID != 0)
    {
        bool found = false;
        const float value = ReadFloatParameter(parameters, input.m_Parameters, state.m_SpeedParamID, &found);
        multiplier = found ? value : multiplier;
    }
    const bool current = slot == kCurrentStateSlot;
    (current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = multiplier;
    const float h = multiplier * std::fabs(state.m_Speed) * input.m_Speed;
    const float duration = h == 0.0f ? std::numeric_limits<float>::infinity() : d / std::fabs(h);
    (current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration) = duration;
    const float advance = h * input.m_DeltaTime / d;

    float& previousField = SlotPreviousTime(memory, slot);
    GotoStateRequest* request = input.m_GotoStateRequest;
    float t, p = previousField;
    if (input.m_MayGoto && memory.m_ActiveGotoState && request &&
        request->m_StateID == kTransitionStartMarker)
    {
        t = request->m_NormalizedTime + request->m_TimeOffset / duration;
        p = t - advance;
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
    }
    else if (takeStart && request)
    {
        t = memory.m_NextStatePreviousTime + request->m_TimeOffset / duration;
        p = t - advance;
        request->m_TimeOffset = 0.0f;
    }
    else
        t = p + advance;
    previousField = t;
    return {t, p, duration, multiplier, input.m_FirstMessages};
}

[[gnu::always_inline]] inline StateTiming
AdvanceState(float d, const ValueArrayConstant* parameters, const StateConstant& state,
             const StateMachineInput& input, StateMachineMemory& memory, StateSlot slot, bool takeStart)
{
    return AdvanceState(d, parameters, state, GetStateFrameInput(input, true, false), memory, slot,
                        takeStart);
}

/// EvaluateLoneState's body, for callers that know some of its arguments: the one clip's port
/// weighs 1, the others 0. The slot's messages are the caller's to set; they are the returned
/// timing's first messages where they were none.
[[gnu::always_inline]] inline StateTiming PlayLoneState(const StateSlotRecord& record,
                                                        const ValueArrayConstant* parameters,
                                                        const StateConstant& state, const StateFrameInput& input,
                                                        StateMachineMemory& memory, StateSlot slot,
                                                        bool takeStart, StateActivity* activity)
{
    const StateSlotSet& lone = record.m_Sets[0];
    // The state's length is the table clip's; its clip playable most often plays that clip.
    const AnimationClip* loneClip = TableClip(input.m_ClipTable, record.m_LoneClipID);
    const float loneLength = ClipLength(loneClip);
    const StateTiming timing =
        AdvanceState(std::fabs(loneLength * record.m_LoneDuration) *
                         (input.m_MotionSetWeights ? input.m_MotionSetWeights[0] : 1.0f),
                     parameters, state, input, memory, slot, takeStart);
    const bool reset = input.m_ResetMasks;
    // Port 0, which a lone record always has, plays the lone clip at weight 1: a mask reset
    // there is followed by the first messages when it plays a clip.
    if (AnimationClipPlayable* clip = lone.m_Clips[0])
    {
        if (lone.m_LoneFixed)
        {
            clip->m_Direction = lone.m_LoneDirection;
            clip->m_Mirror = lone.m_LoneMirror;
            clip->m_CycleOffset = lone.m_LoneCycleOffset;
            SetStateSettings(*clip, state);
        }
        else
        {
            const BlendTreeNodeConstant& leaf = *lone.m_LoneLeaf;
            const StateLeafFrame frame = GetStateLeafFrame(state, parameters, input.m_Parameters);
            SetLeafSettings(*clip, state, lone.m_LoneSpeedFactor, leaf.m_Mirror, leaf.m_CycleOffset,
                            frame.m_Mirror, frame.m_Cycle, frame.m_MirrorOffset);
        }
        lone.m_Inputs[0].weight = 1.0f;
        if (const AnimationClip* played = clip->m_Clip)
        {
            if (reset || (clip->m_ClipFlags & kNoStateMessage))
                clip->m_ClipFlags = timing.m_FirstMessages;
            SetClipTimes(*clip, timing, state, memory, played == loneClip ? loneLength : ClipLength(played));
        }
        else if (reset)
            clip->m_ClipFlags = kNoStateMessage;
    }
    else
        lone.m_Inputs[0].weight = 1.0f;
    for (int32_t j = 1; j < lone.m_InputCount; ++j)
    {
        AnimationClipPlayable* clip = lone.m_Clips[j];
        if (reset && clip)
            clip->m_ClipFlags = kNoStateMessage;
        lone.m_Inputs[j].weight = 0.0f;
        if (clip && clip->m_Clip)
            SetClipTimes(*clip, timing, state, memory, ClipLength(clip->m_Clip));
    }
    // Port 0 weighs 1, and the record holds at least one port: set 0 is known and active.
    if (activity)
        *activity = {1, 1};
    return timing;
}

[[gnu::always_inline]] inline int32_t
PlayLoneState(const StateSlotRecord& record, const ValueArrayConstant* parameters, const StateConstant& state,
              const StateMachineInput& input, StateMachineMemory& memory, StateSlot slot, bool takeStart,
              bool resetMasks, StateActivity* activity)
{
    return PlayLoneState(record, parameters, state,
                         GetStateFrameInput(input, true, resetMasks && memory.m_MotionSetCount > 0), memory,
                         slot, takeStart, activity)
        .m_FirstMessages;
}
} // namespace kinevo
