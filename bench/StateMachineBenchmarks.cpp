// A layer's state machine of 20 states, 6 transitions each on 2 conditions, its parameters
// changing every 10 frames, evaluated 1,000 frames an iteration with its playables, beside a
// plain loop that does each frame's same work on plain records: the same transitions and
// conditions, each playing state's blend-tree weights, input weights, clip times and message
// masks, and the same state and fade times. The label carries the transitions taken, equal in
// both.
#include <benchmark/benchmark.h>

#include <cmath>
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
// At ten frames a parameter step, one iteration passes through 100 steps.
constexpr int kFrames = 1000;
constexpr float kDelta = 1.0f / 60.0f;

// Lets the evaluation run to its end and reports no behaviours, so the cost of delivering messages
// stays out of the measurement.
class SilentSender : public IStateMachineBehaviourSender
{
public:
    bool MayContinue() const override { return true; }
    bool HasBehaviours() const override { return false; }
    void SendStateMachineMessage(uint32_t, int32_t, int32_t) override {}
};

struct World
{
    // Holds the memory of the controller constant, so it must live as long as controller is used.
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
        // Clip k ends at 0.5 + 0.05k, from 0.5 for the first to 1.45 for the last, so states
        // differ in length. Entry k holds clip k, because the blend-tree leaves use their clip ID
        // as an index into this table.
        for (int k = 0; k < kStates; ++k)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            // The constant comes from the clip's own blob allocator and so shares the clip's
            // lifetime.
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
    // Created on first use and never deleted, so it stays valid for both benchmarks until the
    // process ends.
    static World* s_World = new World();
    return *s_World;
}

/// The parameters of a frame: Step cycles through 0-6, Go flips, every 10 frames.
void SetParameters(ValueArray& values, int frame)
{
    // Frame 45 is in step 4: the integer is 4, the bool is true because 4 % 3 is 1, and the float
    // is 1.0. The bool is false in every third step. The integer range has one value more than
    // there are transitions.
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
    // The live parameter values, rewritten by SetParameters each frame; m_Values describes their
    // IDs, types and indices.
    ValueArray* values = CreateValueArray(parameters, allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(machine, allocator);
    StateMachineWorkspace* workspace =
        CreateStateMachineWorkspace(machine, GetLargestBlendTreeNodeCount(machine), allocator);
    StateMachineOutput* output = CreateStateMachineOutput(machine, 0, allocator);
    // The evaluation is told there are m_BoolCount flags here, so the controller may have at most
    // four bool parameters.
    bool flags[4] = {};
    workspace->m_Values = &parameters;
    workspace->m_TriggerResetFlags = flags;
    workspace->m_TriggerResetFlagCount = values->m_BoolCount;
    // One mixer stands for the layer's single motion set. The two calls give it two inputs with
    // nothing connected yet, the counterpart of the two setWeights of the reference.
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
    // The request is left as constructed, so state changes come from the transitions.
    input.m_GotoStateRequest = &request;
    input.m_Sender = &sender;
    input.m_Allocator = &allocator;
    int64_t taken = 0;
    // The state machine memory is not reset between iterations: each one goes on from the state in
    // which the last ended. The reference keeps its slots in the same way, or the two counts would
    // drift apart.
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            SetParameters(*values, frame);
            input.m_FirstEval = frame == 0;
            const bool was = memory->m_InTransition;
            EvaluateStateMachine(machine, input, *output, *memory, *workspace);
            // Counts the frame in which a transition begins: none was running before the call and
            // one is after it. The frames of a running transition add nothing.
            taken += !was && memory->m_InTransition;
        }
    state.SetLabel("taken " + std::to_string(taken / int64_t(state.iterations())));
    // Torn down in the reverse order of creation, with the allocator that made each piece.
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
    // IDs of the two parameters tested: the one under stepID must equal step, and the one under
    // goID must be true.
    uint32_t stepID, goID;
    float step;
    float duration;
};

/// A leaf of a state's tree: its clip, whose length is read each frame as the real path reads
/// it, and the node's timing.
struct PlainLeaf
{
    const AnimationClip* clip;
    // A factor on the clip's length, not a time in seconds: a clip of 0.8 s with a factor of 0.5
    // counts as 0.4 s.
    float duration;
    float cycleOffset;
    bool mirror;
};

/// A state: its leaves, a 1D root's thresholds over them (none: one leaf of weight 1), its
/// transitions.
struct PlainState
{
    std::vector<PlainLeaf> leaves;
    // Threshold i belongs to leaf i, so both lists need the same length and order.
    std::vector<float> thresholds;
    uint32_t blendID = 0;
    float speed = 1;
    uint32_t nameID = 0, pathID = 0, fullPathID = 0, tagID = 0;
    bool loop = false, writeDefaults = true;
    std::vector<PlainTransition> transitions;
};

/// What the real path writes to each clip playable of a state every frame, as plain fields.
struct PlainClip
{
    float weight = 0;
    float time = 0, previousTime = 0, normalizedTime = 0, stateDuration = 0;
    float direction = 1, cycleOffset = 0;
    int32_t flags = kNoStateMessage;
    bool mirror = false;
    uint32_t nameID = 0, pathID = 0, fullPathID = 0, tagID = 0;
    bool loop = false, writeDefaults = true;
    float speed = 1, speedParameter = 1;
    const void* memory = nullptr;
};

// PlainEvaluate fills arrays of this size without checking, so a state's tree may have at most
// four leaves; raise this first if the built controller gets larger trees.
constexpr size_t kMaxLeaves = 4;

// One playing state. Slot 0 is the current state, slot 1 the one being faded in; a state of -1
// marks an empty slot.
struct PlainSlot
{
    int state = -1;
    // time is normalised, so 1 is one full pass of the state; duration is in seconds.
    float time = 0, duration = 1, speedModifier = 1;
    int32_t messages = kNoStateMessage;
    PlainClip clips[kMaxLeaves];
};

// Finds a parameter by a linear search over the IDs. An int or a float comes back as the result; a
// bool comes back through asBool, with 0 as the result. An unknown ID gives 0 and leaves asBool
// alone, so callers set it to false first.
float PlainParameter(const ValueArrayConstant& parameters, const ValueArray& values, uint32_t id, bool& asBool)
{
    for (uint32_t i = 0; i < parameters.m_ValueArrayCount; ++i)
        if (parameters.m_ValueArray[i].m_ID == id)
        {
            const ValueConstant& c = parameters.m_ValueArray[i];
            asBool = c.m_Type == kBoolType && values.m_BoolValues[c.m_Index];
            return c.m_Type == kIntType     ? float(values.m_IntValues[c.m_Index])
                 : c.m_Type == kFloatType ? values.m_FloatValues[c.m_Index]
                                            : 0.0f;
        }
    return 0.0f;
}

// Gives the mask to the leaves that have weight and clears it on the others, so a clip that plays
// no part carries no message.
void PlainMask(PlainSlot& slot, const std::vector<PlainState>& states, int32_t mask)
{
    // The next slot is empty outside a transition, and its state of -1 must not be used as an
    // index.
    if (slot.state < 0)
        return;
    for (size_t i = 0; i < states[size_t(slot.state)].leaves.size(); ++i)
        slot.clips[i].flags = slot.clips[i].weight > 0 ? mask : kNoStateMessage;
}

/// The state's weights, duration and clip timing, as the real path sets them on its mixer; a
/// state that starts plays from 0.
void PlainEvaluate(const PlainState& st, PlainSlot& slot, float blend, int32_t messages, bool start)
{
    const size_t n = st.leaves.size();
    float weights[kMaxLeaves] = {};
    if (st.thresholds.empty())
        weights[0] = 1;
    else
    {
        const float* t = st.thresholds.data();
        // Clamping gives the first or last leaf the full weight when the parameter lies outside
        // the thresholds.
        const float x = blend < t[0] ? t[0] : blend > t[n - 1] ? t[n - 1] : blend;
        // Each leaf's weight falls linearly to 0 at its neighbours' thresholds. With thresholds 0,
        // 0.5 and 1 and x at 0.25, the first gets (0.25 - 0.5) / (0 - 0.5) = 0.5, the second 0.25
        // / 0.5 = 0.5 and the third 0. The thresholds must rise strictly, as the gaps between them
        // are divisors.
        for (size_t i = 0; i < n; ++i)
            if (x >= t[i])
                weights[i] = i + 1 >= n ? 1 : x > t[i + 1] ? 0 : (x - t[i + 1]) / (t[i] - t[i + 1]);
            else
                weights[i] = i == 0 ? 1 : x < t[i - 1] ? 0 : (x - t[i - 1]) / (t[i] - t[i - 1]);
    }
    float duration = 0, sum = 0, lengths[kMaxLeaves] = {};
    for (size_t i = 0; i < n; ++i)
    {
        const PlainLeaf& leaf = st.leaves[i];
        PlainClip& clip = slot.clips[i];
        const ClipMuscleConstant* constant = leaf.clip ? leaf.clip->GetValidMuscleClipConstant() : nullptr;
        // A leaf without a valid clip has length 0; it keeps its weight but adds no duration.
        lengths[i] = constant ? constant->m_StopTime - constant->m_StartTime : 0.0f;
        clip.weight = weights[i];
        // A leaf without weight keeps its old fields and stays out of the average duration.
        if (weights[i] <= 0)
            continue;
        // The state's speed divided by the leaf's factor: a factor of 0.5 doubles the direction. A
        // factor of 0 counts as 1 to avoid the division.
        clip.direction = st.speed * (leaf.duration != 0 ? 1 / leaf.duration : 1);
        clip.mirror = leaf.mirror;
        clip.cycleOffset = leaf.cycleOffset;
        clip.nameID = st.nameID;
        clip.pathID = st.pathID;
        clip.fullPathID = st.fullPathID;
        clip.tagID = st.tagID;
        clip.loop = st.loop;
        duration += std::fabs(lengths[i] * leaf.duration) * weights[i];
        sum += weights[i];
    }
    // The weighted mean length: two clips of 0.5 s and 0.55 s at equal weight, with factors of 1,
    // give 0.525 s. Weights that sum to less than 1 are scaled up. No weight or no length gives 1,
    // because d is a divisor below.
    float d = sum == 0 ? 1 : sum < 1 ? duration / sum : duration;
    if (d == 0)
        d = 1;
    slot.duration = d / std::fabs(st.speed);
    slot.speedModifier = 1;
    // Only fills in a mask that was cleared at the start of the frame; one already set stays.
    if (slot.messages == kNoStateMessage)
        slot.messages = messages;
    // The step in normalised time: at speed 1, a state of 0.5 s moves by 1/30 a frame. A starting
    // state is at 0, with its previous time one step before that, so the interval still spans a
    // frame.
    const float advance = st.speed * kDelta / d;
    const float t = start ? 0 : slot.time + advance, p = start ? t - advance : slot.time;
    for (size_t i = 0; i < n; ++i)
    {
        PlainClip& clip = slot.clips[i];
        if (clip.flags == kNoStateMessage && clip.weight > 0)
            clip.flags = messages;
        const float length = lengths[i];
        // All leaves share the normalised time, scaled by their own lengths, so clips of different
        // lengths stay in phase: at 0.5, a clip of 0.5 s is at 0.25 s.
        clip.time = t * length;
        clip.previousTime = p * length;
        clip.normalizedTime = t;
        clip.stateDuration = slot.duration;
        clip.speed = st.speed;
        clip.speedParameter = slot.speedModifier;
        clip.writeDefaults = st.writeDefaults;
        clip.memory = &slot;
    }
    slot.time = t;
}

// True if a leaf of the slot's state has weight. It indexes by the state without a check, so the
// slot must not be empty.
bool PlainActive(const PlainSlot& slot, const std::vector<PlainState>& states)
{
    for (size_t i = 0; i < states[size_t(slot.state)].leaves.size(); ++i)
        if (slot.clips[i].weight != 0)
            return true;
    return false;
}

void BM_EvaluateStateMachine_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    memory::KinevoAllocator allocator;
    const StateMachineConstant& machine = *world.controller->m_StateMachineArray[0];
    const ValueArrayConstant& parameters = *world.controller->m_Values;
    ValueArray* values = CreateValueArray(parameters, allocator);
    const ControllerClipTable clips = {world.entries, kStates};
    std::vector<PlainState> states(kStates);
    // Flattens the constants into plain records ahead of the timed loop, so that following the
    // controller's layout costs the reference nothing.
    for (int s = 0; s < kStates; ++s)
    {
        const StateConstant& st = *machine.m_StateConstantArray[s];
        PlainState& plain = states[size_t(s)];
        plain.speed = st.m_Speed;
        plain.nameID = st.m_NameID;
        plain.pathID = st.m_PathID;
        plain.fullPathID = st.m_FullPathID;
        plain.tagID = st.m_TagID;
        plain.loop = st.m_Loop;
        plain.writeDefaults = st.m_WriteDefaultValues;
        const BlendTreeConstant& tree = *GetStateBlendTree(st, 0);
        for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
        {
            // Leaves are collected in node order, which has to agree with the order of the child
            // thresholds. A state holds one set of thresholds, so this fits a tree with a single
            // 1D node above its leaves; a second one would overwrite the first.
            const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
            if (node.IsLeaf())
                plain.leaves.push_back({node.m_ClipID < clips.m_Count ? clips.m_Entries[node.m_ClipID].m_Clip : nullptr,
                                        node.m_Duration, node.m_CycleOffset, node.m_Mirror});
            else if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
            {
                plain.thresholds.assign(data->m_ChildThresholdArray.Get(),
                                        data->m_ChildThresholdArray.Get() + data->m_ChildCount);
                plain.blendID = node.m_BlendEventID;
            }
        }
        for (uint32_t t = 0; t < st.m_TransitionConstantCount; ++t)
        {
            const TransitionConstant& tc = *st.m_TransitionConstantArray[t];
            // Relies on each transition having two conditions in a fixed order, first the equality
            // test with its threshold, then the bool.
            plain.transitions.push_back({int(tc.m_DestinationState), tc.m_ConditionConstantArray[0]->m_EventID,
                                         tc.m_ConditionConstantArray[1]->m_EventID,
                                         tc.m_ConditionConstantArray[0]->m_EventThreshold,
                                         tc.m_TransitionDuration});
        }
    }
    // Kept outside the timed loop, so playback carries over from one iteration to the next, as the
    // state machine memory does. Playback starts in state 0 with no transition running.
    PlainSlot slots[2];
    slots[0].state = 0;
    float fade = 0, transitionDuration = 0, setWeights[2] = {1, 0}, autoWeight = 1;
    int64_t taken = 0;
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            SetParameters(*values, frame);
            const int32_t messages = frame == 0 ? kStateEnterMessages : kStateUpdateMessages;
            // The masks are cleared first because PlainEvaluate fills them in only where none is
            // set; without this, the masks of the last frame would stay.
            PlainMask(slots[0], states, kNoStateMessage);
            PlainMask(slots[1], states, kNoStateMessage);
            slots[0].messages = slots[1].messages = kNoStateMessage;
            bool unused = false;
            PlainSlot& current = slots[0];
            PlainSlot& next = slots[1];
            const PlainState& cs = states[size_t(current.state)];
            // The current state keeps playing during a transition too, so its duration is fresh
            // when the fade below divides by it.
            PlainEvaluate(cs, current, PlainParameter(parameters, *values, cs.blendID, unused), messages, false);
            autoWeight = PlainActive(current, states) ? 1 : 0;
            setWeights[0] = 1;
            bool started = false;
            // A running transition is not interrupted: new ones are tested only while the next
            // slot is empty, and the first whose two conditions hold wins.
            if (next.state < 0)
            {
                for (const PlainTransition& t : cs.transitions)
                {
                    bool go = false;
                    // An exact comparison is enough, since the small integers of Step convert to
                    // float without loss.
                    if (PlainParameter(parameters, *values, t.stepID, unused) != t.step)
                        continue;
                    PlainParameter(parameters, *values, t.goID, go);
                    if (!go)
                        continue;
                    // A fresh slot drops the time, weights and masks of the state that last used
                    // it.
                    next = PlainSlot();
                    next.state = t.destination;
                    fade = 0;
                    transitionDuration = t.duration;
                    started = true;
                    ++taken;
                    break;
                }
                if (!started)
                    continue;
            }
            const PlainState& ns = states[size_t(next.state)];
            // The transition's duration is a fraction of the current state's. With a state of 0.5
            // s and a fraction of 0.25, each frame adds 0.133, so the fade ends on the eighth
            // frame after the start; the starting frame itself adds nothing.
            if (!started)
                fade += kDelta / current.duration / transitionDuration;
            PlainEvaluate(ns, next, PlainParameter(parameters, *values, ns.blendID, unused), messages, started);
            if (started)
            {
                // The next state was just evaluated with the frame's general mask, so the enter
                // mask has to be set afterwards to replace it.
                PlainMask(next, states, kStateEnterMessages);
                next.messages = kStateEnterMessages;
            }
            const float w = fade > 1 ? 1 : fade;
            const bool a = PlainActive(current, states), b = PlainActive(next, states);
            // If only one side has active clips, it takes the whole weight; otherwise the clamped
            // fade decides, so at 0.4 the inputs get 0.6 and 0.4.
            const float nextWeight = b && !a ? 1 : a && !b ? 0 : w;
            setWeights[0] = 1 - nextWeight;
            setWeights[1] = nextWeight;
            if (fade >= 1)
            {
                // The exit mask is written while the slot still holds the leaving state. The copy
                // then moves the new state in with its time, so it plays on without a jump, and
                // the emptied next slot lets transitions be tested again from the next frame.
                PlainMask(current, states, kStateExitMessages);
                current.messages = kStateExitMessages;
                current = next;
                next.state = -1;
            }
        }
    // The results are not read otherwise, so this keeps the compiler from dropping the work that
    // made them.
    benchmark::DoNotOptimize(slots);
    benchmark::DoNotOptimize(setWeights);
    benchmark::DoNotOptimize(autoWeight);
    state.SetLabel("taken " + std::to_string(taken / int64_t(state.iterations())));
    DestroyValueArray(values, allocator);
}
// reference: a plain loop over plain records that tests the same transitions and conditions,
// weighs each playing state's blend tree, reads its clips' lengths, sets the same input weights,
// clip times and message masks, and advances the same state and fade times; no playables and
// no messages
BENCHMARK(BM_EvaluateStateMachine_Reference);
} // namespace
