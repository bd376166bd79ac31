// A layer's state machine of 20 states, 6 transitions each on 2 conditions, its parameters
// changing every 10 frames, evaluated 1,000 frames an iteration with its playables, beside a
// plain loop that tests the same transitions and conditions and advances the same times. The
// label carries the transitions taken, equal in both.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace kinevo;

namespace
{
constexpr int kStates = 20;
constexpr int kTransitions = 6;
constexpr int kFrames = 1000;
constexpr float kDelta = 1.0f / 60.0f;

class SilentSender : public IStateMachineBehaviourSender
{
public:
    bool MayContinue() const override { return true; }
    bool HasBehaviours() const override { return false; }
    void SendStateMachineMessage(uint32_t, int32_t, int32_t) override {}
};

struct World
{
    memory::ChainedAllocator blobs{1 << 16};
    ControllerConstant* controller = nullptr;
    std::vector<AnimationClip*> clips;
    ClipBindingEntry entries[kStates];

    World()
    {
        RegisterClass_AnimationClip();
        Object::BuildDerivationTable();
        controller = animatorbuilder::BuildControllerConstant(
                         animatorbuilder::LargeController(1, kStates, kTransitions), blobs)
                         .constant;
        for (int k = 0; k < kStates; ++k)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            memory::ChainedAllocator& clipBlobs = clip->GetBlobAllocator();
            ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(clipBlobs);
            constant->m_Clip.Set(NewBlobRecord<Clip>(clipBlobs));
            constant->m_StopTime = 0.5f + 0.05f * float(k);
            clip->m_MuscleClip = constant;
            clip->m_MuscleClipSize = 1;
            clips.push_back(clip);
            entries[k].m_Clip = clip;
        }
    }
};

World& GetWorld()
{
    static World* s_World = new World();
    return *s_World;
}

/// The parameters of a frame: Step cycles through 0-6, Go flips, every 10 frames.
void SetParameters(ValueArray& values, int frame)
{
    values.m_IntValues[0] = (frame / 10) % (kTransitions + 1);
    values.m_BoolValues[0] = (frame / 10) % 3 != 0;
    values.m_FloatValues[0] = float((frame / 10) % 5) * 0.25f;
}

void BM_EvaluateStateMachine(benchmark::State& state)
{
    World& world = GetWorld();
    memory::KinevoAllocator allocator;
    const StateMachineConstant& machine = *world.controller->m_StateMachineArray[0];
    const ValueArrayConstant& parameters = *world.controller->m_Values;
    ValueArray* values = CreateValueArray(parameters, allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(machine, allocator);
    StateMachineWorkspace* workspace =
        CreateStateMachineWorkspace(machine, GetLargestBlendTreeNodeCount(machine), allocator);
    StateMachineOutput* output = CreateStateMachineOutput(machine, 0, allocator);
    bool flags[4] = {};
    workspace->m_Values = &parameters;
    workspace->m_TriggerResetFlags = flags;
    workspace->m_TriggerResetFlagCount = values->m_BoolCount;
    AnimationMixerPlayable* set = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
    AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
    Playable* sets[1] = {set};
    output->m_MotionSetPlayables = sets;
    GotoStateRequest request;
    SilentSender sender;
    const float weights[1] = {1};
    StateMachineInput input;
    input.m_DeltaTime = kDelta;
    input.m_ClipTable = {world.entries, kStates};
    input.m_Parameters = values;
    input.m_MotionSetWeights = weights;
    input.m_GotoStateRequest = &request;
    input.m_Sender = &sender;
    input.m_Allocator = &allocator;
    int64_t taken = 0;
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            SetParameters(*values, frame);
            input.m_FirstEval = frame == 0;
            const bool was = memory->m_InTransition;
            EvaluateStateMachine(machine, input, *output, *memory, *workspace);
            taken += !was && memory->m_InTransition;
        }
    state.SetLabel("taken " + std::to_string(taken / int64_t(state.iterations())));
    set->DestroyTree(allocator);
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineWorkspace(workspace, allocator);
    DestroyStateMachineMemory(memory, allocator);
    DestroyValueArray(values, allocator);
}
// target: <= 1.5x
BENCHMARK(BM_EvaluateStateMachine);

/// The same transitions as plain records.
struct PlainTransition
{
    int destination;
    uint32_t stepID, goID;
    float step;
    float duration;
};

float PlainParameter(const ValueArrayConstant& parameters, const ValueArray& values, uint32_t id, bool& asBool)
{
    for (uint32_t i = 0; i < parameters.m_ValueArrayCount; ++i)
        if (parameters.m_ValueArray[i].m_ID == id)
        {
            const ValueConstant& c = parameters.m_ValueArray[i];
            asBool = c.m_Type == kBoolType && values.m_BoolValues[c.m_Index];
            return c.m_Type == kIntType ? float(values.m_IntValues[c.m_Index]) : 0.0f;
        }
    return 0.0f;
}

void BM_EvaluateStateMachine_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    memory::KinevoAllocator allocator;
    const StateMachineConstant& machine = *world.controller->m_StateMachineArray[0];
    const ValueArrayConstant& parameters = *world.controller->m_Values;
    ValueArray* values = CreateValueArray(parameters, allocator);
    std::vector<std::vector<PlainTransition>> transitions(kStates);
    std::vector<float> lengths(kStates);
    for (int s = 0; s < kStates; ++s)
    {
        const StateConstant& st = *machine.m_StateConstantArray[s];
        lengths[s] = GetClipTableLength({world.entries, kStates}, uint32_t(s));
        for (uint32_t t = 0; t < st.m_TransitionConstantCount; ++t)
        {
            const TransitionConstant& tc = *st.m_TransitionConstantArray[t];
            transitions[s].push_back({int(tc.m_DestinationState), tc.m_ConditionConstantArray[0]->m_EventID,
                                      tc.m_ConditionConstantArray[1]->m_EventID,
                                      tc.m_ConditionConstantArray[0]->m_EventThreshold, tc.m_TransitionDuration});
        }
    }
    // State 0 blends three leaves of the first three clips at the float parameter.
    const float blendLength = lengths[0];
    int current = 0, next = -1;
    float time = 0, nextTime = 0, fade = 0, duration = 0;
    int64_t taken = 0;
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            SetParameters(*values, frame);
            const float length = current == 0 ? blendLength : lengths[size_t(current)];
            time += kDelta / (length > 0 ? length : 1);
            if (next < 0)
                for (const PlainTransition& t : transitions[size_t(current)])
                {
                    bool unused = false, go = false;
                    if (PlainParameter(parameters, *values, t.stepID, unused) != t.step)
                        continue;
                    PlainParameter(parameters, *values, t.goID, go);
                    if (!go)
                        continue;
                    next = t.destination;
                    nextTime = 0;
                    fade = 0;
                    duration = t.duration;
                    ++taken;
                    break;
                }
            else
            {
                const float nextLength = next == 0 ? blendLength : lengths[size_t(next)];
                nextTime += kDelta / (nextLength > 0 ? nextLength : 1);
                fade += kDelta / (length > 0 ? length : 1) / duration;
                if (fade >= 1)
                {
                    current = next;
                    time = nextTime;
                    next = -1;
                }
            }
        }
    benchmark::DoNotOptimize(time);
    state.SetLabel("taken " + std::to_string(taken / int64_t(state.iterations())));
    DestroyValueArray(values, allocator);
}
// reference: the same transitions and conditions tested by a plain loop over plain records,
// the same state and fade times advanced, no playables and no messages
BENCHMARK(BM_EvaluateStateMachine_Reference);
} // namespace
