/*
 * Checks operations on whole human poses (layering, weighted accumulation, masked copies,
 * mirroring, composition, folding of missing bones) and the conversion between muscle values and
 * skeleton rotations, with the polynomial kernels and body measurements at the end. FilledPose
 * supplies seeded poses whose elements can be told apart; TestHuman supplies a skeleton in which
 * each node has its own axes. In the round trips a value passes through limits, signs and frames
 * into a quaternion and back. Their tolerances follow the accuracy of the kernels, so replacing a
 * kernel can move them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"
#include "Runtime/Animation/Tests/HumanTestMath.h"

using namespace kinevo;

namespace
{
/// A pose with every transform-and-value element set to something distinct.
HumanPose FilledPose(float seed)
{
    HumanPose pose;
    HumanPoseReset(pose);
    // k differs per transform and seed per pose, so a value taken from the wrong place shows. The
    // scale is kept off 1: k = 1 gives (1.1, 1, 0.95), which the composition test relies on.
    auto fill = [&](xform& x, float k) {
        x.t = {seed + k, 2 * k, -k, 0};
        x.q = Quat(0.1f * k + seed, -0.2f, 0.3f * k, 1);
        x.s = {1 + 0.1f * k, 1, 1 - 0.05f * k, 1};
    };
    fill(pose.m_RootX, 1);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        fill(pose.m_GoalArray[g].m_X, float(g + 2));
        pose.m_GoalArray[g].m_WeightT = 0.5f;
        pose.m_GoalArray[g].m_HintT = {float(g), 0, 1, 0};
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = seed + 0.01f * float(i);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = -0.02f * float(i) + seed;
        pose.m_RightHandPose.m_DoFArray[i] = 0.03f * float(i) - seed;
    }
    for (int i = 0; i < kHumanTDoFCount; ++i)
        pose.m_TDoFArray[i] = {float(i) + seed, -float(i), 0.5f, 0};
    pose.m_LookAtWeight = {0.2f, 0.3f, 0.4f, 0.5f};
    return pose;
}

// Compares representation, not value: 0 against −0 counts as a change, and a NaN with the same
// bits does not.
bool SameBytes(const HumanPose& a, const HumanPose& b)
{
    return std::memcmp(&a, &b, sizeof(HumanPose)) == 0;
}
} // namespace

TEST(KinevoHumanPoseTest, LayerBlendsWithoutAPositiveWeightLeaveTheDestinationUntouched)
{
    const HumanPose source = FilledPose(0.7f);
    // NaN fails every ordered comparison, so a guard written as weight <= 0 would let it through,
    // while !(weight > 0) stops it along with 0 and negative weights.
    for (float weight : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(weight);
        HumanPose destination = FilledPose(0.1f);
        const HumanPose before = destination;
        HumanPoseBlendOverride(destination, source, FullHumanPoseMask(), weight);
        EXPECT_TRUE(SameBytes(destination, before));
        HumanPoseBlendAdditive(destination, source, FullHumanPoseMask(), weight);
        EXPECT_TRUE(SameBytes(destination, before));
    }
    // Weight 1 copies the selected elements exactly and leaves the rest.
    HumanPose destination = FilledPose(0.1f);
    // The mask starts empty, so only the three elements chosen below may change.
    HumanPoseMask mask{};
    HumanPoseMaskSet(mask, kMaskRootBit, true);
    HumanPoseMaskSet(mask, kMaskFirstMuscleBit + 5, true);
    HumanPoseMaskSet(mask, kMaskLeftHandBit, true);
    HumanPoseBlendOverride(destination, source, mask, 1.0f);
    EXPECT_EQ(std::memcmp(&destination.m_RootX, &source.m_RootX, sizeof(xform)), 0);
    EXPECT_EQ(destination.m_DoFArray[5], source.m_DoFArray[5]);
    EXPECT_EQ(destination.m_DoFArray[6], FilledPose(0.1f).m_DoFArray[6]);
    // 80 bytes are the first 20 floats of the hand. The right hand is not selected and must keep
    // −0.07 at index 1, against −0.67 in the source.
    EXPECT_EQ(std::memcmp(destination.m_LeftHandPose.m_DoFArray, source.m_LeftHandPose.m_DoFArray, 80), 0);
    EXPECT_NE(destination.m_RightHandPose.m_DoFArray[1], source.m_RightHandPose.m_DoFArray[1]);
    const HumanPose untouched = FilledPose(0.1f);
    EXPECT_EQ(std::memcmp(&destination.m_GoalArray[0].m_X, &untouched.m_GoalArray[0].m_X, sizeof(xform)), 0);
}

TEST(KinevoHumanPoseTest, AccumulationAlignsSignsAndTheMissingWeightBecomesIdentity)
{
    HumanPose source = FilledPose(0.3f);
    const float4 q = source.m_RootX.q;
    HumanPose accumulator;
    HumanPoseClearForBlend(accumulator);
    // Clear, accumulate and finish go in this order. Accumulating adds weight · value, and the
    // caller keeps the sum of weights that finish needs.
    HumanPoseBlendAccumulate(accumulator, source, 0.25f);
    const float sum = 0.25f;
    HumanPoseBlendFinish(accumulator, &sum);
    // The rotation lacks 1 − 0.25 = 0.75 of weight, and finish adds that much identity, which is
    // 0.75 on w, before normalising. Translations and muscles get no such fill: x is 0.25 · 1.3 =
    // 0.325.
    ExpectNear4(accumulator.m_RootX.q, Quat(0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f), 1e-6f);
    EXPECT_FLOAT_EQ(accumulator.m_RootX.t.x, 0.25f * source.m_RootX.t.x);
    EXPECT_FLOAT_EQ(accumulator.m_DoFArray[3], 0.25f * source.m_DoFArray[3]);

    // q then −q weighs as q twice.
    HumanPose negated = source;
    // q and −q are the same rotation, but 0.5q + 0.5(−q) would be zero if the second sign were not
    // aligned with the sum.
    negated.m_RootX.q = float4{-q.x, -q.y, -q.z, -q.w};
    HumanPose twice, mixed;
    HumanPoseClearForBlend(twice);
    HumanPoseClearForBlend(mixed);
    HumanPoseBlendAccumulate(twice, source, 0.5f);
    HumanPoseBlendAccumulate(twice, source, 0.5f);
    HumanPoseBlendAccumulate(mixed, source, 0.5f);
    HumanPoseBlendAccumulate(mixed, negated, 0.5f);
    const float one = 1.0f;
    HumanPoseBlendFinish(twice, &one);
    HumanPoseBlendFinish(mixed, &one);
    ExpectNear4(mixed.m_RootX.q, twice.m_RootX.q, 1e-7f);

    // Above 1 the sum gets no identity fill.
    HumanPose over;
    HumanPoseClearForBlend(over);
    // 1.5q normalises back to q; a fill of 1 − 1.5 = −0.5 on w would turn the result away from it.
    HumanPoseBlendAccumulate(over, source, 1.5f);
    const float heavy = 1.5f;
    HumanPoseBlendFinish(over, &heavy);
    ExpectNear4(over.m_RootX.q, q, 1e-6f);
}

TEST(KinevoHumanPoseTest, MaskedCopiesAndMirroring)
{
    const HumanPose source = FilledPose(0.4f);
    HumanPose full = FilledPose(0.9f);
    HumanPoseCopyMasked(full, source, FullHumanPoseMask());
    EXPECT_EQ(std::memcmp(&full.m_RootX, &source.m_RootX, sizeof(xform)), 0);
    EXPECT_EQ(std::memcmp(&full.m_GoalArray[3].m_X, &source.m_GoalArray[3].m_X, sizeof(xform)), 0);
    EXPECT_EQ(full.m_TDoFArray[6].x, source.m_TDoFArray[6].x);

    HumanPoseMask almost = FullHumanPoseMask();
    // Bit 65 stands for m_TDoFArray[6]. Unlike the override blend, a masked copy clears what is
    // not selected: x was 6.9 here and must become 0.
    HumanPoseMaskSet(almost, 65, false);
    HumanPose partial = FilledPose(0.9f);
    HumanPoseCopyMasked(partial, source, almost);
    EXPECT_EQ(std::memcmp(&partial.m_RootX, &source.m_RootX, sizeof(xform)), 0);
    EXPECT_EQ(partial.m_TDoFArray[5].x, source.m_TDoFArray[5].x);
    EXPECT_EQ(partial.m_TDoFArray[6].x, 0.0f);
    EXPECT_EQ(partial.m_TDoFArray[6].y, 0.0f);

    // Mirroring twice returns the pose, goal rotations included.
    HumanPose mirrored = source;
    HumanPoseMirror(mirrored);
    // Muscle 1 has no partner and changes sign, the pair 34 and 43 trades places without a sign
    // change, and the translation pair 3 and 4 trades places with x negated.
    EXPECT_FLOAT_EQ(mirrored.m_DoFArray[1], -source.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(mirrored.m_DoFArray[34], source.m_DoFArray[43]);
    EXPECT_FLOAT_EQ(mirrored.m_TDoFArray[3].x, -source.m_TDoFArray[4].x);
    EXPECT_FLOAT_EQ(mirrored.m_LeftHandPose.m_DoFArray[2], source.m_RightHandPose.m_DoFArray[2]);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, source.m_GoalArray[0].m_WeightT);
    HumanPoseMirror(mirrored);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        // Goal rotations are allowed some rounding, while the other elements checked after the
        // second mirror must return exactly, being only swapped and negated.
        ExpectNear4(mirrored.m_GoalArray[g].m_X.q, source.m_GoalArray[g].m_X.q, 1e-6f);
        ExpectNear4(mirrored.m_GoalArray[g].m_X.t, source.m_GoalArray[g].m_X.t, 0);
    }
    ExpectNear4(mirrored.m_RootX.q, source.m_RootX.q, 0);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_EQ(mirrored.m_DoFArray[i], source.m_DoFArray[i]) << i;
}

TEST(KinevoHumanPoseTest, CompositionAndDifferenceUndoEachOtherAndMayWriteTheirFirstOperand)
{
    const HumanPose a = FilledPose(0.2f), b = FilledPose(0.6f);
    HumanPose sum;
    HumanPoseAdd(sum, a, b);
    HumanPose back = sum;
    // Output and first operand are the same pose here, so the function must read what it needs
    // before overwriting it.
    HumanPoseSub(back, back, a); // difference of the sum from a: b again, with unit scale
    // Composition scales b's translation by a's scale, and the difference does not divide it out
    // again: x comes back as 1.6 · 1.1 = 1.76. The w is compared with itself and so left out.
    ExpectNear4(back.m_RootX.t, float4{b.m_RootX.t.x * a.m_RootX.s.x, b.m_RootX.t.y * a.m_RootX.s.y,
                                       b.m_RootX.t.z * a.m_RootX.s.z, back.m_RootX.t.w},
                2e-5f);
    ExpectSameRotation(back.m_GoalArray[2].m_X.q, b.m_GoalArray[2].m_X.q);
    EXPECT_NEAR(back.m_DoFArray[7], b.m_DoFArray[7], 1e-6f);
    EXPECT_EQ(back.m_RootX.s.x, 1.0f);

    HumanPose weighted = a;
    // Weighting scales x, y, z, keeps w and normalises, so the angle is not scaled evenly: half of
    // a 90° turn comes out as 2 · atan(0.5), about 53°.
    HumanPoseWeight(weighted, weighted, 0.5f);
    EXPECT_FLOAT_EQ(weighted.m_DoFArray[10], 0.5f * a.m_DoFArray[10]);
    ExpectNear4(weighted.m_RootX.q,
                Quat(0.5f * a.m_RootX.q.x, 0.5f * a.m_RootX.q.y, 0.5f * a.m_RootX.q.z, a.m_RootX.q.w), 1e-6f);
}

TEST(KinevoHumanPoseTest, MissingBonesFoldTheirValuesOntoTheirNeighbours)
{
    Human human;
    // With each bone present the fold must change nothing, so the same pose can go on into the
    // second case.
    for (int b = 0; b < kHumanBoneCount; ++b)
        human.m_HumanBoneIndex[b] = b;
    const HumanPose source = FilledPose(0.5f);
    HumanPose pose = source;
    HumanPoseFoldMissingBones(human, pose);
    EXPECT_TRUE(SameBytes(pose, source));

    human.m_HumanBoneIndex[kChest] = -1;
    human.m_HumanBoneIndex[kLeftShoulder] = -1;
    HumanPoseFoldMissingBones(human, pose);
    // Muscle 4 goes to muscle 1 in full (0.51 + 0.54 = 1.05), while the shoulder passes on only a
    // part: 0.86 + 0.15 · 0.84 = 0.986. Muscles 4 and 35 must end at 0, or their turn would count
    // twice.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[1], source.m_DoFArray[1] + source.m_DoFArray[4]);
    EXPECT_EQ(pose.m_DoFArray[4], 0.0f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[36], source.m_DoFArray[36] + 0.15f * source.m_DoFArray[34]);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[37], source.m_DoFArray[37] + 0.28125f * source.m_DoFArray[35]);
    EXPECT_EQ(pose.m_DoFArray[35], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[43], source.m_DoFArray[43]); // the right shoulder is there
}

TEST(KinevoHumanPoseTest, RestValuesOfAHumanAndItsHands)
{
    Human human;
    // These fields are moved off their rest values first, so that the reset is seen to write them.
    human.m_Scale = 3;
    human.m_HasTDoF = true;
    human.m_HumanBoneIndex[4] = 7;
    ResetHuman(human);
    // Masses are stored as shares of the whole body: 24 of 82.5 for the chest, about 0.291, with
    // all shares summing to 1.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kChest], 24.0f / 82.5f);
    EXPECT_EQ(human.m_HumanBoneMass[kLeftEye], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[kRightEye], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[kJaw], 0.0f);
    float sum = 0;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_EQ(human.m_HumanBoneIndex[4], -1);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_FALSE(human.m_HasTDoF);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);

    HumanPose pose = FilledPose(0.3f);
    HumanPoseReset(pose);
    EXPECT_EQ(pose.m_LookAtWeight.w, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_GrabX.q.w, 1.0f);
    EXPECT_EQ(pose.m_DoFArray[51], 0.0f);
}

namespace
{
/// A 24-bone test human: node b plays bone b (node 0 the hips), each node with axes of its
/// own; bones listed in absent are left out.
struct TestHuman
{
    // Supplies the memory for the skeleton, both poses and both hands; the pointers below only
    // refer to it, and nothing here deletes them.
    memory::ChainedAllocator allocator;
    Human human;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    Hand* leftHand;
    Hand* rightHand;

    explicit TestHuman(std::initializer_list<int> absent = {})
    {
        // Nodes 24 to 26: a finger of each hand and one extra.
        constexpr uint32_t kNodes = kHumanBoneCount + 3;
        skeleton = AllocateSkeleton(kNodes, kNodes, allocator);
        for (uint32_t n = 0; n < kNodes; ++n)
        {
            // The nodes form one chain, node n under n − 1, and node 0 gets −1 because it has no
            // parent.
            skeleton->m_Node[n].m_ParentId = int32_t(n) - 1;
            skeleton->m_Node[n].m_AxesId = int32_t(n);
            Axes& axes = skeleton->m_AxesArray[n];
            const float k = float(n);
            // Limits, signs, frames and types of the fixture.
            axes.m_PreQ = Quat(0.1f * std::sin(k), 0.2f, -0.1f * std::cos(k), 1);
            axes.m_PostQ = Quat(-0.05f, 0.1f * std::cos(k), 0.15f, 1);
            // x is reversed on odd nodes and z on multiples of 3, so that signs meet the three
            // types in different combinations.
            axes.m_Sgn = {n % 2 ? -1.0f : 1.0f, 1, n % 3 ? 1.0f : -1.0f, 1};
            axes.m_Limit.m_Min = {-0.5f - 0.02f * k, -0.6f, -0.9f, 0};
            axes.m_Limit.m_Max = {0.7f, 0.4f + 0.03f * k, 1.1f, 0};
            axes.m_Type = n % 3; // twist·swing, swing·twist and plain tangents
        }
        local = AllocateSkeletonPose(*skeleton, allocator);
        global = AllocateSkeletonPose(*skeleton, allocator);
        for (uint32_t n = 0; n < kNodes; ++n)
            local->m_X[n] = global->m_X[n] = math::IdentityXForm();
        // ResetHuman sets the bone indices to −1, so it has to run before they are filled in.
        ResetHuman(human);
        human.m_Skeleton.Set(skeleton);
        for (int b = 0; b < kHumanBoneCount; ++b)
            human.m_HumanBoneIndex[b] = b;
        // An absent bone loses only its index; its node and axes stay in the skeleton, where a
        // test can check that the node is left alone.
        for (int b : absent)
            human.m_HumanBoneIndex[b] = -1;
        leftHand = NewBlobRecord<Hand>(allocator);
        rightHand = NewBlobRecord<Hand>(allocator);
        // Nodes 24 and 25 are the first bone of finger 1 in the left and right hand; node 26
        // belongs to neither.
        leftHand->m_HandBoneIndex[HandBoneIndex(1, 0)] = 24;
        rightHand->m_HandBoneIndex[HandBoneIndex(1, 0)] = 25;
        human.m_LeftHand.Set(leftHand);
        human.m_RightHand.Set(rightHand);
    }
};
} // namespace

TEST(KinevoHumanPoseTest, FingerValuesTurnThePhalangesAndOnlyTheProximalOnesSpread)
{
    TestHuman test;
    HandPose hand;
    HandPoseReset(hand);
    hand.m_DoFArray[HandMuscleIndex(1, 0)] = 0.5f;  // index "1 Stretched"
    hand.m_DoFArray[HandMuscleIndex(1, 1)] = 0.8f;  // index "Spread"
    hand.m_DoFArray[HandMuscleIndex(1, 2)] = -0.3f; // index "2 Stretched"

    // A reset hand has no finger bones, so even non-zero muscles must write nothing.
    Hand none;
    ResetHand(none);
    HandPoseToSkeletonPose(none, *test.skeleton, hand, *test.local);
    for (uint32_t n = 0; n < test.skeleton->m_Count; ++n)
        ExpectNear4(test.local->m_X[n].q, float4{0, 0, 0, 1}, 0);

    Hand index;
    index.m_HandBoneIndex[HandBoneIndex(1, 0)] = 24;
    index.m_HandBoneIndex[HandBoneIndex(1, 1)] = 25;
    // Nodes 24 and 25 have axes of type 0 and 1 (n % 3), so one call covers two ways to build a
    // rotation.
    HandPoseToSkeletonPose(index, *test.skeleton, hand, *test.local);
    // Reading back through the same axes undoes limits, signs and frames, so the result compares
    // directly with the muscles: Spread in y, Stretched in z.
    const float4 proximal = AxesRotationToValues(*test.skeleton, *test.local, 24);
    const float4 intermediate = AxesRotationToValues(*test.skeleton, *test.local, 25);
    // The kernels' tangent holds these to about 5e-4.
    ExpectNear4(proximal, float4{0, 0.8f, 0.5f, 0}, 5e-4f);
    ExpectNear4(intermediate, float4{0, 0, -0.3f, 0}, 5e-4f);
}

TEST(KinevoHumanPoseTest, MusclesWrittenToTheSkeletonReadBackAndSkipTheHipsAndAbsentParts)
{
    TestHuman test({kNeck});
    // The left hand's record and its node are in place; the flag alone must keep the hand from
    // being written.
    test.human.m_HasLeftHand = false;
    test.human.m_HasRightHand = true;
    const float4 marker = Quat(0.3f, 0.1f, 0.2f, 1);
    test.local->m_X[0].q = marker;                 // the hips
    test.local->m_X[kNeck].q = marker;             // an absent bone's node
    test.local->m_X[24].q = marker;                // the left hand's finger
    HumanPose pose;
    HumanPoseReset(pose);
    // The sine keeps the values within ±0.9, inside the limits, and gives neighbouring muscles
    // different ones.
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.9f * std::sin(1.7f * float(i) + 0.3f);
    pose.m_LeftHandPose.m_DoFArray[HandMuscleIndex(1, 0)] = 0.6f;
    pose.m_RightHandPose.m_DoFArray[HandMuscleIndex(1, 0)] = 0.6f;
    HumanPoseMusclesToSkeleton(test.human, pose, *test.local);

    ExpectNear4(test.local->m_X[0].q, marker, 0);
    ExpectNear4(test.local->m_X[kNeck].q, marker, 0);
    ExpectNear4(test.local->m_X[24].q, marker, 0);
    EXPECT_NEAR(AxesRotationToValues(*test.skeleton, *test.local, 25).z, 0.6f, 5e-4f);

    // Back to muscles: the bone table's components, within the kernels' tangent (about 4e-4
    // radians over limits of 0.4 radians and more).
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
    {
        if (bone == kNeck)
            continue;
        SCOPED_TRACE(bone);
        const float4 values = AxesRotationToValues(*test.skeleton, *test.local, bone);
        const float read[3] = {values.x, values.y, values.z};
        for (int i = 0; i < 3; ++i)
        {
            // A negative entry is an axis without a muscle, which has to come out as 0.
            const int muscle = kHumanBoneMuscles[bone][i];
            EXPECT_NEAR(read[i], muscle < 0 ? 0.0f : pose.m_DoFArray[muscle], 1e-3f) << i;
        }
    }
}

TEST(KinevoHumanPoseTest, MusclesMapThroughTheLimitsSignsAndFramesOfTheAxes)
{
    const float4 pre = Quat(0.2f, -0.1f, 0.3f, 1), post = Quat(-0.1f, 0.25f, 0.05f, 1);
    for (uint32_t type : {0u, 1u, 2u})
    {
        SCOPED_TRACE(type);
        Axes axes;
        axes.m_PreQ = pre;
        axes.m_PostQ = post;
        axes.m_Type = type;
        axes.m_Limit.m_Min = {-0.5f, -1, -1, 0};
        axes.m_Limit.m_Max = {0.8f, 1, 1, 0};
        // Zero values: the reference orientation pre · conj(post).
        const float4 rest = AxesValuesToQuaternion(axes, float4{0, 0, 0, 0});
        ExpectSameRotation(rest, QuatMul(pre, Conj(post)), 1e-6f);

        // ±1 are the limit angles and values beyond 1 go on unclamped. Rotations read back
        // through the library arctangent exactly; rotations made go through the kernels'
        // tangent, good to about 4e-4 radians.
        axes.m_PreQ = axes.m_PostQ = float4{0, 0, 0, 1};
        struct Case
        {
            float4 values;
            float angleX;
        };
        const Case cases[] = {{{-1, 0, 0, 0}, -0.5f}, {{1, 0, 0, 0}, 0.8f}, {{0.5f, 0, 0, 0}, 0.4f}};
        for (const Case& c : cases)
        {
            const float4 exact{std::sin(c.angleX / 2), 0, 0, std::cos(c.angleX / 2)};
            ExpectNear4(AxesQuaternionToValues(axes, exact), c.values, 1e-6f);
            const float4 q = AxesValuesToQuaternion(axes, c.values);
            EXPECT_NEAR(2.0f * std::atan2(q.x, q.w), c.angleX, 4e-4f);
        }
        // Half angle 1 is a turn of 2 radians, which reads as 2 over a limit of 1.
        const float4 beyond{0, std::sin(1.0f), 0, std::cos(1.0f)};
        EXPECT_NEAR(AxesQuaternionToValues(axes, beyond).y, 2.0f, 1e-6f);
        const float4 made = AxesValuesToQuaternion(axes, float4{0, 2, 0, 0});
        EXPECT_NEAR(2.0f * std::atan2(made.y, made.w), 2.0f, 4e-4f);
    }

    Axes axes;
    axes.m_Type = 0;
    axes.m_Limit.m_Min = {-1, 0, -1, 0};
    axes.m_Limit.m_Max = {1, 0, 3.5f, 0};
    // A zero limit drops its turn both ways.
    EXPECT_NEAR(AxesQuaternionToValues(axes, Quat(0, 0.3f, 0, 1)).y, 0.0f, 0);
    ExpectSameRotation(AxesValuesToQuaternion(axes, float4{0, 0.7f, 0, 0}), float4{0, 0, 0, 1}, 1e-6f);
    // 3.5 radians is the turn of 3.5 − 2π.
    const float wrapped = 3.5f - 2.0f * 3.1415927f;
    ExpectSameRotation(AxesValuesToQuaternion(axes, float4{0, 0, 1, 0}),
                       float4{0, 0, std::sin(wrapped / 2), std::cos(wrapped / 2)}, 1e-5f);
    // A negative sign turns the muscle the other way, both ways.
    Axes mirrored = axes;
    // The x limits are −1 and 1, so reversing the direction keeps the size: 0.6 radians becomes
    // −0.6.
    mirrored.m_Sgn = {-1, 1, 1, 1};
    const float4 plain = AxesValuesToQuaternion(axes, float4{0.6f, 0, 0, 0});
    const float4 flipped = AxesValuesToQuaternion(mirrored, float4{0.6f, 0, 0, 0});
    ExpectNear4(flipped, float4{-plain.x, plain.y, plain.z, plain.w}, 1e-6f);
    EXPECT_NEAR(AxesQuaternionToValues(mirrored, plain).x, -0.6f, 5e-4f);

    // A node without axes: normalise(x, y, z, 1) and back.
    memory::ChainedAllocator allocator;
    // One node and no axes. The 9 passed as w below must have no effect, and reading back divides
    // x, y, z by the quaternion's w.
    Skeleton* skeleton = AllocateSkeleton(1, 0, allocator);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    pose->m_X[0] = math::IdentityXForm();
    AxesValuesToRotation(*skeleton, *pose, float4{0.2f, -0.4f, 0.1f, 9}, 0);
    ExpectNear4(pose->m_X[0].q, Quat(0.2f, -0.4f, 0.1f, 1), 1e-6f);
    ExpectNear4(AxesRotationToValues(*skeleton, *pose, 0), float4{0.2f, -0.4f, 0.1f, 0}, 1e-6f);
}

TEST(KinevoHumanPoseTest, EulerAxesRoundTripWithinThePolynomialArctangent)
{
    Axes axes; // type 3, the default of new axes
    axes.m_PreQ = Quat(0.1f, 0.2f, 0, 1);
    // With limits of ±1 a value equals its angle in radians, so the kernels' errors in radians
    // serve directly as tolerances.
    axes.m_Limit.m_Min = {-1, -1, -1, 0};
    axes.m_Limit.m_Max = {1, 1, 1, 0};
    ASSERT_EQ(axes.m_Type, 3u);
    for (const float4& values : {float4{0.3f, -0.2f, 0.5f, 0}, float4{-0.7f, 0.4f, -0.1f, 0}, float4{0, 0, 0, 0}})
    {
        const float4 back = AxesQuaternionToValues(axes, AxesValuesToQuaternion(axes, values));
        // The twist and the last swing go through the short arctangent polynomial (about
        // 5e-3 radians at worst), the middle swing through the arc cosine kernel (about 3e-4).
        EXPECT_NEAR(back.x, values.x, 8e-3f);
        EXPECT_NEAR(back.y, values.y, 1.5e-3f);
        EXPECT_NEAR(back.z, values.z, 8e-3f);
    }
}

TEST(KinevoHumanPoseTest, SharedKernels)
{
    struct Case
    {
        const char* what;
        float got, expected, eps;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Expected values are those of the approximations, not of the true functions: acos 1 gives
    // 1.5707964 − 1.57046, about 3.4e-4 and not 0. Halves round to even, 2.5 to 2. log2 3 splits
    // into exponent 1 and mantissa 1.5, so its polynomial takes 0.5. The steep atan2 uses the
    // inverse ratio, 1/3 in size, and subtracts from a quarter turn.
    const Case cases[] = {
        {"1/0 is the bare estimate", poly::Reciprocal(0.0f), inf, 0},
        {"1/sqrt 0 is the bare estimate", poly::ReciprocalSqrt(0.0f), inf, 0},
        {"1/sqrt 4", poly::ReciprocalSqrt(4.0f), 0.5f, 1e-7f},
        {"nint 2.5", poly::NearestInteger(2.5f), 2.0f, 0},
        {"nint -2.5", poly::NearestInteger(-2.5f), -2.0f, 0},
        {"nint 3.7", poly::NearestInteger(3.7f), 4.0f, 0},
        {"nint -0.2", poly::NearestInteger(-0.2f), 0.0f, 0},
        // The kernels' own values (the constants do not meet exactly at the ends).
        {"acos 0", poly::Acos(0.0f), 1.5707964f, 0},
        {"acos 1", poly::Acos(1.0f), 1.5707964f - 1.57046f, 1e-7f},
        {"acos -1", poly::Acos(-1.0f), 1.5707964f + 1.57046f, 1e-6f},
        {"acos 2 clamps", poly::Acos(2.0f), poly::Acos(1.0f), 0},
        {"acos 0.5", poly::Acos(0.5f), 1.0471976f, 4e-4f},
        {"2^3", poly::Exp2(3.0f), 8.0f, 0},
        {"2^0.5", poly::Exp2(0.5f), 1.0f + 0.6822701f * 0.5f + 0.31772992f * 0.25f, 1e-6f},
        {"2^-200 clamps", poly::Exp2(-200.0f), std::ldexp(1.0f, -127), 0},
        {"log2 8", poly::Log2(8.0f), 3.0f, 0},
        {"log2 1", poly::Log2(1.0f), 0.0f, 0},
        {"log2 3", poly::Log2(3.0f), 1.0f + 1.4379071f * 0.5f + 0.25f * (0.19438113f * 0.5f - 0.6322882f), 1e-6f},
        {"atan2 quadrant 2", poly::Atan2(1.0f, -1.0f), 3.1415927f - (0.9705627f - 0.18951416f), 1e-6f},
        {"atan2 steep", poly::Atan2(-3.0f, 1.0f), -(1.5707964f - (1.0f / 3) * (0.9705627f - 0.18951416f / 9)), 1e-6f},
        {"atan2 origin", poly::Atan2(0.0f, 0.0f), 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The difference of two infinities is NaN, which is within no tolerance, so these cases
        // need a check of their own.
        if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(c.got) && c.got > 0);
        else
            EXPECT_NEAR(c.got, c.expected, c.eps);
    }
}

TEST(KinevoHumanPoseTest, BodyMeasurements)
{
    TestHuman test({kChest});
    for (int b = 0; b < kHumanBoneCount; ++b)
        test.global->m_X[b].t = {float(b), 0.5f * float(b % 4), -float(b % 3), 7};
    const float4 spine = HumanBoneMassPoint(test.human, *test.global, kSpine);
    const float4& s = test.global->m_X[kSpine].t;
    const float4& l = test.global->m_X[kLeftUpperArm].t;
    const float4& r = test.global->m_X[kRightUpperArm].t;
    // Without a chest the spine's point leans on the upper arms; the weights 0.1 + 0.45 + 0.45 add
    // up to 1.
    EXPECT_FLOAT_EQ(spine.x, 0.1f * s.x + 0.45f * (l.x + r.x));
    EXPECT_FLOAT_EQ(spine.y, 0.1f * s.y + 0.45f * (l.y + r.y));
    EXPECT_EQ(spine.w, 0.0f);
    const float4 upperArm = HumanBoneMassPoint(test.human, *test.global, kLeftUpperArm);
    EXPECT_FLOAT_EQ(upperArm.x, 0.5f * (l.x + test.global->m_X[kLeftLowerArm].t.x));

    const float4 centre = HumanCenterOfMass(test.human, *test.global);
    EXPECT_TRUE(std::isfinite(centre.x));
    // With each mass at 0 there is no weight to average over, and the result is expected to be
    // non-finite. A caller has to keep some mass on the bones or check the result.
    for (float& mass : test.human.m_HumanBoneMass)
        mass = 0;
    EXPECT_FALSE(std::isfinite(HumanCenterOfMass(test.human, *test.global).x));

    // A body standing up the Y axis, facing Z, with an identity root: no rotation.
    TestHuman upright;
    auto place = [&](int bone, float x, float y) { upright.global->m_X[bone].t = {x, y, 0, 0}; };
    place(kLeftUpperLeg, -0.1f, 1);
    place(kRightUpperLeg, 0.1f, 1);
    place(kLeftUpperArm, -0.2f, 1.5f);
    place(kRightUpperArm, 0.2f, 1.5f);
    // right = +X, up = +Y: z = X × Y = +Z.
    ExpectSameRotation(HumanBodyRotation(upright.human, *upright.global), float4{0, 0, 0, 1}, 1e-6f);
    // The limbs still measure as identity, so what remains is the inverse of the root's rotation.
    upright.human.m_RootX.q = Quat(0, 0.3f, 0, 1);
    ExpectSameRotation(HumanBodyRotation(upright.human, *upright.global), Conj(Quat(0, 0.3f, 0, 1)), 1e-6f);
    // Without the limbs that span it the body takes the root's rotation, not NaN.
    TestHuman limbless({kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm});
    ExpectSameRotation(HumanBodyRotation(limbless.human, *limbless.global), float4{0, 0, 0, 1}, 1e-6f);

    // Hints: the elbow for a hand; for a foot the knee, a quarter of the scale against the
    // foot's Y axis.
    place(kLeftLowerArm, -0.4f, 1.2f);
    place(kLeftLowerLeg, -0.1f, 0.5f);
    upright.human.m_Scale = 2;
    // With an identity post rotation and global pose, the foot's Y axis is the world's. The knee
    // hint moves 0.25 · 2 = 0.5 down it, from y 0.5 to 0, while x stays −0.1.
    upright.skeleton->m_AxesArray[kLeftFoot].m_PostQ = float4{0, 0, 0, 1};
    const float4 elbow = HumanGoalHintPosition(upright.human, *upright.global, 2);
    EXPECT_FLOAT_EQ(elbow.x, -0.4f);
    const float4 knee = HumanGoalHintPosition(upright.human, *upright.global, 0);
    EXPECT_NEAR(knee.y, 0.5f - 0.5f, 1e-6f);
    EXPECT_NEAR(knee.x, -0.1f, 1e-6f);
    // Goals 1 and 3 have constant turns, 120° about (1, −1, 1) and 90° about Y, compared without
    // tolerance.
    ExpectNear4(HumanGoalAxisRotation(1), float4{0.5f, -0.5f, 0.5f, 0.5f}, 0);
    ExpectNear4(HumanGoalAxisRotation(3), float4{0, 0.707107f, 0, 0.707107f}, 0);
}
