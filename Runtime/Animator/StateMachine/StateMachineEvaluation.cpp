#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

#include <cmath>

#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animator/StateMachine/LoneStatePlayback.h"

namespace kinevo
{
namespace
{
struct TransitionList
{
    const OffsetPtr<TransitionConstant>* transitions = nullptr;
    uint32_t count = 0;
    uint32_t source = kNoTransition; ///< the list's state; kNoTransition for the any-state list
    bool next = false;               ///< the next state's list: timed by the next state
};

TransitionList AnyStateList(const StateMachineConstant& stateMachine)
{
    return {stateMachine.m_AnyStateTransitionConstantArray.Get(), stateMachine.m_AnyStateTransitionConstantCount,
            kNoTransition, false};
}

/// The list of the state at index.
TransitionList StateList(const StateConstant& state, uint32_t index, bool next)
{
    return {state.m_TransitionConstantArray.Get(), state.m_TransitionConstantCount, index, next};
}

TransitionList StateList(const StateMachineConstant& stateMachine, uint32_t index, bool next)
{
    const StateConstant* state = GetState(stateMachine, index);
    if (!state)
        return {nullptr, 0, index, next};
    return StateList(*state, index, next);
}

Playable* MotionSetPlayable(const StateMachineOutput& output, uint32_t k)
{
    return output.m_MotionSetPlayables ? output.m_MotionSetPlayables[k] : nullptr;
}

bool HasInput(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t k, StateSlot slot)
{
    Playable* set = k < memory.m_MotionSetCount ? MotionSetPlayable(output, k) : nullptr;
    return set && set->GetInputCount() > int32_t(slot) && set->GetInput(int32_t(slot)) != nullptr;
}

float* AutoWeights(StateMachineMemory& memory)
{
    return memory.m_MotionSetAutoWeightArray.Get();
}

/// The frozen blend of an interrupted transition becomes the current slot of every motion set.
void FreezeInterruptedBlend(const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t k = 0; input.m_Allocator && k < memory.m_MotionSetCount; ++k)
    {
        Playable* set = MotionSetPlayable(output, k);
        if (!set)
            continue;
        if (set->GetInputCount() == 0)
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
        ReleaseStateInput(*set, kCurrentStateSlot, *input.m_Allocator);
        if (AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(*input.m_Allocator))
        {
            pose->SetCapturePending(true);
            AnimationPlayable::ConnectPlayables(pose, set, 0, kCurrentStateSlot);
        }
    }
    memory.m_InInterruptedTransition = true;
}

/// CountActiveStateInputs(...) > 0, from the slot's walk this frame where it reached the set.
bool HasActiveInputs(const StateActivity& activity, const StateMachineOutput& output,
                     const StateMachineMemory& memory, uint32_t k, StateSlot slot)
{
    if (slot == kCurrentStateSlot && memory.m_InInterruptedTransition)
        return true;
    if (k < 64 && (activity.m_Known >> k & 1u))
        return (activity.m_Active >> k & 1u) != 0;
    return CountActiveStateInputs(output, memory, k, slot) > 0;
}

/// The frame's reset of both slots' masks to 128: each slot's EvaluateState walk takes it;
/// a slot no walk reaches is reset before anything reads its masks, at the latest on return.
class PendingMaskReset
{
public:
    PendingMaskReset(const StateMachineMemory& memory, StateMachineOutput& output)
        : m_Memory(memory), m_Output(output)
    {
    }
    ~PendingMaskReset()
    {
        Apply(kCurrentStateSlot);
        Apply(kNextStateSlot);
    }
    PendingMaskReset(const PendingMaskReset&) = delete;
    PendingMaskReset& operator=(const PendingMaskReset&) = delete;

    /// True once for the slot: its walk resets the masks.
    bool Take(StateSlot slot)
    {
        const bool pending = m_Pending[slot];
        m_Pending[slot] = false;
        return pending;
    }
    void Apply(StateSlot slot)
    {
        if (Take(slot))
            SetStateMessageMask(kNoStateMessage, m_Memory, m_Output, slot);
    }

private:
    const StateMachineMemory& m_Memory;
    StateMachineOutput& m_Output;
    bool m_Pending[2] = {true, true};
};

/// Step 7: a pending goto request whose state exists starts a dynamic transition to it.
bool StartGotoTransition(const StateMachineConstant& C, const StateMachineInput& I, StateMachineOutput& O,
                         StateMachineMemory& M, bool wasInTransition)
{
    const GotoStateRequest* request = I.m_GotoStateRequest;
    const int32_t target = FindStateIndexByID(C, request->m_StateID);
    if (target < 0)
        return false;
    M.m_ActiveGotoState = false;
    M.m_InTransition = true;
    M.m_InDynamicTransition = true;
    M.m_NextStateIndex = uint32_t(target);
    M.m_TransitionIndex = kNoTransition;
    M.m_TransitionSourceStateIndex = kNoTransition;
    M.m_TransitionDuration = request->m_TransitionDuration;
    M.m_TransitionOffset = request->m_NormalizedTime;
    M.m_TransitionStartTime = M.m_CurrentStatePreviousTime;
    M.m_TransitionTime = request->m_TransitionTime;
    M.m_FixedTransition = request->m_FixedDuration;
    M.m_NextStatePreviousTime = request->m_NormalizedTime + request->m_TransitionTime;
    O.m_Interrupted = wasInTransition;
    O.m_NextStateMessages = kStateEnterMessages;
    return true;
}

enum PassOutcome
{
    kPassesFiredNothing,
    kPassesStarted,
    kPassesAborted,
};

/// One pass's test of a list (count of its transitions): an empty list tests nothing, and a
/// list that fired nothing on values that still stand fires nothing again (its last test did
/// not fire); true when a transition of it started.
[[gnu::always_inline]] inline bool TestPassList(const TransitionList& list, uint32_t count, float previous, float now,
                                                TransitionTestResult& test, const StateMachineConstant& C,
                                                const StateMachineInput& I, StateMachineOutput& O,
                                                StateMachineMemory& M, StateMachineWorkspace& W,
                                                TransitionListMemo& memo)
{
    const ValueArrayConstant* parameters = W.m_Values;
    if (count == 0 || !list.transitions)
        return false;
    if (TransitionListStands(memo, list.transitions, count, parameters, *I.m_Parameters))
    {
        if (memo.m_Tested)
            test = TransitionTestResult();
        return false;
    }
    return EvaluateTransitions(list.transitions, count, previous, now, test, parameters, C, I, O, M, W, list.source,
                               &memo);
}

/// Step 9: the transition lists that may start a transition now, in order, until one does;
/// previousTime is the current state's normalized time before this frame's advance.
PassOutcome RunTransitionPasses(const StateMachineConstant& C, const StateMachineInput& I, StateMachineOutput& O,
                                StateMachineMemory& M, StateMachineWorkspace& W, const TransitionConstant* running,
                                bool wasInTransition, float previousTime, TransitionTestResult& test)
{
    const float delta = I.m_DeltaTime * I.m_Speed;
    TransitionList lists[3];
    uint32_t passes = 0;
    lists[passes++] = AnyStateList(C);
    const auto currentList = [&] { return StateList(C, M.m_CurrentStateIndex, false); };
    const auto nextList = [&] { return StateList(C, M.m_NextStateIndex, true); };
    if (!running)
        lists[passes++] = currentList();
    else
        switch (running->m_InterruptionSource)
        {
        case 1:
            lists[passes++] = currentList();
            break;
        case 2:
            lists[passes++] = nextList();
            break;
        case 3:
            lists[passes++] = currentList();
            lists[passes++] = nextList();
            break;
        case 4:
            lists[passes++] = nextList();
            lists[passes++] = currentList();
            break;
        default:
            return kPassesFiredNothing;
        }
    int32_t limitPass = -1, kind = 0;
    if (running && running->m_OrderedInterruption && wasInTransition)
    {
        kind = M.m_TransitionSourceStateIndex == kNoTransition                ? 0
             : M.m_TransitionSourceStateIndex == M.m_CurrentStateIndex ? 1
                                                                         : 2;
        limitPass = GetCurrentTransitionPass(running->m_InterruptionSource, kind);
    }
    const uint32_t runningIndex = M.m_TransitionIndex;
    for (uint32_t i = 0; i < passes; ++i)
    {
        if (limitPass >= 0 && int32_t(i) > limitPass)
            break;
        const TransitionList& list = lists[i];
        uint32_t count = list.count;
        if (int32_t(i) == limitPass && kind != 2 && runningIndex < count)
            count = runningIndex;
        float previous = previousTime, now = M.m_CurrentStatePreviousTime;
        if (list.next)
        {
            now = M.m_NextStatePreviousTime;
            previous = now - delta / M.m_NextStateDuration;
        }
        const bool started = TestPassList(list, count, previous, now, test, C, I, O, M, W, W.m_TransitionMemos[i]);
        if (IsEvaluationAborted(I))
            return kPassesAborted;
        O.m_Interrupted = started && wasInTransition;
        if (started)
            return kPassesStarted;
    }
    return kPassesFiredNothing;
}

/// The transition's time after step 11's advance, from the current state's duration this
/// frame; test is what this frame's transition tests gave.
float AdvancedTransitionTime(const StateMachineMemory& M, float currentDuration, const TransitionConstant* running,
                             float delta, const TransitionTestResult& test)
{
    float divisor = 1.0f, scale = 1.0f;
    if (M.m_FixedTransition || (running && running->m_HasFixedDuration))
        scale = std::isinf(currentDuration) ? 1.0f : currentDuration;
    else if (currentDuration != 0.0f)
        divisor = currentDuration;
    if (M.m_TransitionDuration == 0.0f)
        return M.m_TransitionTime + 1.0f;
    return M.m_TransitionTime +
           ((test.m_Fired ? 0.0f : delta / divisor) + test.m_Excess * scale) / M.m_TransitionDuration;
}

/// Step 11's advance of the transition's time.
void AdvanceTransitionTime(StateMachineMemory& M, const TransitionConstant* running, float delta,
                           const TransitionTestResult& test)
{
    M.m_TransitionTime = AdvancedTransitionTime(M, M.m_CurrentStateDuration, running, delta, test);
}

/// The cross-fade's time, within [0, 1].
float TransitionFade(float time)
{
    return time < 0.0f ? 0.0f : time > 1.0f ? 1.0f : time;
}

float TransitionFade(const StateMachineMemory& M)
{
    return TransitionFade(M.m_TransitionTime);
}

/// Step 13: the next state becomes the current one.
void CompleteTransition(StateMachineOutput& O, StateMachineMemory& M)
{
    M.m_ExitStateIndex = M.m_CurrentStateIndex;
    M.m_ExitStateDuration = M.m_CurrentStateDuration;
    O.m_CurrentStateMessages = kStateExitMessages;
    SetStateMessageMask(kStateExitMessages, M, O, kCurrentStateSlot);
    M.m_InTransition = false;
    M.m_TransitionTime = 0.0f;
    M.m_TransitionOffset = 0.0f;
    M.m_InInterruptedTransition = false;
    M.m_InDynamicTransition = false;
    M.m_TransitionIndex = kNoTransition;
    M.m_TransitionSourceStateIndex = kNoTransition;
    M.m_CurrentStateIndex = M.m_NextStateIndex;
    M.m_CurrentStatePreviousTime = M.m_NextStatePreviousTime;
    M.m_CurrentStateDuration = M.m_NextStateDuration;
    M.m_CurrentStateSpeedModifier = M.m_NextStateSpeedModifier;
    M.m_TransitionCompleted = true;
}

/// The lone state frame's opening: the full road's resets up to the current state's play. Its
/// one clip weighs 1, and so does its motion set's auto weight.
void PlayLoneCurrentState(const StateSlotRecord& record, const StateConstant& current, const StateMachineInput& I,
                          StateMachineOutput& O, StateMachineMemory& M, Playable& set,
                          const ValueArrayConstant* parameters)
{
    O.m_Interrupted = false;
    O.m_NextStateMessages = kNoStateMessage;
    // The caller's lone record holds the set's current input; no goto state, one motion set.
    set.GetInputRecords()[kCurrentStateSlot].weight = 1.0f;
    O.m_CurrentStateMessages = PlayLoneState(record, parameters, current, GetStateFrameInput(I, false, true),
                                             M, kCurrentStateSlot, false, nullptr)
                                   .m_FirstMessages;
    O.m_IKOnFeet = current.m_IKOnFeet;
    if (float* autoWeights = AutoWeights(M))
        autoWeights[0] = 1.0f;
}

/// Step 12 for motion set k, from whether each slot's state mixer has an input of weight: a
/// slot without one leaves the whole weight to the other.
[[gnu::always_inline]] inline void CrossFadeSet(bool a, bool b, float fade, float* autoWeights, uint32_t k,
                                                Playable* set)
{
    float nextWeight = fade;
    if (b && !a)
    {
        nextWeight = 1.0f;
        if (autoWeights)
            autoWeights[k] = fade;
    }
    else if (a && !b)
    {
        nextWeight = 0.0f;
        if (autoWeights)
            autoWeights[k] = 1.0f - fade;
    }
    if (set)
    {
        set->SetInputWeight(kCurrentStateSlot, 1.0f - nextWeight);
        set->SetInputWeight(kNextStateSlot, nextWeight);
    }
}

/// The slot's record stands for the set's state mixer there: the full road builds nothing.
bool HoldsStateMixer(const StateSlotRecord* record, const Playable* set)
{
    // A lone record was resolved with a set whose mixer has a port.
    if (record && record->m_Lone)
        return record->m_Sets[0].m_Set == set;
    return record && record->m_SetCount > 0 && record->m_Sets[0].m_Set == set && record->m_Sets[0].m_Mixer;
}

/// EvaluateState of a slot in PlayTransitionFrame, from its record, which stands: a lone
/// state inline.
[[gnu::always_inline]] inline void PlayTransitionSlot(const StateSlotRecord& record, const StateConstant& state,
                                                      const StateMachineInput& I, StateMachineOutput& O,
                                                      StateMachineMemory& M, MotionSetWorkspace& sets,
                                                      const ValueArrayConstant* parameters, StateSlot slot,
                                                      StateActivity& activity)
{
    if (!record.m_Lone)
        return EvaluateStateMixers(&record, parameters, state, I, M, O, sets, slot, false, true, &activity);
    const int32_t messages = PlayLoneState(record, parameters, state, I, M, slot, false, true, &activity);
    int32_t& slotMessages = slot == kCurrentStateSlot ? O.m_CurrentStateMessages : O.m_NextStateMessages;
    if (slotMessages == kNoStateMessage)
        slotMessages = messages;
}

/// PlayLoneTransitionFrame's frame when a slot plays a blend: both states as EvaluateState
/// plays them and the cross-fade from their activity, as the full road plays them. The
/// caller has just resolved both slots' records for the set, which is the machine's one.
[[gnu::noinline]] void PlayTransitionFrame(const StateConstant& current, const StateConstant& next,
                                           const TransitionConstant* running, const StateMachineInput& I,
                                           StateMachineOutput& O, StateMachineMemory& M,
                                           MotionSetWorkspace& sets, const ValueArrayConstant* parameters,
                                           Playable& set)
{
    O.m_Interrupted = false;
    O.m_CurrentStateMessages = kNoStateMessage;
    O.m_NextStateMessages = kNoStateMessage;
    set.SetInputWeight(kCurrentStateSlot, 1.0f);
    StateActivity currentActivity, nextActivity;
    PlayTransitionSlot(O.m_Slots[kCurrentStateSlot], current, I, O, M, sets, parameters, kCurrentStateSlot,
                       currentActivity);
    float* autoWeights = AutoWeights(M);
    const bool a = HasActiveInputs(currentActivity, O, M, 0, kCurrentStateSlot);
    if (autoWeights)
        autoWeights[0] = a ? 1.0f : 0.0f;
    AdvanceTransitionTime(M, running, I.m_DeltaTime * I.m_Speed, TransitionTestResult());
    // The current state's walk may have connected a pose playable: the next record is asked
    // for again.
    PlayTransitionSlot(*GetStateSlot(O, kNextStateSlot, next, sets), next, I, O, M, sets, parameters,
                       kNextStateSlot, nextActivity);
    O.m_IKOnFeet = current.m_IKOnFeet || next.m_IKOnFeet;
    CrossFadeSet(a, HasActiveInputs(nextActivity, O, M, 0, kNextStateSlot), TransitionFade(M), autoWeights, 0,
                 &set);
    if (M.m_TransitionTime >= 1.0f)
        CompleteTransition(O, M);
}

/// Most frames of a machine whose states each play one clip run inside a transition that
/// nothing can interrupt: the full road's many checks all come out one way. This plays such
/// a frame as that road does, both states inline; false, having changed nothing, for any
/// other frame (a transition that starts, completed last frame, is interrupted or dynamic,
/// or may be interrupted; a goto request; behaviours; a slot without its record; more motion
/// sets). A slot whose state is not lone plays as in PlayTransitionFrame. The caller saw a
/// transition.
[[gnu::always_inline]] inline bool PlayLoneTransitionFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                                           StateMachineOutput& O, StateMachineMemory& M,
                                                           StateMachineWorkspace& W)
{
    // A next slot without a record leaves at its GetStateSlot below.
    if (M.m_TransitionCompleted || M.m_InInterruptedTransition || M.m_InDynamicTransition || M.m_ActiveGotoState ||
        M.m_MotionSetCount != 1 || C.m_MotionSetCount != 1 || !I.m_Parameters || !I.m_Sender ||
        !W.m_MotionSetWorkspace || !O.m_MotionSetPlayables)
        return false;
    // Asked first: what is read after the call stays in registers.
    if (I.m_Sender->HasBehaviours())
        return false;
    const StateConstant* current = GetState(C, M.m_CurrentStateIndex);
    const StateConstant* next = GetState(C, M.m_NextStateIndex);
    Playable* set = O.m_MotionSetPlayables[0];
    if (!current || !next || !set)
        return false;
    // The running transition most often comes from the current state's own list.
    const TransitionConstant* running;
    if (M.m_TransitionSourceStateIndex == M.m_CurrentStateIndex && M.m_TransitionIndex != kNoTransition)
        running = M.m_TransitionIndex < current->m_TransitionConstantCount &&
                          !current->m_TransitionConstantArray.IsNull()
                      ? current->m_TransitionConstantArray[M.m_TransitionIndex].Get()
                      : nullptr;
    else
        running = GetActiveTransitionConstant(C, M);
    if (!running || (running->m_InterruptionSource >= 1 && running->m_InterruptionSource <= 4))
        return false;
    // Records that stand for this set hold its two state mixers, so the set has both inputs
    // and neither is built.
    MotionSetWorkspace& sets = *W.m_MotionSetWorkspace;
    const StateSlotRecord* a = GetStateSlot(O, kCurrentStateSlot, *current, sets);
    if (!HoldsStateMixer(a, set))
        return false;
    const StateSlotRecord* b = GetStateSlot(O, kNextStateSlot, *next, sets);
    if (!HoldsStateMixer(b, set))
        return false;

    const ValueArrayConstant* parameters = W.m_Values;
    if (!a->m_Lone || !b->m_Lone)
    {
        PlayTransitionFrame(*current, *next, running, I, O, M, sets, parameters, *set);
        return true;
    }
    // No goto state and one motion set, as checked above; read before the stores below.
    const StateFrameInput frame = GetStateFrameInput(I, false, true);
    O.m_Interrupted = false;
    // The full road resets both slots' messages to none, so each gets the first messages.
    const StateTiming currentTiming =
        PlayLoneState(*a, parameters, *current, frame, M, kCurrentStateSlot, false, nullptr);
    if (float* autoWeights = AutoWeights(M))
        autoWeights[0] = 1.0f;
    // Both states weigh their one clip 1: the fade is the blend. Its time, a chain of divisions
    // from the current state's duration held in a register, is stored once the next state,
    // which does not read it, has played: nothing there waits for the chain.
    const float transitionTime = AdvancedTransitionTime(M, currentTiming.m_Duration, running,
                                                        frame.m_DeltaTime * frame.m_Speed, TransitionTestResult());
    PlayLoneState(*b, parameters, *next, frame, M, kNextStateSlot, false, nullptr);
    M.m_TransitionTime = transitionTime;
    const int32_t messages = currentTiming.m_FirstMessages;
    O.m_CurrentStateMessages = messages;
    O.m_NextStateMessages = messages;
    O.m_IKOnFeet = current->m_IKOnFeet || next->m_IKOnFeet;
    const float fade = TransitionFade(transitionTime);
    // The current state's weight of 1 is set once: a rest that is no weight leaves it. Both
    // records hold the set's input at this version, so it has both ports.
    const float rest = 1.0f - fade;
    PlayableInput* inputs = set->GetInputRecords();
    inputs[kCurrentStateSlot].weight = rest >= 0.0f ? rest : 1.0f;
    if (fade >= 0.0f)
        inputs[kNextStateSlot].weight = fade;
    if (transitionTime >= 1.0f)
        CompleteTransition(O, M);
    return true;
}

/// Most other frames of such a machine play one lone state whose transition lists, tested on
/// the same values last time, fire nothing again. This plays such a frame as the full road
/// does; false, having changed nothing, for any other frame. The caller saw no transition.
[[gnu::always_inline]] inline bool PlayLoneStateFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                                      StateMachineOutput& O, StateMachineMemory& M,
                                                      StateMachineWorkspace& W)
{
    if (M.m_TransitionCompleted || M.m_InInterruptedTransition || M.m_InDynamicTransition ||
        M.m_ActiveGotoState || M.m_TransitionIndex != kNoTransition ||
        M.m_NextStateIndex >= C.m_StateConstantCount || M.m_MotionSetCount != 1 || C.m_MotionSetCount != 1 ||
        !I.m_Parameters || !I.m_Sender || !W.m_MotionSetWorkspace || !O.m_MotionSetPlayables)
        return false;
    const StateConstant* current = GetState(C, M.m_CurrentStateIndex);
    Playable* set = O.m_MotionSetPlayables[0];
    if (!current || !set)
        return false;
    // A lone record for the set holds its current input: a state the full road would build
    // first (the first frame) is left to it, and other machines leave here too.
    const StateSlotRecord* a = GetStateSlot(O, kCurrentStateSlot, *current, W.m_MotionSetWorkspace[0]);
    if (!a || !a->m_Lone || a->m_Sets[0].m_Set != set)
        return false;
    const ValueArrayConstant* parameters = W.m_Values;
    // The passes' lists in their order (any state, then the current state's), each empty or
    // standing on its memo.
    const auto stands = [&](const TransitionList& list, const TransitionListMemo& memo) {
        return list.count == 0 || !list.transitions ||
               TransitionListStands(memo, list.transitions, list.count, parameters, *I.m_Parameters);
    };
    if (!stands(AnyStateList(C), W.m_TransitionMemos[0]) ||
        !stands(StateList(*current, M.m_CurrentStateIndex, false), W.m_TransitionMemos[1]))
        return false;
    if (I.m_Sender->HasBehaviours())
        return false;

    PlayLoneCurrentState(*a, *current, I, O, M, *set, parameters);
    // The sender is asked after each pass whether evaluation may go on, as the passes ask it;
    // nothing fires either way.
    if (!IsEvaluationAborted(I))
        IsEvaluationAborted(I);
    SetStateMessageMask(kNoStateMessage, M, O, kNextStateSlot);
    return true;
}

/// A frame that ends before the next state plays: the next slot's masks are reset all the same.
bool StopBeforeNextState(const StateMachineMemory& M, StateMachineOutput& O)
{
    SetStateMessageMask(kNoStateMessage, M, O, kNextStateSlot);
    return true;
}

/// The other frames outside a transition in a machine of one motion set without behaviours:
/// a state that blends, values that changed, a transition that starts, the promotion after
/// one completed. This plays them as the full road does, without the checks that cannot come
/// out otherwise here; false, having changed nothing, for any other frame (an interrupted,
/// dynamic or goto frame, behaviours, no slot records).
[[gnu::always_inline]] inline bool PlayStateFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                                  StateMachineOutput& O, StateMachineMemory& M,
                                                  StateMachineWorkspace& W)
{
    if (!O.m_Slots[kCurrentStateSlot].m_Sets || M.m_InTransition || M.m_InInterruptedTransition ||
        M.m_InDynamicTransition || M.m_ActiveGotoState || M.m_TransitionIndex != kNoTransition ||
        M.m_NextStateIndex >= C.m_StateConstantCount || M.m_MotionSetCount != 1 || C.m_MotionSetCount != 1 ||
        !I.m_Parameters || !I.m_Sender || !W.m_MotionSetWorkspace || !O.m_MotionSetPlayables ||
        (M.m_TransitionCompleted && !I.m_Allocator))
        return false;
    const StateConstant* current = GetState(C, M.m_CurrentStateIndex);
    Playable* set = O.m_MotionSetPlayables[0];
    if (!current || !set || I.m_Sender->HasBehaviours())
        return false;

    O.m_Interrupted = false;
    O.m_CurrentStateMessages = kNoStateMessage;
    O.m_NextStateMessages = kNoStateMessage;
    if (M.m_TransitionCompleted)
        PromoteNextStatePlayables(O, M, *I.m_Allocator);
    MotionSetWorkspace& sets = *W.m_MotionSetWorkspace;
    if (!HasInput(O, M, 0, kCurrentStateSlot))
        BuildStatePlayables(C, I, O, M, kCurrentStateSlot, &sets);
    set->SetInputWeight(kCurrentStateSlot, 1.0f);
    const float previousTime = M.m_CurrentStatePreviousTime;
    const ValueArrayConstant* parameters = W.m_Values;
    StateActivity currentActivity, nextActivity;
    EvaluateState(parameters, *current, I, M, O, sets, kCurrentStateSlot, false, true, &currentActivity);
    O.m_IKOnFeet = current->m_IKOnFeet;
    float* autoWeights = AutoWeights(M);
    if (autoWeights)
        autoWeights[0] = HasActiveInputs(currentActivity, O, M, 0, kCurrentStateSlot) ? 1.0f : 0.0f;

    // The passes of a frame without a running transition: any state, then the current state.
    TransitionTestResult test;
    const TransitionList own = StateList(C, M.m_CurrentStateIndex, false);
    const auto pass = [&](const TransitionList& list, TransitionListMemo& memo) {
        const bool fired =
            TestPassList(list, list.count, previousTime, M.m_CurrentStatePreviousTime, test, C, I, O, M, W, memo);
        O.m_Interrupted = false;
        return fired;
    };
    // Written out, the two passes need no list array nor loop.
    bool started = pass(AnyStateList(C), W.m_TransitionMemos[0]);
    if (IsEvaluationAborted(I))
        return StopBeforeNextState(M, O);
    if (!started)
    {
        started = pass(own, W.m_TransitionMemos[1]);
        if (IsEvaluationAborted(I))
            return StopBeforeNextState(M, O);
    }
    // An aborted start may leave the machine in a transition that nothing started.
    const StateConstant* next = M.m_InTransition ? GetState(C, M.m_NextStateIndex) : nullptr;
    if (!next)
        return StopBeforeNextState(M, O);
    if (started || !HasInput(O, M, 0, kNextStateSlot))
        BuildStatePlayables(C, I, O, M, kNextStateSlot, &sets);
    AdvanceTransitionTime(M, started ? GetActiveTransitionConstant(C, M) : nullptr, I.m_DeltaTime * I.m_Speed, test);
    EvaluateState(parameters, *next, I, M, O, sets, kNextStateSlot, started && M.m_InDynamicTransition, true,
                  &nextActivity);
    O.m_IKOnFeet = O.m_IKOnFeet || next->m_IKOnFeet;
    if (started)
        SetStateMessageMask(kStateEnterMessages, M, O, kNextStateSlot);
    CrossFadeSet(HasActiveInputs(currentActivity, O, M, 0, kCurrentStateSlot),
                 HasActiveInputs(nextActivity, O, M, 0, kNextStateSlot), TransitionFade(M), autoWeights, 0, set);
    if (M.m_TransitionTime >= 1.0f)
        CompleteTransition(O, M);
    return true;
}

[[gnu::noinline]] void EvaluateFullFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                         StateMachineOutput& O, StateMachineMemory& M, StateMachineWorkspace& W);

[[gnu::noinline, gnu::flatten]] void EvaluateStateFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                                        StateMachineOutput& O, StateMachineMemory& M,
                                                        StateMachineWorkspace& W)
{
    if (!PlayStateFrame(C, I, O, M, W))
        EvaluateFullFrame(C, I, O, M, W);
}

// Out of line and flattened, each short road makes no calls but the sender's, and hands a
// frame it declines to the full road itself: the dispatcher needs no frame of its own.
[[gnu::noinline, gnu::flatten]] void EvaluateLoneTransitionFrame(const StateMachineConstant& C,
                                                                 const StateMachineInput& I, StateMachineOutput& O,
                                                                 StateMachineMemory& M, StateMachineWorkspace& W)
{
    if (!PlayLoneTransitionFrame(C, I, O, M, W))
        EvaluateFullFrame(C, I, O, M, W);
}

[[gnu::noinline, gnu::flatten]] void EvaluateLoneStateFrame(const StateMachineConstant& C, const StateMachineInput& I,
                                                            StateMachineOutput& O, StateMachineMemory& M,
                                                            StateMachineWorkspace& W)
{
    if (!PlayLoneStateFrame(C, I, O, M, W))
        EvaluateStateFrame(C, I, O, M, W);
}

/// The full road: every step, for any machine and frame.
void EvaluateFullFrame(const StateMachineConstant& C, const StateMachineInput& I, StateMachineOutput& O,
                       StateMachineMemory& M, StateMachineWorkspace& W)
{
    O.m_Interrupted = false;
    float* autoWeights = AutoWeights(M);
    const uint32_t motionSets = M.m_MotionSetCount < C.m_MotionSetCount ? M.m_MotionSetCount : C.m_MotionSetCount;
    if (C.m_StateConstantCount == 0 || C.m_StateConstantArray.IsNull() || !I.m_Parameters ||
        !W.m_MotionSetWorkspace)
    {
        for (uint32_t k = 0; autoWeights && k < motionSets; ++k)
            autoWeights[k] = 0.0f;
        return;
    }
    // Memory restored from elsewhere may name states this machine lacks.
    if (M.m_CurrentStateIndex >= C.m_StateConstantCount)
        M.m_CurrentStateIndex = 0;
    if (M.m_NextStateIndex >= C.m_StateConstantCount)
        M.m_NextStateIndex = 0;
    const ValueArrayConstant* parameters = W.m_Values;
    MotionSetWorkspace& sets = *W.m_MotionSetWorkspace;

    // 2. Masks reset; Δ.
    O.m_CurrentStateMessages = kNoStateMessage;
    O.m_NextStateMessages = kNoStateMessage;
    PendingMaskReset masks(M, O);
    const float delta = I.m_DeltaTime * I.m_Speed;

    // 3-4. Promote a completed transition's playables; build the current state's.
    if (M.m_TransitionCompleted && I.m_Allocator)
        PromoteNextStatePlayables(O, M, *I.m_Allocator);
    if (!HasInput(O, M, 0, kCurrentStateSlot))
        BuildStatePlayables(C, I, O, M, kCurrentStateSlot);
    if (Playable* const* setPlayables = O.m_MotionSetPlayables)
        for (uint32_t k = 0; k < M.m_MotionSetCount; ++k)
            if (Playable* set = setPlayables[k])
                set->SetInputWeight(kCurrentStateSlot, 1.0f);

    // 5-6. The current state plays.
    const float previousTime = M.m_CurrentStatePreviousTime;
    const StateConstant* current = GetState(C, M.m_CurrentStateIndex);
    if (!current)
        return;
    StateActivity currentActivity, nextActivity;
    if (!M.m_InInterruptedTransition)
        EvaluateState(parameters, *current, I, M, O, sets, kCurrentStateSlot, false,
                      masks.Take(kCurrentStateSlot), &currentActivity);
    else
        masks.Apply(kCurrentStateSlot);
    O.m_IKOnFeet = current->m_IKOnFeet;
    const bool wasInTransition = M.m_InTransition;
    for (uint32_t k = 0; autoWeights && k < motionSets; ++k)
        autoWeights[k] = HasActiveInputs(currentActivity, O, M, k, kCurrentStateSlot) ? 1.0f : 0.0f;

    // 7. A goto request.
    bool started = M.m_ActiveGotoState && I.m_GotoStateRequest && StartGotoTransition(C, I, O, M, wasInTransition);

    // 8. Nothing without a sender.
    if (!I.m_Sender)
        return;

    // 9. Transition tests. The behaviours they call may read the next state's masks and change
    // the graph: the reset comes first and the cross-fade counts the current state again.
    const bool behaviours = I.m_Sender->HasBehaviours();
    if (behaviours)
    {
        masks.Apply(kNextStateSlot);
        currentActivity = StateActivity();
    }
    TransitionTestResult test;
    const TransitionConstant* running = GetActiveTransitionConstant(C, M);
    // A running transition of source 0 or above 4 cannot be interrupted: no list is tested.
    const bool interruptible =
        !running || (running->m_InterruptionSource >= 1 && running->m_InterruptionSource <= 4);
    if (!started && !M.m_InDynamicTransition && interruptible)
    {
        const PassOutcome outcome = RunTransitionPasses(C, I, O, M, W, running, wasInTransition, previousTime, test);
        if (outcome == kPassesAborted)
            return;
        started = outcome == kPassesStarted;
    }

    // 10. An interrupted blend freezes into the current slot.
    if (O.m_Interrupted)
        FreezeInterruptedBlend(I, O, M);

    // 11. The next state plays.
    if (!M.m_InTransition)
        return;
    const StateConstant* next = GetState(C, M.m_NextStateIndex);
    if (!next)
        return;
    if (started || !HasInput(O, M, 0, kNextStateSlot))
        BuildStatePlayables(C, I, O, M, kNextStateSlot);
    // Only a transition started above, or a behaviour, changes which one runs; without a start
    // no message went out since the sender was asked about behaviours.
    if (started || behaviours)
        running = GetActiveTransitionConstant(C, M);
    AdvanceTransitionTime(M, running, delta, test);
    EvaluateState(parameters, *next, I, M, O, sets, kNextStateSlot, started && M.m_InDynamicTransition,
                  masks.Take(kNextStateSlot), &nextActivity);
    O.m_IKOnFeet = O.m_IKOnFeet || next->m_IKOnFeet;
    if (started)
        SetStateMessageMask(kStateEnterMessages, M, O, kNextStateSlot);

    // 12. Cross-fade.
    const float fade = TransitionFade(M);
    for (uint32_t k = 0; k < motionSets; ++k)
    {
        CrossFadeSet(HasActiveInputs(currentActivity, O, M, k, kCurrentStateSlot),
                     HasActiveInputs(nextActivity, O, M, k, kNextStateSlot), fade, autoWeights, k,
                     MotionSetPlayable(O, k));
    }

    // 13. Completion.
    if (M.m_TransitionTime >= 1.0f)
        CompleteTransition(O, M);
}
} // namespace

void EvaluateStateMachine(const StateMachineConstant& C, const StateMachineInput& I, StateMachineOutput& O,
                          StateMachineMemory& M, StateMachineWorkspace& W)
{
    // The records' last answer first: a state that blends, alone, goes straight on.
    if (M.m_InTransition)
        EvaluateLoneTransitionFrame(C, I, O, M, W);
    else if (!O.m_Slots[kCurrentStateSlot].m_Lone)
        EvaluateStateFrame(C, I, O, M, W);
    else
        EvaluateLoneStateFrame(C, I, O, M, W);
}
} // namespace kinevo
