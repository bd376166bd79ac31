#pragma once
// Playing the states a state machine chose: per motion set a two-input mixer (current state,
// next state) whose inputs are state mixers with one clip playable per blend-tree leaf. These
// build and promote the state mixers, advance a state's normalized time, weight its clips
// from its blend trees and keep their behaviour-message masks.
#include <cstdint>

#include "Runtime/Animation/Kinevo/StateMachine.h"
#include "Runtime/Animator/Director/Playable.h"

class AnimationMixerPlayable;
class AnimationPlayable;

namespace kinevo
{
enum StateSlot : int32_t
{
    kCurrentStateSlot = 0,
    kNextStateSlot = 1,
};

/// The slot's state mixer of a motion set (an input of its motion-set playable), or null.
/// State mixers, and what they mix, are made by this code alone and are animation playables.
AnimationPlayable* GetStateMixer(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot);
/// The input of a state mixer or motion-set playable at the port, or null.
AnimationPlayable* GetStateInput(const Playable& playable, int32_t port);
/// Fills the slot's record from the graph and the state's trees.
void ResolveStateSlot(StateSlotRecord& record, const StateMachineOutput& output, StateSlot slot,
                      const StateConstant& state, const MotionSetWorkspace& workspace);
/// The slot's record for the state, resolved again when any connection changed since it was,
/// or it was for another state, workspace or motion-set playables; null without a record.
inline const StateSlotRecord* GetStateSlot(StateMachineOutput& output, StateSlot slot, const StateConstant& state,
                                           const MotionSetWorkspace& workspace)
{
    StateSlotRecord& record = output.m_Slots[slot];
    if (!record.m_Sets)
        return nullptr;
    if (record.m_Version != Playable::GetConnectionVersion() || record.m_State != &state ||
        record.m_Workspace != &workspace || record.m_MotionSetPlayables != output.m_MotionSetPlayables)
        ResolveStateSlot(record, output, slot, state, workspace);
    return &record;
}

/// Which motion sets' state mixers an evaluation left with an input of weight other than 0,
/// as CountActiveStateInputs counts them: bit k for set k, where bit k of m_Known is set.
struct StateActivity
{
    uint64_t m_Known = 0;
    uint64_t m_Active = 0;
};

/// EvaluateState of a state whose slot record is lone, in a machine of at most one motion set.
void EvaluateLoneState(const StateSlotRecord& record, const ValueArrayConstant* parameters,
                       const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory,
                       StateMachineOutput& output, StateSlot slot, bool takeStart, bool resetMasks,
                       StateActivity* activity);
/// EvaluateState of any other state, from the slot's record or, without one, the graph.
void EvaluateStateMixers(const StateSlotRecord* record, const ValueArrayConstant* parameters,
                         const StateConstant& state, const StateMachineInput& input,
                         StateMachineMemory& memory, StateMachineOutput& output,
                         MotionSetWorkspace& workspace, StateSlot slot, bool takeStart, bool resetMasks,
                         StateActivity* activity);
/// Advances the slot's state by its speed and duration, weights its clips from its blend trees
/// and sets their settings, masks and timing, in one walk over each state mixer; takeStart
/// starts it where a goto request's dynamic transition asked. resetMasks first resets the
/// slot's masks to 128 as SetStateMessageMask does, within the same walk; activity, when
/// given, gets the walked motion sets' activity. Inline: each road is a call of its own,
/// sized to it.
inline void EvaluateState(const ValueArrayConstant* parameters, const StateConstant& state,
                          const StateMachineInput& input, StateMachineMemory& memory,
                          StateMachineOutput& output, MotionSetWorkspace& workspace, StateSlot slot,
                          bool takeStart, bool resetMasks = false, StateActivity* activity = nullptr)
{
    const StateSlotRecord* record = GetStateSlot(output, slot, state, workspace);
    // Most states play one clip in one motion set: their weights need neither the tree's
    // scratch nor a search of its leaves. A lone record has a mixer, so motion-set playables.
    if (record && record->m_Lone && memory.m_MotionSetCount <= 1)
        EvaluateLoneState(*record, parameters, state, input, memory, output, slot, takeStart, resetMasks,
                          activity);
    else
        EvaluateStateMixers(record, parameters, state, input, memory, output, workspace, slot, takeStart,
                            resetMasks, activity);
}
/// The state's blend trees, their weighted leaves left in the workspace's outputs for
/// EvaluateState's walk; the state's duration.
float EvaluateStateMotionSets(const StateConstant& state, MotionSetWorkspace& workspace,
                              const ValueArrayConstant* parameters, const StateMachineInput& input);
/// Makes the slot's state mixers; given the workspace the state will be weighed with, it
/// leaves the slot's record standing, as it would be resolved.
void BuildStatePlayables(const StateMachineConstant& stateMachine, const StateMachineInput& input,
                         StateMachineOutput& output, const StateMachineMemory& memory, StateSlot slot,
                         const MotionSetWorkspace* workspace = nullptr);
/// A mixer with one clip playable per leaf of the state's tree for the motion set, in leaf
/// order; a leaf whose clip is missing gets a clip playable without a clip, so input k is
/// always leaf k.
AnimationMixerPlayable* CreateStateMixer(const StateConstant& state, uint32_t motionSet,
                                         const ControllerClipOverrides& overrides, const ControllerClipTable& clips,
                                         memory::Allocator& allocator);
void PromoteNextStatePlayables(StateMachineOutput& output, StateMachineMemory& memory, memory::Allocator& allocator);
/// Clips of weight above 0 get the mask, the others 128.
void SetStateMessageMask(int32_t mask, const StateMachineMemory& memory, StateMachineOutput& output, StateSlot slot);
uint32_t CountActiveStateInputs(const StateMachineOutput& output, const StateMachineMemory& memory,
                                uint32_t motionSet, StateSlot slot);
/// Disconnects the playable at the port of parent and destroys it with its inputs.
void ReleaseStateInput(Playable& parent, int32_t port, memory::Allocator& allocator);
} // namespace kinevo
