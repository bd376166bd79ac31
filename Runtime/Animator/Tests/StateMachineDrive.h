/*
 * Runs a controller constant frame by frame in two ways, so that a test can see whether evaluation
 * survives it. One driver builds the memory, workspace, output and mixers for each state machine
 * itself and calls the evaluation directly; the other hands the controller to a playable and
 * prepares its frames. Both write the same parameter pattern before each frame, step 0.05 s, and
 * raise a goto request at the middle frame. Nothing is checked about the poses or states reached:
 * callers get only a count or a flag back.
 */
#pragma once
// Steps every state machine of a controller, one by one as the controller playable does and
// through the controller playable itself, over parameters that change every ten frames and
// with a goto request halfway: for the damaged-constant test and the controller fuzz target,
// which follow whatever indices a stored constant holds.
#include <cstdint>
#include <vector>

#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

namespace kinevo
{
/// The frame's parameter values: bools flip every ten frames, floats sweep, ints count up.
inline void SetDriveParameters(ValueArray& values, int frame)
{
    // Neighbouring bools are opposite: in frames 0 to 9 the even indices are true, in 10 to 19 the
    // odd ones.
    for (uint32_t i = 0; i < values.m_BoolCount; ++i)
        values.m_BoolValues[i] = (frame / 10 + i) % 2 == 0;
    // Runs from -0.5 at frame 0 to 1.3 at frame 9, then starts over, so values below 0 and above 1
    // both occur.
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        values.m_FloatValues[i] = float(frame % 10) / 5 - 0.5f;
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
        values.m_IntValues[i] = frame / 10;
}

// Lets an evaluation run to its end, since it never asks for a stop, and claims behaviours so that
// the message path runs too.
class ContinuingSender : public IStateMachineBehaviourSender
{
public:
    bool MayContinue() const override { return true; }
    bool HasBehaviours() const override { return true; }
    void SendStateMachineMessage(uint32_t, int32_t, int32_t) override { ++m_Sent; }
    uint32_t m_Sent = 0;
};

/// The machines driven; none of a constant the controller playable refuses.
inline int DriveStateMachines(const ControllerConstant& controller, const ControllerClipTable& clips, int frames,
                              memory::Allocator& allocator)
{
    // Must come before the pointers below are followed: they are dereferenced without a check of
    // their own.
    if (!IsPlayableControllerConstant(controller))
        return 0;
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    const ValueArray* defaults = controller.m_DefaultValues.Get();
    ValueArray* values = CreateValueArray(*parameters, allocator);
    // The frames write into this copy, so the constant's defaults stay as they were for the next
    // run.
    CopyValueArray(*defaults, *values);
    // Bytes rather than vector<bool>, whose packed bits could not be handed out as a bool pointer.
    // The extra element keeps the storage non-empty when there are no bools.
    std::vector<uint8_t> flags(values->m_BoolCount + 1, 0);
    int driven = 0;
    for (uint32_t m = 0; m < controller.m_StateMachineCount; ++m)
    {
        const StateMachineConstant* machine = controller.m_StateMachineArray[m].Get();
        StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
        StateMachineWorkspace* workspace =
            CreateStateMachineWorkspace(*machine, GetLargestBlendTreeNodeCount(*machine), allocator);
        StateMachineOutput* output = CreateStateMachineOutput(*machine, 0, allocator);
        workspace->m_Values = parameters;
        workspace->m_TriggerResetFlags = reinterpret_cast<bool*>(flags.data());
        workspace->m_TriggerResetFlagCount = values->m_BoolCount;
        std::vector<Playable*> sets(machine->m_MotionSetCount);
        std::vector<float> weights(machine->m_MotionSetCount, 0.5f);
        for (Playable*& set : sets)
        {
            set = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
            // Twice with port -1, which appends: the set gets two empty inputs, one for the
            // current state and one for the next.
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
        }
        // The first set has full weight, the others stay at 0.5.
        if (!weights.empty())
            weights[0] = 1;
        output->m_MotionSetPlayables = sets.empty() ? nullptr : sets.data();
        GotoStateRequest request;
        ContinuingSender sender;
        StateMachineInput input;
        input.m_DeltaTime = 0.05f;
        input.m_ClipTable = clips;
        input.m_Parameters = values;
        input.m_MotionSetWeights = weights.data();
        input.m_GotoStateRequest = &request;
        input.m_Sender = &sender;
        input.m_Allocator = &allocator;
        for (int frame = 0; frame < frames; ++frame)
        {
            SetDriveParameters(*values, frame);
            // With 60 frames this is frame 30; with 1 it is frame 0.
            if (frame == frames / 2)
            {
                const StateConstant* first = GetState(*machine, 0);
                // A machine without a state 0 still gets a request, with 1 as its ID.
                request.m_StateID = first ? first->m_NameID : 1;
                request.m_TransitionDuration = 0.2f;
                memory->m_ActiveGotoState = true;
            }
            input.m_FirstEval = frame == 0;
            EvaluateStateMachine(*machine, input, *output, *memory, *workspace);
            // Consumed triggers are cleared after the evaluation, and their flags with them, or a
            // stale flag would clear the bool again later. The next frame's parameters may set the
            // same trigger anew.
            for (uint32_t i = 0; i < values->m_BoolCount; ++i)
                if (flags[i])
                    values->m_BoolValues[i] = false, flags[i] = 0;
        }
        // The sets go first: clip playables below them point to the state machine memory freed
        // further down.
        for (Playable* set : sets)
            static_cast<AnimationPlayable*>(set)->DestroyTree(allocator);
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineMemory(memory, allocator);
        ++driven;
    }
    DestroyValueArray(values, allocator);
    return driven;
}

/// The controller played by a controller playable for the frames; true when it was played.
inline bool DriveControllerPlayable(RuntimeAnimatorController& controller, int frames, memory::Allocator& allocator)
{
    AnimatorControllerPlayable* playable = NewAnimationPlayable<AnimatorControllerPlayable>(allocator);
    playable->SetController(&controller);
    // When false, the loop is skipped, but the playable is still destroyed below.
    const bool played = playable->IsValid();
    DirectorFrameInfo info;
    for (int frame = 0; played && frame < frames; ++frame)
    {
        ControllerMemory& memory = *playable->GetControllerMemory();
        if (ValueArray* values = memory.m_Values.Get())
            SetDriveParameters(*values, frame);
        const ControllerInput* settings = playable->GetMemory().m_Settings;
        // A goto request on the first layer.
        const ControllerConstant& constant = *playable->GetMemory().m_Constant;
        if (frame == frames / 2 && settings->m_GotoStateRequests)
        {
            // The first layer names its machine by index, which need not be 0; the request and the
            // memory flag must belong to that same machine.
            const uint32_t k = constant.m_LayerArray[0]->m_StateMachineIndex;
            const StateConstant* first = GetState(*constant.m_StateMachineArray[k], 0);
            settings->m_GotoStateRequests[0].m_StateID = first ? first->m_NameID : 1;
            settings->m_GotoStateRequests[0].m_TransitionDuration = 0.2f;
            if (StateMachineMemory* machineMemory = memory.m_StateMachineMemory[k].Get())
                machineMemory->m_ActiveGotoState = true;
        }
        // The old time is kept before the step, so each frame spans exactly the 0.05 s just added.
        info.previousTime = info.time;
        info.time += 0.05;
        playable->PrepareFrame(info);
        if (memory.m_FirstEval == 1)
            memory.m_FirstEval = 2;
    }
    playable->DestroyTree(allocator);
    return played;
}
} // namespace kinevo
