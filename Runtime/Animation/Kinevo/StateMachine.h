#pragma once
// The per-state-machine runtime records that the controller creates with its memory and
// workspace: the state machine's memory, its output to the controller playable and its
// workspace of blend-tree scratch, one entry per motion set.
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Kinevo/BlendTree.h"
#include "Runtime/Animation/Kinevo/ControllerMemory.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class AnimationClipPlayable;
class Playable;
struct PlayableInput;

namespace kinevo
{
/// Behaviour-message masks: bits 1 enter, 2 exit, 4 update, 8 move, 16 IK, 32 state-machine
/// enter, 64 state-machine exit; 128 means no message.
constexpr int32_t kNoStateMessage = 128;
constexpr int32_t kStateEnterMessages = 25;  ///< enter, move, IK
constexpr int32_t kStateExitMessages = 26;   ///< exit, move, IK
constexpr int32_t kStateUpdateMessages = 28; ///< update, move, IK
constexpr int32_t kStateMachineEnterMessage = 32;
constexpr int32_t kStateMachineExitMessage = 64;
/// The request state ID a starting transition leaves for the next state's evaluation.
constexpr uint32_t kTransitionStartMarker = 0;

/// The controller playable's channel to the state-machine behaviours.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    /// False once a behaviour destroyed or disabled what is being evaluated.
    virtual bool MayContinue() const = 0;
    virtual bool HasBehaviours() const = 0;
    /// OnStateMachineEnter for mask 32, OnStateMachineExit for 64.
    virtual void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) = 0;
};

/// A clip's instance ID and the clip that plays in its place.
struct ControllerClipOverride
{
    int32_t m_ClipInstanceID = 0;
    PPtr<AnimationClip> m_Clip;
};

struct ControllerClipOverrides
{
    const ControllerClipOverride* m_Entries = nullptr;
    uint32_t m_Count = 0;
};

/// What the controller playable hands one state machine each frame.
struct StateMachineInput
{
    float m_DeltaTime = 0;
    ControllerClipOverrides m_ClipOverrides;
    ControllerClipTable m_ClipTable;
    float m_Speed = 1;
    const ValueArray* m_Parameters = nullptr;
    const float* m_MotionSetWeights = nullptr; ///< one per motion set
    GotoStateRequest* m_GotoStateRequest = nullptr;
    uint32_t m_FirstEval = 0;
    IStateMachineBehaviourSender* m_Sender = nullptr;
    int32_t m_LayerIndex = 0;
    memory::Allocator* m_Allocator = nullptr;
};

struct MotionSetWorkspace;

/// A slot's state mixer of one motion set as the state playback last resolved it.
struct StateSlotSet
{
    Playable* m_Set = nullptr;          ///< the motion-set playable it was resolved under
    Playable* m_Mixer = nullptr;        ///< the slot's input there; null: none
    PlayableInput* m_Inputs = nullptr;  ///< the mixer's input records
    int32_t m_InputCount = 0;           ///< −1: more ports than the record holds
    AnimationClipPlayable** m_Clips = nullptr; ///< per port the clip playable there, else null
    const BlendTreeConstant* m_Tree = nullptr; ///< the state's tree for the set, or null
    bool m_Weighed = false;                    ///< the workspace has the scratch to weigh it
    const BlendTreeNodeConstant* m_LoneLeaf = nullptr; ///< the tree's GetLoneClipLeaf when weighed
    float m_LoneSpeedFactor = 1;                       ///< that leaf's speed factor
    /// The state reads neither mirror nor cycle offset from a parameter: its lone clip's
    /// speed, mirror and cycle offset are those below.
    bool m_LoneFixed = false;
    bool m_LoneMirror = false;
    float m_LoneCycleOffset = 0;
    float m_LoneDirection = 1;
    /// The last weighing of the tree through this record; a cache, kept by the weighing.
    mutable BlendTreeMemo m_TreeMemo;
};

/// A slot's state mixers and their clip playables, so that each frame's walk writes weights
/// and timing without finding them again through the graph; resolved again whenever any
/// connection changed since, but for the promotion's and the mixer builds' own, which leave
/// a record they did not touch standing.
struct StateSlotRecord
{
    uint64_t m_Version = 0; ///< the playable connection version it stands at; 0: never
    Playable* const* m_MotionSetPlayables = nullptr;
    const StateConstant* m_State = nullptr; ///< the state whose trees it holds
    const MotionSetWorkspace* m_Workspace = nullptr;
    uint32_t m_SetCount = 0;
    uint32_t m_PortCapacity = 0;
    StateSlotSet* m_Sets = nullptr;
    /// The state plays one clip in its one motion set, whose mixer has a port: its frame
    /// reads only this record, the state and the clip. Below, that leaf's clip index and duration.
    bool m_Lone = false;
    uint32_t m_LoneClipID = 0;
    float m_LoneDuration = 0;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int32_t m_CurrentStateMessages = kNoStateMessage;
    int32_t m_NextStateMessages = kNoStateMessage;
    /// One two-input mixer per motion set (current state, next state); set by the controller
    /// playable.
    Playable** m_MotionSetPlayables = nullptr;
    bool m_Interrupted = false;
    StateSlotRecord m_Slots[2]; ///< the current and the next state's
};

/// Per motion set a blend-tree input, output and workspace.
struct MotionSetWorkspace
{
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
    uint32_t m_MotionSetCount = 0;
};

/// A parameter value a condition read: where it is and its bits (size 1 for a bool, else 4).
struct ParameterRead
{
    const void* m_Where;
    uint32_t m_Bits;
    uint32_t m_Size; ///< 1 (a bool) or 4 (an int or a float)
};

/// What a transition list's test reads through: the list, the parameters and the value arrays
/// as they were (a resized array moves the values). Offsets from m_Values name the arrays as
/// their addresses do, without resolving them.
struct TransitionListKey
{
    const OffsetPtr<TransitionConstant>* m_Transitions = nullptr; ///< null: no list
    uint32_t m_Count = 0;
    const ValueArrayConstant* m_Parameters = nullptr;
    const ValueArray* m_Values = nullptr;
    int64_t m_ArrayOffsets[3] = {};
    uint32_t m_ArrayCounts[3] = {};
};

/// The key a test of the list over these parameters and values reads through now.
inline TransitionListKey MakeTransitionListKey(const OffsetPtr<TransitionConstant>* transitions, uint32_t count,
                                               const ValueArrayConstant* parameters, const ValueArray& values)
{
    return {transitions,
            count,
            parameters,
            &values,
            {values.m_BoolValues.GetOffset(), values.m_IntValues.GetOffset(), values.m_FloatValues.GetOffset()},
            {values.m_BoolCount, values.m_IntCount, values.m_FloatCount}};
}

/// The key is the one MakeTransitionListKey gives now. The values are read as each compare
/// asks, so that a key that differs early reads little.
inline bool TransitionListKeyMatches(const TransitionListKey& key, const OffsetPtr<TransitionConstant>* transitions,
                                     uint32_t count, const ValueArrayConstant* parameters, const ValueArray& values)
{
    return key.m_Transitions == transitions && key.m_Count == count && key.m_Parameters == parameters &&
           key.m_Values == &values && key.m_ArrayOffsets[0] == values.m_BoolValues.GetOffset() &&
           key.m_ArrayOffsets[1] == values.m_IntValues.GetOffset() &&
           key.m_ArrayOffsets[2] == values.m_FloatValues.GetOffset() && key.m_ArrayCounts[0] == values.m_BoolCount &&
           key.m_ArrayCounts[1] == values.m_IntCount && key.m_ArrayCounts[2] == values.m_FloatCount;
}

/// What the last test of a transition list read, when no transition of it tests an exit time
/// and none passed its conditions: while every value read stands, the list fires nothing.
struct TransitionListMemo
{
    static constexpr uint32_t kCapacity = 16;
    TransitionListKey m_Key; ///< no list: nothing remembered
    bool m_Tested = false; ///< a transition was tested: the last test did not fire
    uint32_t m_ReadCount = 0;
    ParameterRead m_Reads[kCapacity];
};

/// A condition of a planned list: the value it reads and how it compares.
struct PlannedCondition
{
    const void* m_Where = nullptr; ///< null: it reads nothing and fails
    float m_Threshold = 0;
    uint8_t m_Test = 0; ///< how the value compares (StateMachine.cpp's ConditionTest)
    uint8_t m_Size = 0; ///< 1 (a bool) or 4
    uint8_t m_Read = 0; ///< the value's index among the distinct values the list reads
    bool m_Consumes = false; ///< a trigger tested set: taking the transition consumes it
};

/// A planned transition's conditions in its list plan.
struct PlannedTransition
{
    uint32_t m_FirstCondition = 0;
    uint32_t m_ConditionCount = 0;
    bool m_Present = false; ///< the list holds a transition here
    bool m_HasExitTime = false;
    bool m_ConsumesTriggers = false; ///< a condition of it has m_Consumes
};

/// A transition list's conditions resolved once against parameter constants and value arrays,
/// so that its tests neither search the parameters nor record a read twice by searching.
struct TransitionListPlan
{
    static constexpr uint32_t kMaxReads = 64; ///< distinct values; a list reading more is not planned
    TransitionListKey m_Key; ///< what it was last planned for; no list: never
    bool m_Planned = false;       ///< false: that list could not be planned, and is tested without
    bool m_HasTransition = false; ///< a test of the whole list tests a transition
    uint32_t m_TransitionCapacity = 0;
    uint32_t m_ConditionCapacity = 0;
    PlannedTransition* m_PlannedTransitions = nullptr; ///< one per transition of the list
    PlannedCondition* m_Conditions = nullptr;
};

struct StateMachineWorkspace
{
    MotionSetWorkspace* m_MotionSetWorkspace = nullptr;
    const ValueArrayConstant* m_Values = nullptr; ///< set by the controller playable
    bool* m_TriggerResetFlags = nullptr;          ///< the controller workspace's, set by the playable
    uint32_t m_TriggerResetFlagCount = 0;         ///< one per bool or trigger parameter
    TransitionListMemo m_TransitionMemos[3];      ///< per transition pass of a frame
    /// The any-state list's plan, then each state's, sized for the constant's lists.
    TransitionListPlan* m_TransitionPlans = nullptr;
    uint32_t m_TransitionPlanCount = 0;
    PlannedTransition* m_PlannedTransitions = nullptr; ///< the plans' storage
    PlannedCondition* m_PlannedConditions = nullptr;
};

/// The outcome of one transition test: fired, and by how much normalized time the state went
/// past the exit time.
struct TransitionTestResult
{
    bool m_Fired = false;
    float m_Excess = 0;
};

/// Transition lists by kind.
enum TransitionListKind : uint32_t
{
    kAnyStateTransitions = 0,
    kCurrentStateTransitions = 1,
    kNextStateTransitions = 2,
};

/// The state at the index, or null outside the state array.
inline const StateConstant* GetState(const StateMachineConstant& stateMachine, uint32_t index)
{
    if (index >= stateMachine.m_StateConstantCount || stateMachine.m_StateConstantArray.IsNull())
        return nullptr;
    return stateMachine.m_StateConstantArray[index].Get();
}

/// True when the input has a sender and it reports that evaluation may not go on.
inline bool IsEvaluationAborted(const StateMachineInput& input)
{
    return input.m_Sender && !input.m_Sender->MayContinue();
}
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray& values);
/// All conditions hold; an empty list holds.
bool TestSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* parameters,
                            const ValueArray& values);
/// Exit time crossed between previous and current normalized time (with the excess past it),
/// then every condition in order.
void TestTransition(const TransitionConstant& transition, float previousTime, float currentTime,
                    TransitionTestResult& result, const ValueArrayConstant* parameters, const ValueArray& values);
/// Flags the triggers that mode-1 conditions test, for the controller to clear.
void MarkConsumedTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* parameters, StateMachineWorkspace& workspace);
/// The first state whose full path, path or name ID is the ID; −1 when none.
int32_t FindStateIndexByID(const StateMachineConstant& stateMachine, uint32_t id);
/// The running transition, or null. Inline: asked twice a frame.
inline const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& stateMachine,
                                                             const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex == kNoTransition)
        return nullptr;
    const OffsetPtr<OffsetPtr<TransitionConstant>>* list;
    uint32_t count;
    if (memory.m_TransitionSourceStateIndex == kNoTransition)
    {
        list = &stateMachine.m_AnyStateTransitionConstantArray;
        count = stateMachine.m_AnyStateTransitionConstantCount;
    }
    else
    {
        const StateConstant* source = GetState(stateMachine, memory.m_TransitionSourceStateIndex);
        if (!source)
            return nullptr;
        list = &source->m_TransitionConstantArray;
        count = source->m_TransitionConstantCount;
    }
    return memory.m_TransitionIndex < count && !list->IsNull() ? (*list)[memory.m_TransitionIndex].Get() : nullptr;
}
/// The pass of an interruption source that tests the list the running transition came from
/// (kind 0 any-state, 1 the current state's, 2 the next state's); −1 when no pass does.
inline int32_t GetCurrentTransitionPass(int32_t source, int32_t kind)
{
    if (kind == 0)
        return 0;
    switch (source)
    {
    case 1:
        return kind == 1 ? 1 : -1;
    case 2:
        return kind == 2 ? 1 : -1;
    case 3:
        return kind == 1 ? 1 : kind == 2 ? 2 : -1;
    case 4:
        return kind == 2 ? 1 : kind == 1 ? 2 : -1;
    default:
        return -1;
    }
}
uint32_t GetTransitionListCount(TransitionListKind kind, const StateMachineConstant& stateMachine,
                                const StateMachineMemory& memory);
/// The state a destination leads to through the selectors it names; 0 when a selector has no
/// matching transition, the chain runs longer than there are selectors or evaluation stops.
uint32_t ResolveSelectorDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* parameters,
                                    const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                                    StateMachineMemory& memory, StateMachineWorkspace& workspace);
/// Starts the first transition of the list that fires; false when none does or evaluation
/// stopped. source is the list's state, kNoTransition for the any-state list. memo, when
/// given, remembers what the test read where a later test may skip it (TransitionListStands).
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, float previousTime,
                         float currentTime, TransitionTestResult& result, const ValueArrayConstant* parameters,
                         const StateMachineConstant& stateMachine, const StateMachineInput& input,
                         StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
                         uint32_t source, TransitionListMemo* memo = nullptr);

/// True when testing the list again would fire nothing, as its memo's test found: the same
/// list, parameters and value arrays, and every value the conditions read unchanged.
inline bool TransitionListStands(const TransitionListMemo& memo, const OffsetPtr<TransitionConstant>* transitions,
                                 uint32_t count, const ValueArrayConstant* parameters, const ValueArray& values)
{
    if (!transitions || !TransitionListKeyMatches(memo.m_Key, transitions, count, parameters, values))
        return false;
    // Walked by pointer: no index or count to keep in a register across the loop.
    const ParameterRead* read = memo.m_Reads;
    for (const ParameterRead* const end = read + memo.m_ReadCount; read != end; ++read)
    {
        // Sizes known here load without a call; a bool loads zero-extended, as AppendRead stores it.
        uint32_t bits;
        if (read->m_Size == 1)
            bits = *static_cast<const uint8_t*>(read->m_Where);
        else
            std::memcpy(&bits, read->m_Where, 4);
        if (bits != read->m_Bits)
            return false;
    }
    return true;
}

/// "StateConstant" stored "m_PathID" as "m_ID"; run once by the animator's class set-up.
void RegisterStateConstantRenames();

/// The largest node count of the blend trees of all states over all motion sets; 0 without trees.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine);

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
/// Blend-tree outputs hold leafCapacity leaves, workspaces the state machine's largest tree.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
/// The count is not used: the output has no arrays of its own.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& stateMachine, uint32_t count,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
} // namespace kinevo
