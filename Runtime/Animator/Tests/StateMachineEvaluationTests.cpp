#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animator/StateMachine/StatePlayback.h"
#include "Runtime/Animator/Tests/StateMachineDrive.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace animatorbuilder;

namespace kinevo
{
using memory::ChainedAllocator;
using memory::KinevoAllocator;

namespace
{
/// Records what the evaluation sends; reports "stop" once it has sent stopAfter messages.
class RecordingSender : public IStateMachineBehaviourSender
{
public:
    bool MayContinue() const override
    {
        if (m_OnAsked)
            m_OnAsked();
        return m_StopAfter < 0 || int(m_Sent.size()) < m_StopAfter;
    }
    bool HasBehaviours() const override { return m_Behaviours; }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) override
    {
        m_Sent.emplace_back(fullPathID, layerIndex, mask);
    }
    int m_StopAfter = -1;
    bool m_Behaviours = true;
    /// A behaviour's work while the machine asks whether it may go on.
    std::function<void()> m_OnAsked;
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> m_Sent;
};

/// One frame as the tables list it: states (next −1 outside a transition), normalized times,
/// the output's message masks.
struct Frame
{
    int current, next;
    float time, nextTime;
    int currentMessages, nextMessages;
};

TransitionDesc To(const std::string& destination, std::vector<ConditionDesc> conditions, float duration = 0.5f)
{
    TransitionDesc t;
    t.destination = destination;
    t.conditions = std::move(conditions);
    t.duration = duration;
    return t;
}

StateDesc State(const std::string& name, int32_t clip, std::vector<TransitionDesc> transitions = {})
{
    StateDesc s;
    s.name = name;
    s.motion.clip = clip;
    s.loop = true;
    s.transitions = std::move(transitions);
    return s;
}

ControllerDesc OneLayer(std::vector<ParameterDesc> parameters, std::vector<StateDesc> states,
                        std::vector<TransitionDesc> anyState = {})
{
    ControllerDesc d;
    d.parameters = std::move(parameters);
    LayerDesc layer;
    layer.name = "Base Layer";
    layer.states = std::move(states);
    layer.anyStateTransitions = std::move(anyState);
    d.layers = {layer};
    return d;
}

/// Clips of the given lengths in seconds (clip k at table entry k), one built controller's
/// first state machine with its memory, workspace, output and motion-set playables, stepped as
/// the controller playable steps it.
class StateMachineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
    }

    void MakeClips(std::vector<float> lengths)
    {
        m_Entries.reset(new ClipBindingEntry[lengths.size()]);
        m_EntryCount = uint32_t(lengths.size());
        for (float length : lengths)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            ChainedAllocator& blobs = clip->GetBlobAllocator();
            ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(blobs);
            constant->m_Clip.Set(NewBlobRecord<Clip>(blobs));
            constant->m_StartTime = 0;
            constant->m_StopTime = length;
            clip->m_MuscleClip = constant;
            clip->m_MuscleClipSize = 1;
            m_Entries[m_Clips.size()].m_Clip = clip;
            m_Clips.push_back(clip);
        }
    }

    void Build(const ControllerDesc& description, std::vector<float> clipLengths = {1, 2, 1, 3})
    {
        MakeClips(clipLengths);
        m_Built = BuildControllerConstant(description, m_Blobs);
        Attach(*m_Built.constant->m_StateMachineArray[0], *m_Built.constant->m_Values,
               *m_Built.constant->m_DefaultValues);
    }

    void Attach(const StateMachineConstant& machine, const ValueArrayConstant& parameters, const ValueArray& defaults)
    {
        m_Machine = &machine;
        m_Parameters = &parameters;
        m_Values = CreateValueArray(parameters, m_Allocator);
        CopyValueArray(defaults, *m_Values);
        m_Memory = CreateStateMachineMemory(machine, m_Allocator);
        m_Workspace = CreateStateMachineWorkspace(machine, GetLargestBlendTreeNodeCount(machine), m_Allocator);
        m_Workspace->m_Values = &parameters;
        m_Flags.assign(m_Values->m_BoolCount + 1, 0);
        m_Workspace->m_TriggerResetFlags = reinterpret_cast<bool*>(m_Flags.data());
        m_Workspace->m_TriggerResetFlagCount = m_Values->m_BoolCount;
        m_Output = CreateStateMachineOutput(machine, 0, m_Allocator);
        const uint32_t sets = machine.m_MotionSetCount;
        m_Sets.assign(sets, nullptr);
        m_SetWeights.assign(sets, 0.0f);
        if (sets)
            m_SetWeights[0] = 1;
        for (uint32_t k = 0; k < sets; ++k)
        {
            AnimationMixerPlayable* set = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
            AnimationPlayable::ConnectPlayables(nullptr, set, 0, -1);
            m_Sets[k] = set;
        }
        m_Output->m_MotionSetPlayables = sets ? m_Sets.data() : nullptr;
        m_Input.m_ClipTable = {m_Entries.get(), m_EntryCount};
        m_Input.m_Parameters = m_Values;
        m_Input.m_MotionSetWeights = m_SetWeights.data();
        m_Input.m_GotoStateRequest = &m_Request;
        m_Input.m_Sender = &m_Sender;
        m_Input.m_Allocator = &m_Allocator;
    }

    void TearDown() override { Reset(); }

    /// Everything freed, ready for another Build.
    void Reset()
    {
        for (Playable* set : m_Sets)
            static_cast<AnimationPlayable*>(set)->DestroyTree(m_Allocator);
        m_Sets.clear();
        DestroyStateMachineOutput(m_Output, m_Allocator);
        DestroyStateMachineWorkspace(m_Workspace, m_Allocator);
        DestroyStateMachineMemory(m_Memory, m_Allocator);
        DestroyValueArray(m_Values, m_Allocator);
        m_Output = nullptr;
        m_Workspace = nullptr;
        m_Memory = nullptr;
        m_Values = nullptr;
        for (AnimationClip* clip : m_Clips)
            DestroyObjectImmediate(clip);
        m_Clips.clear();
        m_Entries.reset();
        m_EntryCount = 0;
        m_Frames = 0;
        m_Request = {};
        m_Input = {};
        m_Sender = {};
    }

    /// One frame; afterwards the consumed triggers are cleared, as the controller does.
    Frame Step(float deltaTime)
    {
        m_Input.m_DeltaTime = deltaTime;
        m_Input.m_FirstEval = m_Frames == 0 ? 1 : 0;
        ++m_Frames;
        EvaluateStateMachine(*m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
        for (uint32_t i = 0; i < m_Values->m_BoolCount; ++i)
            if (m_Flags[i])
                m_Values->m_BoolValues[i] = false, m_Flags[i] = 0;
        const StateMachineMemory& m = *m_Memory;
        return {int(m.m_CurrentStateIndex), m.m_InTransition ? int(m.m_NextStateIndex) : -1,
                m.m_CurrentStatePreviousTime, m.m_InTransition ? m.m_NextStatePreviousTime : 0.0f,
                m_Output->m_CurrentStateMessages, m_Output->m_NextStateMessages};
    }

    void Set(const std::string& name, float value)
    {
        const uint32_t index = FindValueIndex(m_Parameters, StringToHash(name));
        ASSERT_NE(index, kNoValueIndex) << name;
        const ValueConstant& c = m_Parameters->m_ValueArray[index];
        if (c.m_Type == kFloatType)
            m_Values->m_FloatValues[c.m_Index] = value;
        else if (c.m_Type == kIntType)
            m_Values->m_IntValues[c.m_Index] = int32_t(value);
        else
            m_Values->m_BoolValues[c.m_Index] = value != 0;
    }
    bool Bool(const std::string& name) const
    {
        return m_Values->m_BoolValues[m_Parameters->m_ValueArray[FindValueIndex(m_Parameters, StringToHash(name))].m_Index];
    }

    /// The output without slot records: every frame's walk then reads the graph. From the next
    /// slot, only that slot's (the promotion swaps the records).
    void DropSlotRecords(StateSlot from = kCurrentStateSlot)
    {
        for (int32_t slot = from; slot <= kNextStateSlot; ++slot)
        {
            StateSlotRecord& record = m_Output->m_Slots[slot];
            for (uint32_t k = 0; k < record.m_SetCount; ++k)
                FreeBlobPiece(record.m_Sets[k].m_Clips, m_Allocator);
            FreeBlobPiece(record.m_Sets, m_Allocator);
            record = StateSlotRecord();
        }
    }

    /// Both slots' input weights and every clip playable's frame, bit for bit.
    void PutSlots(std::vector<uint32_t>& seen)
    {
        auto put = [&](float v) { seen.push_back(std::bit_cast<uint32_t>(v)); };
        for (StateSlot slot : {kCurrentStateSlot, kNextStateSlot})
        {
            AnimationPlayable* mixer = Mixer(slot);
            for (int32_t j = 0; mixer && j < mixer->GetInputCount(); ++j)
            {
                put(mixer->GetInputWeight(j));
                if (const AnimationClipPlayable* c = ClipAt(slot, j))
                {
                    const PlayableStateValues& v = c->m_StateValues;
                    for (float x : {c->m_Time, c->m_PreviousTime, c->m_Direction, float(c->m_Mirror), c->m_CycleOffset,
                                    float(c->m_ClipFlags), float(c->m_WriteDefaultValues),
                                    float(c->m_StateMachineMemory == m_Memory), v.m_NormalizedTime, v.m_Length,
                                    v.m_Speed, v.m_SpeedParameterValue, float(v.m_Loop)})
                        put(x);
                    seen.insert(seen.end(), {v.m_FullPathHash, v.m_PathHash, v.m_ShortNameHash, v.m_TagHash});
                }
            }
            seen.push_back(~0u); // the slot's end
        }
    }

    StateConstant& StateAt(uint32_t index) { return *m_Machine->m_StateConstantArray[index].Get(); }
    AnimationPlayable* Mixer(StateSlot slot, uint32_t set = 0) { return GetStateMixer(*m_Output, set, slot); }
    AnimationClipPlayable* ClipAt(StateSlot slot, int32_t input, uint32_t set = 0)
    {
        AnimationPlayable* mixer = Mixer(slot, set);
        return mixer ? dynamic_cast<AnimationClipPlayable*>(mixer->GetInput(input)) : nullptr;
    }

    void ExpectFrames(const std::vector<Frame>& want, float deltaTime, const std::vector<std::function<void()>>& before = {})
    {
        for (size_t i = 0; i < want.size(); ++i)
        {
            if (i < before.size() && before[i])
                before[i]();
            const Frame got = Step(deltaTime);
            const Frame& w = want[i];
            EXPECT_EQ(got.current, w.current) << "frame " << i;
            EXPECT_EQ(got.next, w.next) << "frame " << i;
            EXPECT_NEAR(got.time, w.time, 1e-4f) << "frame " << i;
            EXPECT_NEAR(got.nextTime, w.nextTime, 1e-4f) << "frame " << i;
            EXPECT_EQ(got.currentMessages, w.currentMessages) << "frame " << i;
            EXPECT_EQ(got.nextMessages, w.nextMessages) << "frame " << i;
        }
    }

    ChainedAllocator m_Blobs{4096};
    KinevoAllocator m_Allocator;
    BuiltController m_Built;
    std::vector<AnimationClip*> m_Clips;
    std::unique_ptr<ClipBindingEntry[]> m_Entries;
    uint32_t m_EntryCount = 0;
    const StateMachineConstant* m_Machine = nullptr;
    const ValueArrayConstant* m_Parameters = nullptr;
    ValueArray* m_Values = nullptr;
    StateMachineMemory* m_Memory = nullptr;
    StateMachineWorkspace* m_Workspace = nullptr;
    StateMachineOutput* m_Output = nullptr;
    std::vector<Playable*> m_Sets;
    std::vector<float> m_SetWeights;
    std::vector<uint8_t> m_Flags;
    GotoStateRequest m_Request;
    RecordingSender m_Sender;
    StateMachineInput m_Input;
    int m_Frames = 0;
};
} // namespace

// ---- Transition tests ------------------------------------------------------------------------

TEST(StateMachineTransitionTest, ExitTimesFireOnTheFrameThatCrossesThem)
{
    struct Case
    {
        bool hasExitTime;
        float exitTime, previous, current;
        bool fired;
        float excess;
    } cases[] = {
        {true, 0.75f, 1.7f, 1.8f, true, 0.05f},  // looping state, second loop
        {true, 0.75f, 2.7f, 2.8f, true, 0.05f},  // and the next
        {true, 0.75f, 1.8f, 1.9f, false, 0},     // already past it
        {true, 0.05f, 0.9f, 1.1f, true, 0.05f},  // the frame wraps
        {true, 0.95f, 0.9f, 1.1f, true, 0.15f},  // before the wrap
        {true, 1.5f, 1.4f, 1.6f, true, 0.1f},    // above 1: once
        {true, 1.5f, 2.4f, 2.6f, false, 0},      // not on later loops
        {true, 1.5f, 1.6f, 1.7f, false, 0},      // started beyond it
        {false, 0.5f, 0.4f, 0.6f, false, 0},     // neither exit time nor conditions
    };
    for (const Case& c : cases)
    {
        TransitionConstant t;
        t.m_HasExitTime = c.hasExitTime;
        t.m_ExitTime = c.exitTime;
        TransitionTestResult result;
        ValueArray none;
        TestTransition(t, c.previous, c.current, result, nullptr, none);
        EXPECT_EQ(result.m_Fired, c.fired) << c.exitTime << " " << c.previous << "→" << c.current;
        EXPECT_NEAR(result.m_Excess, c.excess, 1e-5f) << c.exitTime << " " << c.previous << "→" << c.current;
    }
}

TEST(StateMachineTransitionTest, ConditionModesAndParameterTypes)
{
    ChainedAllocator blobs(1024);
    const BuiltController built = BuildControllerConstant(
        OneLayer({{"F", ParameterKind::kFloat, 2}, {"I", ParameterKind::kInt, 2}, {"B", ParameterKind::kBool, 1},
                  {"T", ParameterKind::kTrigger, 0}},
                 {State("A", 0)}),
        blobs);
    const ValueArrayConstant* parameters = built.constant->m_Values.Get();
    const ValueArray& values = *built.constant->m_DefaultValues;
    struct Case
    {
        const char* parameter;
        uint32_t mode;
        float threshold;
        bool want;
    } cases[] = {
        {"B", 1, 0, true}, {"B", 2, 0, false}, {"T", 1, 0, false}, {"T", 2, 0, true},
        {"F", 3, 1, true}, {"F", 4, 1, false}, {"F", 6, 2, false}, // float equality is not listed
        {"I", 3, 1.5f, true}, {"I", 4, 1.5f, false}, {"I", 6, 2, true}, {"I", 7, 2, false},
        {"B", 3, 0, false}, {"I", 1, 0, false}, {"F", 5, 0, false}, {"F", 8, 0, false},
        {"Nothing", 1, 0, false},
    };
    for (const Case& c : cases)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = StringToHash(c.parameter);
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(EvaluateCondition(condition, parameters, values), c.want) << c.parameter << " mode " << c.mode;
    }
    // A value past its own kind's count reads as no parameter; the other kinds still read.
    ValueArray& cut = *CreateValueArray(*parameters, blobs);
    CopyValueArray(values, cut);
    const auto holds = [&](const char* parameter, uint32_t mode, float threshold) {
        ConditionConstant condition;
        condition.m_ConditionMode = mode;
        condition.m_EventID = StringToHash(parameter);
        condition.m_EventThreshold = threshold;
        return EvaluateCondition(condition, parameters, cut);
    };
    uint32_t* counts[] = {&cut.m_BoolCount, &cut.m_IntCount, &cut.m_FloatCount};
    for (int kind = 0; kind < 3; ++kind)
    {
        const uint32_t count = *counts[kind];
        *counts[kind] = 0;
        EXPECT_EQ(holds("B", 1, 0), kind != 0) << kind;
        EXPECT_EQ(holds("T", 2, 0), kind != 0) << kind;
        EXPECT_EQ(holds("I", 6, 2), kind != 1) << kind;
        EXPECT_EQ(holds("F", 3, 1), kind != 2) << kind;
        *counts[kind] = count;
    }
    for (int source = 0; source <= 5; ++source)
        for (int kind = 0; kind <= 2; ++kind)
        {
            static const int want[6][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}, {0, -1, -1}};
            EXPECT_EQ(GetCurrentTransitionPass(source, kind), want[source][kind]) << source << " " << kind;
        }
}

TEST(StateMachineTransitionTest, StoredStatesFormerPathFieldIsKnown)
{
    RegisterStateConstantRenames();
    const FieldNameSet* renames = FindFieldRenames("StateConstant", "m_PathID");
    ASSERT_NE(renames, nullptr);
    EXPECT_EQ(renames->count("m_ID"), 1u);
}

TEST_F(StateMachineTest, AnExitTimeStartsTheTransitionWithItsExcessAndMasksFollowTheStates)
{
    TransitionDesc go = To("B", {{"Go", 1, 0}});
    go.hasExitTime = true;
    go.exitTime = 0.75f;
    Build(OneLayer({{"Go", ParameterKind::kBool, 0}}, {State("A", 0, {go}), State("B", 1)}));
    // A plays 1 s, B 2 s; 0.1 s a frame. Go from frame 15 on: the exit at 1.75 fires in 1.7 → 1.8.
    std::vector<Frame> want;
    for (int i = 1; i <= 17; ++i)
        want.push_back({0, -1, 0.1f * i, 0, i == 1 ? 25 : 28, 128});
    // Starts: B at 0.05 s / 2 s; the transition advanced by the excess, 0.05 / 0.5.
    want.push_back({0, 1, 1.8f, 0.025f, 28, 25});
    want.push_back({0, 1, 1.9f, 0.075f, 28, 28});
    want.push_back({0, 1, 2.0f, 0.125f, 28, 28});
    want.push_back({0, 1, 2.1f, 0.175f, 28, 28});
    want.push_back({0, 1, 2.2f, 0.225f, 28, 28});
    // 0.1 + 5 × 0.2 ≥ 1: completes; the source's clips get exit messages.
    want.push_back({1, -1, 0.275f, 0, 26, 28});
    want.push_back({1, -1, 0.325f, 0, 28, 128});
    std::vector<std::function<void()>> before(want.size());
    before[14] = [&] { Set("Go", 1); };
    ExpectFrames(want, 0.1f, before);
    EXPECT_FLOAT_EQ(m_Memory->m_CurrentStateDuration, 2.0f);
    EXPECT_EQ(m_Memory->m_ExitStateIndex, 0u);
    // The promoted mixer is B's: one clip, the 2 s clip, at 0.325 × 2 s.
    AnimationClipPlayable* clip = ClipAt(kCurrentStateSlot, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_Clip, m_Clips[1]);
    EXPECT_NEAR(clip->m_Time, 0.65f, 1e-4f);
    EXPECT_EQ(clip->GetPlayState(), 0);
    EXPECT_EQ(clip->m_ClipFlags, 28);
    EXPECT_EQ(m_Sets[0]->GetInput(kNextStateSlot), nullptr);
}

TEST_F(StateMachineTest, TriggersAreConsumedOnlyByTheTransitionTaken)
{
    Build(OneLayer({{"Jump", ParameterKind::kTrigger, 0}, {"Go", ParameterKind::kBool, 0}},
                   {State("A", 0, {To("B", {{"Jump", 1, 0}, {"Go", 1, 0}})}), State("B", 1)}));
    Set("Jump", 1);
    EXPECT_EQ(Step(0.1f).next, -1);
    EXPECT_TRUE(Bool("Jump"));
    Set("Go", 1);
    EXPECT_EQ(Step(0.1f).next, 1);
    EXPECT_FALSE(Bool("Jump"));
    EXPECT_TRUE(Bool("Go"));
}

TEST_F(StateMachineTest, ATakenTransitionConsumesItsOwnTriggersAmongTheListsReads)
{
    // Before the one taken, a transition that fires towards its own state and one that fails
    // after a trigger held both read Duck; the taken one reads a bool and Jump, whose slot lies
    // between. Each list is tried planned and unplanned, as the state's and as the any-state list.
    const std::vector<ParameterDesc> parameters = {{"Go", ParameterKind::kBool, 0},
                                                   {"Jump", ParameterKind::kTrigger, 0},
                                                   {"Duck", ParameterKind::kTrigger, 0},
                                                   {"Hold", ParameterKind::kBool, 0}};
    const std::vector<TransitionDesc> list = {To("A", {{"Duck", 1, 0}}), To("B", {{"Duck", 1, 0}, {"Hold", 1, 0}}),
                                              To("C", {{"Go", 1, 0}, {"Jump", 1, 0}})};
    for (bool any : {false, true})
        for (bool planned : {true, false})
        {
            Reset();
            Build(any ? OneLayer(parameters, {State("A", 0), State("B", 1), State("C", 1)}, list)
                      : OneLayer(parameters, {State("A", 0, list), State("B", 1), State("C", 1)}));
            TransitionListPlan* const plans = m_Workspace->m_TransitionPlans;
            if (!planned)
                m_Workspace->m_TransitionPlans = nullptr;
            Set("Jump", 1);
            Set("Duck", 1);
            EXPECT_EQ(Step(0.1f).next, -1) << any << planned;
            EXPECT_TRUE(Bool("Jump") && Bool("Duck")) << any << planned;
            Set("Go", 1);
            EXPECT_EQ(Step(0.1f).next, 2) << any << planned;
            EXPECT_FALSE(Bool("Jump")) << any << planned;
            EXPECT_TRUE(Bool("Go") && Bool("Duck")) << any << planned;
            m_Workspace->m_TransitionPlans = plans;
        }
}

TEST_F(StateMachineTest, AListThatFiredNothingIsTestedAgainWhenAValueItReadChanges)
{
    // Frames on unchanged values may skip the tests of a list that fired nothing; a change of
    // any value its conditions read, of the value array or of its arrays must be seen.
    struct Case
    {
        const char* name;
        const char* held; ///< a parameter that holds its condition beforehand, or null
        std::function<void()> change;
        int next;
    } cases[] = {
        {"float", nullptr, [this] { Set("Speed", 0.75f); }, 2},
        {"int", "Go", [this] { Set("Step", 2); }, 1},
        {"bool after a condition that held", "Step", [this] { Set("Go", 1); }, 1},
        {"another value array", nullptr,
         [this] {
             ValueArray* other = CreateValueArray(*m_Parameters, m_Allocator);
             CopyValueArray(*m_Values, *other);
             DestroyValueArray(m_Values, m_Allocator);
             m_Values = other;
             m_Input.m_Parameters = other;
             Set("Speed", 0.75f);
         },
         2},
    };
    for (const Case& c : cases)
    {
        Reset();
        Build(OneLayer({{"Step", ParameterKind::kInt, 0}, {"Go", ParameterKind::kBool, 0}, {"Speed", ParameterKind::kFloat, 0}},
                       {State("A", 0, {To("B", {{"Step", 6, 2}, {"Go", 1, 0}}), To("C", {{"Speed", 3, 0.5f}})}),
                        State("B", 1), State("C", 2)}));
        if (c.held)
            Set(c.held, std::string(c.held) == "Step" ? 2.0f : 1.0f);
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(Step(0.1f).next, -1) << c.name;
        c.change();
        EXPECT_EQ(Step(0.1f).next, c.next) << c.name;
    }
}

TEST_F(StateMachineTest, AListTestedAgainReadsTheValuesAndParametersOfTheMoment)
{
    // Lists are tested through a plan kept in the workspace: every mode, kind and cut count
    // must test as EvaluateCondition does, on the first test of a list and on the next, and the
    // memo must hold exactly the values read.
    std::vector<TransitionDesc> table;
    struct Case
    {
        const char* parameter;
        uint32_t mode;
        float threshold;
        bool want;
        uint32_t reads; ///< values the test reads
    } cases[] = {
        {"B", 1, 0, true, 1},  {"B", 2, 0, false, 1},  {"T", 1, 0, false, 1}, {"T", 2, 0, true, 1},
        {"F", 3, 1, true, 1},  {"F", 4, 1, false, 1},  {"F", 6, 2, false, 1}, {"I", 3, 1.5f, true, 1},
        {"I", 4, 1.5f, false, 1}, {"I", 6, 2, true, 1}, {"I", 7, 2, false, 1}, {"B", 3, 0, false, 0},
        {"I", 1, 0, false, 1}, {"F", 5, 0, false, 1},  {"Nothing", 1, 0, false, 0},
    };
    for (const Case& c : cases)
        table.push_back(To("B", {{c.parameter, c.mode, c.threshold}}));
    // Two transitions reading I twice, then 17 distinct bools: more than a memo holds.
    std::vector<TransitionDesc> pair = {To("B", {{"I", 6, 3}, {"B", 1, 0}}), To("B", {{"I", 6, 2}, {"F", 3, 5}})};
    std::vector<ParameterDesc> parameters = {{"F", ParameterKind::kFloat, 2}, {"I", ParameterKind::kInt, 2},
                                             {"B", ParameterKind::kBool, 1}, {"T", ParameterKind::kTrigger, 0}};
    std::vector<ConditionDesc> many;
    for (int k = 0; k < 17; ++k)
    {
        parameters.push_back({"M" + std::to_string(k), ParameterKind::kBool, 0});
        many.push_back({"M" + std::to_string(k), 2, 0});
    }
    std::vector<TransitionDesc> overflow = {To("B", many), To("B", {{"Nothing", 1, 0}})};
    overflow[0].conditions.push_back({"Nothing", 1, 0});
    Build(OneLayer(parameters, {State("A", 0, table), State("B", 1), State("C", 1, pair), State("D", 1, overflow)}));
    TransitionListMemo memo;
    TransitionTestResult result;
    const auto test = [&](uint32_t state, uint32_t first, uint32_t count, const ValueArrayConstant* constant) {
        m_Memory->m_InTransition = false;
        return EvaluateTransitions(StateAt(state).m_TransitionConstantArray.Get() + first, count, 0, 0.1f, result,
                                   constant, *m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace, state, &memo);
    };
    // Planned, then with the plans out of reach: a list without a plan tests alike.
    TransitionListPlan* const plans = m_Workspace->m_TransitionPlans;
    for (TransitionListPlan* reach : {plans, static_cast<TransitionListPlan*>(nullptr)})
    {
        m_Workspace->m_TransitionPlans = reach;
        for (uint32_t i = 0; i < std::size(cases); ++i)
            for (int pass = 0; pass < 2; ++pass)
            {
                EXPECT_EQ(test(0, i, 1, m_Parameters), cases[i].want)
                    << cases[i].parameter << " mode " << cases[i].mode << (reach ? "" : " unplanned");
                if (!cases[i].want)
                    EXPECT_EQ(memo.m_ReadCount, cases[i].reads)
                        << cases[i].parameter << " mode " << cases[i].mode << (reach ? "" : " unplanned");
            }
    }
    m_Workspace->m_TransitionPlans = plans;
    // A value past its own kind's count reads as no parameter; the other kinds still read. Each
    // list is tested whole, then again with the count cut.
    uint32_t* counts[] = {&m_Values->m_BoolCount, &m_Values->m_IntCount, &m_Values->m_FloatCount};
    const struct
    {
        uint32_t transition, kind;
    } probes[] = {{0, 0}, {3, 0}, {9, 1}, {4, 2}}; // B mode 1, T mode 2, I mode 6, F mode 3
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (const auto& probe : probes)
        {
            const uint32_t count = *counts[kind];
            EXPECT_TRUE(test(0, probe.transition, 1, m_Parameters)) << kind << " " << probe.transition;
            *counts[kind] = 0;
            EXPECT_EQ(test(0, probe.transition, 1, m_Parameters), kind != probe.kind)
                << kind << " " << probe.transition;
            *counts[kind] = count;
        }

    // I = 2, B and F hold nothing: the memo has I once, then F, with their bits.
    const auto slot = [&](const char* name) {
        return m_Parameters->m_ValueArray[FindValueIndex(m_Parameters, StringToHash(name))].m_Index;
    };
    EXPECT_FALSE(test(2, 0, 2, m_Parameters));
    ASSERT_EQ(memo.m_ReadCount, 2u);
    EXPECT_EQ(memo.m_Reads[0].m_Where, &m_Values->m_IntValues[slot("I")]);
    EXPECT_EQ(memo.m_Reads[0].m_Bits, 2u);
    EXPECT_EQ(memo.m_Reads[1].m_Where, &m_Values->m_FloatValues[slot("F")]);
    EXPECT_TRUE(memo.m_Tested);
    EXPECT_TRUE(TransitionListStands(memo, StateAt(2).m_TransitionConstantArray.Get(), 2, m_Parameters, *m_Values));
    // The same list again on a value changed since.
    Set("F", 6);
    EXPECT_TRUE(test(2, 0, 2, m_Parameters));
    EXPECT_EQ(m_Memory->m_TransitionIndex, 1u);

    // A larger value array in place of the first: the list reads the new one.
    ControllerDesc larger = OneLayer(parameters, {State("A", 0)});
    larger.parameters.push_back({"X", ParameterKind::kInt, 0});
    larger.parameters.push_back({"Y", ParameterKind::kBool, 0});
    const BuiltController other = BuildControllerConstant(larger, m_Blobs);
    ValueArray* values = CreateValueArray(*other.constant->m_Values, m_Allocator);
    CopyValueArray(*other.constant->m_DefaultValues, *values);
    ASSERT_GT(values->m_IntCount, m_Values->m_IntCount);
    Set("I", 3);
    Set("B", 1);
    EXPECT_TRUE(test(2, 0, 2, m_Parameters));
    m_Input.m_Parameters = values;
    EXPECT_FALSE(test(2, 0, 2, m_Parameters));
    ASSERT_EQ(memo.m_ReadCount, 2u);
    EXPECT_EQ(memo.m_Reads[0].m_Where, &values->m_IntValues[slot("I")]);
    values->m_IntValues[slot("I")] = 3;
    values->m_BoolValues[slot("B")] = true;
    EXPECT_TRUE(test(2, 0, 2, m_Parameters));
    EXPECT_EQ(m_Memory->m_TransitionIndex, 0u);
    m_Input.m_Parameters = m_Values;
    DestroyValueArray(values, m_Allocator);

    // The same value array with its ints moved, the counts kept: the list reads the moved ints.
    Set("B", 0);
    EXPECT_FALSE(test(2, 0, 2, m_Parameters));
    std::vector<int32_t> moved(m_Values->m_IntValues.Get(), m_Values->m_IntValues.Get() + m_Values->m_IntCount);
    moved[slot("I")] = 2;
    Set("F", 6);
    int32_t* const ints = m_Values->m_IntValues.Get();
    m_Values->m_IntValues.Set(moved.data());
    EXPECT_FALSE(TransitionListStands(memo, StateAt(2).m_TransitionConstantArray.Get(), 2, m_Parameters, *m_Values));
    EXPECT_TRUE(test(2, 0, 2, m_Parameters));
    EXPECT_EQ(m_Memory->m_TransitionIndex, 1u);
    m_Values->m_IntValues.Set(ints);
    Set("B", 1);

    // Parameters without I: its conditions read nothing and fail, where the others' slots still read.
    ControllerDesc fewer = OneLayer({{"F", ParameterKind::kFloat, 2}}, {State("A", 0)});
    const ValueArrayConstant* withoutI = BuildControllerConstant(fewer, m_Blobs).constant->m_Values.Get();
    EXPECT_TRUE(test(2, 0, 2, m_Parameters));
    EXPECT_FALSE(test(2, 0, 2, withoutI));
    EXPECT_EQ(memo.m_ReadCount, 0u);
    EXPECT_TRUE(TransitionListStands(memo, StateAt(2).m_TransitionConstantArray.Get(), 2, withoutI, *m_Values));
    EXPECT_FALSE(TransitionListStands(memo, StateAt(2).m_TransitionConstantArray.Get(), 2, m_Parameters, *m_Values));

    // 17 distinct values read: the memo remembers nothing, and the list still fires nothing.
    EXPECT_FALSE(test(3, 0, 2, m_Parameters));
    EXPECT_FALSE(TransitionListStands(memo, StateAt(3).m_TransitionConstantArray.Get(), 2, m_Parameters, *m_Values));

    // A list of no transitions, planned in place of a state's list, tests none: standing, it
    // leaves the result as it is.
    Set("B", 0);
    EXPECT_FALSE(test(2, 0, 2, m_Parameters));
    EXPECT_TRUE(memo.m_Tested);
    const OffsetPtr<TransitionConstant> none[2];
    EXPECT_FALSE(EvaluateTransitions(none, 2, 0, 0.1f, result, m_Parameters, *m_Machine, m_Input, *m_Output, *m_Memory,
                                     *m_Workspace, 2, &memo));
    EXPECT_FALSE(memo.m_Tested);
    EXPECT_TRUE(TransitionListStands(memo, none, 2, m_Parameters, *m_Values));
}

TEST_F(StateMachineTest, ASelfTransitionIsSkippedAloneButMayInterrupt)
{
    TransitionDesc toB = To("B", {{"Run", 1, 0}}, 1.0f);
    toB.interruptionSource = 1;
    toB.orderedInterruption = false;
    Build(OneLayer({{"Run", ParameterKind::kBool, 0}, {"Go", ParameterKind::kBool, 1}},
                   {State("A", 0, {toB, To("A", {{"Go", 1, 0}})}), State("B", 1)}));
    EXPECT_EQ(Step(0.1f).next, -1);
    Set("Run", 1);
    EXPECT_EQ(Step(0.1f).next, 1);
    Set("Run", 0);
    const Frame f = Step(0.1f);
    EXPECT_EQ(f.next, 0);
    EXPECT_TRUE(m_Output->m_Interrupted);
    EXPECT_TRUE(m_Memory->m_InInterruptedTransition);
    EXPECT_EQ(m_Memory->m_TransitionIndex, 1u);
    // The frozen blend holds the current slot.
    AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(m_Sets[0]->GetInput(kCurrentStateSlot));
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsCapturePending());
    EXPECT_EQ(CountActiveStateInputs(*m_Output, *m_Memory, 0, kCurrentStateSlot), 1u);
}

TEST_F(StateMachineTest, InterruptionSourcesAndOrderedInterruption)
{
    // A's transitions 0-4 lead to states 1-5 on bools T0-T4; an any-state transition to 6 on Any.
    struct Case
    {
        int source;
        bool ordered;
        const char* interrupter;
        bool interrupted;
    } cases[] = {
        {0, false, "Any", false}, {0, false, "T0", false}, {1, false, "Any", true}, {1, false, "T4", true},
        {1, true, "Any", true},   {1, true, "T0", true},   {1, true, "T2", true},  {1, true, "T3", false},
        {1, true, "T4", false},   {2, false, "T0", false}, {3, true, "T4", false}, {5, false, "Any", false},
    };
    for (const Case& c : cases)
    {
        Reset();
        std::vector<ParameterDesc> parameters = {{"Any", ParameterKind::kBool, 0}};
        std::vector<TransitionDesc> transitions;
        std::vector<StateDesc> states = {State("A", 0)};
        for (int k = 0; k < 5; ++k)
        {
            const std::string name = "T" + std::to_string(k);
            parameters.push_back({name, ParameterKind::kBool, 0});
            TransitionDesc t = To("S" + std::to_string(k + 1), {{name, 1, 0}}, 1.0f);
            t.interruptionSource = c.source;
            t.orderedInterruption = c.ordered;
            transitions.push_back(t);
            states.push_back(State("S" + std::to_string(k + 1), 1));
        }
        states[0].transitions = transitions;
        states.push_back(State("S6", 1));
        Build(OneLayer(parameters, states, {To("S6", {{"Any", 1, 0}}, 1.0f)}));
        Step(0.1f);
        Set("T3", 1);
        ASSERT_EQ(Step(0.1f).next, 4) << c.interrupter;
        Set("T3", 0);
        Set(c.interrupter, 1);
        const Frame f = Step(0.1f);
        EXPECT_EQ(m_Output->m_Interrupted, c.interrupted) << c.source << " " << c.ordered << " " << c.interrupter;
        EXPECT_EQ(f.next != 4, c.interrupted) << c.source << " " << c.ordered << " " << c.interrupter;
    }
}

TEST_F(StateMachineTest, AZeroDurationCompletesInTheFrameItStarts)
{
    Build(MoverController());
    Step(0.1f);
    Set("Moving", 1);
    const Frame f = Step(0.1f);
    EXPECT_EQ(f.current, 1);
    EXPECT_EQ(f.next, -1);
    EXPECT_EQ(f.currentMessages, 26);
    EXPECT_EQ(f.nextMessages, 25);
    EXPECT_TRUE(m_Memory->m_TransitionCompleted);
    Step(0.1f);
    EXPECT_FALSE(m_Memory->m_TransitionCompleted);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 0)->m_Clip, m_Clips[1]);
}

TEST_F(StateMachineTest, AGotoDuringATransitionJumpsFromTheFrozenBlend)
{
    Build(OneLayer({{"Go", ParameterKind::kBool, 0}},
                   {State("A", 0, {To("B", {{"Go", 1, 0}}, 1.0f)}), State("B", 1), State("C", 2)}));
    Step(0.1f);
    Set("Go", 1);
    ASSERT_EQ(Step(0.1f).next, 1);
    m_Request.m_StateID = StateAt(2).m_NameID;
    m_Request.m_NormalizedTime = 0.2f;
    m_Request.m_TransitionDuration = 0.5f;
    m_Memory->m_ActiveGotoState = true;
    const Frame f = Step(0.1f);
    EXPECT_EQ(f.next, 2);
    EXPECT_TRUE(m_Output->m_Interrupted);
    EXPECT_TRUE(m_Memory->m_InDynamicTransition);
    EXPECT_FALSE(m_Memory->m_ActiveGotoState);
    EXPECT_EQ(f.nextMessages, 25);
    // C starts at the request's normalized time.
    EXPECT_NEAR(f.nextTime, 0.2f, 1e-5f);
    EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(m_Sets[0]->GetInput(kCurrentStateSlot)), nullptr);
    EXPECT_EQ(ClipAt(kNextStateSlot, 0)->m_Clip, m_Clips[2]);
    // A request naming no state stays pending.
    m_Request.m_StateID = 12345;
    m_Memory->m_ActiveGotoState = true;
    Step(0.1f);
    EXPECT_TRUE(m_Memory->m_ActiveGotoState);
}

namespace
{
/// Replaces the machine's selectors with count entry nodes, node k leading to node k + 1 and
/// the last to the state last (a node when it is 30000 or more).
void ChainSelectors(StateMachineConstant& machine, uint32_t count, uint32_t last, ChainedAllocator& blobs)
{
    ResizeOffsetPtrArray(machine.m_SelectorStateConstantArray, machine.m_SelectorStateConstantCount, count, blobs);
    for (uint32_t k = 0; k < count; ++k)
    {
        SelectorStateConstant* selector = NewBlobRecord<SelectorStateConstant>(blobs);
        selector->m_IsEntry = true;
        selector->m_FullPathID = 100 + k;
        ResizeOffsetPtrArray(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount, 1, blobs);
        SelectorTransitionConstant* t = NewBlobRecord<SelectorTransitionConstant>(blobs);
        t->m_Destination = k + 1 < count ? kSelectorStateEncoding + k + 1 : last;
        selector->m_TransitionConstantArray[0].Set(t);
        machine.m_SelectorStateConstantArray[k].Set(selector);
    }
}
} // namespace

TEST_F(StateMachineTest, AnEntryChainResolvesInOneEvaluationWithOneMessagePerNode)
{
    Build(OneLayer({{"Go", ParameterKind::kBool, 1}},
                   {State("A", 0, {To("B", {{"Go", 1, 0}})}), State("B", 1), State("C", 2)}));
    StateMachineConstant& machine = *m_Built.constant->m_StateMachineArray[0];
    ChainSelectors(machine, 3, 2, m_Blobs);
    StateAt(0).m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding;
    EXPECT_EQ(Step(0.1f).next, 2);
    EXPECT_EQ(m_Sender.m_Sent, (std::vector<std::tuple<uint32_t, int32_t, int32_t>>{{100, 0, 32}, {101, 0, 32}, {102, 0, 32}}));
    EXPECT_EQ(m_Memory->m_TransitionType, 3u);
}

TEST_F(StateMachineTest, SelectorCyclesAndDestinationsOutsideTheMachineLeadNowhereForever)
{
    Build(OneLayer({{"Go", ParameterKind::kBool, 1}},
                   {State("A", 0, {To("B", {{"Go", 1, 0}})}), State("B", 1), State("C", 2)}));
    StateMachineConstant& machine = *m_Built.constant->m_StateMachineArray[0];
    TransitionConstant& t = *StateAt(0).m_TransitionConstantArray[0];
    // A destination naming no state and no selector is never taken.
    for (const uint32_t nowhere : {3u, kSelectorStateEncoding, kNoDestination, 29999u})
    {
        t.m_DestinationState = nowhere;
        EXPECT_EQ(Step(0.1f).next, -1) << nowhere;
    }
    // A cycle through two selectors stops after two steps and leads to state 0.
    ChainSelectors(machine, 2, kSelectorStateEncoding, m_Blobs);
    t.m_DestinationState = kSelectorStateEncoding;
    t.m_CanTransitionToSelf = true;
    EXPECT_EQ(Step(0.1f).next, 0);
    EXPECT_EQ(m_Sender.m_Sent.size(), 2u);
}

TEST_F(StateMachineTest, ASenderThatStopsAfterTheFirstMessageEndsTheEvaluation)
{
    Build(OneLayer({{"Go", ParameterKind::kBool, 1}},
                   {State("A", 0, {To("B", {{"Go", 1, 0}})}), State("B", 1), State("C", 2)}));
    ChainSelectors(*m_Built.constant->m_StateMachineArray[0], 3, 2, m_Blobs);
    StateAt(0).m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding;
    m_Sender.m_StopAfter = 1;
    m_Request.m_TimeOffset = 7;
    Step(0.1f);
    EXPECT_TRUE(IsEvaluationAborted(m_Input));
    EXPECT_EQ(m_Sender.m_Sent.size(), 1u);
    EXPECT_EQ(m_Memory->m_TransitionIndex, kNoTransition);
    EXPECT_FALSE(m_Memory->m_ActiveGotoState);
    EXPECT_EQ(m_Request.m_TimeOffset, 7.0f);
    EXPECT_EQ(m_Output->m_NextStateMessages, 128);
    EXPECT_EQ(m_Sets[0]->GetInput(kNextStateSlot), nullptr);
}

TEST_F(StateMachineTest, ASenderThatStopsAsAStateDestinationIsTakenLeavesNoNextState)
{
    // The machine asks once on reaching the destination and once after it; each ask may run a
    // behaviour's work, so neither may be skipped.
    Build(OneLayer({{"Go", ParameterKind::kBool, 1}}, {State("A", 0, {To("B", {{"Go", 1, 0}})}), State("B", 1)}));
    int asks = 0;
    m_Sender.m_OnAsked = [&] { ++asks; };
    m_Sender.m_StopAfter = 0;
    m_Memory->m_NextStateIndex = 7;
    TransitionTestResult result;
    EXPECT_FALSE(EvaluateTransitions(StateAt(0).m_TransitionConstantArray.Get(), 1, 0, 0.1f, result, m_Parameters,
                                     *m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace, 0));
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(m_Memory->m_NextStateIndex, 0u);
    EXPECT_EQ(m_Memory->m_TransitionIndex, kNoTransition);
    EXPECT_FALSE(m_Memory->m_ActiveGotoState);
}

TEST_F(StateMachineTest, ClipMasksAreTheSameWhetherOrNotBehavioursListen)
{
    // Without behaviours each slot's walk takes over the frame's mask reset; with them the next
    // slot is reset before the transition tests. Every clip must end each frame with the same
    // mask either way: through a blend with an unweighted and a missing clip, a transition, its
    // interruption and the completion.
    std::vector<std::vector<int32_t>> masks[2];
    bool interrupted[2] = {};
    for (int listening = 0; listening < 2; ++listening)
    {
        Reset();
        StateDesc blend;
        blend.name = "Blend";
        blend.motion.tree.parameter = "X";
        blend.motion.tree.children = {{0, 0.0f}, {9, 1.0f}, {2, 2.0f}};
        TransitionDesc toB = To("B", {{"Go", 1, 0}}, 1.0f);
        toB.interruptionSource = 2;
        blend.transitions = {toB};
        Build(OneLayer({{"X", ParameterKind::kFloat, 1.5f},
                        {"Go", ParameterKind::kBool, 0},
                        {"Stop", ParameterKind::kBool, 0}},
                       {blend, State("B", 1, {To("C", {{"Stop", 1, 0}}, 0.3f)}), State("C", 3)}));
        m_Sender.m_Behaviours = listening != 0;
        for (int frame = 0; frame < 16; ++frame)
        {
            if (frame == 2)
                Set("X", 0);
            if (frame == 3)
                Set("Go", 1);
            if (frame == 5)
                Set("Stop", 1);
            Step(0.1f);
            interrupted[listening] = interrupted[listening] || m_Output->m_Interrupted;
            std::vector<int32_t> row;
            for (StateSlot slot : {kCurrentStateSlot, kNextStateSlot})
            {
                AnimationPlayable* mixer = Mixer(slot);
                for (int32_t j = 0; mixer && j < mixer->GetInputCount(); ++j)
                {
                    AnimationClipPlayable* clip = ClipAt(slot, j);
                    row.push_back(clip ? clip->m_ClipFlags : -1);
                }
                row.push_back(0); // the slot's end
            }
            masks[listening].push_back(row);
        }
    }
    EXPECT_EQ(masks[0], masks[1]);
    EXPECT_TRUE(interrupted[0] && interrupted[1]);
    // The first frame: only the weighted clip that plays gets the enter messages; on frame 2 the
    // weight moves to the first clip and the mask with it; the transition starts on frame 3 and
    // its destination's clip gets the enter messages there.
    EXPECT_EQ(masks[0][0], (std::vector<int32_t>{128, 128, 25, 0, 0}));
    EXPECT_EQ(masks[0][2], (std::vector<int32_t>{28, 128, 128, 0, 0}));
    EXPECT_EQ(masks[0][3], (std::vector<int32_t>{28, 128, 128, 0, 25, 0}));
}

TEST_F(StateMachineTest, AFrameThatEndsBeforeTheNextStatePlaysStillResetsItsMasks)
{
    Build(OneLayer({{"Go", ParameterKind::kBool, 1}},
                   {State("A", 0, {To("B", {{"Go", 1, 0}}, 1.0f)}), State("B", 1)}));
    ASSERT_EQ(Step(0.1f).next, 1);
    ASSERT_EQ(ClipAt(kNextStateSlot, 0)->m_ClipFlags, 25);
    m_Input.m_Sender = nullptr;
    Step(0.1f);
    EXPECT_EQ(ClipAt(kNextStateSlot, 0)->m_ClipFlags, 128);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 0)->m_ClipFlags, 28);

    // A state playing alone, its list tested again on a changed value that fires nothing,
    // resets what a script put in the next slot, whether or not behaviours listen.
    for (bool behaviours : {false, true})
    {
        Reset();
        Build(OneLayer({{"X", ParameterKind::kFloat, 0}, {"Go", ParameterKind::kBool, 0}},
                       {State("A", 0, {To("B", {{"X", 3, 5.0f}, {"Go", 1, 0}}, 1.0f)}), State("B", 1)}));
        m_Sender.m_Behaviours = behaviours;
        Step(0.1f);
        AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
        AnimationClipPlayable* clip = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
        clip->m_Clip = m_Clips[1];
        clip->m_ClipFlags = 25;
        ASSERT_TRUE(AnimationPlayable::ConnectPlayables(clip, mixer, 0, -1));
        ASSERT_TRUE(AnimationPlayable::ConnectPlayables(mixer, m_Sets[0], 0, kNextStateSlot));
        Set("X", 1);
        EXPECT_EQ(Step(0.1f).next, -1);
        EXPECT_EQ(clip->m_ClipFlags, 128) << behaviours;
    }
}

// ---- State playback ----------------------------------------------------------------------------

TEST_F(StateMachineTest, SpeedsAndMultipliersSetTheDurationAndTheDirectionOfTime)
{
    struct Case
    {
        float speed, multiplier;
        float duration, time;
    } cases[] = {
        {1, 1, 2, 0.05f}, {2, 1, 1, 0.1f}, {0, 1, INFINITY, 0}, {1, 0, INFINITY, 0}, {1, -1, 2, -0.05f},
    };
    for (const Case& c : cases)
    {
        Reset();
        StateDesc a = State("A", 1);
        a.speed = c.speed;
        Build(OneLayer({{"Mult", ParameterKind::kFloat, c.multiplier}}, {a}));
        StateAt(0).m_SpeedParamID = StringToHash("Mult");
        const Frame f = Step(0.1f);
        EXPECT_EQ(m_Memory->m_CurrentStateDuration, c.duration) << c.speed << " " << c.multiplier;
        EXPECT_NEAR(f.time, c.time, 1e-6f) << c.speed << " " << c.multiplier;
        EXPECT_EQ(m_Memory->m_CurrentStateSpeedModifier, c.multiplier);
        AnimationClipPlayable* clip = ClipAt(kCurrentStateSlot, 0);
        EXPECT_NEAR(clip->m_Time, c.time * 2, 1e-6f);
        EXPECT_EQ(clip->m_StateValues.m_SpeedParameterValue, c.multiplier);
        EXPECT_EQ(clip->m_Direction, c.speed);
    }
}

TEST_F(StateMachineTest, AMirroredStateUndoesALeafMirrorAndShiftsHalfACycle)
{
    StateDesc a = State("A", 0);
    a.mirror = true;
    a.cycleOffset = 0.25f;
    Build(OneLayer({}, {a}));
    m_Built.constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Mirror = true;
    Step(0.1f);
    AnimationClipPlayable* clip = ClipAt(kCurrentStateSlot, 0);
    EXPECT_EQ(clip->m_Mirror, 0);
    EXPECT_FLOAT_EQ(clip->m_CycleOffset, 0.75f);
    EXPECT_EQ(clip->m_StateValues.m_FullPathHash, StringToHash("Base Layer.A"));
    EXPECT_EQ(clip->m_StateValues.m_ShortNameHash, StringToHash("A"));
    EXPECT_TRUE(clip->m_StateValues.m_Loop);
    EXPECT_EQ(clip->m_StateMachineMemory, m_Memory);
}

TEST_F(StateMachineTest, AStatesOwnMirrorAndCycleOffsetPlayAsTheSameValuesFromParameters)
{
    // A lone clip and a 1D blend with a mirrored leaf, alone and in a cross-fade: their own
    // mirror and cycle offset (clamped to [0, 1], NaN kept) must set every clip playable bit
    // for bit as the same values read from parameters do.
    struct Case
    {
        bool mirror;
        float cycle;
    } cases[] = {{false, -0.5f}, {true, 1.5f}, {true, 0.25f}, {false, 1.0f}, {true, std::nanf("")}};
    Case c = cases[0];
    auto run = [&](bool parametric) {
        Reset();
        StateDesc a = State("A", 0, {To("B", {{"Go", 1, 0}}, 0.3f)});
        StateDesc b;
        b.name = "B";
        b.motion.tree.parameter = "X";
        b.motion.tree.children = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}};
        for (StateDesc* d : {&a, &b})
        {
            d->mirror = parametric ? !c.mirror : c.mirror;
            d->cycleOffset = parametric ? 0.625f : c.cycle;
        }
        Build(OneLayer({{"X", ParameterKind::kFloat, 0.75f},
                        {"Go", ParameterKind::kBool, 0},
                        {"M", ParameterKind::kBool, float(c.mirror)},
                        {"C", ParameterKind::kFloat, 0}},
                       {a, b}));
        Set("C", c.cycle);
        StateAt(1).m_BlendTreeConstantArray[0]->m_NodeArray[2]->m_Mirror = true;
        for (uint32_t i = 0; parametric && i < 2; ++i)
        {
            StateAt(i).m_MirrorParamID = StringToHash("M");
            StateAt(i).m_CycleOffsetParamID = StringToHash("C");
        }
        std::vector<uint32_t> seen;
        for (int frame = 0; frame < 16; ++frame)
        {
            Set("Go", frame == 3 ? 1.0f : 0.0f);
            Set("X", 0.75f + 0.125f * float(frame % 5));
            const Frame f = Step(0.05f);
            seen.insert(seen.end(), {uint32_t(f.current), uint32_t(f.next)});
            PutSlots(seen);
        }
        EXPECT_EQ(m_Memory->m_CurrentStateIndex, 1u);
        return seen;
    };
    for (const Case& each : cases)
    {
        c = each;
        EXPECT_EQ(run(false), run(true)) << c.mirror << " " << c.cycle;
    }
}

TEST_F(StateMachineTest, ASyncedLayerThatAffectsTimingSharesTheDuration)
{
    ControllerDesc d = OneLayer({}, {State("A", 0)});
    LayerDesc synced;
    synced.name = "Synced";
    synced.syncedLayer = 0;
    synced.syncedLayerAffectsTiming = true;
    MotionDesc motion;
    motion.clip = 3;
    synced.syncedMotions = {motion};
    d.layers.push_back(synced);
    for (const auto& [weight, duration] : {std::pair{1.0f, 3.0f}, {0.5f, 2.0f}, {0.0f, 1.0f}})
    {
        Reset();
        Build(d); // clip 0: 1 s, clip 3: 3 s
        ASSERT_EQ(m_Sets.size(), 2u);
        m_SetWeights[1] = weight;
        Step(0.1f);
        EXPECT_FLOAT_EQ(m_Memory->m_CurrentStateDuration, duration) << weight;
        EXPECT_EQ(ClipAt(kCurrentStateSlot, 0, 1)->m_Clip, m_Clips[3]);
    }
}

TEST_F(StateMachineTest, AStateWithoutMotionHoldsItsStartingPoseOnce)
{
    StateDesc still;
    still.name = "Still";
    still.writeDefaults = false;
    Build(OneLayer({}, {still}));
    Step(0.1f);
    Step(0.1f);
    AnimationPlayable* mixer = Mixer(kCurrentStateSlot);
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetInputCount(), 1);
    EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(mixer->GetInput(0)), nullptr);
}

TEST_F(StateMachineTest, AnOffsetAndTheExitExcessPlaceTheDestination)
{
    TransitionDesc t = To("B", {});
    t.hasExitTime = true;
    t.exitTime = 0.5f;
    t.offset = 0.25f;
    Build(OneLayer({}, {State("A", 0, {t}), State("B", 1)}));
    // A (1 s) crosses 0.5 by 0.1 s: B (2 s) starts at 0.25 + 0.1 / 2.
    const Frame f = Step(0.6f);
    EXPECT_EQ(f.next, 1);
    EXPECT_NEAR(f.nextTime, 0.3f, 1e-5f);
    EXPECT_NEAR(ClipAt(kNextStateSlot, 0)->m_Time, 0.6f, 1e-5f);
}

TEST_F(StateMachineTest, AMissingClipKeepsTheLaterLeavesAtTheirOwnInputs)
{
    StateDesc blend;
    blend.name = "Blend";
    blend.motion.tree.parameter = "X";
    blend.motion.tree.children = {{0, 0.0f}, {9, 1.0f}, {2, 2.0f}};
    Build(OneLayer({{"X", ParameterKind::kFloat, 1.5f}}, {blend}));
    Step(0.1f);
    AnimationPlayable* mixer = Mixer(kCurrentStateSlot);
    ASSERT_EQ(mixer->GetInputCount(), 3);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 1)->m_Clip, nullptr);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 2)->m_Clip, m_Clips[2]);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(0), 0.0f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(2), 0.5f);
    // Only the clip that plays and has weight takes the state's messages.
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 2)->m_ClipFlags, 25);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 0)->m_ClipFlags, 128);
    // The duration: the missing clip counts 0 s, clip 2 1 s, at half weight each.
    EXPECT_FLOAT_EQ(m_Memory->m_CurrentStateDuration, 0.5f);
}

TEST_F(StateMachineTest, TheSlotRecordPlaysStatesAsTheGraphWalkDoes)
{
    // Each frame's weights, masks and clip timing with the slots' records and the transition
    // lists' memos and with none (the walk then reads the graph and weighs every tree, and
    // every list is tested): through a lone clip played fast and mirrored with an offset, or
    // with its mirror, cycle offset and speed from parameters, a blend, transitions between
    // them and an exit time. A behaviour adds a clip playable to the current state's mixer
    // while the transition tests of a start run, before the next state's mixer is built.
    int alone[2] = {}, transitionFrames = 0;
    auto run = [&](bool records, bool parametric) {
        Reset();
        StateDesc fast = State("Fast", 0, {To("Blend", {{"Go", 1, 0}}, 0.3f)});
        fast.speed = 1.5f;
        fast.mirror = true;
        fast.cycleOffset = 0.25f;
        StateDesc blend;
        blend.name = "Blend";
        blend.motion.tree.parameter = "X";
        blend.motion.tree.children = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}};
        TransitionDesc back = To("Fast", {}, 0.2f);
        back.hasExitTime = true;
        back.exitTime = 0.5f;
        blend.transitions = {back};
        Build(OneLayer({{"X", ParameterKind::kFloat, 0.5f}, {"Go", ParameterKind::kBool, 0}}, {fast, blend}));
        if (parametric)
        {
            StateAt(0).m_MirrorParamID = StringToHash("Go");
            StateAt(0).m_CycleOffsetParamID = StringToHash("X");
            StateAt(0).m_SpeedParamID = StringToHash("X");
        }
        if (!records)
            DropSlotRecords();
        std::vector<float> seen;
        int added = 0;
        bool adds = false;
        m_Sender.m_OnAsked = [&] {
            if (!std::exchange(adds, false))
                return;
            ++added;
            AnimationClipPlayable* extra = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
            extra->m_Clip = m_Clips[2];
            EXPECT_TRUE(Playable::Connect(extra, Mixer(kCurrentStateSlot), 0, -1));
        };
        for (int frame = 0; frame < 40; ++frame)
        {
            Set("Go", frame % 12 == 3 ? 1.0f : 0.0f);
            // The blend's exit time and then Fast's condition start transitions on these frames.
            adds = frame == 18 || frame == 27;
            // Without records the transition lists are tested on every frame, too.
            if (!records)
                for (TransitionListMemo& memo : m_Workspace->m_TransitionMemos)
                    memo = TransitionListMemo();
            const Frame f = Step(0.05f);
            if (f.next >= 0)
                ++transitionFrames;
            else
                ++alone[f.current];
            seen.insert(seen.end(), {float(f.current), float(f.next), f.time, f.nextTime, float(f.currentMessages),
                                     float(f.nextMessages), m_Memory->m_CurrentStateDuration});
            for (StateSlot slot : {kCurrentStateSlot, kNextStateSlot})
            {
                AnimationPlayable* mixer = Mixer(slot);
                for (int32_t j = 0; mixer && j < mixer->GetInputCount(); ++j)
                {
                    seen.push_back(mixer->GetInputWeight(j));
                    if (const AnimationClipPlayable* c = ClipAt(slot, j))
                        seen.insert(seen.end(), {c->m_Time, c->m_PreviousTime, c->m_Direction, float(c->m_Mirror),
                                                 c->m_CycleOffset, float(c->m_ClipFlags), c->m_StateValues.m_Length,
                                                 c->m_StateValues.m_NormalizedTime, float(c->m_StateValues.m_PathHash),
                                                 c->m_StateValues.m_SpeedParameterValue});
                }
                seen.push_back(-1); // the slot's end
            }
        }
        EXPECT_EQ(added, 2);
        m_Sender.m_OnAsked = nullptr;
        return seen;
    };
    for (bool parametric : {false, true})
    {
        const std::vector<float> graph = run(false, parametric);
        EXPECT_EQ(run(true, parametric), graph) << parametric;
    }
    EXPECT_GT(transitionFrames, 0);
    EXPECT_GT(alone[0], 0);
    EXPECT_GT(alone[1], 0);
}

TEST_F(StateMachineTest, OneClipStatesPlayAsTheFullRoadDoesInAndOutsideTransitions)
{
    // A transition that nothing can interrupt, between states of one clip each, and such a state alone whose
    // transitions fire nothing on the values they last read, have short roads when no behaviour listens. Every output
    // of every frame, bit for bit, must be what the full road gives (behaviours listening) and what the graph walk
    // gives (no slot records), also with one slot's record only: a plain and a fixed-duration transition, speed, mirror
    // and cycle offset from parameters, IK on feet in one state only, a port a script added to a state mixer (also
    // between a completing frame and the promotion, and right after a start), a mixer a script put into the empty next
    // port while a state plays alone, the next state's mixer taken away during a transition, a transition that the next
    // state's list interrupts, and the completions; then with C's clip missing from the table (its clip playable has
    // none), with B's speed turning NaN in its second, fixed-duration, transition to C, which leaves the fade NaN, and
    // with an any-state transition from A to C that A's own transition interrupts, and with every third frame a first
    // evaluation (enter messages) on any road, with a sender that stops the evaluation at one of its asks, and with A's
    // speed from X, so that the plain transition runs on A's duration of the frame. Then B blends, source and
    // destination of those transitions: a 1D tree on X with a leaf whose clip is missing (X changing mid-fade, and
    // turning NaN), and a direct tree on "Any", which weighs nothing on most frames, in B and in C: the cross-fade
    // between them has neither.
    enum Road
    {
        kGraphWalk,
        kFullRoad,
        kShortRoad,
        kOneRecord, ///< the short roads with one slot's record
    };
    struct Case
    {
        int32_t clipOfC;
        int nanFrom; ///< the frame from which X is NaN; −1 never
        bool anyStateToC;
        int blendOfB; ///< 0: clip 1; 1: the 1D tree; 2: the direct tree, in C too
        int firstEvalEvery = 0; ///< n: every nth frame is a first evaluation too; 0 none
        int stopEvery = 0; ///< n: on every nth frame the sender stops at its first, second or third ask
        bool speedOfA = false; ///< A's speed from X: its duration, which times A → B, changes every frame
    } cases[] = {{2, -1, false, 0}, {9, -1, false, 0}, {2, 64, false, 0}, {2, -1, true, 0},
                 {2, -1, false, 1}, {2, 64, false, 1}, {2, -1, true, 2},  {2, -1, false, 0, 3},
                 {2, -1, true, 0, 0, 5}, {2, -1, false, 1, 0, 7}, {2, -1, false, 0, 0, 0, true}};
    int shortFrames = 0;
    Case c = cases[0];
    auto run = [&](Road road) {
        Reset();
        StateDesc a = State("A", 0, {To("B", {{"Go", 1, 0}}, 0.3f)});
        a.ikOnFeet = false;
        std::vector<TransitionDesc> anyState;
        if (c.anyStateToC)
        {
            anyState = {To("C", {{"Any", 1, 0}}, 0.3f)};
            anyState[0].interruptionSource = 1;
            anyState[0].orderedInterruption = false;
        }
        TransitionDesc toC = To("C", {}, 0.2f);
        toC.hasExitTime = true;
        toC.exitTime = 0.5f;
        toC.hasFixedDuration = true;
        StateDesc b = State("B", 1, {toC});
        b.speed = 1.25f;
        if (c.blendOfB != 0)
        {
            b.motion.clip = -1;
            b.motion.tree.parameter = "X";
            b.motion.tree.children = {{1, 0.5f}, {9, 0.6f}, {3, 0.7f}};
        }
        if (c.blendOfB == 2)
        {
            b.motion.tree.blendType = 4;
            b.motion.tree.children = {{1, 0, 0, 0, "Any"}};
        }
        TransitionDesc toA = To("A", {{"Go", 1, 0}}, 0.4f);
        toA.interruptionSource = 2; // A's own transition may interrupt it
        StateDesc stateC = State("C", c.clipOfC, {toA});
        stateC.cycleOffset = 0.25f;
        if (c.blendOfB == 2)
        {
            stateC.motion = b.motion;
            stateC.motion.tree.children[0].clip = uint32_t(c.clipOfC);
        }
        Build(OneLayer({{"X", ParameterKind::kFloat, 0.5f},
                        {"Go", ParameterKind::kBool, 0},
                        {"Any", ParameterKind::kBool, 0}},
                       {a, b, stateC}, anyState));
        StateAt(1).m_SpeedParamID = StringToHash("X");
        if (c.speedOfA)
            StateAt(0).m_SpeedParamID = StringToHash("X");
        StateAt(1).m_MirrorParamID = StringToHash("Go");
        StateAt(1).m_CycleOffsetParamID = StringToHash("X");
        m_Sender.m_Behaviours = road == kFullRoad;
        if (road == kGraphWalk)
            DropSlotRecords();
        if (road == kOneRecord)
            DropSlotRecords(kNextStateSlot);
        std::vector<uint32_t> seen;
        auto put = [&](float v) { seen.push_back(std::bit_cast<uint32_t>(v)); };
        int anyFrame = -1;
        bool started = false, rewired[4] = {};
        int aloneFrames = 0; ///< A's frames alone in a row, from its promotion
        for (int frame = 0; frame < 90; ++frame)
        {
            Set("Go",
                frame % 16 == 2 || frame % 16 == 6 || (anyFrame >= 0 && frame == anyFrame + 3) ? 1.0f : 0.0f);
            const bool poisoned = c.nanFrom >= 0 && frame >= c.nanFrom;
            // Once, from A playing alone past its promotion (a frame for the short road, which
            // must see the any-state list change) and long after its mixer was built.
            const bool any = c.anyStateToC && anyFrame < 0 && frame >= 40 && aloneFrames >= 1;
            anyFrame = any ? frame : anyFrame;
            Set("Any", any ? 1.0f : 0.0f);
            Set("X", poisoned ? std::nanf("") : 0.5f + 0.05f * float(frame % 7));
            if (frame == 4)
            {
                AnimationClipPlayable* extra = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
                extra->m_Clip = m_Clips[3];
                EXPECT_TRUE(Playable::Connect(extra, Mixer(kNextStateSlot), 0, -1));
            }
            // A script rewires the next state's mixer once between its completing frame and the
            // promotion, and once right after a start; and once, while a state plays alone
            // after a promotion, puts a mixer of its own into the empty next port, whose clip's
            // mask the frame must reset.
            const bool completed = m_Memory->m_TransitionCompleted;
            int rewire = -1;
            if (frame > 8 && completed && !rewired[0])
                rewire = 0;
            else if (frame > 8 && started && !completed && !rewired[1])
                rewire = 1;
            if (rewire >= 0)
            {
                rewired[rewire] = true;
                AnimationClipPlayable* extra = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
                extra->m_Clip = m_Clips[1];
                extra->m_ClipFlags = 25;
                EXPECT_TRUE(Playable::Connect(extra, Mixer(kNextStateSlot), 0, -1));
            }
            // And once, some frames into a transition, takes the next state's mixer away: the
            // frame builds it again.
            if (frame > 8 && rewired[1] && !rewired[3] && m_Memory->m_InTransition && !completed && !started)
            {
                rewired[3] = true;
                ReleaseStateInput(*m_Sets[0], kNextStateSlot, m_Allocator);
            }
            if (!m_Memory->m_InTransition && rewired[0] && !rewired[2] && !Mixer(kNextStateSlot))
            {
                rewired[2] = true;
                AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
                AnimationClipPlayable* extra = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
                extra->m_Clip = m_Clips[0];
                extra->m_ClipFlags = 25;
                EXPECT_TRUE(Playable::Connect(extra, mixer, 0, -1));
                EXPECT_TRUE(Playable::Connect(mixer, m_Sets[0], 0, kNextStateSlot));
            }
            const int previousNext = m_Memory->m_InTransition ? int(m_Memory->m_NextStateIndex) : -1;
            const bool running = m_Memory->m_InTransition && !m_Memory->m_TransitionCompleted;
            if (c.firstEvalEvery > 0 && frame % c.firstEvalEvery == 1)
                m_Frames = 0;
            // Every road asks the sender as often, and ends where it says stop.
            int asks = 0;
            const int stopAt = c.stopEvery > 0 && frame % c.stopEvery == 0 ? 1 + frame / c.stopEvery % 3 : 0;
            m_Sender.m_OnAsked = [&] {
                if (++asks == stopAt)
                    m_Sender.m_StopAfter = 0;
            };
            const Frame f = Step(0.05f);
            m_Sender.m_OnAsked = nullptr;
            m_Sender.m_StopAfter = -1;
            put(float(asks));
            started = f.next >= 0 && f.next != previousNext;
            aloneFrames = f.current == 0 && !m_Memory->m_InTransition && !m_Memory->m_TransitionCompleted
                              ? aloneFrames + 1
                              : 0;
            shortFrames += running && m_Memory->m_InTransition && f.current != 2;
            for (float v : {float(f.current), float(f.next), f.time, f.nextTime, float(f.currentMessages),
                            float(f.nextMessages), m_Memory->m_CurrentStateDuration, m_Memory->m_NextStateDuration,
                            m_Memory->m_CurrentStateSpeedModifier, m_Memory->m_NextStateSpeedModifier,
                            m_Memory->m_TransitionTime, float(m_Memory->m_ExitStateIndex),
                            m_Memory->m_MotionSetAutoWeightArray.Get()[0], float(m_Output->m_IKOnFeet),
                            float(m_Output->m_Interrupted), m_Sets[0]->GetInputWeight(0),
                            m_Sets[0]->GetInputWeight(1), float(m_Sender.m_Sent.size())})
                put(v);
            PutSlots(seen);
        }
        EXPECT_EQ(std::isnan(m_Memory->m_TransitionTime), c.nanFrom >= 0);
        EXPECT_EQ(anyFrame >= 0, c.anyStateToC);
        EXPECT_TRUE(rewired[0] && rewired[1] && rewired[2] && rewired[3]);
        return seen;
    };
    for (const Case& each : cases)
    {
        c = each;
        const std::string name = std::to_string(c.clipOfC) + " " + std::to_string(c.nanFrom) + " " +
                                 std::to_string(c.anyStateToC) + " " + std::to_string(c.blendOfB) + " " +
                                 std::to_string(c.firstEvalEvery) + " " + std::to_string(c.stopEvery) + " " +
                                 std::to_string(c.speedOfA);
        const std::vector<uint32_t> graph = run(kGraphWalk);
        EXPECT_EQ(run(kFullRoad), graph) << name;
        shortFrames = 0;
        EXPECT_EQ(run(kShortRoad), graph) << name;
        // A → B twice and B → C once run a few frames each on the short road.
        EXPECT_GE(shortFrames, 12);
        EXPECT_EQ(run(kOneRecord), graph) << name;
    }
}

TEST_F(StateMachineTest, ABlendTreeIsWeighedAgainWhenAValueOrClipLengthItReadChanges)
{
    // Every output of every frame, bit for bit, with the slots' records (whose memos spare
    // weighing a tree again on the values and clip lengths it last read) and without (every
    // tree weighed every frame): two blend states that cross-fade into each other, both
    // weighing into the one motion set's scratch in a frame; their parameters changing on some
    // frames and standing on others, a weighted clip's length changed, a missing parameter,
    // and the parameters handed in as another array for a while. A's tree has a leaf whose
    // clip is missing, its mirror and cycle offset come from parameters, and a script writes
    // over its clip playables' settings and times between frames (a frame whose memo stands
    // must still write them all).
    int fading = 0;
    uint64_t evaluations[2] = {};
    auto run = [&](bool records) {
        Reset();
        StateDesc a;
        a.name = "A";
        a.motion.tree.parameter = "X";
        a.motion.tree.children = {{0, 0.0f}, {1, 1.0f}, {9, 1.25f}, {2, 2.0f}};
        a.transitions = {To("B", {{"Go", 1, 0}}, 0.3f)};
        StateDesc b;
        b.name = "B";
        b.motion.tree.blendType = 4;
        b.motion.tree.children = {{1, 0, 0, 0, "Y"}, {3, 0, 0, 0, "Missing"}};
        b.transitions = {To("A", {{"Go", 1, 0}}, 0.3f)};
        Build(OneLayer({{"X", ParameterKind::kFloat, 0.5f}, {"Y", ParameterKind::kFloat, 0.25f},
                        {"Go", ParameterKind::kBool, 0}, {"Missing", ParameterKind::kFloat, 0}},
                       {a, b}));
        // The direct child's parameter names nothing the controller has: it reads 0.
        StateAt(1).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_BlendDirectData->m_ChildBlendEventIDArray[1] =
            StringToHash("Nothing");
        StateAt(0).m_MirrorParamID = StringToHash("Go");
        StateAt(0).m_CycleOffsetParamID = StringToHash("Y");
        if (!records)
            DropSlotRecords();
        ValueArray* other = CreateValueArray(*m_Parameters, m_Allocator);
        std::vector<uint32_t> seen;
        auto put = [&](float v) { seen.push_back(std::bit_cast<uint32_t>(v)); };
        for (int frame = 0; frame < 90; ++frame)
        {
            Set("Go", frame % 20 == 4 ? 1.0f : 0.0f);
            if (frame % 9 == 0)
                Set("X", 0.25f * float(frame % 7));
            if (frame % 11 == 0)
                Set("Y", frame % 2 ? 0.5f : 1.5f);
            if (frame % 20 == 2) // B weighs nothing in and out of the next cross-fade
                Set("Y", 0.0f);
            if (frame == 41) // a state alone, between changes of the values its tree reads
                m_Clips[1]->m_MuscleClip->m_StopTime = 1.75f;
            if (frame == 50)
            {
                CopyValueArray(*m_Values, *other);
                other->m_FloatValues[0] = 1.5f; // X
                m_Input.m_Parameters = other;
            }
            if (frame == 60)
                m_Input.m_Parameters = m_Values;
            for (StateSlot slot : {kCurrentStateSlot, kNextStateSlot})
                for (int32_t j = 0; frame % 3 == 1 && Mixer(slot) && j < Mixer(slot)->GetInputCount(); ++j)
                    if (AnimationClipPlayable* clip = ClipAt(slot, j))
                    {
                        clip->m_Direction = -3.0f;
                        clip->m_Mirror = !clip->m_Mirror;
                        clip->m_CycleOffset = 0.875f;
                        clip->m_Time = clip->m_PreviousTime = 40.0f;
                        clip->m_StateValues.m_NormalizedTime = clip->m_StateValues.m_Length = 9.0f;
                        clip->m_StateValues.m_PathHash = 7;
                    }
            const Frame f = Step(0.05f);
            fading += f.next >= 0;
            for (float v : {float(f.current), float(f.next), f.time, f.nextTime, m_Memory->m_CurrentStateDuration,
                            m_Memory->m_NextStateDuration, m_Sets[0]->GetInputWeight(0),
                            m_Sets[0]->GetInputWeight(1), m_Memory->m_MotionSetAutoWeightArray.Get()[0]})
                put(v);
            PutSlots(seen);
        }
        DestroyValueArray(other, m_Allocator);
        evaluations[records] = m_Workspace->m_MotionSetWorkspace->m_BlendTreeOutputs[0]->m_Evaluations;
        return seen;
    };
    const std::vector<uint32_t> weighed = run(false);
    EXPECT_EQ(run(true), weighed);
    // The memos spared many weighings (not in a cross-fade, where both trees weigh into the
    // one scratch).
    EXPECT_LT(evaluations[1] + 20, evaluations[0]);
    EXPECT_GT(fading, 20);
}

TEST_F(StateMachineTest, AStateMixerRewiredByAScriptIsFollowedOnTheNextFrame)
{
    // The walk keeps where the clip playables are between frames: a clip replaced, a port
    // added past the leaves and the state mixer itself replaced, each through the plain
    // playable calls that scripts make, must get the frame's weights and timing.
    StateDesc blend;
    blend.name = "Blend";
    blend.motion.tree.parameter = "X";
    blend.motion.tree.children = {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}};
    Build(OneLayer({{"X", ParameterKind::kFloat, 1.5f}}, {blend}));
    Step(0.1f);
    AnimationPlayable* mixer = Mixer(kCurrentStateSlot);
    AnimationClipPlayable* replaced = ClipAt(kCurrentStateSlot, 2);
    AnimationClipPlayable* clip = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
    clip->m_Clip = m_Clips[2];
    Playable::Disconnect(mixer, 2);
    ASSERT_TRUE(Playable::Connect(clip, mixer, 0, 2));
    AnimationClipPlayable* extra = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
    extra->m_Clip = m_Clips[0];
    ASSERT_TRUE(Playable::Connect(extra, mixer, 0, -1));
    mixer->SetInputWeight(3, 0.7f);
    const float replacedTime = replaced->m_Time;
    Step(0.1f);
    EXPECT_GT(clip->m_Time, replacedTime);
    EXPECT_FLOAT_EQ(replaced->m_Time, replacedTime);
    EXPECT_FLOAT_EQ(clip->m_StateValues.m_NormalizedTime, m_Memory->m_CurrentStatePreviousTime);
    EXPECT_EQ(clip->m_ClipFlags, 28);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(2), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(3), 0.0f) << "a port past the leaves weighs nothing";
    replaced->DestroyTree(m_Allocator);

    // A new state mixer in the slot's port.
    AnimationMixerPlayable* other = CreateStateMixer(StateAt(0), 0, {}, m_Input.m_ClipTable, m_Allocator);
    ReleaseStateInput(*m_Sets[0], kCurrentStateSlot, m_Allocator);
    ASSERT_TRUE(Playable::Connect(other, m_Sets[0], 0, kCurrentStateSlot));
    Step(0.1f);
    ASSERT_EQ(Mixer(kCurrentStateSlot), other);
    EXPECT_FLOAT_EQ(other->GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(other->GetInputWeight(2), 0.5f);
    EXPECT_FLOAT_EQ(ClipAt(kCurrentStateSlot, 2)->m_StateValues.m_NormalizedTime,
                    m_Memory->m_CurrentStatePreviousTime);
}

namespace
{
/// Hands the calls on to another allocator and notes each in order: the address, and for an
/// allocation its size (0: freed). What it hands out is filled with 0xA5, so that a field no
/// constructor writes shows.
class RecordingAllocator final : public memory::Allocator
{
public:
    explicit RecordingAllocator(memory::Allocator& to) : m_To(to) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_To.Allocate(size, alignment);
        if (p)
            std::memset(p, 0xA5, size);
        m_Calls.push_back({p, size});
        return p;
    }
    void Deallocate(void* p) override
    {
        m_Calls.push_back({p, 0});
        m_To.Deallocate(p);
    }
    std::vector<std::pair<const void*, size_t>> m_Calls;

private:
    memory::Allocator& m_To;
};
} // namespace

TEST_F(StateMachineTest, AStateMixerIsMadeAndReleasedInPortOrder)
{
    // Leaves in node order, one of them past the clip table.
    StateDesc blend;
    blend.name = "Blend";
    blend.motion.tree.parameter = "X";
    blend.motion.tree.children = {{2, 0.0f}, {9, 1.0f}, {0, 2.0f}};
    Build(OneLayer({{"X", ParameterKind::kFloat, 1.5f}}, {blend}));
    // A tree destroyed in place leaves its records to the next playables made with their
    // weights and links still in them: the new playables must write every entry they add.
    AnimationMixerPlayable* old = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
    for (int32_t j = 0; j < 3; ++j)
    {
        AnimationPlayable::ConnectPlayables(NewAnimationPlayable<AnimationClipPlayable>(m_Allocator), old, 0, -1);
        old->SetInputWeight(j, 0.25f);
    }
    old->DestroyTree(m_Allocator);
    RecordingAllocator allocator(m_Allocator);
    const uint64_t version = Playable::GetConnectionVersion();
    const uint64_t epoch = AnimationPlayable::GetPrepareEpoch();
    AnimationMixerPlayable* mixer = CreateStateMixer(StateAt(0), 0, {}, m_Input.m_ClipTable, allocator);
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetInputCount(), 3);
    EXPECT_EQ(Playable::GetConnectionVersion(), version + 3) << "one move a connection";
    EXPECT_EQ(AnimationPlayable::GetPrepareEpoch(), epoch + 3);
    EXPECT_FALSE(mixer->HasInputsChanged()) << "the animation code's own wiring";
    EXPECT_EQ(mixer->GetPlayState(), 1);
    ASSERT_EQ(allocator.m_Calls.size(), 4u);
    for (AnimationPlayable* made : {static_cast<AnimationPlayable*>(mixer), mixer->GetAnimationInput(1)})
    {
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetManagedObject(), nullptr);
        EXPECT_EQ(made->GetGCHandle(), 0u);
        EXPECT_EQ(made->GetCallbackSetIndex(), -1);
        EXPECT_TRUE(made->IsAnimationPlayable());
        EXPECT_FALSE(made->IsMemoryReady());
        EXPECT_EQ(made->AsLayerMixer(), nullptr);
        EXPECT_EQ(made->AsClipPlayable() != nullptr, made != mixer);
    }
    ASSERT_EQ(mixer->GetOutputCount(), 1);
    EXPECT_EQ(mixer->GetConnections().outputs[0].reserved, 0u);
    EXPECT_EQ(mixer->GetConnections().outputs[0].destination, nullptr);
    const void* made0 = mixer;
    EXPECT_EQ(allocator.m_Calls[0], std::make_pair(made0, sizeof(AnimationMixerPlayable)));
    const AnimationClip* clips[] = {m_Clips[2], nullptr, m_Clips[0]};
    std::vector<const void*> made;
    for (int32_t j = 0; j < 3; ++j)
    {
        AnimationPlayable* input = mixer->GetAnimationInput(j);
        AnimationClipPlayable* clip = input ? input->AsClipPlayable() : nullptr;
        ASSERT_NE(clip, nullptr) << j;
        made.push_back(clip);
        const std::pair<const void*, size_t> call = allocator.m_Calls[size_t(j) + 1];
        EXPECT_EQ(call, std::make_pair(made.back(), sizeof(AnimationClipPlayable))) << "in port order " << j;
        EXPECT_EQ(clip->m_Clip, clips[j]) << j;
        EXPECT_EQ(clip->GetPlayState(), 0) << j;
        EXPECT_EQ(clip->GetOutput(0), mixer) << j;
        ASSERT_EQ(clip->GetOutputCount(), 1) << j;
        EXPECT_EQ(clip->GetConnections().outputs[0].reserved, 0u) << j;
        EXPECT_EQ(clip->GetInputCount(), 0) << j;
        EXPECT_EQ(mixer->GetInputWeight(j), 1.0f) << j;
    }

    // What a script hangs below: a clip under the middle clip is destroyed with it, before it;
    // a playable of its own kind is left to its owner.
    AnimationClipPlayable* below = NewAnimationPlayable<AnimationClipPlayable>(allocator);
    ASSERT_TRUE(Playable::Connect(below, mixer->GetInput(1), 0, -1));
    Playable foreign;
    ASSERT_TRUE(Playable::Connect(&foreign, mixer, 0, -1));
    AnimationMixerPlayable* parent = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
    AnimationPlayable::ConnectPlayables(mixer, parent, 0, -1);
    allocator.m_Calls.clear();
    const uint64_t before = Playable::GetConnectionVersion();
    ReleaseStateInput(*parent, 0, allocator);
    EXPECT_EQ(parent->GetInput(0), nullptr);
    const std::vector<std::pair<const void*, size_t>> freed = {
        {made[0], 0}, {below, 0}, {made[1], 0}, {made[2], 0}, {mixer, 0}};
    EXPECT_EQ(allocator.m_Calls, freed);
    EXPECT_EQ(Playable::GetConnectionVersion(), before + 6) << "the disconnect and each playable destroyed";
    parent->DestroyTree(m_Allocator);
}

TEST_F(StateMachineTest, TheBlendedDurationDividesOnlyBelowAWeightSumOfOne)
{
    // Leaves over the 2 s and the 1 s clip by two direct parameters.
    struct Case
    {
        float a, b;
        bool secondWithoutDuration;
        float duration;
    } cases[] = {
        {0.5f, 0.5f, false, 1.5f},  // sum 1: 2·0.5 + 1·0.5
        {0.25f, 0.25f, false, 1.5f}, // sum 0.5: (0.5 + 0.25) / 0.5
        {1, 1, false, 3},           // sum 2: undivided
        {0.5f, 0.5f, true, 1},      // a duration factor of 0 adds nothing
        {0, 0, false, 1},           // nothing weighted
    };
    for (const Case& c : cases)
    {
        Reset();
        StateDesc blend;
        blend.name = "Blend";
        blend.motion.tree.blendType = 4;
        blend.motion.tree.children = {{1, 0, 0, 0, "A"}, {2, 0, 0, 0, "B"}};
        Build(OneLayer({{"A", ParameterKind::kFloat, c.a}, {"B", ParameterKind::kFloat, c.b}}, {blend}));
        if (c.secondWithoutDuration)
            StateAt(0).m_BlendTreeConstantArray[0]->m_NodeArray[2]->m_Duration = 0;
        Step(0.1f);
        EXPECT_FLOAT_EQ(m_Memory->m_CurrentStateDuration, c.duration) << c.a << " " << c.b;
        if (c.secondWithoutDuration)
            EXPECT_EQ(ClipAt(kCurrentStateSlot, 1)->m_Direction, 1.0f);
    }
}

TEST_F(StateMachineTest, ClipOverridesReplaceByInstanceID)
{
    Build(OneLayer({}, {State("A", 0)}));
    ControllerClipOverride override;
    override.m_ClipInstanceID = m_Clips[0]->GetInstanceID();
    override.m_Clip = PPtr<AnimationClip>(m_Clips[1]);
    m_Input.m_ClipOverrides = {&override, 1};
    Step(0.1f);
    EXPECT_EQ(ClipAt(kCurrentStateSlot, 0)->m_Clip, m_Clips[1]);
    // The state keeps the table clip's 1 s; the replacement plays its own 2 s at that pace.
    EXPECT_FLOAT_EQ(m_Memory->m_CurrentStateDuration, 1.0f);
    EXPECT_FLOAT_EQ(ClipAt(kCurrentStateSlot, 0)->m_Time, 0.2f);
}

TEST_F(StateMachineTest, AMachineWithoutStatesOnlyClearsItsAutoWeights)
{
    Build(OneLayer({}, {State("A", 0)}));
    StateMachineConstant empty;
    empty.m_MotionSetCount = 1;
    m_Memory->m_MotionSetAutoWeightArray[0] = 1;
    EvaluateStateMachine(empty, m_Input, *m_Output, *m_Memory, *m_Workspace);
    EXPECT_EQ(m_Memory->m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m_Sets[0]->GetInput(kCurrentStateSlot), nullptr);
}
} // namespace kinevo

namespace kinevo
{
namespace
{
ControllerConstant* ReadController(const dynamic_array<uint8_t>& bytes, memory::Allocator& allocator)
{
    ControllerConstant* controller = nullptr;
    uint32_t size = 0;
    ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        TransferControllerBlob(controller, "m_Controller", size, "m_ControllerSize", r);
    });
    return controller;
}
} // namespace

// Damaged stored constants: every index and count the evaluation follows comes from the file.
TEST_F(StateMachineTest, DamagedConstantsEvaluateSixtyFramesWithinBounds)
{
    MakeClips({1, 2, 1, 3});
    const ControllerClipTable clips = {m_Entries.get(), m_EntryCount};
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int driven = 0, played = 0;
    if (!Object::GetClassRTTI(ClassID(AnimatorController)))
    {
        RegisterClass_AnimatorController();
        Object::BuildDerivationTable();
    }
    auto* asset = static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    ConsoleCapture refusals;
    for (const ControllerDesc& shape : {TwoStateController(), BlendTreeController(), TwoLayerSyncedController(),
                                        LargeController(1, 6, 3)})
    {
        ChainedAllocator building(4096);
        ControllerConstant* source = BuildControllerConstant(shape, building).constant;
        const dynamic_array<uint8_t> clean = WriteControllerStream(source, 0, building);
        for (int variant = 0; variant < 150; ++variant)
        {
            dynamic_array<uint8_t> bytes(clean);
            for (uint32_t flips = 1 + next() % 4; flips > 0; --flips)
                bytes[next() % bytes.size()] = uint8_t(next() >> 24);
            ChainedAllocator blobs(4096);
            if (ControllerConstant* controller = ReadController(bytes, blobs))
            {
                driven += DriveStateMachines(*controller, clips, 60, m_Allocator);
                asset->SetControllerConstant(controller, 0);
                played += DriveControllerPlayable(*asset, 60, m_Allocator) ? 1 : 0;
                asset->SetControllerConstant(nullptr, 0);
            }
        }
    }
    EXPECT_GT(driven, 100);
    EXPECT_GT(played, 100);
    DestroyObjectImmediate(asset);
}
} // namespace kinevo
