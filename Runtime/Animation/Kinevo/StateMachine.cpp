/*
 * Tests an animation state machine's transition lists, starts the first usable transition that
 * fires, and creates and destroys the memory, workspace and output the machine runs on.
 * EvaluateTransitions finds or builds a plan of the list, tests it in order, flags used triggers,
 * follows selectors to a state and writes the new transition into the memory. A list without a
 * plan takes a direct path that must give the same answer, so a change to one path needs its match
 * in the other. A memo, when given, keeps the values read by a list that fired nothing.
 */
#include "Runtime/Animation/Kinevo/StateMachine.h"

#include <cmath>
#include <cstring>

#include "Runtime/Serialize/FieldRenameTable.h"

namespace kinevo
{
// Takes the maximum over the states and motion sets, so one buffer of that size serves whichever
// state plays: trees of 3, 7 and 5 nodes give 7. Null states and sets without a tree are skipped;
// a machine with no tree gives 0, which callers must allow for.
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

// Gives null when the record cannot be allocated. The caller owns the result and returns it
// through DestroyStateMachineMemory with the same allocator.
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
    // The weight array is a separate allocation reached through the record, so it has to be freed
    // first.
    FreeBlobPiece(memory->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Deallocate(memory);
}

namespace
{
/// The conditions of a list's transitions, the ones its plan holds.
uint32_t CountListConditions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count)
{
    // Null transitions and null condition arrays add nothing, just as in PlanTransitionList. The
    // two must agree: this sum becomes the plan's capacity, and a plan that needs more is refused.
    uint32_t conditions = 0;
    for (uint32_t i = 0; transitions && i < count; ++i)
        if (const TransitionConstant* t = transitions[i].Get())
            conditions += t->m_ConditionConstantArray.IsNull() ? 0 : t->m_ConditionConstantCount;
    return conditions;
}

/// One plan for the any-state list and one for each state's, sized for them; plans it has no
/// room for stay unplanned, and their lists are tested without.
void CreateTransitionPlans(const StateMachineConstant& stateMachine, StateMachineWorkspace& workspace,
                           memory::Allocator& allocator)
{
    // Plan 0 belongs to the any-state list and plan p to state p - 1, so 3 states make 4 plans.
    // FindTransitionListPlan relies on this layout.
    const uint32_t states = stateMachine.m_StateConstantArray.IsNull() ? 0 : stateMachine.m_StateConstantCount;
    TransitionListPlan* plans = NewBlobArray<TransitionListPlan>(states + 1, allocator);
    if (!plans)
        return;
    // Yields list p, or null and 0 when the state or its array is missing. Both passes below use
    // it, so they see the same lists and sizes.
    const auto list = [&](uint32_t p, const OffsetPtr<TransitionConstant>*& transitions, uint32_t& count) {
        transitions = nullptr;
        count = 0;
        if (p == 0)
        {
            if (!stateMachine.m_AnyStateTransitionConstantArray.IsNull())
            {
                transitions = stateMachine.m_AnyStateTransitionConstantArray.Get();
                count = stateMachine.m_AnyStateTransitionConstantCount;
            }
        }
        else if (const StateConstant* state = stateMachine.m_StateConstantArray[p - 1].Get())
        {
            if (!state->m_TransitionConstantArray.IsNull())
            {
                transitions = state->m_TransitionConstantArray.Get();
                count = state->m_TransitionConstantCount;
            }
        }
    };
    // The first pass sums the sizes, so that all plans share two pools; the second hands each plan
    // its slice. The sums are 64-bit so that a total past 32 bits is noticed below and does not
    // wrap.
    uint64_t transitionTotal = 0, conditionTotal = 0;
    for (uint32_t p = 0; p <= states; ++p)
    {
        const OffsetPtr<TransitionConstant>* transitions;
        uint32_t count;
        list(p, transitions, count);
        transitionTotal += count;
        conditionTotal += CountListConditions(transitions, count);
    }
    // Stored before the returns below, so that DestroyStateMachineWorkspace finds the plans even
    // when the pools are not made.
    workspace.m_TransitionPlans = plans;
    workspace.m_TransitionPlanCount = states + 1;
    if (transitionTotal > UINT32_MAX || conditionTotal > UINT32_MAX)
        return;
    workspace.m_PlannedTransitions = NewBlobArray<PlannedTransition>(uint32_t(transitionTotal), allocator);
    workspace.m_PlannedConditions = NewBlobArray<PlannedCondition>(uint32_t(conditionTotal), allocator);
    // A null pool matters only if something was to go in it. If just one of the two was allocated,
    // it stays in the workspace and is freed with it.
    if ((transitionTotal && !workspace.m_PlannedTransitions) || (conditionTotal && !workspace.m_PlannedConditions))
        return;
    uint32_t transitionAt = 0, conditionAt = 0;
    for (uint32_t p = 0; p <= states; ++p)
    {
        const OffsetPtr<TransitionConstant>* transitions;
        uint32_t count;
        list(p, transitions, count);
        const uint32_t conditions = CountListConditions(transitions, count);
        plans[p].m_TransitionCapacity = count;
        plans[p].m_ConditionCapacity = conditions;
        // Slices lie end to end: lists of 2, 0 and 3 transitions start at 0, 2 and 2, and the
        // empty one gets null. Plans do not own their slices.
        plans[p].m_PlannedTransitions = count ? workspace.m_PlannedTransitions + transitionAt : nullptr;
        plans[p].m_Conditions = conditions ? workspace.m_PlannedConditions + conditionAt : nullptr;
        transitionAt += count;
        conditionAt += conditions;
    }
}

void CreateMotionSetWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                              StateMachineWorkspace& workspace, memory::Allocator& allocator)
{
    MotionSetWorkspace* sets = NewBlobRecord<MotionSetWorkspace>(allocator);
    workspace.m_MotionSetWorkspace = sets;
    if (!sets)
        return;
    const uint32_t count = stateMachine.m_MotionSetCount;
    // Whichever state plays in a set, its tree has to fit, so each set's workspace is sized for
    // the machine's largest tree. The outputs go by the caller's leaf capacity instead.
    const uint32_t nodes = GetLargestBlendTreeNodeCount(stateMachine);
    sets->m_BlendTreeInputs = NewBlobArray<BlendTreeInput*>(count, allocator);
    sets->m_BlendTreeOutputs = NewBlobArray<BlendTreeOutput*>(count, allocator);
    sets->m_BlendTreeWorkspaces = NewBlobArray<BlendTreeWorkspace*>(count, allocator);
    if (!sets->m_BlendTreeInputs || !sets->m_BlendTreeOutputs || !sets->m_BlendTreeWorkspaces)
        return;
    // Set only once all three arrays exist: DestroyStateMachineWorkspace indexes them up to this
    // count and would otherwise go through a null array.
    sets->m_MotionSetCount = count;
    for (uint32_t k = 0; k < count; ++k)
    {
        sets->m_BlendTreeInputs[k] = CreateBlendTreeInput(allocator);
        sets->m_BlendTreeOutputs[k] = CreateBlendTreeOutput(leafCapacity, allocator);
        sets->m_BlendTreeWorkspaces[k] = CreateBlendTreeWorkspace(nodes, allocator);
    }
}
} // namespace

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewBlobRecord<StateMachineWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    // Only a missing workspace record gives null. Lists can still be tested without plans, since
    // FindTransitionListPlan then answers null and EvaluateTransitions takes its direct path.
    CreateMotionSetWorkspace(stateMachine, leafCapacity, *workspace, allocator);
    CreateTransitionPlans(stateMachine, *workspace, allocator);
    return workspace;
}

// Frees from the inside out: the objects of each set, the arrays that hold them, then the record.
// Plans only point into the two pools, so the pools are freed once here and not plan by plan.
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
    FreeBlobPiece(workspace->m_PlannedConditions, allocator);
    FreeBlobPiece(workspace->m_PlannedTransitions, allocator);
    FreeBlobPiece(workspace->m_TransitionPlans, allocator);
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
            // The capacity is shared by the record's sets, so one failed clip array makes it 0 for
            // all of them, and a later success does not raise it again. The set count stays, so
            // that the arrays that were made are still freed.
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
/// Where a list's test records what it read: the memo (null once nothing is remembered), the
/// reads so far and, for a planned list, which of its distinct values are among them (all,
/// once nothing is remembered).
struct ReadLog
{
    // Without a memo all bits start set: PlannedConditionsHold then finds each value already
    // recorded and does not reach AppendRead, which would write through the null memo.
    explicit ReadLog(TransitionListMemo* memo) : m_Memo(memo), m_Recorded(memo ? 0 : ~uint64_t(0)) {}
    TransitionListMemo* m_Memo;
    uint32_t m_Count = 0;
    uint64_t m_Recorded;
};

/// The memo remembers nothing, and the list's remaining tests record nothing.
void ForgetList(ReadLog& log)
{
    // A null list pointer in the key is what marks the memo as empty. Its read count need not be
    // cleared as well.
    if (log.m_Memo)
        log.m_Memo->m_Key.m_Transitions = nullptr;
    log.m_Memo = nullptr;
    log.m_Recorded = ~uint64_t(0);
}

/// Adds a read not yet in the memo; one that overflows it leaves nothing remembered.
void AppendRead(ReadLog& log, const void* where, uint32_t size)
{
    // The memo must not be null here: RecordRead checks for it, and the planned path is held off
    // by m_Recorded. Once the memo is full, a partial record would pass for a complete one, so the
    // whole list is forgotten.
    if (log.m_Count == TransitionListMemo::kCapacity)
    {
        ForgetList(log);
        return;
    }
    ParameterRead& read = log.m_Memo->m_Reads[log.m_Count++];
    read.m_Where = where;
    read.m_Size = size;
    // Sizes known here copy without a call; TransitionListStands loads a bool alike.
    if (size == 1)
        read.m_Bits = *static_cast<const uint8_t*>(where);
    else
        std::memcpy(&read.m_Bits, where, 4);
}

/// Adds a value a condition read to the memo, once.
void RecordRead(ReadLog* log, const void* where, uint32_t size)
{
    if (!log || !log->m_Memo)
        return;
    // Values are told apart by address, so two conditions on one parameter take one entry. The
    // search serves lists without a plan; a plan numbers its distinct values beforehand and needs
    // only a bit test.
    for (uint32_t i = 0; i < log->m_Count; ++i)
        if (log->m_Memo->m_Reads[i].m_Where == where)
            return;
    AppendRead(*log, where, size);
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
    // With null parameters the entry count stays 0, so each condition misses its parameter and
    // fails. The view holds bare pointers into the value arrays and must not outlive them.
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

/// How a planned condition compares its value. A bool with another mode, a missing parameter
/// or a value past its kind's count reads nothing and fails; an int or a float with another
/// mode reads its value and fails.
enum ConditionTest : uint8_t
{
    kConditionFails,
    kBoolSet,
    kBoolClear,
    kIntAbove,
    kIntBelow,
    kIntEqual,
    kIntNotEqual,
    kIntFails,
    kFloatAbove,
    kFloatBelow,
    kFloatFails,
};

/// The condition's value and test over the view (FindValueIndex over its entries).
PlannedCondition PlanCondition(const ConditionConstant& condition, const ParameterView& view)
{
    // Returned as it starts, a condition has no value address, which TestCondition and
    // PlannedConditionsHold take as a failure without a read. If several entries share an ID, the
    // first one counts.
    PlannedCondition planned;
    const ValueConstant* parameter = nullptr;
    for (uint32_t i = 0; i < view.m_EntryCount; ++i)
        if (view.m_Entries[i].m_ID == condition.m_EventID)
        {
            parameter = &view.m_Entries[i];
            break;
        }
    if (!parameter)
        return planned;
    const uint32_t slot = parameter->m_Index;
    const uint32_t mode = condition.m_ConditionMode;
    planned.m_Threshold = condition.m_EventThreshold;
    switch (parameter->m_Type)
    {
    case kBoolType:
    case kTriggerType:
        if (slot >= view.m_BoolCount || (mode != 1 && mode != 2))
            return planned;
        planned.m_Where = &view.m_Bools[slot];
        planned.m_Size = sizeof(bool);
        planned.m_Test = mode == 1 ? kBoolSet : kBoolClear;
        // Only a trigger tested for being set is used up. Mode 2 on a trigger, or either mode on a
        // plain bool, leaves this false. MarkConsumedTriggers makes the same choice for lists
        // without a plan.
        planned.m_Consumes = mode == 1 && parameter->m_Type == kTriggerType;
        return planned;
    case kIntType:
        if (slot >= view.m_IntCount)
            return planned;
        planned.m_Where = &view.m_Ints[slot];
        planned.m_Size = sizeof(int32_t);
        planned.m_Test = mode == 3 ? kIntAbove
                       : mode == 4 ? kIntBelow
                       : mode == 6 ? kIntEqual
                       : mode == 7 ? kIntNotEqual
                                   : kIntFails;
        return planned;
    case kFloatType:
        if (slot >= view.m_FloatCount)
            return planned;
        planned.m_Where = &view.m_Floats[slot];
        planned.m_Size = sizeof(float);
        // A float knows only above and below: modes 6 and 7, which test an int for equality, give
        // kFloatFails here.
        planned.m_Test = mode == 3 ? kFloatAbove : mode == 4 ? kFloatBelow : kFloatFails;
        return planned;
    default:
        return planned;
    }
}

/// The planned condition holds on its value now; it reads one.
[[gnu::always_inline]] inline bool PlannedConditionHolds(const PlannedCondition& condition)
{
    // The value's address must not be null, which both callers check first. Ints are compared as
    // floats, so a fractional threshold works: against 4.5, the value 5 is above and 4 is below.
    const float threshold = condition.m_Threshold;
    // A test added to ConditionTest needs its case here, since leaving the switch reaches
    // __builtin_unreachable, which is undefined behaviour.
    switch (condition.m_Test)
    {
    case kBoolSet:
        return *static_cast<const bool*>(condition.m_Where);
    case kBoolClear:
        return !*static_cast<const bool*>(condition.m_Where);
    case kIntAbove:
        return float(*static_cast<const int32_t*>(condition.m_Where)) > threshold;
    case kIntBelow:
        return float(*static_cast<const int32_t*>(condition.m_Where)) < threshold;
    case kIntEqual:
        return float(*static_cast<const int32_t*>(condition.m_Where)) == threshold;
    case kIntNotEqual:
        return float(*static_cast<const int32_t*>(condition.m_Where)) != threshold;
    case kFloatAbove:
        return *static_cast<const float*>(condition.m_Where) > threshold;
    case kFloatBelow:
        return *static_cast<const float*>(condition.m_Where) < threshold;
    case kConditionFails:
    case kIntFails:
    case kFloatFails:
        return false;
    }
    // Plans hold only the tests above: the switch needs no range check.
    __builtin_unreachable();
}

/// EvaluateCondition; the value it reads goes to the log, when given.
bool TestCondition(const ConditionConstant& condition, const ParameterView& view, ReadLog* log)
{
    // The condition is planned and tested on the spot, so single tests and planned lists follow
    // one set of rules.
    const PlannedCondition planned = PlanCondition(condition, view);
    if (!planned.m_Where)
        return false;
    RecordRead(log, planned.m_Where, planned.m_Size);
    return PlannedConditionHolds(planned);
}

bool AllConditionsHold(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ParameterView& view,
                       ReadLog* log)
{
    // Stops at the first condition that fails, so later ones are neither read nor logged. That is
    // enough for the memo: while the values read so far stay the same, the same condition fails
    // again. No conditions at all count as holding; a null one fails.
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (!condition || !TestCondition(*condition, view, log))
            return false;
    }
    return true;
}

/// AllConditionsHold through a plan: each distinct value goes to the memo once, by its bit.
[[gnu::always_inline]] inline bool PlannedConditionsHold(const PlannedCondition* conditions, uint32_t count,
                                                         ReadLog& log)
{
    // Conditions on values A, B and A carry m_Read 0, 1 and 0, so the third finds bit 0 set and
    // adds nothing. Like AllConditionsHold it stops at the first failure, and both paths log the
    // same values.
    for (uint32_t i = 0; i < count; ++i)
    {
        const PlannedCondition& condition = conditions[i];
        if (!condition.m_Where)
            return false;
        // Tested as a shifted bit, which needs no mask built unless the value is new.
        if (!((log.m_Recorded >> condition.m_Read) & 1))
        {
            log.m_Recorded |= uint64_t(1) << condition.m_Read;
            AppendRead(log, condition.m_Where, condition.m_Size);
        }
        if (!PlannedConditionHolds(condition))
            return false;
    }
    return true;
}

float Fraction(float x)
{
    // Truncation goes toward zero and keeps the sign: 2.3 gives 0.3, and -0.25 stays -0.25.
    return x - std::trunc(x);
}

/// Sets the result as the exit time leaves it; true when the count conditions decide it.
bool ExitTimeLeavesConditions(const TransitionConstant& transition, uint32_t count, float previousTime,
                              float currentTime, TransitionTestResult& result)
{
    // Without an exit time, a transition with no conditions has nothing to fire on and stays
    // unfired. With one, it can fire only in the step that crosses that time. When this returns
    // true, m_Fired is provisional and the caller overwrites it with the outcome of the
    // conditions.
    result.m_Fired = count > 0;
    result.m_Excess = 0.0f;
    if (transition.m_HasExitTime)
    {
        result.m_Fired = false;
        const float e = transition.m_ExitTime;
        // An exit time up to 1 comes round in each loop, so only the fractions of the times count.
        // A later one is compared with the whole times: 2.5 is crossed between 2.4 and 2.6, with
        // an excess of 0.1.
        if (e <= 1.0f)
        {
            const float p = Fraction(previousTime), c = Fraction(currentTime);
            // A fraction that drops means the step passed the end of a loop, so the step is laid
            // out twice, before and after that end. From 0.9 to 1.1, p is 0.9, c 0.1, pw -0.1 and
            // cw 1.1: exit time 0.05 lies between pw and c with excess 0.05, and 0.95 lies between
            // p and cw with excess 0.15.
            const bool wrapped = p > c;
            const float pw = wrapped ? p - 1.0f : p, cw = wrapped ? c + 1.0f : c;
            // The step is open at its start and closed at its end, so an exit time that falls
            // exactly on a frame's time belongs to the step that ends there and not to the next
            // one too.
            if (pw < e && e <= c)
                result.m_Excess = c - e;
            else if (p < e && e <= cw)
                result.m_Excess = cw - e;
            else
                return false;
        }
        else if (previousTime < e && e <= currentTime)
            result.m_Excess = currentTime - e;
        else
            return false;
        result.m_Fired = true;
    }
    return count > 0;
}

/// TestTransition; the values its conditions read go to the log, when given.
void TestTransitionReading(const TransitionConstant& transition, float previousTime, float currentTime,
                           TransitionTestResult& result, const ParameterView& view, ReadLog* log)
{
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    // A missing condition array counts as no conditions whatever number the transition gives, the
    // rule PlanTransitionList follows too. The conditions are read only after a set exit time has
    // been crossed.
    const uint32_t count = conditions ? transition.m_ConditionConstantCount : 0;
    if (ExitTimeLeavesConditions(transition, count, previousTime, currentTime, result))
        result.m_Fired = AllConditionsHold(conditions, count, view, log);
}

/// From transition i on, tests the planned list's transitions as TestTransitionReading does;
/// the index of the first that fires, or count.
[[gnu::always_inline]] inline uint32_t FindFiringTransition(const TransitionListPlan& plan, uint32_t i, uint32_t count,
                                                            float previousTime, float currentTime,
                                                            TransitionTestResult& result, ReadLog& log)
{
    for (; i < count; ++i)
    {
        const PlannedTransition& planned = plan.m_PlannedTransitions[i];
        // Null transitions keep their place in the plan, so i is the same index in the plan and in
        // the list.
        if (!planned.m_Present)
            continue;
        const uint32_t n = planned.m_ConditionCount;
        if (planned.m_HasExitTime)
        {
            // An exit time depends on the frame's times, not only on the values read.
            ForgetList(log);
            // The plan notes only that there is an exit time; the time itself is read from the
            // transition, through the list in the plan's key.
            if (!ExitTimeLeavesConditions(*plan.m_Key.m_Transitions[i].Get(), n, previousTime, currentTime, result))
            {
                // The exit time was crossed and there are no conditions, so it fires on time
                // alone.
                if (result.m_Fired)
                    return i;
                continue;
            }
        }
        else
        {
            result.m_Fired = false;
            result.m_Excess = 0.0f;
            // With neither exit time nor conditions it cannot fire, the same answer
            // ExitTimeLeavesConditions gives for a count of 0.
            if (n == 0)
                continue;
        }
        result.m_Fired = PlannedConditionsHold(plan.m_Conditions + planned.m_FirstCondition, n, log);
        if (result.m_Fired)
            return i;
    }
    return count;
}

/// MarkConsumedTriggers for the planned transition i, which fired: each of its conditions
/// found its parameter, so the plan knows their trigger slots.
void MarkPlannedTriggers(const TransitionListPlan& plan, uint32_t i, const bool* bools,
                         StateMachineWorkspace& workspace)
{
    const PlannedTransition& planned = plan.m_PlannedTransitions[i];
    if (!planned.m_ConsumesTriggers)
        return;
    const PlannedCondition* conditions = plan.m_Conditions + planned.m_FirstCondition;
    for (uint32_t k = 0; k < planned.m_ConditionCount; ++k)
    {
        if (!conditions[k].m_Consumes)
            continue;
        // The slot is the distance from the first bool: a value at bools + 3 has slot 3. This
        // holds only if bools is the array the plan was built over, so pass the one from the
        // values the plan was looked up with.
        const uint32_t slot = uint32_t(static_cast<const bool*>(conditions[k].m_Where) - bools);
        if (workspace.m_TriggerResetFlags && slot < workspace.m_TriggerResetFlagCount)
            workspace.m_TriggerResetFlags[slot] = true;
    }
}

/// Plans the key's list over its parameters and values; false, leaving it unplanned, when it
/// has no room or the list reads more distinct values than a log's bits.
bool PlanTransitionList(TransitionListPlan& plan, const TransitionListKey& key)
{
    const OffsetPtr<TransitionConstant>* transitions = key.m_Transitions;
    const uint32_t count = key.m_Count;
    plan.m_HasTransition = false;
    const ParameterView view = ViewParameters(key.m_Parameters, *key.m_Values);
    if (count > plan.m_TransitionCapacity)
        return false;
    const void* reads[TransitionListPlan::kMaxReads];
    uint32_t readCount = 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        PlannedTransition& planned = plan.m_PlannedTransitions[i];
        // The entry may still hold an earlier plan, so it is reset first. It counts as absent
        // until its transition is found, and its conditions start at the next free place.
        planned = PlannedTransition{at, 0, false, false, false};
        const TransitionConstant* t = transitions[i].Get();
        if (!t)
            continue;
        planned.m_Present = true;
        plan.m_HasTransition = true;
        planned.m_HasExitTime = t->m_HasExitTime;
        const OffsetPtr<ConditionConstant>* conditions = t->m_ConditionConstantArray.Get();
        const uint32_t n = conditions ? t->m_ConditionConstantCount : 0;
        // Summed in 64 bits so that a huge count cannot wrap past the check. A refusal partway
        // leaves entries half written, but m_Planned then becomes false and they are not used.
        if (uint64_t(at) + n > plan.m_ConditionCapacity)
            return false;
        for (uint32_t k = 0; k < n; ++k)
        {
            const ConditionConstant* condition = conditions[k].Get();
            PlannedCondition c = condition ? PlanCondition(*condition, view) : PlannedCondition();
            if (c.m_Where)
            {
                // Finds the value's number among the distinct ones, or gives it the next. The
                // number is later a shift into ReadLog::m_Recorded, so kMaxReads must not exceed
                // the 64 bits of that field.
                uint32_t r = 0;
                while (r < readCount && reads[r] != c.m_Where)
                    ++r;
                if (r == readCount)
                {
                    if (readCount == TransitionListPlan::kMaxReads)
                        return false;
                    reads[readCount++] = c.m_Where;
                }
                c.m_Read = uint8_t(r);
            }
            plan.m_Conditions[at + k] = c;
            // Lets MarkPlannedTriggers skip the conditions of a transition that uses up no
            // trigger.
            planned.m_ConsumesTriggers |= c.m_Consumes;
        }
        planned.m_ConditionCount = n;
        at += n;
    }
    return true;
}

/// PlanTransitionList, remembering the key either way: a list that cannot be planned is not
/// tried again until its key changes.
bool BuildTransitionListPlan(TransitionListPlan& plan, const TransitionListKey& key)
{
    plan.m_Planned = PlanTransitionList(plan, key);
    plan.m_Key = key;
    return plan.m_Planned;
}

/// The workspace's plan of the list of the source (kNoTransition: the any-state list), planned
/// again unless it was planned for this list, these parameters and these value arrays; null
/// when the list cannot be planned.
const TransitionListPlan* FindTransitionListPlan(StateMachineWorkspace& workspace,
                                                 const OffsetPtr<TransitionConstant>* transitions, uint32_t count,
                                                 uint32_t source, const ValueArrayConstant* parameters,
                                                 const ValueArray& values)
{
    // State 2 uses plan 3, as plan 0 is the any-state list's. A source with no plan of its own
    // gets null and is tested directly.
    const uint32_t index = source == kNoTransition ? 0 : source + 1;
    if (!workspace.m_TransitionPlans || index >= workspace.m_TransitionPlanCount)
        return nullptr;
    TransitionListPlan& plan = workspace.m_TransitionPlans[index];
    // A plan holds copies of thresholds and addresses inside the value arrays, so it may be used
    // only while its key matches. A matching key with m_Planned false means this list was tried
    // before and refused.
    if (TransitionListKeyMatches(plan.m_Key, transitions, count, parameters, values))
        return plan.m_Planned ? &plan : nullptr;
    return BuildTransitionListPlan(plan, MakeTransitionListKey(transitions, count, parameters, values)) ? &plan
                                                                                                      : nullptr;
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
    // A selector transition without conditions is taken at once, because an empty set of
    // conditions holds. That differs from TestTransition, where no conditions and no exit time
    // means it does not fire.
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    return AllConditionsHold(conditions, conditions ? transition.m_ConditionConstantCount : 0,
                             ViewParameters(parameters, values), nullptr);
}

void TestTransition(const TransitionConstant& transition, float previousTime, float currentTime,
                    TransitionTestResult& result, const ValueArrayConstant* parameters, const ValueArray& values)
{
    // The excess in the result is how far past the exit time the step went, and 0 when there is
    // none or it was not crossed.
    TestTransitionReading(transition, previousTime, currentTime, result, ViewParameters(parameters, values), nullptr);
}

void MarkConsumedTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* parameters, StateMachineWorkspace& workspace)
{
    // Only flags the slots; the triggers' values are left as they are here. The choice of mode 1
    // on a trigger has to match m_Consumes in PlanCondition, or planned and unplanned lists would
    // use up different triggers.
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

// A state answers to its full path, path or name ID. If several states match, the first in the
// array is returned, so a name shared by two states finds the earlier one; -1 means none.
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
    // A kind other than any-state or current-state means the next state. A missing state counts as
    // having no transitions.
    const StateConstant* state = GetState(
        stateMachine, kind == kCurrentStateTransitions ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    return state ? state->m_TransitionConstantCount : 0;
}

// Walks from selector to selector until it reaches a plain state index. A dead end gives state 0:
// no destination, an index out of range, a missing selector, or one with no transition to take. An
// aborted evaluation gives 0 too, so the caller has to ask IsEvaluationAborted to tell it from a
// real result.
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
        // The step limit ends circular chains: with 2 selectors that lead to each other, steps 0
        // and 1 visit both, and step 2 gets null and returns state 0.
        const SelectorStateConstant* selector =
            index < selectorCount && step < selectorCount ? stateMachine.m_SelectorStateConstantArray[index].Get()
                                                          : nullptr;
        if (!selector)
            return 0;
        // Added bit by bit to the 1 that EvaluateTransitions stored: passing an entry selector
        // makes the type 3, and passing an exit one as well makes it 7.
        memory.m_TransitionType |= selector->m_IsEntry ? 2u : 4u;
        if (input.m_Sender && input.m_Sender->HasBehaviours())
        {
            input.m_Sender->SendStateMachineMessage(selector->m_FullPathID, input.m_LayerIndex,
                                                    selector->m_IsEntry ? kStateMachineEnterMessage
                                                                        : kStateMachineExitMessage);
            // The message hands control to behaviours, so the abort is asked for again before the
            // walk goes on.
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
        // Triggers are flagged at each selector on the way, in addition to those of the transition
        // that led to the chain.
        MarkConsumedTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantCount, parameters,
                             workspace);
        destination = taken->m_Destination;
    }
}

namespace
{
/// A state of the machine, or a selector it has.
bool NamesStateOrSelector(const StateMachineConstant& stateMachine, uint32_t destination)
{
    if (destination < kSelectorStateEncoding)
        return destination < stateMachine.m_StateConstantCount;
    return IsSelectorDestination(destination) && SelectorIndex(destination) < stateMachine.m_SelectorStateConstantCount;
}
} // namespace

// Returns true once a transition is started, with the memory, the goto request if there is one,
// and the output written. The first transition in list order that fires and has a usable
// destination wins. False means that nothing was usable or that the evaluation was aborted.
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, float previousTime,
                         float currentTime, TransitionTestResult& result, const ValueArrayConstant* parameters,
                         const StateMachineConstant& stateMachine, const StateMachineInput& input,
                         StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
                         uint32_t source, TransitionListMemo* memo)
{
    if (!transitions || !input.m_Parameters)
    {
        // The list is not tested, so a memo from an earlier test must not stay valid.
        if (memo)
            memo->m_Key.m_Transitions = nullptr;
        return false;
    }
    const ValueArray& values = *input.m_Parameters;
    const TransitionListPlan* plan = FindTransitionListPlan(workspace, transitions, count, source, parameters, values);
    // A plan holds the list's key already.
    if (memo)
    {
        // The key has to be in place before the tests, because ForgetList clears it during them;
        // stored afterwards, it would revive a memo that had been dropped.
        if (plan)
            memo->m_Key = plan->m_Key;
        else
            memo->m_Key = MakeTransitionListKey(transitions, count, parameters, values);
    }
    // The memo's read count and tested flag are stored once, when the list fired nothing.
    ReadLog log(memo);
    // A planned list that fires nothing has tested each of its transitions.
    bool tested = plan && plan->m_HasTransition;
    // If a transition fires but is passed over below, the loop goes on with the one after it.
    // FindFiringTransition picks up at i and returns count at the end, so on both paths i is the
    // index in the list.
    for (uint32_t i = 0;; ++i)
    {
        const TransitionConstant* t;
        if (plan)
        {
            i = FindFiringTransition(*plan, i, count, previousTime, currentTime, result, log);
            if (i == count)
                break;
            t = transitions[i].Get();
        }
        else
        {
            if (i == count)
                break;
            t = transitions[i].Get();
            if (!t)
                continue;
            // An exit time depends on the frame's times, not only on the values read.
            if (t->m_HasExitTime)
                ForgetList(log);
            // Only a list without a plan reads through the view.
            TestTransitionReading(*t, previousTime, currentTime, result, ViewParameters(parameters, values), &log);
            tested = true;
            if (!result.m_Fired)
                continue;
        }
        // A list that fired is not remembered even if the transition is then passed over, because
        // the checks below depend on the machine's state and not only on the values read.
        ForgetList(log);
        if (!NamesStateOrSelector(stateMachine, t->m_DestinationState))
            continue;
        // Stops a restart of the current state only outside a transition, and only when the state
        // is named directly. A selector's destination is an encoded value, so one that leads back
        // to the current state is not caught here.
        if (!t->m_CanTransitionToSelf && !memory.m_InTransition && t->m_DestinationState == memory.m_CurrentStateIndex)
            continue;
        if (plan)
            MarkPlannedTriggers(*plan, i, values.m_BoolValues.Get(), workspace);
        else
            MarkConsumedTriggers(t->m_ConditionConstantArray.Get(), t->m_ConditionConstantCount, parameters,
                                 workspace);
        // The old m_InTransition has to be copied before the next line sets it, or each new
        // transition would look like an interruption.
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        // Must come before the destination is resolved, since selectors on the way add their bits
        // to this value.
        memory.m_TransitionType = 1;
        // A state of the machine (NamesStateOrSelector checked it) needs no selector walk.
        const uint32_t destination = t->m_DestinationState;
        if (destination < kSelectorStateEncoding)
            memory.m_NextStateIndex = IsEvaluationAborted(input) ? 0 : destination;
        else
            memory.m_NextStateIndex =
                ResolveSelectorDestination(stateMachine, parameters, values, destination, input, memory, workspace);
        if (IsEvaluationAborted(input))
            return false;
        memory.m_TransitionIndex = i;
        memory.m_TransitionSourceStateIndex = source;
        memory.m_TransitionDuration = t->m_TransitionDuration;
        memory.m_TransitionOffset = t->m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        // With exit time 0.9 crossed at 0.95, the transition counts from 0.9 and not from the
        // frame's time; the remaining 0.05 goes into the request's time offset below.
        memory.m_TransitionStartTime = t->m_HasExitTime ? t->m_ExitTime : currentTime;
        memory.m_FixedTransition = t->m_HasFixedDuration;
        memory.m_ActiveGotoState = true;
        if (GotoStateRequest* request = input.m_GotoStateRequest)
        {
            request->m_StateID = kTransitionStartMarker;
            request->m_NormalizedTime = t->m_TransitionOffset;
            // The excess is a fraction of the state's length, so the duration turns it into time:
            // 0.05 of a duration of 2 gives 0.1. An infinite duration would give infinity, or NaN
            // when the excess is 0, so the offset is 0 then.
            request->m_TimeOffset =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.m_Excess * memory.m_CurrentStateDuration;
        }
        output.m_NextStateMessages = kStateEnterMessages;
        return true;
    }
    // The memo is still set here only if nothing fired, no exit time was met and the reads fitted,
    // so the same values would again fire nothing.
    if (log.m_Memo)
    {
        log.m_Memo->m_Tested = tested;
        log.m_Memo->m_ReadCount = log.m_Count;
    }
    return false;
}

void RegisterStateConstantRenames()
{
    // Pairs the field name m_ID with m_PathID, the one this code uses. The names are plain
    // strings, so the compiler does not notice if the type or the field is renamed without this
    // line.
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
}
} // namespace kinevo
