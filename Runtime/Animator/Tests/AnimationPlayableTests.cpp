// Animation playables: the mixer's weights and defaults, the layer mixer's layers, masks and
// root motion, the pose holder, the tree walks, and the clip playable's time, sampling,
// write-defaults and clip infos.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"
#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

namespace kinevo
{
using memory::ChainedAllocator;
using memory::KinevoAllocator;

namespace
{
/// Writes float 0 (and optionally float 1) and a root-motion velocity, and counts its calls.
class FixedPlayable : public AnimationPlayable
{
public:
    FixedPlayable(float value, float velocity = 0, bool second = false)
        : m_Value(value), m_Velocity(velocity), m_Second(second)
    {
    }
    // Clearing the mask first makes the written flags exactly what this call sets. The float
    // values themselves are not cleared, so float 1 keeps whatever the record held unless m_Second
    // is set, and a caller has to go by the mask.
    void Evaluate(const AnimationEvalConstant&, const AnimationEvalInput& input, PlayableEvaluationOutput** output) override
    {
        ++m_Evaluations;
        // Keeps the additive flag the parent passed down, so a test can tell whether a layer's
        // additive setting reached its source.
        m_SawAdditive = input.m_Additive;
        PlayableEvaluationOutput& out = **output;
        ClearValueArrayMask(*out.m_ValueMask);
        out.m_Values->m_FloatValues[0] = m_Value;
        out.m_ValueMask->m_FloatValues[0] = true;
        if (m_Second)
        {
            out.m_Values->m_FloatValues[1] = m_Value;
            out.m_ValueMask->m_FloatValues[1] = true;
        }
        // Root motion is optional in a result record. Where it exists, it is reset before the
        // velocity goes in, so no other motion field keeps the last evaluation's content.
        if (out.m_RootMotion.Get())
        {
            ResetMotionOutput(*out.m_RootMotion);
            out.m_RootMotion->m_Velocity = {m_Velocity, 0, 0, 0};
        }
    }
    float m_Value, m_Velocity;
    bool m_Second;
    int m_Evaluations = 0;
    bool m_SawAdditive = false;
};

/// Writes a human pose: muscle 0 = m, muscle 1 = m + 1, both hands' first finger m, the root
/// at x = m; the second pose the same.
class HumanPosePlayable : public AnimationPlayable
{
public:
    explicit HumanPosePlayable(float m) : m_M(m) {}
    void Evaluate(const AnimationEvalConstant&, const AnimationEvalInput&, PlayableEvaluationOutput** output) override
    {
        PlayableEvaluationOutput& out = **output;
        ClearValueArrayMask(*out.m_ValueMask);
        HumanPose& pose = *out.m_HumanPose;
        // The reset gives everything not set below its rest value. With that, a muscle or root
        // that comes out non-zero in a test can be traced back to m_M.
        HumanPoseReset(pose);
        pose.m_DoFArray[0] = m_M;
        pose.m_DoFArray[1] = m_M + 1;
        pose.m_LeftHandPose.m_DoFArray[0] = pose.m_RightHandPose.m_DoFArray[0] = m_M;
        pose.m_RootX.t.x = m_M;
        // Records made without a human pose are no use to this playable, but the second pose is
        // optional. When it exists it gets a full copy, so both must come out of a blend alike.
        if (HumanPose* second = out.m_SecondHumanPose.Get())
            *second = pose;
    }
    float m_M;
};

/// Two floats with defaults 10 and 20, the result record, and the playables of one test.
class AnimationPlayableTest : public ::testing::Test
{
protected:
    // Defaults of 10 and 20 differ from each other and from the 2 and 4 the fake inputs mostly
    // write, so a result shows how much of it came from the defaults.
    void SetUp() override
    {
        m_ValueConstant = CreateValueArrayConstant(kFloatType, 2, m_Allocator);
        m_Defaults = CreateValueArray(*m_ValueConstant, m_Allocator);
        m_Defaults->m_FloatValues[0] = 10;
        m_Defaults->m_FloatValues[1] = 20;
        m_Constant.m_ValueConstant = m_ValueConstant;
        m_Constant.m_DefaultValues = m_Defaults;
        m_Constant.m_Motion = true;
        m_Input.m_AvatarInput = &m_AvatarInput;
        m_Input.m_HumanMask = &m_Mask;
        // The first flag gives the record root motion, which Velocity reads. The second would add
        // the human poses, and the human fixture swaps this record for one that has them.
        m_Output = NewPlayableEvaluationOutput(*m_ValueConstant, true, false, false, m_Allocator);
    }
    void TearDown() override
    {
        // The playables go first, while the values and the allocator they were set up with still
        // exist. Going backwards destroys a source made after its mixer before that mixer. The
        // vector keeps its now empty pointers.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            it->reset();
        FreePlayableEvaluationOutput(m_Output, m_Allocator);
        DestroyValueArray(m_Defaults, m_Allocator);
        DestroyValueArrayConstant(m_ValueConstant, m_Allocator);
    }
    // The fixture owns what is made here until TearDown. The returned reference stays valid when
    // m_Made grows, because only the pointers move. Anything that a tree destroys itself must not
    // be made this way, or it would be freed twice.
    template <class T, class... Args>
    T& Make(Args... args)
    {
        m_Made.push_back(std::make_unique<T>(args...));
        return static_cast<T&>(*m_Made.back());
    }
    // Port -1 appends an input, so the new one is the last and its weight can be set only after
    // the connection. Calling this repeatedly fixes the input order: the first source becomes
    // input or layer 0, the next one 1.
    void Connect(AnimationPlayable& source, AnimationPlayable& destination, float weight)
    {
        AnimationPlayable::ConnectPlayables(&source, &destination, 0, -1);
        destination.SetInputWeight(destination.GetInputCount() - 1, weight);
    }
    // Memory is allocated for the root alone. A test that puts clip playables below a mixer calls
    // AllocateMemory on each of them before coming here. Tests may evaluate the same root many
    // times, so repeated allocation has to keep what a playable already holds.
    void Evaluate(AnimationPlayable& root)
    {
        root.AllocateMemory(m_Constant);
        // Evaluate takes the address of a pointer. Passing a local copy keeps m_Output itself
        // unchanged, so the accessors and TearDown go on using the record SetUp made.
        PlayableEvaluationOutput* output = m_Output;
        root.Evaluate(m_Constant, m_Input, &output);
    }
    // Reads the value whether or not it was written. Only together with Written does it tell a
    // result from a leftover of an earlier evaluation.
    float Value(uint32_t i) const { return m_Output->m_Values->m_FloatValues[i]; }
    bool Written(uint32_t i) const { return m_Output->m_ValueMask->m_FloatValues[i]; }
    float Velocity() const { return m_Output->m_RootMotion->m_Velocity.x; }

    KinevoAllocator m_Allocator;
    ValueArrayConstant* m_ValueConstant = nullptr;
    ValueArray* m_Defaults = nullptr;
    AnimationEvalConstant m_Constant;
    AvatarInput m_AvatarInput;
    HumanPoseMask m_Mask;
    AnimationEvalInput m_Input;
    PlayableEvaluationOutput* m_Output = nullptr;
    std::vector<std::unique_ptr<AnimationPlayable>> m_Made;
};
} // namespace

// The weights are used as they are and only a sum below 1 is topped up from the default 10. The
// four cases give 0.5 * 2 + 0.5 * 10 = 6, then 0.7 * 2 + 0.7 * 4 = 4.2, then 1.998 + 0.01 = 2.008,
// and last plain 2.
TEST_F(AnimationPlayableTest, TheMixerBlendsWeightsAndFillsFromTheDefaults)
{
    struct Case
    {
        float w0, w1, expected;
        bool secondEvaluated;
    };
    // 0.5/0: half from the default; 0.7/0.7: summed, not normalised; a single 0.999 blends.
    const Case cases[] = {{0.5f, 0.0f, 0.5f * 2 + 0.5f * 10, false},
                          {0.7f, 0.7f, 0.7f * 2 + 0.7f * 4, true},
                          {0.999f, -1.0f, 0.999f * 2 + 0.001f * 10, false},
                          {1.0f, 0.0f, 2.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w0 << " " << c.w1);
        // Each case gets a new mixer and new inputs, so the evaluation counters start at 0 and no
        // input of an earlier case stays connected.
        AnimationMixerPlayable& mixer = Make<AnimationMixerPlayable>();
        FixedPlayable& a = Make<FixedPlayable>(2.0f, 1.0f);
        FixedPlayable& b = Make<FixedPlayable>(4.0f, 3.0f);
        Connect(a, mixer, c.w0);
        if (c.w1 >= 0) // below 0: a single input
            Connect(b, mixer, c.w1);
        Evaluate(mixer);
        EXPECT_NEAR(Value(0), c.expected, 1e-5f);
        EXPECT_TRUE(Written(0));
        // Filling up from the defaults applies only to values at least one input wrote. Float 1
        // has a default of 20 but no writer, so it must stay unflagged.
        EXPECT_FALSE(Written(1)) << "no input wrote it";
        // The zero covers two situations: b connected at weight 0, which the mixer must skip, and
        // b not connected at all.
        EXPECT_EQ(b.m_Evaluations, c.secondEvaluated ? 1 : 0);
    }
}

// The mixer keeps its accumulating records between evaluations. This checks the two things that
// reuse depends on: they are cleared for each evaluation, and they are replaced when the layout of
// the values changes.
TEST_F(AnimationPlayableTest, AMixerKeepsItsBlendRecordsOnlyWhileTheyFitTheOutput)
{
    AnimationMixerPlayable& mixer = Make<AnimationMixerPlayable>();
    FixedPlayable& a = Make<FixedPlayable>(2.0f, 1.0f, true);
    FixedPlayable& b = Make<FixedPlayable>(4.0f, 3.0f, true);
    Connect(a, mixer, 0.7f);
    Connect(b, mixer, 0.7f);
    Evaluate(mixer);
    EXPECT_NEAR(Value(1), 0.7f * 2 + 0.7f * 4, 1e-5f);
    // The next frame's sums start afresh.
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.25f);
    // The weights now add up to 0.75, so the default supplies a quarter: 1 + 1 + 0.25 * 20 = 7. If
    // the first evaluation's sum of 4.2 or its weights of 1.4 were still in the records, the
    // result would be different.
    Evaluate(mixer);
    EXPECT_NEAR(Value(1), 0.5f * 2 + 0.25f * 4 + 0.25f * 20, 1e-5f);

    // Values of another shape: records kept from the first would be too short (ASan).
    ValueArrayConstant* wider = CreateValueArrayConstant(kFloatType, 40, m_Allocator);
    ValueArray* defaults = CreateValueArray(*wider, m_Allocator);
    defaults->m_FloatValues[0] = 6;
    PlayableEvaluationOutput* output = NewPlayableEvaluationOutput(*wider, true, false, false, m_Allocator);
    // A copy is changed, not m_Constant, so the fixture's own layout and defaults stay as TearDown
    // expects them.
    AnimationEvalConstant constant = m_Constant;
    constant.m_ValueConstant = wider;
    constant.m_DefaultValues = defaults;
    PlayableEvaluationOutput* target = output;
    // Evaluate is called directly, without the helper's AllocateMemory, so the mixer has to notice
    // the new layout by itself. Expected for float 0 is 1 + 1 + 0.25 * 6 = 3.5.
    mixer.Evaluate(constant, m_Input, &target);
    EXPECT_NEAR(output->m_Values->m_FloatValues[0], 0.5f * 2 + 0.25f * 4 + 0.25f * 6, 1e-5f);
    // Float 39 is the last of the wider layout and far beyond the two floats of the first one. No
    // input writes it, so its flag must have been cleared, not skipped.
    EXPECT_FALSE(output->m_ValueMask->m_FloatValues[39]);
    FreePlayableEvaluationOutput(output, m_Allocator);
    DestroyValueArray(defaults, m_Allocator);
    DestroyValueArrayConstant(wider, m_Allocator);
}

TEST_F(AnimationPlayableTest, AMixerWithoutActiveInputsWritesNothing)
{
    AnimationMixerPlayable& mixer = Make<AnimationMixerPlayable>();
    FixedPlayable& a = Make<FixedPlayable>(2.0f, 1.0f);
    Connect(a, mixer, 0.0f);
    // The output is filled with false results first: every flag set and a velocity of 9. Finding
    // them gone proves that the mixer clears the record even when it has nothing to blend.
    SetValueArrayMask(*m_Output->m_ValueMask, true);
    m_Output->m_RootMotion->m_Velocity = {9, 0, 0, 0};
    Evaluate(mixer);
    EXPECT_FALSE(Written(0));
    EXPECT_EQ(Velocity(), 0.0f);
    EXPECT_EQ(a.m_Evaluations, 0);
}

// Each block uses its own layer mixer, since layer settings and kept layer outputs belong to the
// mixer. Only the last block evaluates one mixer twice.
TEST_F(AnimationPlayableTest, LayersOverrideAndAdd)
{
    // Layer 1 at weight 0 is skipped entirely.
    {
        AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
        FixedPlayable& base = Make<FixedPlayable>(2.0f, 1.0f);
        // The third argument makes this layer write float 1 as well. The base does not, so a flag
        // on float 1 would show that the skipped layer got through.
        FixedPlayable& top = Make<FixedPlayable>(4.0f, 3.0f, true);
        Connect(base, layers, 1.0f);
        Connect(top, layers, 0.0f);
        Evaluate(layers);
        EXPECT_EQ(Value(0), 2.0f);
        EXPECT_TRUE(Written(0));
        EXPECT_FALSE(Written(1));
        EXPECT_EQ(Velocity(), 1.0f);
        EXPECT_EQ(top.m_Evaluations, 0);
    }
    // An additive layer at 0.5 adds half of its values and leaves the root motion.
    {
        AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
        FixedPlayable& base = Make<FixedPlayable>(2.0f, 1.0f);
        FixedPlayable& add = Make<FixedPlayable>(4.0f, 3.0f, true);
        Connect(base, layers, 1.0f);
        Connect(add, layers, 0.5f);
        // The setting is made after Connect has added the second input. With it float 0 becomes 2
        // + 0.5 * 4 = 4 and float 1 becomes 20 + 0.5 * 4 = 22. As an override layer, float 0 would
        // be 3.
        layers.GetLayer(1).m_Additive = 1;
        Evaluate(layers);
        EXPECT_EQ(Value(0), 2.0f + 0.5f * 4.0f);
        EXPECT_EQ(Value(1), 20.0f + 0.5f * 4.0f) << "no layer below: the default is the base";
        EXPECT_TRUE(Written(1));
        EXPECT_EQ(Velocity(), 1.0f);
        EXPECT_TRUE(add.m_SawAdditive);
    }
    // Two override layers at 1 and 3 units/s, the second at 0.5: 2 units/s.
    {
        AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
        FixedPlayable& base = Make<FixedPlayable>(2.0f, 1.0f);
        FixedPlayable& top = Make<FixedPlayable>(4.0f, 3.0f);
        Connect(base, layers, 1.0f);
        Connect(top, layers, 0.5f);
        // Both results are the same blend towards the upper layer: the velocity is 1 + 0.5 * (3 -
        // 1) = 2 and float 0 is 2 + 0.5 * (4 - 2) = 3.
        Evaluate(layers);
        EXPECT_NEAR(Velocity(), 2.0f, 1e-6f);
        EXPECT_EQ(Value(0), 3.0f);
        // A layer its owner keeps out of root motion leaves it to the others.
        layers.GetLayer(1).m_MotionLayer = 0;
        // The weight is still 0.5, so the drop from 2 back to the base's 1 comes from the motion
        // setting alone.
        Evaluate(layers);
        EXPECT_NEAR(Velocity(), 1.0f, 1e-6f);
    }
}

TEST_F(AnimationPlayableTest, LayerMasksAndTheSingleLayer)
{
    // A new mask starts with every flag off, and the test relies on that: only float 1 is switched
    // on, so float 0 is masked out.
    ValueArrayMask* onlySecond = CreateValueArrayMask(*m_ValueConstant, m_Allocator);
    onlySecond->m_FloatValues[1] = true;
    AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
    FixedPlayable& base = Make<FixedPlayable>(2.0f, 1.0f, true);
    // The source writes 2 to both floats. If the weight of 0.25 counted, float 1 would be 0.25 * 2
    // + 0.75 * 20 = 15.5, far from the expected 2.
    Connect(base, layers, 0.25f);
    // The layer only borrows the mask. It has to live as long as the mixer is evaluated, and the
    // test destroys it itself at the end.
    layers.GetLayer(0).m_ValueMask = onlySecond;
    Evaluate(layers);
    EXPECT_FALSE(Written(0)) << "masked out";
    EXPECT_EQ(Value(1), 2.0f) << "a single layer ignores its weight";
    ASSERT_NE(layers.GetLayerOutput(0), nullptr);
    EXPECT_EQ(layers.GetLayerOutput(0)->m_Values->m_FloatValues[1], 2.0f) << "kept for the next frame";

    // A layer mixer without inputs writes nothing.
    AnimationLayerMixerPlayable& empty = Make<AnimationLayerMixerPlayable>();
    // The record still has float 1 flagged from the evaluation above, so the unset flag expected
    // below shows that an empty layer mixer clears the mask.
    Evaluate(empty);
    EXPECT_FALSE(Written(0));
    EXPECT_FALSE(Written(1));
    DestroyValueArrayMask(onlySecond, m_Allocator);
}

namespace
{
/// The same with human poses, for an avatar that has a left hand and no right one.
class HumanPlayableTest : public AnimationPlayableTest
{
protected:
    // The base SetUp has to run first, as it makes the layout the new record is built from. Its
    // own record is then freed before the pointer is replaced, because TearDown frees only the one
    // m_Output points to.
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        FreePlayableEvaluationOutput(m_Output, m_Allocator);
        m_Output = NewPlayableEvaluationOutput(*m_ValueConstant, true, true, false, m_Allocator);
        // After the reset only the left hand is switched on, which leaves the right hand absent.
        // The avatar points at m_Human, a member of the same fixture, so the two live equally
        // long.
        ResetHuman(m_Human);
        m_Human.m_HasLeftHand = true;
        m_Avatar.m_Human.Set(&m_Human);
        m_Constant.m_Human = true;
        m_Constant.m_Avatar = &m_Avatar;
        // No mask means the whole pose passes. Tests that want a mask set one on the input or on a
        // layer.
        m_Input.m_HumanMask = nullptr;
    }
    // The mask starts empty, so exactly the listed bits are on. It is returned by value, and
    // callers keep it in a named local because layers and inputs store its address and read it
    // during Evaluate.
    static HumanPoseMask Bits(std::initializer_list<int> bits)
    {
        HumanPoseMask mask{};
        for (int bit : bits)
            HumanPoseMaskSet(mask, bit, true);
        return mask;
    }
    const HumanPose& Pose() const { return *m_Output->m_HumanPose; }
    const HumanPose& Second() const { return *m_Output->m_SecondHumanPose; }
    Human m_Human;
    AvatarConstant m_Avatar;
};
} // namespace

// The weights add up to 1, so nothing comes from a rest pose: muscle 0 and the root's x are 0.75 *
// 2 + 0.25 * 6 = 3, and muscle 1 is 0.75 * 3 + 0.25 * 7 = 4.
TEST_F(HumanPlayableTest, TheMixerBlendsHumanPosesByWeight)
{
    AnimationMixerPlayable& mixer = Make<AnimationMixerPlayable>();
    Connect(Make<HumanPosePlayable>(2.0f), mixer, 0.75f);
    Connect(Make<HumanPosePlayable>(6.0f), mixer, 0.25f);
    Evaluate(mixer);
    EXPECT_NEAR(Pose().m_DoFArray[0], 3.0f, 1e-5f);
    EXPECT_NEAR(Pose().m_DoFArray[1], 4.0f, 1e-5f);
    EXPECT_NEAR(Pose().m_RootX.t.x, 3.0f, 1e-5f);
    EXPECT_NEAR(Pose().m_RootX.q.w, 1.0f, 1e-5f) << "the rotation renormalised";
    EXPECT_NEAR(Second().m_DoFArray[0], 3.0f, 1e-5f) << "the second pose follows";
}

// For muscle 0 and the left hand the cases give 2 + 0.5 * 4 = 4, then a full override of 6, then 2
// + 0.5 * 6 = 5. The additive layer adds its value itself, not its distance from the base.
TEST_F(HumanPlayableTest, LayersBlendHumanPosesByTheirBodyMasksWithoutAbsentHands)
{
    struct Case
    {
        bool additive;
        float weight, muscle0, leftHand;
    };
    // Layer 1 reaches muscle 0 and both hands: muscle 1 and the root stay the base's; the
    // right hand stays at rest, as the avatar lacks it.
    const Case cases[] = {{false, 0.5f, 2 + 0.5f * (6 - 2), 2 + 0.5f * (6 - 2)},
                          {false, 1.0f, 6, 6},
                          {true, 0.5f, 2 + 0.5f * 6, 2 + 0.5f * 6}};
    // The right-hand bit is set on purpose. The hand then stays at rest because the avatar has
    // none, not because the mask excludes it. The mask is declared outside the loop so that it
    // outlives each mixer that points to it.
    const HumanPoseMask upper = Bits({kMaskFirstMuscleBit, kMaskLeftHandBit, kMaskRightHandBit});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.additive << " " << c.weight);
        AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
        // The base layer gets no body mask of its own, so it supplies everything layer 1 does not
        // reach, such as muscle 1 at 2 + 1 = 3 and the root at x = 2.
        Connect(Make<HumanPosePlayable>(2.0f), layers, 1.0f);
        Connect(Make<HumanPosePlayable>(6.0f), layers, c.weight);
        layers.GetLayer(1).m_HumanMask = &upper;
        layers.GetLayer(1).m_Additive = c.additive;
        Evaluate(layers);
        EXPECT_NEAR(Pose().m_DoFArray[0], c.muscle0, 1e-5f);
        EXPECT_EQ(Pose().m_DoFArray[1], 3.0f);
        EXPECT_EQ(Pose().m_RootX.t.x, 2.0f);
        EXPECT_NEAR(Pose().m_LeftHandPose.m_DoFArray[0], c.leftHand, 1e-5f);
        EXPECT_EQ(Pose().m_RightHandPose.m_DoFArray[0], 0.0f) << "no layer writes the absent hand";
        EXPECT_NEAR(Second().m_DoFArray[0], c.muscle0, 1e-5f);
    }
}

// The lower bound of layering: with one layer there is nothing to blend over, yet its body mask
// still applies. Muscle 1 would be 3 and the root's x 2 without it; both fall back to the rest
// value 0.
TEST_F(HumanPlayableTest, ASingleLayerKeepsOnlyWhatItsBodyMaskHolds)
{
    const HumanPoseMask firstMuscle = Bits({kMaskFirstMuscleBit});
    AnimationLayerMixerPlayable& layers = Make<AnimationLayerMixerPlayable>();
    Connect(Make<HumanPosePlayable>(2.0f), layers, 1.0f);
    layers.GetLayer(0).m_HumanMask = &firstMuscle;
    Evaluate(layers);
    EXPECT_EQ(Pose().m_DoFArray[0], 2.0f);
    EXPECT_EQ(Pose().m_DoFArray[1], 0.0f) << "reset: outside the mask";
    EXPECT_EQ(Pose().m_RootX.t.x, 0.0f);
    EXPECT_EQ(layers.GetLayerOutput(0)->m_HumanPose->m_DoFArray[1], 0.0f) << "kept as masked";
}

// The mask works when the held pose is handed out, not when it is captured. That is why the same
// capture can be evaluated first whole and then masked.
TEST_F(HumanPlayableTest, APosePlayableHandsOnWhatTheInputsMaskSelects)
{
    AnimationPosePlayable& pose = Make<AnimationPosePlayable>();
    pose.AllocateMemory(m_Constant);
    PlayableEvaluationOutput* captured = m_Output;
    // The fake playable writes straight into m_Output, which stands for the animator's result at
    // the moment of capture: muscle 0 is 4 and muscle 1 is 5.
    Make<HumanPosePlayable>(4.0f).Evaluate(m_Constant, m_Input, &captured);
    // The request has to come before PrepareLayerOutputs, which copies the given output into the
    // held one only while a capture is pending.
    pose.SetCapturePending(true);
    pose.PrepareLayerOutputs(m_Constant, m_Output);
    EXPECT_EQ(pose.GetHeldOutput()->m_HumanPose->m_DoFArray[1], 5.0f) << "captured whole";

    Evaluate(pose);
    EXPECT_EQ(Pose().m_DoFArray[1], 5.0f) << "without a mask, the whole pose";
    const HumanPoseMask firstMuscle = Bits({kMaskFirstMuscleBit});
    m_Input.m_HumanMask = &firstMuscle;
    // m_Output still holds muscle 1 at 5 from the unmasked evaluation, so the zero expected below
    // means that what lies outside the mask is reset, not left alone.
    Evaluate(pose);
    EXPECT_EQ(Pose().m_DoFArray[0], 4.0f);
    EXPECT_EQ(Pose().m_DoFArray[1], 0.0f);
    EXPECT_EQ(Pose().m_RootX.t.x, 0.0f);
    EXPECT_EQ(Second().m_DoFArray[1], 0.0f);
}

TEST_F(AnimationPlayableTest, APosePlayableHoldsWhatItCaptured)
{
    AnimationPosePlayable& pose = Make<AnimationPosePlayable>();
    pose.AllocateMemory(m_Constant);
    // All flags are set beforehand, so the cleared flag after the evaluation must come from the
    // held output. The expected value is that output's initial 0, not the default 10.
    SetValueArrayMask(*m_Output->m_ValueMask, true);
    Evaluate(pose);
    EXPECT_EQ(Value(0), 0.0f) << "never captured: what the held output was made with";
    EXPECT_FALSE(Written(0));

    pose.SetCapturePending(true);
    // From here the output holds what is to be captured: value 5, flagged as written.
    // PrepareLayerOutputs copies both and drops the request, so later frames do not capture again.
    m_Output->m_Values->m_FloatValues[0] = 5;
    m_Output->m_ValueMask->m_FloatValues[0] = true;
    pose.PrepareLayerOutputs(m_Constant, m_Output);
    EXPECT_FALSE(pose.IsCapturePending());
    // Overwriting the source after the capture proves that the playable holds a copy and not a
    // pointer to this record.
    m_Output->m_Values->m_FloatValues[0] = 0;
    // The helper calls AllocateMemory again before evaluating. The captured 5 survives only
    // because that call leaves an existing held output as it is.
    Evaluate(pose);
    EXPECT_EQ(Value(0), 5.0f);
    EXPECT_TRUE(Written(0));
    pose.ReleaseScriptObject();
    EXPECT_EQ(pose.GetHeldOutput(), nullptr);
}

TEST_F(AnimationPlayableTest, ScriptRewiringIsNoticedAndTreesDestroyWhole)
{
    // These playables come from the allocator and not from Make, because DestroyTree frees them.
    // In m_Made they would be freed a second time in TearDown.
    AnimationMixerPlayable* root = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
    AnimationMixerPlayable* child = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
    FixedPlayable* leaf = NewAnimationPlayable<FixedPlayable>(m_Allocator, 1.0f);
    EXPECT_FALSE(root->IsParallelSafe());
    // Connecting through AnimationPlayable does not mark the inputs as changed, which the check
    // after the next connection confirms. The plain Playable::Connect used further down does mark
    // them.
    AnimationPlayable::ConnectPlayables(child, root, 0, -1);
    AnimationPlayable::ConnectPlayables(leaf, child, 0, -1);
    EXPECT_FALSE(root->HasInputsChanged());
    Playable::Connect(nullptr, child, 0, -1); // as a script would
    EXPECT_TRUE(root->HasInputsChanged()) << "a changed input anywhere below";
    // The change was made on the child but is asked for and cleared through the root, so both the
    // query and the clearing have to walk the tree.
    root->PrepareLayerOutputs(m_Constant, m_Output);
    EXPECT_FALSE(root->HasInputsChanged());
    // One call on the root frees the child and the leaf as well. None of the three pointers may be
    // used afterwards.
    root->DestroyTree(m_Allocator);
}

// ---- Clip playable ---------------------------------------------------------------------------

namespace
{
/// A clip over [start, stop] with one streamed curve whose value is the clip time, bound to
/// float 0 of the animator's values.
class ClipPlayableTest : public AnimationPlayableTest
{
protected:
    // Googletest runs this once for each suite, and the layers fixture derived from this one runs
    // it again in the same process. The check keeps the class from being registered twice. The
    // derivation table is rebuilt after a registration so that it includes the new class.
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        // Everything the clip and its binding consist of is taken from the clip's own allocator.
        // TearDown therefore destroys only the clip and frees none of these records one by one.
        ChainedAllocator& blobs = m_Clip->GetBlobAllocator();
        ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(blobs);
        Clip* clip = NewBlobRecord<Clip>(blobs);
        constant->m_Clip.Set(clip);
        // The range starts at 1 and not at 0, so clip time and local time differ: local 0.5 is
        // clip time 1.5. A mix-up of the two would show in every expected value.
        constant->m_StartTime = 1;
        constant->m_StopTime = 3;
        ResizeOffsetPtrArray(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount, 1, blobs);
        // Start and stop value of the curve. They have to agree with the curve at both ends of the
        // range, where value = time gives 1 and 3, since additive and loop-blended sampling use
        // them in place of sampling again.
        constant->m_ValueArrayDelta[0] = {1, 3};
        animatorbuilder::StreamedKey key;
        key.coefficients[2] = 1; // value = time
        const std::vector<uint32_t> words = animatorbuilder::WriteStreamedClipData({key});
        ResizeOffsetPtrArray(clip->m_StreamedClip.data, clip->m_StreamedClip.dataCount, uint32_t(words.size()), blobs);
        for (size_t i = 0; i < words.size(); ++i)
            clip->m_StreamedClip.data[i] = words[i];
        clip->m_StreamedClip.curveCount = 1;
        m_Clip->m_MuscleClip = constant;
        m_Clip->m_MuscleClipSize = 1;

        m_Entry.m_Clip = m_Clip;
        m_Entry.m_CurveCount = 1;
        // Only float 0 is bound, to curve 0. Float 1 stays unanimated on purpose, so tests can see
        // where its value comes from.
        m_Entry.m_Binding.m_FloatCount = 1;
        ResizeOffsetPtrArray(m_Entry.m_Binding.m_FloatIndex, m_Entry.m_Binding.m_FloatCount, 1, blobs);
        m_Entry.m_Binding.m_FloatIndex[0] = 0;
        m_Constant.m_ClipBindings = &m_Entry;
        m_Constant.m_ClipBindingCount = 1;
        m_Current = CreateValueArray(*m_ValueConstant, m_Allocator);
        // 55 differs from the default 20, so a test can tell whether an unanimated float was taken
        // from the current values or from the defaults.
        m_Current->m_FloatValues[1] = 55;
    }
    // The base TearDown destroys the playables, which still point to the clip, so it has to run
    // before the clip is destroyed.
    void TearDown() override
    {
        AnimationPlayableTest::TearDown();
        DestroyValueArray(m_Current, m_Allocator);
        DestroyObjectImmediate(m_Clip);
    }
    ClipMuscleConstant& Muscle() { return *m_Clip->m_MuscleClip; }
    // Each call makes a new playable with its own time and settings, but all share the one clip. A
    // change made through Muscle therefore affects every one of them.
    AnimationClipPlayable& MakeClipPlayable()
    {
        AnimationClipPlayable& playable = Make<AnimationClipPlayable>();
        playable.m_Clip = m_Clip;
        return playable;
    }
    /// Float 0 after sampling at the local time.
    float SampleAt(AnimationClipPlayable& playable, float time)
    {
        // The time is local, counted from the start of the clip. While it stays within the 2 s
        // length the result is simply local time + 1, for example 2.5 for 1.5.
        playable.SetTime(time);
        Evaluate(playable);
        return Value(0);
    }

    AnimationClip* m_Clip = nullptr;
    ClipBindingEntry m_Entry;
    ValueArray* m_Current = nullptr;
};
} // namespace

// A set starts with -1 for indices not yet known and null for masks not yet made. The test then
// fills it as binding code would and expects the destroy call to free those additions too.
TEST_F(ClipPlayableTest, BindingAndMemorySetsFollowTheirClips)
{
    ClipBindingSet* set = CreateClipBindingSet(2, 1, 3, m_Allocator);
    ASSERT_EQ(set->m_ClipCount, 2u);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_ObjectReferenceStride, -1);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(set->m_ParameterValueMap[i], -1);
    EXPECT_EQ(set->m_ValueMasks[0], nullptr);
    // What the clip-binding code fills comes from the set's allocator and goes with it.
    set->m_ValueMasks[0] = CreateValueArrayMask(*m_ValueConstant, m_Allocator);
    // Only entry 0 gets a clip. Entry 1 stays empty, and the memory set must then leave its slot
    // null and not allocate for it.
    set->m_Entries[0].m_Clip = m_Clip;
    // The count of 5 differs from the clip's single streamed curve so that the two sample counts
    // below can be told apart: 5 with stored samples, 1 without.
    set->m_Entries[0].m_CurveCount = 5;
    ClipValueBinding& binding = set->m_Entries[0].m_Binding;
    ResizeOffsetPtrArray(binding.m_FloatIndex, binding.m_FloatCount, 1, m_Allocator);
    ResizeOffsetPtrArray(binding.m_EulerIndex, binding.m_QuaternionCount, 1, m_Allocator);

    for (bool stored : {false, true})
    {
        ClipMemorySet* memories = CreateClipMemorySet(*set, stored, m_Allocator);
        ASSERT_EQ(memories->m_Count, 2u);
        EXPECT_NE(memories->m_ClipMemories[0], nullptr);
        EXPECT_EQ(memories->m_ClipMemories[1], nullptr) << "no clip";
        EXPECT_EQ(memories->m_SampleCount, stored ? 5u : 1u);
        // The memory set is destroyed before the binding set it was created from, and the loop
        // does so twice, so destroying one must leave the binding set intact for the next.
        DestroyClipMemorySet(memories, m_Allocator);
    }
    DestroyClipBindingSet(set, m_Allocator);
    // Destroying null is allowed, so callers need no check for a set that was never created.
    DestroyClipBindingSet(nullptr, m_Allocator);
}

TEST_F(ClipPlayableTest, TimeAdvancesOncePerFrameAtItsSpeed)
{
    AnimationClipPlayable& clip = MakeClipPlayable();
    AnimationMixerPlayable& first = Make<AnimationMixerPlayable>();
    AnimationMixerPlayable& second = Make<AnimationMixerPlayable>();
    Connect(clip, first, 1);
    second.SetInputConnection(&clip, -1); // its output stays with the first; the second still reaches it
    ASSERT_EQ(second.GetInput(0), &clip);
    // At speed 2 the frame's 0.1 s become 0.2 s of local time. If the second PrepareFrame of the
    // same frame counted as well, it would be 0.4 and the previous time 0.2, not 0.
    clip.m_Speed = 2;
    DirectorFrameInfo frame;
    frame.frameCounter = 7;
    frame.previousTime = 1.0;
    frame.time = 1.1;
    clip.PrepareFrame(frame); // through the first parent
    clip.PrepareFrame(frame); // and the second, in the same frame
    EXPECT_NEAR(clip.m_Time, 0.2f, 1e-6f);
    EXPECT_EQ(clip.m_PreviousTime, 0.0f);
    // The counter moves on so that the frame is a new one. Otherwise the unchanged time would only
    // prove the once-per-frame rule and not the pause.
    frame.frameCounter = 8;
    clip.SetPlayState(0);
    clip.PrepareFrame(frame);
    EXPECT_NEAR(clip.m_Time, 0.2f, 1e-6f) << "paused";
    EXPECT_EQ(clip.GetAsset(), m_Clip);
}

// Without looping the time stops at the end, 3. With looping 2.5 wraps to 0.5, giving 1.5;
// backwards it is 2 - 0.5 = 1.5 from the start, giving 2.5. An offset of 0.25 adds a quarter of 2
// s: 3.0 wraps to 1.0 and gives 2.
TEST_F(ClipPlayableTest, SampleTimesFollowLoopDirectionAndCycleOffset)
{
    struct Case
    {
        bool loop;
        float direction, cycleOffset, expected;
    };
    // Local 2.5 s into a 2 s clip over [1, 3].
    const Case cases[] = {
        {false, 1, 0, 3.0f},    {true, 1, 0, 1.5f},     {true, -1, 0, 2.5f},
        {true, 1, 0.25f, 2.0f}, {false, 1, 0.25f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " direction " << c.direction << " offset " << c.cycleOffset);
        // This changes the shared clip, while direction and offset belong to the playable. A new
        // playable for each case keeps those from carrying over.
        Muscle().m_LoopTime = c.loop;
        AnimationClipPlayable& clip = MakeClipPlayable();
        clip.m_Direction = c.direction;
        clip.m_CycleOffset = c.cycleOffset;
        EXPECT_NEAR(SampleAt(clip, 2.5f), c.expected, 1e-5f);
        EXPECT_TRUE(Written(0));
    }
}

TEST_F(ClipPlayableTest, WriteDefaultsDecidesWhatUnanimatedValuesHold)
{
    // Current values are supplied from the start, so the first check shows that a playable with
    // its default settings ignores them and leaves float 1 unwritten.
    m_Input.m_CurrentValues = m_Current;
    AnimationClipPlayable& clip = MakeClipPlayable();
    SampleAt(clip, 1.0f);
    EXPECT_FALSE(Written(1));

    // With write defaults off the clip fills what it does not animate from the current values and
    // flags it as written, so layers below cannot show through there.
    clip.m_WriteDefaultValues = 0;
    SampleAt(clip, 1.0f);
    EXPECT_TRUE(Written(1));
    EXPECT_EQ(Value(1), 55.0f) << "the animator's current value";

    // Without a bound clip the current values are all it writes.
    AnimationClipPlayable& unbound = Make<AnimationClipPlayable>();
    // This playable has no clip set. With write defaults off it passes on all current values,
    // float 0 included; with them on it clears the flags, although the previous evaluation had set
    // them.
    unbound.m_WriteDefaultValues = 0;
    Evaluate(unbound);
    EXPECT_TRUE(Written(0));
    EXPECT_EQ(Value(1), 55.0f);
    unbound.m_WriteDefaultValues = 1;
    Evaluate(unbound);
    EXPECT_FALSE(Written(0));
}

// A mixer may combine clips without a full record for each one, so this fixes the sums it has to
// reach. Float 0 is bound by both clips and is 0.45 + 0.6 + 0.4 * 10 = 5.05 in all three cases.
TEST_F(ClipPlayableTest, AMixerOfClipsSumsWhatTheClipsWouldWrite)
{
    // Clip values are local time + 1; float 1 is bound by no clip.
    m_Input.m_CurrentValues = m_Current;
    AnimationMixerPlayable& mixer = Make<AnimationMixerPlayable>();
    AnimationClipPlayable& a = MakeClipPlayable();
    AnimationClipPlayable& b = MakeClipPlayable();
    a.SetTime(0.5f);
    b.SetTime(1.0f);
    Connect(a, mixer, 0.3f);
    Connect(b, mixer, 0.3f);
    // The evaluation helper allocates memory only for the mixer it is given, so the clips below
    // have to get theirs here.
    a.AllocateMemory(m_Constant);
    b.AllocateMemory(m_Constant);
    struct Case
    {
        uint8_t writeDefaultsA, writeDefaultsB;
        bool unboundWritten;
        float unbound;
    };
    // With write defaults off a clip writes the animator's current 55 at its weight, the rest
    // from the default 20; with both off every input writes every value.
    for (const Case& c : {Case{1, 1, false, 0.0f}, Case{1, 0, true, 0.3f * 55 + 0.7f * 20},
                          Case{0, 0, true, 0.6f * 55 + 0.4f * 20}})
    {
        // Float 1 depends on who writes it. With only b writing, it is 0.3 * 55 + 0.7 * 20 = 30.5;
        // with both, 0.6 * 55 + 0.4 * 20 = 41; with neither, it stays unflagged and its value does
        // not matter.
        a.m_WriteDefaultValues = c.writeDefaultsA;
        b.m_WriteDefaultValues = c.writeDefaultsB;
        Evaluate(mixer);
        EXPECT_NEAR(Value(0), 0.3f * 1.5f + 0.3f * 2.0f + 0.4f * 10, 1e-5f);
        EXPECT_TRUE(Written(0));
        EXPECT_EQ(Written(1), c.unboundWritten);
        if (c.unboundWritten)
            EXPECT_NEAR(Value(1), c.unbound, 1e-4f);
    }
    // Additive layers take the clips' own evaluation: the same sums less the start value 1.
    a.m_WriteDefaultValues = b.m_WriteDefaultValues = 1;
    // Each clip now gives its value less 1, that is 0.5 and 1.0. The unused weight of 0.4 is still
    // filled from the default: 0.15 + 0.3 + 4 = 4.45.
    m_Input.m_Additive = true;
    Evaluate(mixer);
    EXPECT_NEAR(Value(0), 0.3f * 0.5f + 0.3f * 1.0f + 0.4f * 10, 1e-5f);
}

TEST_F(ClipPlayableTest, ADestroyedTreeGivesBackItsPlayablesAndTheirRecords)
{
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemAnimation);
    // The count is taken after SetUp, so the fixture's own allocations are in it and the
    // difference is the tree's alone.
    const uint32_t before = heap->GetAllocationCount();
    AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
    AnimationClipPlayable* a = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
    AnimationClipPlayable* b = NewAnimationPlayable<AnimationClipPlayable>(m_Allocator);
    a->m_Clip = b->m_Clip = m_Clip;
    Connect(*a, *mixer, 0.3f);
    Connect(*b, *mixer, 0.3f);
    a->AllocateMemory(m_Constant);
    b->AllocateMemory(m_Constant);
    Evaluate(*mixer);
    // The three playables, both clips' memory and the mixer's blend records.
    EXPECT_GE(heap->GetAllocationCount(), before + 6);
    mixer->DestroyTree(m_Allocator);
    // The count has to match exactly. A record that a clip or the mixer kept after its first
    // evaluation and did not free would show up here.
    EXPECT_EQ(heap->GetAllocationCount(), before);
}

TEST_F(ClipPlayableTest, AdditiveAndLoopBlendUseTheStartAndStopValues)
{
    // The clip is at 1.5 s of 2, where the curve gives 2.5. Additive sampling subtracts the start
    // value 1 and leaves 1.5.
    AnimationClipPlayable& clip = MakeClipPlayable();
    m_Input.m_Additive = true;
    EXPECT_NEAR(SampleAt(clip, 1.5f), 2.5f - 1.0f, 1e-5f) << "relative to the start (no reference pose)";
    m_Input.m_Additive = false;
    Muscle().m_LoopTime = true;
    Muscle().m_LoopBlend = true;
    // The memory allocated by the additive sampling is dropped after the loop settings change, so
    // the next evaluation allocates it anew under these settings. The result is then 2.5 - 1.5 =
    // 1.
    clip.ReleaseClipMemory();
    // At fraction 0.75 the value 2.5 moves by 0.75 × (start − stop).
    EXPECT_NEAR(SampleAt(clip, 1.5f), 2.5f + 0.75f * (1.0f - 3.0f), 1e-5f);
}

TEST_F(ClipPlayableTest, AnEulerBoundRotationLoopBlendsFromConvertedStartAndStop)
{
    // Three zero angle curves, stored as starting at (0, 0, 0) and stopping at (0, 90, 0).
    ChainedAllocator& blobs = m_Clip->GetBlobAllocator();
    Clip& curves = *Muscle().m_Clip;
    std::vector<animatorbuilder::StreamedKey> keys(3);
    for (uint32_t c = 0; c < 3; ++c)
        keys[c].curve = c;
    const std::vector<uint32_t> words = animatorbuilder::WriteStreamedClipData(keys);
    ResizeOffsetPtrArray(curves.m_StreamedClip.data, curves.m_StreamedClip.dataCount, uint32_t(words.size()), blobs);
    for (size_t i = 0; i < words.size(); ++i)
        curves.m_StreamedClip.data[i] = words[i];
    curves.m_StreamedClip.curveCount = 3;
    // SetUp stored {1, 3} for the first curve. The expected rotation is about y only, so the test
    // relies on the resized array holding zeros for the entries not set here.
    ResizeOffsetPtrArray(Muscle().m_ValueArrayDelta, Muscle().m_ValueArrayDeltaCount, 3, blobs);
    Muscle().m_ValueArrayDelta[1] = {0, 90};
    Muscle().m_LoopTime = true;
    Muscle().m_LoopBlend = true;

    // A layout of its own, with a single rotation and no floats, takes the place of the fixture's.
    // The defaults, the output and the binding below all have to match it.
    ValueArrayConstant* rotations = CreateValueArrayConstant(kQuaternionType, 1, m_Allocator);
    ValueArray* defaults = CreateValueArray(*rotations, m_Allocator);
    PlayableEvaluationOutput* output = NewPlayableEvaluationOutput(*rotations, false, false, false, m_Allocator);
    ClipBindingEntry entry;
    entry.m_Clip = m_Clip;
    entry.m_Binding.m_QuaternionCount = 1;
    // Both index arrays have one entry for each rotation, counted by m_QuaternionCount. The resize
    // call needs a count to write to, so this one only serves that purpose.
    uint32_t count = 0;
    ResizeOffsetPtrArray(entry.m_Binding.m_QuaternionIndex, count, 1, blobs);
    ResizeOffsetPtrArray(entry.m_Binding.m_EulerIndex, count, 1, blobs);
    // -1 says that no quaternion curves feed this rotation. The Euler index then names the first
    // of three consecutive angle curves, here 0 to 2.
    entry.m_Binding.m_QuaternionIndex[0] = -1;
    entry.m_Binding.m_EulerIndex[0] = 0;
    AnimationEvalConstant constant;
    constant.m_ValueConstant = rotations;
    constant.m_DefaultValues = defaults;
    constant.m_ClipBindings = &entry;
    constant.m_ClipBindingCount = 1;

    AnimationClipPlayable& clip = MakeClipPlayable();
    clip.SetTime(1.5f); // three quarters through [1, 3]
    clip.AllocateMemory(constant);
    clip.Evaluate(constant, m_Input, &output);
    // The sample (identity) moves by 0.75 of the rotation from the stop back to the start:
    // -90° about y, weighted towards identity.
    const float4& q = output->m_Values->m_QuaternionValues[0];
    EXPECT_TRUE(output->m_ValueMask->m_QuaternionValues[0]);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // For a full -90° about y the ratio y / w is -1, and the weight scales that ratio to -0.75.
    // Spherical interpolation would give -67.5° and a ratio of about -0.67, well outside the
    // tolerance.
    EXPECT_NEAR(q.y / q.w, -0.75f, 1e-3f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);

    // The clip memory was allocated for this test's own binding and layout. It is released before
    // they go, since the playable itself lives on until TearDown.
    clip.ReleaseClipMemory();
    FreePlayableEvaluationOutput(output, m_Allocator);
    DestroyValueArray(defaults, m_Allocator);
    DestroyValueArrayConstant(rotations, m_Allocator);
}

namespace
{
/// Several values of every blended kind, four clips over them whose bindings read the
/// samples in orders of their own (the last one a rotation from Euler angles), and layers of
/// mixers of three clips each, whose weights add up to 1, less and more.
class ClipLayersTest : public ClipPlayableTest
{
protected:
    static constexpr uint32_t kFloats = 5, kVectors = 3, kLayers = 3, kInputs = 3;
    // A position takes 3 curves, a rotation 4 and a scale 3, so 10 for each vector and 5 + 30 = 35
    // in all. The index arithmetic in MakeClip relies on this order: floats, positions, rotations,
    // scales.
    static constexpr uint32_t kCurves = kFloats + 10 * kVectors;

    void SetUp() override
    {
        ClipPlayableTest::SetUp();
        const uint32_t types[] = {kFloatType, kPositionType, kQuaternionType, kScaleType};
        m_Layout = CreateValueArrayConstant(0, kFloats + 3 * kVectors, m_Allocator);
        uint32_t v = 0;
        // Values are numbered through all kinds by v, while i restarts for each kind and gives the
        // place within that kind's own array.
        for (const uint32_t type : types)
            for (uint32_t i = 0; i < (type == kFloatType ? kFloats : kVectors); ++i, ++v)
                m_Layout->m_ValueArray[v] = {v, 0, type, i};
        m_LayoutDefaults = CreateValueArray(*m_Layout, m_Allocator);
        for (uint32_t i = 0; i < kFloats; ++i)
            m_LayoutDefaults->m_FloatValues[i] = 10.0f + float(i);
        for (uint32_t j = 0; j < kVectors; ++j)
        {
            m_LayoutDefaults->m_PositionValues[j] = {1, 2, float(j), 0};
            m_LayoutDefaults->m_ScaleValues[j] = {2, 1, float(j), 1};
        }
        // A rotation of unit length, 0.36 + 0.64 = 1, that is not the identity. Filling up from a
        // rotation default then changes the result visibly.
        m_LayoutDefaults->m_QuaternionValues[1] = {0.6f, 0, 0, 0.8f};
        for (uint32_t k = 0; k < 4; ++k)
            MakeClip(k);
        m_Eval.m_ValueConstant = m_Layout;
        m_Eval.m_DefaultValues = m_LayoutDefaults;
        m_Eval.m_ClipBindings = m_Entries;
        m_Eval.m_ClipBindingCount = 4;
        m_Out = NewPlayableEvaluationOutput(*m_Layout, false, false, false, m_Allocator);

        for (uint32_t l = 0; l < kLayers; ++l)
        {
            m_Mixers[l] = &Make<AnimationMixerPlayable>();
            // The rows add up to 1, 0.7 and 1.25: nothing to fill from the defaults, 0.3 to fill,
            // and a sum above 1.
            const float weights[kLayers][kInputs] = {{0.5f, 0.25f, 0.25f}, {0.3f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.25f}};
            for (uint32_t c = 0; c < kInputs; ++c)
            {
                AnimationClipPlayable& clip = Make<AnimationClipPlayable>();
                // The clips rotate through the layers: 0, 1, 2 in the first, 1, 2, 3 in the second
                // and 2, 3, 0 in the third. Clip 3, with the rotation from Euler angles, thus
                // appears in the upper two.
                clip.m_Clip = m_Clips[(l + c) % 4];
                // Times run from 0.1 to 0.82 in steps of 0.09. No two clip playables share a time
                // and all stay below the stop time 1.
                clip.m_Time = 0.1f + 0.09f * float(kInputs * l + c);
                Connect(clip, *m_Mixers[l], weights[l][c]);
                m_ClipsOf[l][c] = &clip;
            }
            // The weight is a placeholder, since each test case sets the layer weights itself.
            // m_Layers is a member and not in m_Made, so the base TearDown does not destroy it.
            Connect(*m_Mixers[l], m_Layers, 1.0f);
        }
        m_Layers.AllocateMemory(m_Eval);
        for (AnimationMixerPlayable* mixer : m_Mixers)
            mixer->AllocateMemory(m_Eval);
        for (auto& clips : m_ClipsOf)
            for (AnimationClipPlayable* clip : clips)
                clip->AllocateMemory(m_Eval);
    }
    // The clip playables and mixers live until the base TearDown, after the clips and the layout
    // are gone. So the clips' memory and the layer mixer's records are released first, then the
    // output, the clips and the layout they were built on.
    void TearDown() override
    {
        for (auto& clips : m_ClipsOf)
            for (AnimationClipPlayable* clip : clips)
                clip->ReleaseClipMemory();
        m_Layers.ReleaseScriptObject();
        FreePlayableEvaluationOutput(m_Out, m_Allocator);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectImmediate(clip);
        DestroyValueArray(m_LayoutDefaults, m_Allocator);
        DestroyValueArrayConstant(m_Layout, m_Allocator);
        ClipPlayableTest::TearDown();
    }

    void MakeClip(uint32_t k)
    {
        AnimationClip& clip = *static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        ChainedAllocator& blobs = clip.GetBlobAllocator();
        ClipMuscleConstant* muscle = CreateDefaultClipMuscleConstant(blobs);
        Clip* curves = NewBlobRecord<Clip>(blobs);
        muscle->m_Clip.Set(curves);
        muscle->m_StopTime = 1;
        // Each curve a line of its own.
        std::vector<animatorbuilder::StreamedKey> keys(kCurves);
        for (uint32_t c = 0; c < kCurves; ++c)
        {
            keys[c].curve = c;
            // Slope and offset differ between curves and between clips, so reading a wrong curve
            // or the wrong clip changes the result.
            keys[c].coefficients[2] = std::sin(float(7 * k) + 0.9f * float(c));
            keys[c].coefficients[3] = std::cos(float(3 * k) + 1.3f * float(c));
        }
        const std::vector<uint32_t> words = animatorbuilder::WriteStreamedClipData(keys);
        ResizeOffsetPtrArray(curves->m_StreamedClip.data, curves->m_StreamedClip.dataCount, uint32_t(words.size()),
                             blobs);
        for (size_t i = 0; i < words.size(); ++i)
            curves->m_StreamedClip.data[i] = words[i];
        curves->m_StreamedClip.curveCount = kCurves;
        clip.m_MuscleClip = muscle;
        clip.m_MuscleClipSize = 1;
        m_Clips[k] = &clip;

        // Floats and positions reversed, rotations shifted by k, scales in order.
        ClipValueBinding& binding = m_Entries[k].m_Binding;
        m_Entries[k].m_Clip = &clip;
        m_Entries[k].m_CurveCount = int32_t(kCurves);
        // The counts in the binding are set above, so the resize calls write to this throwaway
        // variable. Quaternion and Euler indices share one count and must both have an entry for
        // every rotation.
        uint32_t n = 0;
        binding.m_FloatCount = kFloats;
        binding.m_PositionCount = binding.m_QuaternionCount = binding.m_ScaleCount = kVectors;
        ResizeOffsetPtrArray(binding.m_FloatIndex, n, kFloats, blobs);
        // Float 0 reads curve 4 and float 4 reads curve 0. Samples can therefore not be copied
        // straight through in curve order.
        for (uint32_t i = 0; i < kFloats; ++i)
            binding.m_FloatIndex[i] = int16_t(kFloats - 1 - i);
        for (OffsetPtr<int16_t>* indices : {&binding.m_PositionIndex, &binding.m_QuaternionIndex, &binding.m_EulerIndex,
                                            &binding.m_ScaleIndex})
            ResizeOffsetPtrArray(*indices, n, kVectors, blobs);
        // The bases follow the curve order: positions from 5, rotations from 14, scales from 26.
        // For example position 0 reads curves 11 to 13, and in clip 1 rotation 0 reads 18 to 21.
        for (uint32_t j = 0; j < kVectors; ++j)
        {
            binding.m_PositionIndex[j] = int16_t(kFloats + 3 * (kVectors - 1 - j));
            binding.m_QuaternionIndex[j] = int16_t(kFloats + 3 * kVectors + 4 * ((j + k) % kVectors));
            binding.m_EulerIndex[j] = -1;
            binding.m_ScaleIndex[j] = int16_t(kFloats + 7 * kVectors + 3 * j);
        }
        // In the last clip the second rotation comes from curves 0 to 2, taken as angles. Those
        // curves also feed floats, so one sample is used by two values.
        if (k == 3)
        {
            binding.m_QuaternionIndex[1] = -1;
            binding.m_EulerIndex[1] = 0;
        }
    }

    /// What the layer mixer's step-by-step road writes: each layer blended over the layers
    /// below with its own mask and the still-default flags, the flags inverted at the end.
    void ExpectedLayers(const float* weights, const uint8_t* additive, ValueArray& values, ValueArrayMask& written)
    {
        // The flags start out true, meaning that a value is still at its default. Each blended
        // layer clears those it writes, and the inversion at the end turns what is left into
        // written flags.
        SetValueArrayMask(written, true);
        for (uint32_t l = 0; l < kLayers; ++l)
            if (weights[l] > 0.0f)
            {
                // This reads the outputs the layer mixer kept, so it is valid only after m_Layers
                // has been evaluated with the same weights. Layers at weight 0 are passed over,
                // just as the mixer skips them.
                const PlayableEvaluationOutput& layer = *m_Layers.GetLayerOutput(l);
                BlendValueArrayLayer(*m_LayoutDefaults, *layer.m_Values, *layer.m_ValueMask, additive[l] != 0, values,
                                     written, weights[l]);
            }
        InvertValueArrayMask(written);
    }
    /// What the mixer of layer l writes through touched flags and weights, each clip evaluated
    /// on its own.
    void ExpectedMixer(uint32_t l, bool additive, ValueArray& sums)
    {
        // The flags, weights and clip record belong to this local allocator and are not destroyed
        // one by one. Being new on each call, they also make the sums start afresh, although sums
        // still holds the last call's values.
        ChainedAllocator records;
        ValueArrayWeight* weights = CreateValueArrayWeight(*m_Layout, records);
        ValueArrayMask* touched = CreateValueArrayMask(*m_Layout, records);
        PlayableEvaluationOutput* clipOut = NewPlayableEvaluationOutput(*m_Layout, false, false, false, records);
        AnimationEvalInput input = m_Input;
        input.m_Additive = additive;
        for (uint32_t c = 0; c < kInputs; ++c)
        {
            // Evaluating a clip again is harmless here: its time does not advance, so it gives the
            // same samples the mixer used.
            m_ClipsOf[l][c]->Evaluate(m_Eval, input, &clipOut);
            AccumulateValueArray(sums, *weights, *touched, *clipOut->m_Values, *clipOut->m_ValueMask,
                                 m_Mixers[l]->GetInputWeight(int32_t(c)));
        }
        // Values with a total weight below 1 get the rest from the defaults, as in the layer whose
        // weights add up to 0.7.
        FinishValueArray(sums, *touched, *weights, m_LayoutDefaults);
    }

    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_LayoutDefaults = nullptr;
    AnimationClip* m_Clips[4] = {};
    ClipBindingEntry m_Entries[4];
    AnimationEvalConstant m_Eval;
    PlayableEvaluationOutput* m_Out = nullptr;
    AnimationLayerMixerPlayable m_Layers;
    AnimationMixerPlayable* m_Mixers[kLayers] = {};
    AnimationClipPlayable* m_ClipsOf[kLayers][kInputs] = {};
};

template <class T>
bool SameBits(const OffsetPtr<T>& a, const OffsetPtr<T>& b, uint32_t count)
{
    // Compares bits and not values with a tolerance, so even a different order of floating-point
    // operations fails, and 0 differs from -0. An empty array counts as equal without its pointer
    // being touched.
    return count == 0 || std::memcmp(a.Get(), b.Get(), count * sizeof(T)) == 0;
}

// The lengths come from the expected side, so both arrays must have the same layout. Only the four
// blended kinds are compared.
void ExpectSameValues(const ValueArray& actual, const ValueArray& expected)
{
    EXPECT_TRUE(SameBits(actual.m_FloatValues, expected.m_FloatValues, expected.m_FloatCount));
    EXPECT_TRUE(SameBits(actual.m_PositionValues, expected.m_PositionValues, expected.m_PositionCount));
    EXPECT_TRUE(SameBits(actual.m_QuaternionValues, expected.m_QuaternionValues, expected.m_QuaternionCount));
    EXPECT_TRUE(SameBits(actual.m_ScaleValues, expected.m_ScaleValues, expected.m_ScaleCount));
}

void ExpectSameMask(const ValueArrayMask& actual, const ValueArrayMask& expected)
{
    EXPECT_TRUE(SameBits(actual.m_FloatValues, expected.m_FloatValues, expected.m_FloatCount));
    EXPECT_TRUE(SameBits(actual.m_PositionValues, expected.m_PositionValues, expected.m_PositionCount));
    EXPECT_TRUE(SameBits(actual.m_QuaternionValues, expected.m_QuaternionValues, expected.m_QuaternionCount));
    EXPECT_TRUE(SameBits(actual.m_ScaleValues, expected.m_ScaleValues, expected.m_ScaleCount));
}
} // namespace

TEST_F(ClipLayersTest, LayersOfClipMixersWriteWhatTheStepByStepRoadWrites)
{
    // A layer mask leaves out the second float and the first rotation; a full one leaves out nothing.
    ValueArrayMask* partial = CreateValueArrayMask(*m_Layout, m_Allocator);
    SetValueArrayMask(*partial, true);
    partial->m_FloatValues[1] = false;
    partial->m_QuaternionValues[0] = false;
    ValueArrayMask* full = CreateValueArrayMask(*m_Layout, m_Allocator);
    SetValueArrayMask(*full, true);
    // Cases choose a mask by its index here. No mask and a full mask must give the same values,
    // but they are separate inputs to the mixer and both are tried.
    const ValueArrayMask* masks[] = {nullptr, partial, full};
    struct Case
    {
        float weights[kLayers];
        uint8_t additive[kLayers];
        uint8_t masks[kLayers]; ///< into masks
    };
    const Case cases[] = {
        {{1, 0.5f, 0.25f}, {0, 0, 0}, {0, 0, 0}},    // every layer whole: over the defaults, then over the first
        {{0.5f, 1, 0.7f}, {0, 0, 0}, {0, 2, 0}},     // the first below 1 over the defaults; an explicit full mask
        {{1, 0.5f, 0.6f}, {0, 0, 0}, {1, 0, 0}},     // flagged from the first, whole layers over the flags
        {{1, 0.5f, 0.6f}, {0, 0, 0}, {0, 1, 0}},     // whole, then flagged, then whole again
        {{0.6f, 0.5f, 1}, {0, 1, 0}, {0, 0, 0}},     // an additive whole layer
        {{0.6f, 0.5f, 1}, {1, 0, 1}, {0, 0, 1}},     // additive over the defaults; additive with a mask
        {{0, 0.4f, 0.8f}, {0, 0, 0}, {0, 0, 0}},     // the first skipped: the second starts from the defaults
        {{0.5f, 0, 0}, {0, 0, 0}, {1, 0, 0}},        // one masked layer: what it leaves out stays unwritten
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},           // nothing written
    };
    ChainedAllocator records;
    ValueArray* expected = CreateValueArray(*m_Layout, records);
    ValueArray* sums = CreateValueArray(*m_Layout, records);
    ValueArrayMask* written = CreateValueArrayMask(*m_Layout, records);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weights[0] << " " << c.weights[1] << " " << c.weights[2] << " additive "
                                        << int(c.additive[0]) << int(c.additive[1]) << int(c.additive[2]) << " masks "
                                        << int(c.masks[0]) << int(c.masks[1]) << int(c.masks[2]));
        // All three settings are written for each layer in every case, so nothing carries over
        // from the case before.
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            m_Layers.SetInputWeight(int32_t(l), c.weights[l]);
            m_Layers.GetLayer(l).m_Additive = c.additive[l];
            m_Layers.GetLayer(l).m_ValueMask = masks[c.masks[l]];
        }
        // What no layer writes keeps what the output held.
        for (ValueArray* values : {m_Out->m_Values.Get(), expected})
        {
            CopyValueArray(*m_LayoutDefaults, *values);
            // 77 and this rotation stand for older content in the two places the partial mask
            // leaves out; their defaults are 11 and another rotation. Both arrays get them, so a
            // mixer that wrongly writes or clears these places differs from the expectation.
            values->m_FloatValues[1] = 77;
            values->m_QuaternionValues[0] = {0, 0.6f, 0.8f, 0};
        }
        PlayableEvaluationOutput* output = m_Out;
        // Called directly, since SetUp already allocated the memory of every playable in the tree.
        // It has to come before ExpectedLayers, which reads the layer outputs this call produces.
        m_Layers.Evaluate(m_Eval, m_Input, &output);
        ExpectedLayers(c.weights, c.additive, *expected, *written);
        ExpectSameValues(*m_Out->m_Values, *expected);
        ExpectSameMask(*m_Out->m_ValueMask, *written);
        for (uint32_t l = 0; l < kLayers; ++l)
            if (c.weights[l] > 0)
            {
                SCOPED_TRACE(testing::Message() << "the mixer of layer " << l);
                // Only evaluated layers are compared. A layer at weight 0 was skipped, so its kept
                // output may stem from an earlier case.
                ExpectedMixer(l, c.additive[l] != 0, *sums);
                ExpectSameValues(*m_Layers.GetLayerOutput(l)->m_Values, *sums);
            }
    }
    DestroyValueArrayMask(full, m_Allocator);
    DestroyValueArrayMask(partial, m_Allocator);
}

TEST_F(ClipPlayableTest, ClipInfosReportEventTimes)
{
    m_Clip->m_Events.push_back(AnimationEvent());
    AnimationClipPlayable& clip = MakeClipPlayable();
    dynamic_array<PlayableClipInfo> infos;
    // At weight 0 the clip reports nothing. The array is still empty, so the check also shows that
    // no entry is added as a placeholder.
    clip.CollectClipInfos(infos, 0.0f);
    EXPECT_TRUE(infos.empty()) << "weight 0 and no adjustment bits";

    clip.SetClipFlags(1);
    struct Case
    {
        float previous, time, expectedPrevious;
    };
    // Clip times are start + local time here (no loop): 0 → 1 s, 1.0 s only for -1 local.
    Muscle().m_StartTime = 0;
    Muscle().m_StopTime = 2;
    // A 0 at either end of the step replaces the reported previous time with kClipInfoBeforeStart,
    // and a 1 at either end replaces it with kClipInfoAfterEnd. The step from 0.25 to 0.5 touches
    // neither and keeps its own previous time.
    const Case cases[] = {{0.5f, 0.0f, kClipInfoBeforeStart}, {0.0f, 0.5f, kClipInfoBeforeStart},
                          {0.5f, 1.0f, kClipInfoAfterEnd}, {1.0f, 1.5f, kClipInfoAfterEnd}, {0.25f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        // Emptied for each case, so a size of 1 means exactly one entry for each call and index 0
        // is the current one.
        infos.clear();
        clip.m_PreviousTime = c.previous;
        clip.m_Time = c.time;
        clip.CollectClipInfos(infos, 0.5f);
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].m_PreviousTime, c.expectedPrevious) << c.previous << " → " << c.time;
        EXPECT_EQ(infos[0].m_Time, c.time);
        EXPECT_EQ(infos[0].m_Weight, 0.5f);
        EXPECT_EQ(infos[0].m_InstanceID, m_Clip->GetInstanceID());
    }
    // The marker lies just above 1, so it cannot be mistaken for a previous time of exactly 1. The
    // comparison is exact, so a changed constant fails here.
    EXPECT_EQ(kClipInfoAfterEnd, 1.00000095f);
    dynamic_array<AnimationClip*> clips;
    clip.CollectClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], m_Clip);
}
} // namespace kinevo
