#include "Runtime/Animator/StateMachine/StatePlayback.h"

#include "Runtime/Animator/StateMachine/LoneStatePlayback.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

namespace kinevo
{
namespace
{
uint32_t StateMotionSetCount(const StateConstant& state, const MotionSetWorkspace& workspace)
{
    return state.m_BlendTreeConstantIndexCount < workspace.m_MotionSetCount ? state.m_BlendTreeConstantIndexCount
                                                                             : workspace.m_MotionSetCount;
}

bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value)
{
    const uint32_t index = values ? FindValueIndex(constant, id) : kNoValueIndex;
    if (index == kNoValueIndex || constant->m_ValueArray[index].m_Index >= values->m_BoolCount)
        return false;
    value = values->m_BoolValues[constant->m_ValueArray[index].m_Index];
    return true;
}

/// The state's tree for the motion set when the workspace has the scratch to weigh it.
const BlendTreeConstant* WeighedTree(const StateConstant& state, const MotionSetWorkspace& workspace,
                                     uint32_t k)
{
    const BlendTreeConstant* tree = GetStateBlendTree(state, k);
    return tree && workspace.m_BlendTreeInputs[k] && workspace.m_BlendTreeOutputs[k] &&
                   workspace.m_BlendTreeWorkspaces[k]
               ? tree
               : nullptr;
}

} // namespace

StateLeafFrame ReadStateLeafFrame(const StateConstant& state, const ValueArrayConstant* parameters,
                                  const ValueArray* values)
{
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBoolParameter(parameters, values, state.m_MirrorParamID, mirror);
    float cycle = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
    {
        bool found = false;
        const float value = ReadFloatParameter(parameters, values, state.m_CycleOffsetParamID, &found);
        cycle = found ? value : cycle;
    }
    cycle = cycle < 0.0f ? 0.0f : cycle > 1.0f ? 1.0f : cycle;
    return {mirror, cycle, mirror ? 0.5f : 0.0f};
}

AnimationPlayable* GetStateInput(const Playable& playable, int32_t port)
{
    Playable* input = playable.GetInput(port);
    return IsRealPlayable(input) ? static_cast<AnimationPlayable*>(input) : nullptr;
}

AnimationPlayable* GetStateMixer(const StateMachineOutput& output, uint32_t motionSet, StateSlot slot)
{
    Playable* set = output.m_MotionSetPlayables ? output.m_MotionSetPlayables[motionSet] : nullptr;
    if (!set || set->GetInputCount() <= int32_t(slot))
        return nullptr;
    return GetStateInput(*set, int32_t(slot));
}

namespace
{
/// A slot's state mixer for one walk: from its record while that stands, else from the graph
/// (inputs and clips then null).
struct SlotMixer
{
    AnimationPlayable* m_Mixer = nullptr;
    int32_t m_InputCount = 0;
    PlayableInput* m_Inputs = nullptr;
    AnimationClipPlayable* const* m_Clips = nullptr;

    AnimationClipPlayable* ClipAt(int32_t port) const
    {
        if (m_Clips)
            return m_Clips[port];
        AnimationPlayable* input = GetStateInput(*m_Mixer, port);
        return input ? input->AsClipPlayable() : nullptr;
    }
    float WeightAt(int32_t port) const
    {
        return m_Inputs ? m_Inputs[port].weight : m_Mixer->GetInputWeight(port);
    }
    /// weight is never below 0.
    void SetWeight(int32_t port, float weight) const
    {
        if (m_Inputs)
            m_Inputs[port].weight = weight;
        else
            m_Mixer->SetInputWeight(port, weight);
    }
};

SlotMixer GetSlotMixer(const StateSlotRecord* record, const StateMachineOutput& output, uint32_t motionSet,
                       StateSlot slot)
{
    if (record && motionSet < record->m_SetCount && record->m_Sets[motionSet].m_InputCount >= 0)
    {
        const StateSlotSet& set = record->m_Sets[motionSet];
        return {static_cast<AnimationPlayable*>(set.m_Mixer), set.m_InputCount, set.m_Inputs, set.m_Clips};
    }
    SlotMixer mixer;
    mixer.m_Mixer = GetStateMixer(output, motionSet, slot);
    mixer.m_InputCount = mixer.m_Mixer ? mixer.m_Mixer->GetInputCount() : 0;
    return mixer;
}
} // namespace

namespace
{
/// The part of a slot's record for the motion set that the state's tree gives.
void ResolveSlotTrees(StateSlotSet& set, const StateConstant& state, const MotionSetWorkspace& workspace, uint32_t k)
{
    set.m_Tree = GetStateBlendTree(state, k);
    set.m_Weighed = k < workspace.m_MotionSetCount && WeighedTree(state, workspace, k);
    set.m_LoneLeaf = set.m_Weighed && workspace.m_BlendTreeOutputs[k]->m_LeafCapacity > 0
                         ? GetLoneClipLeaf(*set.m_Tree, *workspace.m_BlendTreeWorkspaces[k])
                         : nullptr;
    set.m_LoneSpeedFactor =
        set.m_LoneLeaf && set.m_LoneLeaf->m_Duration != 0.0f ? 1.0f / set.m_LoneLeaf->m_Duration : 1.0f;
    set.m_LoneFixed = set.m_LoneLeaf && state.m_MirrorParamID == 0 && state.m_CycleOffsetParamID == 0;
    if (set.m_LoneFixed)
    {
        const StateLeafFrame frame = GetStateLeafFrame(state, nullptr, nullptr);
        set.m_LoneDirection = state.m_Speed * set.m_LoneSpeedFactor;
        set.m_LoneMirror = frame.m_Mirror != set.m_LoneLeaf->m_Mirror;
        set.m_LoneCycleOffset = frame.m_Cycle + set.m_LoneLeaf->m_CycleOffset + frame.m_MirrorOffset;
    }
}
} // namespace

namespace
{
/// Begins a record of the state: its version, playables and trees.
void StartSlotRecord(StateSlotRecord& record, const StateMachineOutput& output, const StateConstant& state,
                     const MotionSetWorkspace& workspace)
{
    // What a record holds of the state's trees follows from the state and the workspace alone:
    // a record of both finds only the graph again.
    const bool treesStand = record.m_State == &state && record.m_Workspace == &workspace;
    record.m_Version = Playable::GetConnectionVersion();
    record.m_MotionSetPlayables = output.m_MotionSetPlayables;
    record.m_State = &state;
    record.m_Workspace = &workspace;
    for (uint32_t k = 0; !treesStand && k < record.m_SetCount; ++k)
        ResolveSlotTrees(record.m_Sets[k], state, workspace, k);
}

/// The part of a slot's record for the motion set that the graph gives.
void ResolveSlotGraph(StateSlotSet& set, const StateSlotRecord& record, const StateMachineOutput& output,
                      StateSlot slot, uint32_t k)
{
    set.m_Set = output.m_MotionSetPlayables ? output.m_MotionSetPlayables[k] : nullptr;
    AnimationPlayable* mixer = GetStateMixer(output, k, slot);
    set.m_Mixer = mixer;
    set.m_InputCount = mixer ? mixer->GetInputCount() : 0;
    set.m_Inputs = mixer ? mixer->GetInputRecords() : nullptr;
    if (uint32_t(set.m_InputCount) > record.m_PortCapacity)
    {
        set.m_InputCount = -1;
        return;
    }
    for (int32_t j = 0; j < set.m_InputCount; ++j)
    {
        AnimationPlayable* input = GetStateInput(*mixer, j);
        set.m_Clips[j] = input ? input->AsClipPlayable() : nullptr;
    }
}

void FinishSlotRecord(StateSlotRecord& record, const StateConstant& state, const MotionSetWorkspace& workspace)
{
    const StateSlotSet* first = record.m_SetCount > 0 ? &record.m_Sets[0] : nullptr;
    record.m_Lone =
        first && StateMotionSetCount(state, workspace) == 1 && first->m_LoneLeaf && first->m_InputCount > 0;
    record.m_LoneClipID = record.m_Lone ? first->m_LoneLeaf->m_ClipID : 0;
    record.m_LoneDuration = record.m_Lone ? first->m_LoneLeaf->m_Duration : 0.0f;
}
} // namespace

void ResolveStateSlot(StateSlotRecord& record, const StateMachineOutput& output, StateSlot slot,
                      const StateConstant& state, const MotionSetWorkspace& workspace)
{
    StartSlotRecord(record, output, state, workspace);
    for (uint32_t k = 0; k < record.m_SetCount; ++k)
        ResolveSlotGraph(record.m_Sets[k], record, output, slot, k);
    FinishSlotRecord(record, state, workspace);
}

void ReleaseStateInput(Playable& parent, int32_t port, memory::Allocator& allocator)
{
    AnimationPlayable* input = GetStateInput(parent, port);
    if (!input)
        return;
    AnimationPlayable::DisconnectPlayable(&parent, port);
    input->DestroyTree(allocator);
}

namespace
{
/// CreateStateMixer; made, when given, gets the clip playables connected, in port order, as
/// far as it holds them, and their count, or −1 when one failed to connect.
AnimationMixerPlayable* MakeStateMixer(const StateConstant& state, uint32_t motionSet,
                                       const ControllerClipOverrides& overrides, const ControllerClipTable& clips,
                                       memory::Allocator& allocator, AnimationClipPlayable** made,
                                       uint32_t capacity, int32_t& madeCount)
{
    madeCount = 0;
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    const BlendTreeConstant* tree = GetStateBlendTree(state, motionSet);
    if (!mixer || !tree || tree->m_NodeArray.IsNull())
        return mixer;
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
        if (!node || !node->IsLeaf())
            continue;
        AnimationClip* clip =
            clips.m_Entries && node->m_ClipID < clips.m_Count ? clips.m_Entries[node->m_ClipID].m_Clip : nullptr;
        for (uint32_t k = 0; clip && k < overrides.m_Count; ++k)
            if (overrides.m_Entries[k].m_ClipInstanceID == clip->GetInstanceID())
            {
                if (AnimationClip* replacement = overrides.m_Entries[k].m_Clip)
                    clip = replacement;
                break;
            }
        AnimationClipPlayable* playable = NewAnimationPlayable<AnimationClipPlayable>(allocator);
        if (!playable)
            break;
        playable->m_Clip = clip;
        playable->SetPlayState(0);
        const bool connected = AnimationPlayable::ConnectKnownPlayables(playable, mixer, 0, -1);
        if (!made || madeCount < 0)
            continue;
        if (!connected)
            madeCount = -1;
        else if (uint32_t(madeCount) < capacity)
            made[madeCount++] = playable;
        else
            ++madeCount;
    }
    return mixer;
}
} // namespace

AnimationMixerPlayable* CreateStateMixer(const StateConstant& state, uint32_t motionSet,
                                         const ControllerClipOverrides& overrides, const ControllerClipTable& clips,
                                         memory::Allocator& allocator)
{
    int32_t madeCount = 0;
    return MakeStateMixer(state, motionSet, overrides, clips, allocator, nullptr, 0, madeCount);
}

namespace
{
/// Nothing was connected or disconnected anywhere since the record was resolved, under the
/// same motion-set playables: its mixers, input records and clips are where it says.
bool SlotGraphStands(const StateSlotRecord& record, const StateMachineOutput& output)
{
    return record.m_Sets && record.m_Version == Playable::GetConnectionVersion() &&
           record.m_MotionSetPlayables == output.m_MotionSetPlayables;
}

/// Each set's port for the slot holds the state mixer the record holds for it, under the same
/// motion-set playable.
bool HoldsSlotMixers(const StateSlotRecord& record, const StateMachineOutput& output, StateSlot slot)
{
    for (uint32_t k = 0; k < record.m_SetCount; ++k)
    {
        const StateSlotSet& set = record.m_Sets[k];
        if (set.m_Set != (output.m_MotionSetPlayables ? output.m_MotionSetPlayables[k] : nullptr) ||
            set.m_Mixer != GetStateMixer(output, k, slot))
            return false;
    }
    return true;
}

/// HoldsSlotMixers of a record that stood before a build of the other slot, after it: the build
/// appends empty ports past the record's and rewires only the other slot's, and what it destroys
/// stays at its ports, so each port of the record's slot still holds what it held.
bool HoldsSlotSets(const StateSlotRecord& record, const StateMachineOutput& output)
{
    for (uint32_t k = 0; k < record.m_SetCount; ++k)
        if (record.m_Sets[k].m_Set != (output.m_MotionSetPlayables ? output.m_MotionSetPlayables[k] : nullptr))
            return false;
    return true;
}
} // namespace

void BuildStatePlayables(const StateMachineConstant& stateMachine, const StateMachineInput& input,
                         StateMachineOutput& output, const StateMachineMemory& memory, StateSlot slot,
                         const MotionSetWorkspace* workspace)
{
    const StateConstant* state = GetState(
        stateMachine, slot == kCurrentStateSlot ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (!state || !input.m_Allocator || !output.m_MotionSetPlayables)
        return;
    const StateSlot otherSlot = slot == kCurrentStateSlot ? kNextStateSlot : kCurrentStateSlot;
    StateSlotRecord& other = output.m_Slots[otherSlot];
    const bool otherStood = SlotGraphStands(other, output);
    // With the workspace, the slot's record of one motion set is filled from the mixer and
    // clips made here, as a resolve after the build would fill it from the graph.
    StateSlotRecord& record = output.m_Slots[slot];
    StateSlotSet* fill = workspace && record.m_Sets && record.m_SetCount == 1 && memory.m_MotionSetCount == 1
                             ? &record.m_Sets[0]
                             : nullptr;
    AnimationMixerPlayable* filled = nullptr;
    int32_t madeCount = -1;
    {
        PlayableChangeBatch batch;
        for (uint32_t k = 0; k < memory.m_MotionSetCount; ++k)
        {
            Playable* set = output.m_MotionSetPlayables[k];
            if (!set)
                continue;
            while (set->GetInputCount() <= int32_t(slot))
                AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
            ReleaseStateInput(*set, int32_t(slot), *input.m_Allocator);
            AnimationMixerPlayable* mixer =
                MakeStateMixer(*state, k, input.m_ClipOverrides, input.m_ClipTable, *input.m_Allocator,
                               fill ? fill->m_Clips : nullptr, fill ? record.m_PortCapacity : 0, madeCount);
            if (mixer && AnimationPlayable::ConnectPlayables(mixer, set, 0, int32_t(slot)))
                filled = mixer;
        }
    }
    // Only the slot's ports and the playables made for it changed: the other slot's record,
    // if it stood, stands under the same sets.
    if (otherStood && HoldsSlotSets(other, output))
        other.m_Version = Playable::GetConnectionVersion();
    if (!fill)
        return;
    StartSlotRecord(record, output, *state, *workspace);
    if (filled && madeCount >= 0 && madeCount == filled->GetInputCount())
    {
        fill->m_Set = output.m_MotionSetPlayables[0];
        fill->m_Mixer = filled;
        fill->m_InputCount = uint32_t(madeCount) > record.m_PortCapacity ? -1 : madeCount;
        fill->m_Inputs = filled->GetInputRecords();
    }
    else
        ResolveSlotGraph(*fill, record, output, slot, 0);
    FinishSlotRecord(record, *state, *workspace);
}

namespace
{
/// Word by word: std::swap copies the record through the stack in string moves, which are
/// slow to start at this size.
void SwapSlotRecords(StateSlotRecord& a, StateSlotRecord& b)
{
    static_assert(std::is_trivially_copyable_v<StateSlotRecord> && sizeof(StateSlotRecord) % sizeof(uint64_t) == 0,
                  "a record is plain words");
    unsigned char* x = reinterpret_cast<unsigned char*>(&a);
    unsigned char* y = reinterpret_cast<unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(StateSlotRecord); i += sizeof(uint64_t))
    {
        uint64_t u, v;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        std::memcpy(x + i, &v, sizeof v);
        std::memcpy(y + i, &u, sizeof u);
    }
}
} // namespace

void PromoteNextStatePlayables(StateMachineOutput& output, StateMachineMemory& memory, memory::Allocator& allocator)
{
    const bool nextStood = SlotGraphStands(output.m_Slots[kNextStateSlot], output);
    {
        PlayableChangeBatch batch;
        for (uint32_t k = 0; output.m_MotionSetPlayables && k < memory.m_MotionSetCount; ++k)
        {
            Playable* set = output.m_MotionSetPlayables[k];
            if (!set || set->GetInputCount() <= 1)
                continue;
            ReleaseStateInput(*set, kCurrentStateSlot, allocator);
            if (Playable* next = set->GetInput(kNextStateSlot))
            {
                AnimationPlayable::DisconnectPlayable(set, kNextStateSlot);
                AnimationPlayable::ConnectPlayables(next, set, 0, kCurrentStateSlot);
            }
        }
    }
    // The next state's record, its trees standing, goes with it to the current slot. The
    // moves above changed only the motion-set playables' ports and the mixers' outputs: a
    // record that stood before them stands where each set's port 0 now holds its mixer.
    // The former current record finds its graph again.
    SwapSlotRecords(output.m_Slots[kCurrentStateSlot], output.m_Slots[kNextStateSlot]);
    StateSlotRecord& current = output.m_Slots[kCurrentStateSlot];
    current.m_Version =
        nextStood && HoldsSlotMixers(current, output, kCurrentStateSlot) ? Playable::GetConnectionVersion() : 0;
    output.m_Slots[kNextStateSlot].m_Version = 0;
    memory.m_TransitionCompleted = false;
}

void SetStateMessageMask(int32_t mask, const StateMachineMemory& memory, StateMachineOutput& output, StateSlot slot)
{
    for (uint32_t k = 0; output.m_MotionSetPlayables && k < memory.m_MotionSetCount; ++k)
    {
        AnimationPlayable* mixer = GetStateMixer(output, k, slot);
        if (!mixer)
            return;
        // Only clip playables keep a mask; the reset to none reads no weights.
        const int32_t n = mixer->GetInputCount();
        for (int32_t j = 0; j < n; ++j)
            if (AnimationPlayable* input = GetStateInput(*mixer, j))
                if (AnimationClipPlayable* clip = input->AsClipPlayable())
                    clip->m_ClipFlags =
                        mask == kNoStateMessage || mixer->GetInputWeight(j) > 0.0f ? mask : kNoStateMessage;
    }
}

uint32_t CountActiveStateInputs(const StateMachineOutput& output, const StateMachineMemory& memory,
                                uint32_t motionSet, StateSlot slot)
{
    if (slot == kCurrentStateSlot && memory.m_InInterruptedTransition)
        return 1;
    const AnimationPlayable* mixer = GetStateMixer(output, motionSet, slot);
    uint32_t active = 0;
    const int32_t n = mixer ? mixer->GetInputCount() : 0;
    for (int32_t j = 0; j < n; ++j)
        active += mixer->GetInputWeight(j) != 0.0f ? 1 : 0;
    return active;
}

namespace
{
/// The state's tree for the motion set and whether the workspace weighs it, from the slot's
/// record where it holds the set.
const BlendTreeConstant* SetTree(const StateSlotRecord* record, const StateConstant& state,
                                 const MotionSetWorkspace& workspace, uint32_t k, bool& weighed)
{
    if (record && k < record->m_SetCount)
    {
        weighed = record->m_Sets[k].m_Weighed;
        return record->m_Sets[k].m_Tree;
    }
    weighed = WeighedTree(state, workspace, k) != nullptr;
    return GetStateBlendTree(state, k);
}

float WeighMotionSets(const StateConstant& state, MotionSetWorkspace& workspace, const ValueArrayConstant* parameters,
                      const StateMachineInput& input, const StateSlotRecord* record)
{
    const uint32_t sets = StateMotionSetCount(state, workspace);
    float duration = 0.0f;
    for (uint32_t k = 0; k < sets; ++k)
    {
        bool weighed = false;
        const BlendTreeConstant* tree = SetTree(record, state, workspace, k, weighed);
        if (!weighed)
            continue;
        BlendTreeInput* treeInput = workspace.m_BlendTreeInputs[k];
        BlendTreeOutput* treeOutput = workspace.m_BlendTreeOutputs[k];
        treeInput->m_Constant = parameters;
        treeInput->m_Values = input.m_Parameters;
        const BlendTreeNodeConstant* lone = record && k < record->m_SetCount ? record->m_Sets[k].m_LoneLeaf : nullptr;
        if (lone)
            WeighLoneClip(*lone, *treeOutput, *workspace.m_BlendTreeWorkspaces[k], input.m_ClipTable);
        else if (record && k < record->m_SetCount)
            // A state's tree is weighed again only when a value or clip length it read changed.
            EvaluateBlendTree(*tree, *treeInput, *treeOutput, *workspace.m_BlendTreeWorkspaces[k],
                              input.m_ClipTable, record->m_Sets[k].m_TreeMemo);
        else
            EvaluateBlendTree(*tree, *treeInput, *treeOutput, *workspace.m_BlendTreeWorkspaces[k],
                              input.m_ClipTable);
        float later = 1.0f;
        for (uint32_t o = k + 1; o < sets; ++o)
            if (GetStateBlendTree(state, o))
                later *= 1.0f - MotionSetWeight(input, o);
        duration += later * treeOutput->m_Duration * MotionSetWeight(input, k);
    }
    return duration;
}
} // namespace

float EvaluateStateMotionSets(const StateConstant& state, MotionSetWorkspace& workspace,
                              const ValueArrayConstant* parameters, const StateMachineInput& input)
{
    return WeighMotionSets(state, workspace, parameters, input, nullptr);
}

void EvaluateLoneState(const StateSlotRecord& record, const ValueArrayConstant* parameters,
                       const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory,
                       StateMachineOutput& output, StateSlot slot, bool takeStart, bool resetMasks,
                       StateActivity* activity)
{
    const int32_t messages =
        PlayLoneState(record, parameters, state, input, memory, slot, takeStart, resetMasks, activity);
    int32_t& slotMessages =
        slot == kCurrentStateSlot ? output.m_CurrentStateMessages : output.m_NextStateMessages;
    if (slotMessages == kNoStateMessage)
        slotMessages = messages;
}

namespace
{
/// The port of the weighted leaf at leaf; past every port where the weighted leaves end.
[[gnu::always_inline]] inline int64_t LeafPort(const BlendTreeLeaf* leaf, const BlendTreeLeaf* leafEnd)
{
    return leaf != leafEnd && leaf->m_ClipIndex != -1 ? int64_t(leaf->m_LeafNumber)
                                                       : std::numeric_limits<int64_t>::max();
}

/// The port's weight from the weighted leaves, which come in port order from leaf (moved on
/// to the port's, leafPort its LeafPort), and its clip's leaf settings; a port without a
/// weighted leaf weighs 0.
[[gnu::always_inline]] inline float PlayPortLeaf(AnimationClipPlayable* clip, const BlendTreeLeaf*& leaf,
                                                 const BlendTreeLeaf* leafEnd, int64_t& leafPort, int32_t port,
                                                 const StateConstant& state, const StateLeafFrame& frame)
{
    while (leafPort < port)
        leafPort = LeafPort(++leaf, leafEnd);
    if (leafPort != port)
        return 0.0f;
    if (clip)
        SetLeafSettings(*clip, state, leaf->m_SpeedFactor, leaf->m_Mirror, leaf->m_CycleOffset, frame.m_Mirror,
                        frame.m_Cycle, frame.m_MirrorOffset);
    return leaf->m_Weight >= 0.0f ? leaf->m_Weight : 0.0f;
}

/// EvaluateStateMixers for a state of one weighed motion set whose record holds its mixer's
/// ports, in a machine of at most one motion set: the walk without the graph's fallbacks.
/// Every setting and timing is written again each frame, as the full walk writes them.
[[gnu::always_inline]] inline void PlayWeighedSet(const StateSlotSet& set, const ValueArrayConstant* parameters,
                                                  const StateConstant& state, const StateMachineInput& input,
                                                  StateMachineMemory& memory, MotionSetWorkspace& workspace,
                                                  int32_t& slotMessages, StateSlot slot, bool takeStart,
                                                  bool reset, StateActivity* activity)
{
    BlendTreeInput& treeInput = *workspace.m_BlendTreeInputs[0];
    BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputs[0];
    treeInput.m_Constant = parameters;
    treeInput.m_Values = input.m_Parameters;
    if (set.m_LoneLeaf)
        WeighLoneClip(*set.m_LoneLeaf, treeOutput, *workspace.m_BlendTreeWorkspaces[0], input.m_ClipTable);
    else
        EvaluateBlendTree(*set.m_Tree, treeInput, treeOutput, *workspace.m_BlendTreeWorkspaces[0], input.m_ClipTable,
                          set.m_TreeMemo);
    // One set: no later sets' product, and the sum starts from 0 as WeighMotionSets' does.
    const StateTiming timing = AdvanceState(0.0f + treeOutput.m_Duration * MotionSetWeight(input, 0), parameters,
                                            state, input, memory, slot, takeStart);
    const StateLeafFrame frame = GetStateLeafFrame(state, parameters, input.m_Parameters);
    const BlendTreeLeaf* leaf = treeOutput.m_Leaves;
    const BlendTreeLeaf* const leafEnd = leaf + treeOutput.m_LeafCapacity;
    int64_t leafPort = LeafPort(leaf, leafEnd);
    // Read once: the clips' stores could otherwise be the record's for all the compiler knows.
    AnimationClipPlayable* const* const clips = set.m_Clips;
    PlayableInput* const inputs = set.m_Inputs;
    const int32_t n = set.m_InputCount;
    bool active = false;
    for (int32_t j = 0; j < n; ++j)
    {
        AnimationClipPlayable* clip = clips[j];
        if (reset && clip)
            clip->m_ClipFlags = kNoStateMessage;
        const float weight = PlayPortLeaf(clip, leaf, leafEnd, leafPort, j, state, frame);
        inputs[j].weight = weight;
        active = active || weight != 0.0f;
        if (clip && clip->m_Clip)
            SetClipTiming(*clip, weight, timing, state, memory);
    }
    if (activity)
        *activity = {1, uint64_t(active)};
    if (slotMessages == kNoStateMessage)
        slotMessages = timing.m_FirstMessages;
}

// One walk over each state mixer's inputs: the mask reset, the blend-tree weights and leaf
// settings, then the messages and timing; each clip's steps keep their order.
[[gnu::noinline]] void WalkStateMixers(const StateSlotRecord* record, const ValueArrayConstant* parameters,
                                       const StateConstant& state, const StateMachineInput& input,
                                       StateMachineMemory& memory, StateMachineOutput& output,
                                       MotionSetWorkspace& workspace, StateSlot slot, bool takeStart,
                                       bool resetMasks, StateActivity* activity)
{
    const uint32_t sets = StateMotionSetCount(state, workspace);
    const uint32_t masked = output.m_MotionSetPlayables ? memory.m_MotionSetCount : 0;
    int32_t& slotMessages =
        slot == kCurrentStateSlot ? output.m_CurrentStateMessages : output.m_NextStateMessages;
    const StateTiming timing = AdvanceState(WeighMotionSets(state, workspace, parameters, input, record),
                                            parameters, state, input, memory, slot, takeStart);
    bool reset = resetMasks;
    if (activity)
        *activity = StateActivity();
    const StateLeafFrame frame = GetStateLeafFrame(state, parameters, input.m_Parameters);
    for (uint32_t k = 0; k < sets || (reset && k < masked); ++k)
    {
        const SlotMixer slotMixer = GetSlotMixer(record, output, k, slot);
        AnimationPlayable* mixer = slotMixer.m_Mixer;
        // A mask reaches the motion sets before the first without a state mixer.
        reset = reset && k < masked && mixer;
        const int32_t n = slotMixer.m_InputCount;
        const bool played = k < sets;
        bool weighs = false;
        const BlendTreeConstant* tree = played ? SetTree(record, state, workspace, k, weighs) : nullptr;
        const BlendTreeOutput* weighed = tree && weighs ? workspace.m_BlendTreeOutputs[k] : nullptr;
        const bool timed = tree && n > 0;
        const BlendTreeLeaf* leaf = weighed ? weighed->m_Leaves : nullptr;
        const BlendTreeLeaf* leafEnd = leaf ? leaf + weighed->m_LeafCapacity : nullptr;
        int64_t leafPort = LeafPort(leaf, leafEnd);
        bool active = false;
        for (int32_t j = 0; j < n; ++j)
        {
            AnimationClipPlayable* clip = slotMixer.ClipAt(j);
            if (reset && clip)
                clip->m_ClipFlags = kNoStateMessage;
            float weight;
            if (!weighed)
                weight = slotMixer.WeightAt(j);
            else
            {
                weight = PlayPortLeaf(clip, leaf, leafEnd, leafPort, j, state, frame);
                slotMixer.SetWeight(j, weight);
            }
            active = active || weight != 0.0f;
            if (timed && clip && clip->m_Clip)
                SetClipTiming(*clip, weight, timing, state, memory);
        }
        if (played && mixer && n == 0 && !state.m_WriteDefaultValues && input.m_Allocator)
        {
            // The state holds the pose it starts from.
            if (AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(*input.m_Allocator))
            {
                pose->SetCapturePending(true);
                AnimationPlayable::ConnectPlayables(pose, mixer, 0, -1);
                active = mixer->GetInputWeight(0) != 0.0f;
            }
        }
        if (activity && k < 64)
        {
            activity->m_Known |= uint64_t(1) << k;
            activity->m_Active |= uint64_t(active) << k;
        }
        if (played && slotMessages == kNoStateMessage)
            slotMessages = timing.m_FirstMessages;
    }
}
} // namespace

void EvaluateStateMixers(const StateSlotRecord* record, const ValueArrayConstant* parameters,
                         const StateConstant& state, const StateMachineInput& input,
                         StateMachineMemory& memory, StateMachineOutput& output,
                         MotionSetWorkspace& workspace, StateSlot slot, bool takeStart, bool resetMasks,
                         StateActivity* activity)
{
    // A blend state: one set that the workspace weighs and whose ports the record holds. Any
    // other state's walk is a call of its own, whose registers this road does not save.
    const uint32_t masked = output.m_MotionSetPlayables ? memory.m_MotionSetCount : 0;
    if (!record || StateMotionSetCount(state, workspace) != 1 || masked > 1 || record->m_SetCount == 0 ||
        !record->m_Sets[0].m_Weighed || record->m_Sets[0].m_InputCount <= 0)
        return WalkStateMixers(record, parameters, state, input, memory, output, workspace, slot, takeStart,
                               resetMasks, activity);
    PlayWeighedSet(record->m_Sets[0], parameters, state, input, memory, workspace,
                   slot == kCurrentStateSlot ? output.m_CurrentStateMessages : output.m_NextStateMessages, slot,
                   takeStart, resetMasks && masked > 0, activity);
}
} // namespace kinevo
