#include "Runtime/Animation/Kinevo/StateMachine.h"

#include <cmath>
#include <cstring>

#include "Runtime/Serialize/FieldRenameTable.h"

namespace kinevo
{
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        if (!state)
            continue;
        for (uint32_t k = 0; k < stateMachine.m_MotionSetCount; ++k)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, k))
                largest = tree->m_NodeCount > largest ? tree->m_NodeCount : largest;
    }
    return largest;
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewBlobRecord<StateMachineMemory>(allocator);
    if (!memory)
        return nullptr;
    ResizeOffsetPtrArray(memory->m_MotionSetAutoWeightArray, memory->m_MotionSetCount, stateMachine.m_MotionSetCount,
                         allocator);
    // A default state outside the state array counts as none: the first state plays.
    memory->m_CurrentStateIndex =
        stateMachine.m_DefaultState < stateMachine.m_StateConstantCount ? stateMachine.m_DefaultState : 0;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (!memory)
        return;
    FreeBlobPiece(memory->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Deallocate(memory);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewBlobRecord<StateMachineWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    MotionSetWorkspace* sets = NewBlobRecord<MotionSetWorkspace>(allocator);
    workspace->m_MotionSetWorkspace = sets;
    if (!sets)
        return workspace;
    const uint32_t count = stateMachine.m_MotionSetCount;
    const uint32_t nodes = GetLargestBlendTreeNodeCount(stateMachine);
    sets->m_BlendTreeInputs = NewBlobArray<BlendTreeInput*>(count, allocator);
    sets->m_BlendTreeOutputs = NewBlobArray<BlendTreeOutput*>(count, allocator);
    sets->m_BlendTreeWorkspaces = NewBlobArray<BlendTreeWorkspace*>(count, allocator);
    if (!sets->m_BlendTreeInputs || !sets->m_BlendTreeOutputs || !sets->m_BlendTreeWorkspaces)
        return workspace;
    sets->m_MotionSetCount = count;
    for (uint32_t k = 0; k < count; ++k)
    {
        sets->m_BlendTreeInputs[k] = CreateBlendTreeInput(allocator);
        sets->m_BlendTreeOutputs[k] = CreateBlendTreeOutput(leafCapacity, allocator);
        sets->m_BlendTreeWorkspaces[k] = CreateBlendTreeWorkspace(nodes, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    if (MotionSetWorkspace* sets = workspace->m_MotionSetWorkspace)
    {
        for (uint32_t k = 0; k < sets->m_MotionSetCount; ++k)
        {
            DestroyBlendTreeInput(sets->m_BlendTreeInputs[k], allocator);
            DestroyBlendTreeOutput(sets->m_BlendTreeOutputs[k], allocator);
            DestroyBlendTreeWorkspace(sets->m_BlendTreeWorkspaces[k], allocator);
        }
        FreeBlobPiece(sets->m_BlendTreeInputs, allocator);
        FreeBlobPiece(sets->m_BlendTreeOutputs, allocator);
        FreeBlobPiece(sets->m_BlendTreeWorkspaces, allocator);
        allocator.Deallocate(sets);
    }
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& stateMachine, uint32_t,
                                             memory::Allocator& allocator)
{
    StateMachineOutput* output = NewBlobRecord<StateMachineOutput>(allocator);
    if (!output)
        return nullptr;
    // Room for every leaf of the largest tree, or a held pose; a mixer a script gave more
    // ports is read through the graph.
    const uint32_t sets = stateMachine.m_MotionSetCount;
    const uint32_t largest = GetLargestBlendTreeNodeCount(stateMachine);
    const uint32_t ports = largest > 0 ? largest : 1;
    for (StateSlotRecord& record : output->m_Slots)
    {
        record.m_Sets = NewBlobArray<StateSlotSet>(sets, allocator);
        if (!record.m_Sets)
            continue;
        record.m_SetCount = sets;
        record.m_PortCapacity = ports;
        for (uint32_t k = 0; k < sets; ++k)
        {
            record.m_Sets[k].m_Clips = NewBlobArray<AnimationClipPlayable*>(ports, allocator);
            if (!record.m_Sets[k].m_Clips)
                record.m_PortCapacity = 0;
        }
    }
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    for (StateSlotRecord& record : output->m_Slots)
    {
        for (uint32_t k = 0; record.m_Sets && k < record.m_SetCount; ++k)
            FreeBlobPiece(record.m_Sets[k].m_Clips, allocator);
        FreeBlobPiece(record.m_Sets, allocator);
    }
    FreeBlobPiece(output, allocator);
}

namespace
{
/// Adds a value a condition read to the memo, once; one that overflows it leaves nothing
/// remembered.
void RecordRead(TransitionListMemo* memo, const void* where, uint32_t size)
{
    if (!memo)
        return;
    for (uint32_t i = 0; i < memo->m_ReadCount; ++i)
        if (memo->m_Reads[i].m_Where == where)
            return;
    if (memo->m_ReadCount == TransitionListMemo::kCapacity)
    {
        memo->m_Transitions = nullptr;
        return;
    }
    ParameterRead& read = memo->m_Reads[memo->m_ReadCount++];
    read.m_Where = where;
    read.m_Size = size;
    read.m_Bits = 0;
    std::memcpy(&read.m_Bits, where, size);
}

/// The parameters and their values as plain arrays, taken once for many condition tests:
/// nothing a test writes can move them.
struct ParameterView
{
    const ValueConstant* m_Entries = nullptr;
    uint32_t m_EntryCount = 0;
    const bool* m_Bools = nullptr;
    const int32_t* m_Ints = nullptr;
    const float* m_Floats = nullptr;
    uint32_t m_BoolCount = 0;
    uint32_t m_IntCount = 0;
    uint32_t m_FloatCount = 0;
};

ParameterView ViewParameters(const ValueArrayConstant* parameters, const ValueArray& values)
{
    ParameterView view;
    if (parameters)
    {
        view.m_Entries = parameters->m_ValueArray.Get();
        view.m_EntryCount = parameters->m_ValueArrayCount;
    }
    view.m_Bools = values.m_BoolValues.Get();
    view.m_Ints = values.m_IntValues.Get();
    view.m_Floats = values.m_FloatValues.Get();
    view.m_BoolCount = values.m_BoolCount;
    view.m_IntCount = values.m_IntCount;
    view.m_FloatCount = values.m_FloatCount;
    return view;
}

/// EvaluateCondition; the value it reads goes to the memo, when given.
bool TestCondition(const ConditionConstant& condition, const ParameterView& view, TransitionListMemo* memo)
{
    // FindValueIndex over the view's entries.
    const ValueConstant* parameter = nullptr;
    for (uint32_t i = 0; i < view.m_EntryCount; ++i)
        if (view.m_Entries[i].m_ID == condition.m_EventID)
        {
            parameter = &view.m_Entries[i];
            break;
        }
    if (!parameter)
        return false;
    const uint32_t slot = parameter->m_Index;
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    switch (parameter->m_Type)
    {
    case kBoolType:
    case kTriggerType:
    {
        if (slot >= view.m_BoolCount || (mode != 1 && mode != 2))
            return false;
        RecordRead(memo, &view.m_Bools[slot], sizeof(bool));
        return view.m_Bools[slot] == (mode == 1);
    }
    case kIntType:
    {
        if (slot >= view.m_IntCount)
            return false;
        RecordRead(memo, &view.m_Ints[slot], sizeof(int32_t));
        const float value = float(view.m_Ints[slot]);
        return mode == 3 ? value > threshold
             : mode == 4 ? value < threshold
             : mode == 6 ? value == threshold
             : mode == 7 ? value != threshold
                         : false;
    }
    case kFloatType:
    {
        if (slot >= view.m_FloatCount)
            return false;
        RecordRead(memo, &view.m_Floats[slot], sizeof(float));
        const float value = view.m_Floats[slot];
        return mode == 3 ? value > threshold : mode == 4 ? value < threshold : false;
    }
    default:
        return false;
    }
}

bool AllConditionsHold(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ParameterView& view,
                       TransitionListMemo* memo)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (!condition || !TestCondition(*condition, view, memo))
            return false;
    }
    return true;
}

float Fraction(float x)
{
    return x - std::trunc(x);
}

/// TestTransition; the values its conditions read go to the memo, when given.
void TestTransitionReading(const TransitionConstant& transition, float previousTime, float currentTime,
                           TransitionTestResult& result, const ParameterView& view, TransitionListMemo* memo)
{
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    const uint32_t count = conditions ? transition.m_ConditionConstantCount : 0;
    result.m_Fired = count > 0;
    result.m_Excess = 0.0f;
    if (transition.m_HasExitTime)
    {
        result.m_Fired = false;
        const float e = transition.m_ExitTime;
        if (e <= 1.0f)
        {
            const float p = Fraction(previousTime), c = Fraction(currentTime);
            const bool wrapped = p > c;
            const float pw = wrapped ? p - 1.0f : p, cw = wrapped ? c + 1.0f : c;
            if (pw < e && e <= c)
                result.m_Excess = c - e;
            else if (p < e && e <= cw)
                result.m_Excess = cw - e;
            else
                return;
        }
        else if (previousTime < e && e <= currentTime)
            result.m_Excess = currentTime - e;
        else
            return;
        result.m_Fired = true;
    }
    else if (count == 0)
        return;
    if (count > 0)
        result.m_Fired = AllConditionsHold(conditions, count, view, memo);
}
} // namespace

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray& values)
{
    return TestCondition(condition, ViewParameters(parameters, values), nullptr);
}

bool TestSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* parameters,
                            const ValueArray& values)
{
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    return AllConditionsHold(conditions, conditions ? transition.m_ConditionConstantCount : 0,
                             ViewParameters(parameters, values), nullptr);
}

void TestTransition(const TransitionConstant& transition, float previousTime, float currentTime,
                    TransitionTestResult& result, const ValueArrayConstant* parameters, const ValueArray& values)
{
    TestTransitionReading(transition, previousTime, currentTime, result, ViewParameters(parameters, values), nullptr);
}

void MarkConsumedTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* parameters, StateMachineWorkspace& workspace)
{
    for (uint32_t i = 0; conditions && i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (!condition || condition->m_ConditionMode != 1)
            continue;
        const uint32_t index = FindValueIndex(parameters, condition->m_EventID);
        if (index == kNoValueIndex || parameters->m_ValueArray[index].m_Type != kTriggerType)
            continue;
        const uint32_t slot = parameters->m_ValueArray[index].m_Index;
        if (workspace.m_TriggerResetFlags && slot < workspace.m_TriggerResetFlagCount)
            workspace.m_TriggerResetFlags[slot] = true;
    }
}

int32_t FindStateIndexByID(const StateMachineConstant& stateMachine, uint32_t id)
{
    for (uint32_t i = 0; i < stateMachine.m_StateConstantCount; ++i)
    {
        const StateConstant* state = GetState(stateMachine, i);
        if (state && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return int32_t(i);
    }
    return -1;
}

uint32_t GetTransitionListCount(TransitionListKind kind, const StateMachineConstant& stateMachine,
                                const StateMachineMemory& memory)
{
    if (kind == kAnyStateTransitions)
        return stateMachine.m_AnyStateTransitionConstantCount;
    const StateConstant* state = GetState(
        stateMachine, kind == kCurrentStateTransitions ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    return state ? state->m_TransitionConstantCount : 0;
}

uint32_t ResolveSelectorDestination(const StateMachineConstant& stateMachine, const ValueArrayConstant* parameters,
                                    const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                                    StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const uint32_t selectorCount =
        stateMachine.m_SelectorStateConstantArray.IsNull() ? 0 : stateMachine.m_SelectorStateConstantCount;
    // A chain longer than there are selectors runs in a circle: it leads nowhere.
    for (uint32_t step = 0;; ++step)
    {
        if (IsEvaluationAborted(input) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateEncoding)
            return destination < stateMachine.m_StateConstantCount ? destination : 0;
        const uint32_t index = SelectorIndex(destination);
        const SelectorStateConstant* selector =
            index < selectorCount && step < selectorCount ? stateMachine.m_SelectorStateConstantArray[index].Get()
                                                          : nullptr;
        if (!selector)
            return 0;
        memory.m_TransitionType |= selector->m_IsEntry ? 2u : 4u;
        if (input.m_Sender && input.m_Sender->HasBehaviours())
        {
            input.m_Sender->SendStateMachineMessage(selector->m_FullPathID, input.m_LayerIndex,
                                                    selector->m_IsEntry ? kStateMachineEnterMessage
                                                                        : kStateMachineExitMessage);
            if (IsEvaluationAborted(input))
                return 0;
        }
        const OffsetPtr<SelectorTransitionConstant>* transitions = selector->m_TransitionConstantArray.Get();
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t i = 0; transitions && i < selector->m_TransitionConstantCount && !taken; ++i)
        {
            const SelectorTransitionConstant* t = transitions[i].Get();
            if (t && TestSelectorTransition(*t, parameters, values))
                taken = t;
        }
        if (!taken)
            return 0;
        MarkConsumedTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantCount, parameters,
                             workspace);
        destination = taken->m_Destination;
    }
}

namespace
{
/// The memo remembers nothing; returns null, for the list's remaining tests.
TransitionListMemo* ForgetList(TransitionListMemo* memo)
{
    memo->m_Transitions = nullptr;
    return nullptr;
}

/// A state of the machine, or a selector it has.
bool NamesStateOrSelector(const StateMachineConstant& stateMachine, uint32_t destination)
{
    if (destination < kSelectorStateEncoding)
        return destination < stateMachine.m_StateConstantCount;
    return IsSelectorDestination(destination) && SelectorIndex(destination) < stateMachine.m_SelectorStateConstantCount;
}
} // namespace

bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, float previousTime,
                         float currentTime, TransitionTestResult& result, const ValueArrayConstant* parameters,
                         const StateMachineConstant& stateMachine, const StateMachineInput& input,
                         StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
                         uint32_t source, TransitionListMemo* memo)
{
    if (memo)
    {
        memo->m_Transitions = transitions;
        memo->m_Count = count;
        memo->m_Parameters = parameters;
        memo->m_Values = input.m_Parameters;
        memo->m_Tested = false;
        memo->m_ReadCount = 0;
        if (const ValueArray* values = input.m_Parameters)
        {
            memo->m_Arrays[0] = values->m_BoolValues.Get();
            memo->m_Arrays[1] = values->m_IntValues.Get();
            memo->m_Arrays[2] = values->m_FloatValues.Get();
            memo->m_ArrayCounts[0] = values->m_BoolCount;
            memo->m_ArrayCounts[1] = values->m_IntCount;
            memo->m_ArrayCounts[2] = values->m_FloatCount;
        }
    }
    if (!transitions || !input.m_Parameters)
    {
        if (memo)
            memo->m_Transitions = nullptr;
        return false;
    }
    const ValueArray& values = *input.m_Parameters;
    const ParameterView view = ViewParameters(parameters, values);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* t = transitions[i].Get();
        if (!t)
            continue;
        // An exit time depends on the frame's times, not only on the values read.
        if (memo && t->m_HasExitTime)
            memo = ForgetList(memo);
        TestTransitionReading(*t, previousTime, currentTime, result, view, memo);
        if (memo)
            memo->m_Tested = true;
        if (result.m_Fired && memo)
            memo = ForgetList(memo);
        if (!result.m_Fired || !NamesStateOrSelector(stateMachine, t->m_DestinationState))
            continue;
        if (!t->m_CanTransitionToSelf && !memory.m_InTransition && t->m_DestinationState == memory.m_CurrentStateIndex)
            continue;
        MarkConsumedTriggers(t->m_ConditionConstantArray.Get(), t->m_ConditionConstantCount, parameters, workspace);
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveSelectorDestination(stateMachine, parameters, values, t->m_DestinationState,
                                                             input, memory, workspace);
        if (IsEvaluationAborted(input))
            return false;
        memory.m_TransitionIndex = i;
        memory.m_TransitionSourceStateIndex = source;
        memory.m_TransitionDuration = t->m_TransitionDuration;
        memory.m_TransitionOffset = t->m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = t->m_HasExitTime ? t->m_ExitTime : currentTime;
        memory.m_FixedTransition = t->m_HasFixedDuration;
        memory.m_ActiveGotoState = true;
        if (GotoStateRequest* request = input.m_GotoStateRequest)
        {
            request->m_StateID = kTransitionStartMarker;
            request->m_NormalizedTime = t->m_TransitionOffset;
            request->m_TimeOffset =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.m_Excess * memory.m_CurrentStateDuration;
        }
        output.m_NextStateMessages = kStateEnterMessages;
        return true;
    }
    return false;
}

void RegisterStateConstantRenames()
{
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
}
} // namespace kinevo
