#pragma once
// Steps every state machine of a controller as the controller playable does, over parameters
// that change every ten frames and with a goto request halfway: for the damaged-constant test
// and the controller fuzz target, which follow whatever indices a stored constant holds.
#include <cstdint>
#include <vector>

#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

namespace kinevo
{
class ContinuingSender : public IStateMachineBehaviourSender
{
public:
    bool MayContinue() const override { return true; }
    bool HasBehaviours() const override { return true; }
    void SendStateMachineMessage(uint32_t, int32_t, int32_t) override { ++m_Sent; }
    uint32_t m_Sent = 0;
};

/// The machines driven; a machine with more motion sets than the controller has layers is
/// left out, as the controller refuses it.
inline int DriveStateMachines(const ControllerConstant& controller, const ControllerClipTable& clips, int frames,
                              memory::Allocator& allocator)
{
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    const ValueArray* defaults = controller.m_DefaultValues.Get();
    if (!parameters || !defaults || controller.m_StateMachineArray.IsNull())
        return 0;
    ValueArray* values = CreateValueArray(*parameters, allocator);
    CopyValueArray(*defaults, *values);
    std::vector<uint8_t> flags(values->m_BoolCount + 1, 0);
    int driven = 0;
    for (uint32_t m = 0; m < controller.m_StateMachineCount; ++m)
    {
        const StateMachineConstant* machine = controller.m_StateMachineArray[m].Get();
        if (!machine || machine->m_MotionSetCount > controller.m_LayerCount)
            continue;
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
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
        }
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
            for (uint32_t i = 0; i < values->m_BoolCount; ++i)
                values->m_BoolValues[i] = (frame / 10 + i) % 2 == 0;
            for (uint32_t i = 0; i < values->m_FloatCount; ++i)
                values->m_FloatValues[i] = float(frame % 10) / 5 - 0.5f;
            for (uint32_t i = 0; i < values->m_IntCount; ++i)
                values->m_IntValues[i] = frame / 10;
            if (frame == frames / 2)
            {
                const StateConstant* first = GetState(*machine, 0);
                request.m_StateID = first ? first->m_NameID : 1;
                request.m_TransitionDuration = 0.2f;
                memory->m_ActiveGotoState = true;
            }
            input.m_FirstEval = frame == 0;
            EvaluateStateMachine(*machine, input, *output, *memory, *workspace);
            for (uint32_t i = 0; i < values->m_BoolCount; ++i)
                if (flags[i])
                    values->m_BoolValues[i] = false, flags[i] = 0;
        }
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
} // namespace kinevo
