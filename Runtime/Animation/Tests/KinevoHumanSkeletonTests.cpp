/*
 * Runs the passes that turn a human pose into bone transforms on the HumanBody fixture and
 * compares the results with values worked out here by plain vector and quaternion arithmetic.
 * Poses go through ApplyHumanPoseToSkeleton first; other tests project bones into muscle space,
 * pass twist up an arm, or solve limb goals, hints and look-at, either through SolveHumanIK or one
 * step at a time. Solved rotations land in the local pose, so a test calls Refresh before it reads
 * global positions that depend on them. Tolerances suit computed values, while a byte comparison
 * marks a bone that a pass has to leave untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanPose.h"
#include "Runtime/Animation/Kinevo/HumanSkeleton.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"
#include "Runtime/Animation/Tests/HumanBodyFixture.h"
#include "Runtime/Animation/Tests/HumanTestMath.h"

using namespace kinevo;

namespace
{
float4 Sub(const float4& a, const float4& b)
{
    return float4{a.x - b.x, a.y - b.y, a.z - b.z, 0};
}
float Length(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float Dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The expected placement of a pose transform. The human scale multiplies the translation first and
// the reference is then composed on the left, so the reference's own translation is not scaled.
// With scale 1.25 a root at x = 0.5 becomes 0.625 before the reference turns and moves it. Since x
// is taken by value, the caller's pose keeps its unscaled translation.
xform Placed(const xform& reference, xform x, float scale)
{
    x.t = {x.t.x * scale, x.t.y * scale, x.t.z * scale, x.t.w * scale};
    xform out;
    math::Mul(reference, x, out);
    return out;
}
// The rotation tolerance has a floor of 1e-6. A call with eps 0 therefore asks for equal
// translations and scales but still lets rotations differ by rounding.
void ExpectSameXForm(const xform& a, const xform& b, float eps)
{
    ExpectNear3(a.t, b.t, eps);
    ExpectSameRotation(a.q, b.q, eps > 1e-6f ? eps : 1e-6f);
    ExpectNear3(a.s, b.s, eps);
}

// Builds a repeatable pose in which neighbouring goals and muscles hold different values, so a
// mixed-up index shows. Two seeds give two distinguishable poses, which lets a test tell which of
// its inputs a result was taken from.
HumanPose InputPose(float seed)
{
    HumanPose pose;
    HumanPoseReset(pose);
    pose.m_RootX.t = {0.5f * seed, 0.1f, 0.2f, 0};
    pose.m_RootX.q = Quat(0.1f, 0.2f * seed, 0, 1);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = {0.1f * float(g) + seed, -0.3f, 0.2f, 0};
        pose.m_GoalArray[g].m_X.q = Quat(0.05f * float(g), seed, 0.1f, 1);
    }
    // The sine keeps each muscle value between -0.2 and 0.2 while varying it from one index to the
    // next.
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.2f * std::sin(float(i) + seed);
    return pose;
}
} // namespace

// The root comes from the first pose in both rounds. Goals and muscles come from the second pose
// when there is one, and from the first otherwise.
TEST(KinevoHumanSkeletonTest, APoseIsScaledPlacedAndItsHipsKeptRelativeToTheBody)
{
    HumanBody body;
    body.human.m_Scale = 1.25f;
    const HumanPose pose = InputPose(1.0f), second = InputPose(-0.5f);
    xform reference = math::IdentityXForm();
    reference.t = {1, 2, 3, 0};
    reference.q = Quat(0, 0.4f, 0, 1);

    // The cast gives both list entries the same pointer type; a bare nullptr beside &second would
    // leave the list's element type impossible to deduce.
    for (const HumanPose* other : {static_cast<const HumanPose*>(nullptr), &second})
    {
        SCOPED_TRACE(other ? "with a second pose" : "one pose");
        HumanPose work;
        HumanPoseReset(work);
        // These values are set after the reset and differ from one another, so the checks after
        // the call show whether the pass wrote over the look-at weights, goal weights or hints it
        // has to leave alone.
        work.m_LookAtWeight = {0.1f, 0.2f, 0.3f, 0.4f};
        work.m_GoalArray[1].m_WeightT = 0.6f;
        work.m_GoalArray[1].m_HintT = {4, 5, 6, 0};
        ApplyHumanPoseToSkeleton(body.human, pose, other, reference, work, *body.local, *body.global);
        EXPECT_EQ(work.m_LookAtWeight.w, 0.4f);
        EXPECT_EQ(work.m_GoalArray[1].m_WeightT, 0.6f);
        EXPECT_EQ(work.m_GoalArray[1].m_HintT.y, 5.0f);
        ExpectSameXForm(work.m_RootX, Placed(reference, pose.m_RootX, 1.25f), 1e-5f);
        // Bone 0 receives the placed root transform itself, hence the zero tolerance.
        ExpectSameXForm(body.local->m_X[0], work.m_RootX, 0);
        const HumanPose& goals = other ? second : pose;
        // Goal 2 stands for the goals without the foot's offset: it is scaled and placed, nothing
        // more.
        ExpectSameXForm(work.m_GoalArray[2].m_X, Placed(reference, goals.m_GoalArray[2].m_X, 1.25f), 1e-5f);
        EXPECT_EQ(work.m_DoFArray[30], goals.m_DoFArray[30]);
        // The foot goal backs off along its own X axis by the foot's length.
        const xform foot = Placed(reference, goals.m_GoalArray[0].m_X, 1.25f);
        float4 back;
        // _mm_set_ps takes its lanes from w down to x, so the last argument is x and the vector is
        // (-kFootLength, 0, 0, 0). It is turned by the placed rotation, and the length itself is
        // not multiplied by the 1.25 human scale.
        math::Store(back, math::Rotate(math::Load(foot.q), _mm_set_ps(0, 0, 0, -HumanBody::kFootLength)));
        ExpectNear3(work.m_GoalArray[0].m_X.t, float4{foot.t.x + back.x, foot.t.y + back.y, foot.t.z + back.z, 0},
                    1e-5f);
    }

    // A foot goal with identity rotation and unit scale moves by −len along X.
    HumanPose plain = pose;
    plain.m_GoalArray[1].m_X = math::IdentityXForm();
    plain.m_GoalArray[1].m_X.t = {0.2f, 0, 0, 0};
    HumanPose work;
    body.human.m_Scale = 1;
    ApplyHumanPoseToSkeleton(body.human, plain, nullptr, math::IdentityXForm(), work, *body.local, *body.global);
    ExpectNear3(work.m_GoalArray[1].m_X.t, float4{0.2f - HumanBody::kFootLength, 0, 0, 0}, 1e-6f);

    // Scale 0 puts the body and the hand goals on the reference.
    body.human.m_Scale = 0;
    ApplyHumanPoseToSkeleton(body.human, pose, nullptr, reference, work, *body.local, *body.global);
    // Scaling by 0 wipes out the pose's translation, which leaves the reference's. Goals 0 and 1
    // are not compared here because the foot length would still move them away from it.
    ExpectNear3(work.m_RootX.t, reference.t, 1e-6f);
    ExpectNear3(work.m_GoalArray[3].m_X.t, reference.t, 1e-6f);
}

TEST(KinevoHumanSkeletonTest, TheBodyTransformAndUnusedTranslationsTouchOnlyWhatTheyShould)
{
    HumanBody body;
    HumanPose pose = InputPose(0.3f);
    HumanPose work;
    // Captures by reference, so a later change to body.human takes effect in the next call. The
    // nodes are copied out because each call overwrites the same local pose.
    auto localPose = [&](const HumanPose& p) {
        ApplyHumanPoseToSkeleton(body.human, p, nullptr, math::IdentityXForm(), work, *body.local, *body.global);
        std::vector<xform> nodes(body.local->m_X.Get(), body.local->m_X.Get() + body.local->m_Count);
        return nodes;
    };
    const std::vector<xform> base = localPose(pose);
    // The hips are relative to the body: moving and turning the body changes the root alone.
    HumanPose moved = pose;
    moved.m_RootX.t = {3, -1, 2, 0};
    moved.m_RootX.q = Quat(0.3f, -0.2f, 0.5f, 1);
    const std::vector<xform> turned = localPose(moved);
    // Node 0 is skipped because it carries the body transform; the other nodes, hips included,
    // must not notice that the body moved.
    for (size_t n = 1; n < base.size(); ++n)
    {
        SCOPED_TRACE(n);
        ExpectSameXForm(turned[n], base[n], 2e-5f);
    }
    EXPECT_NE(turned[0].t.x, base[0].t.x);

    // Translation values do nothing unless the human has them; zeros do nothing either way.
    HumanPose shifted = pose;
    for (float4& t : shifted.m_TDoFArray)
        t = {0.05f, 0.02f, -0.03f, 0};
    const std::vector<xform> ignored = localPose(shifted);
    for (size_t n = 0; n < base.size(); ++n)
        ExpectSameXForm(ignored[n], base[n], 0);
    // The flag is switched on with zero translations first. That separates the effect of the flag,
    // which must be none, from the effect of the values tested after it.
    body.human.m_HasTDoF = true;
    const std::vector<xform> zeros = localPose(pose);
    for (size_t n = 0; n < base.size(); ++n)
        ExpectSameXForm(zeros[n], base[n], 1e-6f);
    const std::vector<xform> used = localPose(shifted);
    const int32_t spine = body.human.m_HumanBoneIndex[kSpine];
    // The shift is about 0.062 long, so the 0.01 bound asks that it arrives at the spine without
    // fixing its exact size there.
    EXPECT_GT(Length(Sub(used[spine].t, base[spine].t)), 0.01f);
}

// Projection may take away from the upper arm what its muscle limits cannot express, but the lower
// arm has to make up for it so that its orientation above the elbow's parent chain stays the same.
TEST(KinevoHumanSkeletonTest, ProjectionKeepsWhatTheMusclesExpressAndTheLowerBonesOrientation)
{
    HumanBody body;
    const int32_t upper = body.human.m_HumanBoneIndex[kLeftUpperArm];
    const int32_t lower = body.human.m_HumanBoneIndex[kLeftLowerArm];
    // Within the muscle space: unchanged, up to the kernels' tangent.
    body.local->m_X[upper].q = Quat(0.1f, 0.2f, -0.15f, 1);
    const float4 inside = body.local->m_X[upper].q;
    ProjectBoneToMuscleSpace(body.human, *body.local, *body.scratch, kLeftUpperArm, kLeftLowerArm);
    ExpectSameRotation(body.local->m_X[upper].q, inside, 1e-6f);

    struct Case
    {
        const char* what;
        int component; // the limit set to zero: 0 twist, 1 swing
    };
    for (const Case& c : {Case{"a zero swing limit", 1}, Case{"zero twist limits", 0}})
    {
        SCOPED_TRACE(c.what);
        HumanBody limited;
        // A reference, so the zeros below go into the skeleton's own axes, which is also why each
        // case works on its own body. Setting both the minimum and the maximum to 0 removes the
        // range in both directions.
        Axes& axes = limited.skeleton->m_AxesArray[limited.skeleton->m_Node[upper].m_AxesId];
        (c.component == 0 ? axes.m_Limit.m_Min.x : axes.m_Limit.m_Min.y) = 0;
        (c.component == 0 ? axes.m_Limit.m_Max.x : axes.m_Limit.m_Max.y) = 0;
        limited.local->m_X[upper].q = Quat(0.2f, 0.25f, 0.1f, 1);
        // Upper times lower is the lower arm's orientation in the frame of the upper arm's parent.
        // This product has to survive the projection, whatever moves between the two bones.
        const float4 frameBefore = QuatMul(limited.local->m_X[upper].q, limited.local->m_X[lower].q);
        ProjectBoneToMuscleSpace(limited.human, *limited.local, *limited.scratch, kLeftUpperArm, kLeftLowerArm);
        const float4 after = limited.local->m_X[upper].q;
        const float4 turn = Quat(0.2f, 0.25f, 0.1f, 1);
        // For unit quaternions the absolute dot product is the cosine of half the angle between
        // them, whichever sign they carry. Below 0.9999 the upper arm has turned by more than
        // about 1.6 degrees, so the projection did act.
        if (c.component == 0) // the twist went to the lower arm
            EXPECT_LT(std::fabs(after.x * turn.x + after.y * turn.y + after.z * turn.z + after.w * turn.w), 0.9999f);
        // The twist axis keeps its direction.
        float4 axisBefore, axisAfter;
        // The bone's X axis is its twist axis, and a turn about X leaves it where it is. Comparing
        // the axis before and after shows that neither case swings the arm.
        math::Store(axisBefore, math::Rotate(math::Load(turn), _mm_set_ps(0, 0, 0, 1)));
        math::Store(axisAfter, math::Rotate(math::Load(after), _mm_set_ps(0, 0, 0, 1)));
        ExpectNear3(axisAfter, axisBefore, 1e-5f);
        ExpectSameRotation(QuatMul(limited.local->m_X[upper].q, limited.local->m_X[lower].q), frameBefore, 1e-6f);
    }
}

// Twist can move between the bones because a turn about X at the left of the end bone's rotation
// can be handed to the right of the middle bone's rotation without changing their product.
TEST(KinevoHumanSkeletonTest, TwistMovesToTheMiddleBoneAndTheEndKeepsItsOrientation)
{
    auto rx = [](float a) { return float4{std::sin(a / 2), 0, 0, std::cos(a / 2)}; };
    auto rz = [](float a) { return float4{0, 0, std::sin(a / 2), std::cos(a / 2)}; };
    // One pass already moves the whole twist here, so five passes must give the same answer and
    // not shift it further.
    for (int passes : {1, 5})
    {
        SCOPED_TRACE(passes);
        HumanBody body;
        const int32_t middle = body.human.m_HumanBoneIndex[kLeftLowerArm];
        const int32_t end = body.human.m_HumanBoneIndex[kLeftHand];
        body.local->m_X[middle].q = float4{0, 0, 0, 1};
        // With the middle at identity, middle times end is rx(0.7) * rz(0.3). Afterwards the
        // middle holds rx(0.7) and the end rz(0.3), which multiply to the same orientation.
        body.local->m_X[end].q = QuatMul(rx(0.7f), rz(0.3f));
        TransferTwistToParent(body.human, *body.local, *body.scratch, kLeftLowerArm, kLeftHand, passes, 0.05f);
        ExpectSameRotation(body.local->m_X[end].q, rz(0.3f), 1e-6f);
        ExpectSameRotation(body.local->m_X[middle].q, rx(0.7f), 1e-6f);
    }
    // A twist below the threshold leaves both bones as they were.
    HumanBody body;
    const int32_t middle = body.human.m_HumanBoneIndex[kLeftLowerArm];
    const int32_t end = body.human.m_HumanBoneIndex[kLeftHand];
    body.local->m_X[middle].q = Quat(0.1f, 0, 0.2f, 1);
    body.local->m_X[end].q = QuatMul(rz(0.3f), rx(0.0005f));
    const float4 middleBefore = body.local->m_X[middle].q, endBefore = body.local->m_X[end].q;
    TransferTwistToParent(body.human, *body.local, *body.scratch, kLeftLowerArm, kLeftHand, 3, 0.05f);
    // The twist is 0.0005 radians, about 0.03 degrees. Bytes are compared because the pass has to
    // skip the write altogether; even a renormalised copy could differ in its last bits.
    EXPECT_EQ(std::memcmp(&body.local->m_X[middle].q, &middleBefore, sizeof(float4)), 0);
    EXPECT_EQ(std::memcmp(&body.local->m_X[end].q, &endBefore, sizeof(float4)), 0);
}

namespace
{
/// A pose that asks for nothing: the IK pass's inputs start cleared.
HumanPose NoGoals()
{
    HumanPose pose;
    HumanPoseReset(pose);
    return pose;
}

// Takes a human bone, not a skeleton node, and looks the node up. The bone must be mapped, since
// an entry of -1 would index before the array, and the globals must be current, so call Refresh
// after changing a local rotation.
float4 Position(const HumanBody& body, int32_t bone)
{
    return body.global->m_X[body.human.m_HumanBoneIndex[bone]].t;
}
} // namespace

TEST(KinevoHumanSkeletonTest, PositionGoalsBendAndAimTheLimbAndStretchOnlyOutOfReach)
{
    HumanBody body;
    // The solver and Position both work from global transforms, which have to match the local pose
    // before either is used.
    body.Refresh();
    const int32_t foot = body.human.m_HumanBoneIndex[kLeftFoot];
    const int32_t knee = body.human.m_HumanBoneIndex[kLeftLowerLeg];
    const float4 hip = Position(body, kLeftUpperLeg);
    const float4 footLocal = body.local->m_X[foot].q;

    HumanPose pose = NoGoals();
    pose.m_GoalArray[0].m_WeightT = 1;
    // The goal is sqrt(0.01 + 0.49 + 0.0225), about 0.72, from the hip. That is inside the leg's
    // unstretched reach of 0.9, so bending alone can meet it.
    pose.m_GoalArray[0].m_X.t = {hip.x + 0.1f, hip.y - 0.7f, hip.z + 0.15f, 0};
    SolveHumanIK(body.human, pose, *body.local, *body.global, *body.scratch);
    body.Refresh();
    EXPECT_LT(Length(Sub(Position(body, kLeftFoot), pose.m_GoalArray[0].m_X.t)), 2e-3f);
    // The goal has no rotation weight, so the foot's local rotation must stay as it was and the
    // foot simply follows the shin.
    EXPECT_EQ(std::memcmp(&body.local->m_X[foot].q, &footLocal, sizeof(float4)), 0);
    // The knee still bends about its own Z axis, the plane of its pre-bent pose.
    EXPECT_NEAR(body.local->m_X[knee].q.x, 0.0f, 1e-4f);
    EXPECT_NEAR(body.local->m_X[knee].q.y, 0.0f, 1e-4f);

    // The expected length is the 0.9 reach enlarged by the stretch: 0 leaves 0.9 and 0.1 gives 0.9
    // * 1.1 = 0.99.
    struct Case
    {
        float stretch;
        float length;
    };
    for (const Case& c : {Case{0.0f, 0.9f}, Case{0.1f, 0.99f}})
    {
        SCOPED_TRACE(c.stretch);
        HumanBody reaching;
        reaching.human.m_LegStretch = c.stretch;
        reaching.Refresh();
        const float4 top = Position(reaching, kLeftUpperLeg);
        HumanPose far = NoGoals();
        far.m_GoalArray[0].m_WeightT = 1;
        // About 3.16 from the hip, beyond the leg even at full stretch, so the limb ends up
        // straight and short of the goal.
        far.m_GoalArray[0].m_X.t = {top.x + 1.0f, top.y - 3.0f, top.z, 0};
        SolveHumanIK(reaching.human, far, *reaching.local, *reaching.global, *reaching.scratch);
        reaching.Refresh();
        const float4 limb = Sub(Position(reaching, kLeftFoot), top);
        const float4 wanted = Sub(far.m_GoalArray[0].m_X.t, top);
        EXPECT_NEAR(Length(limb), c.length, 2e-3f);
        // The cosine between the limb and the line to the goal: 1 means that an unreachable goal
        // still decides the direction.
        EXPECT_NEAR(Dot(limb, wanted) / (Length(limb) * Length(wanted)), 1.0f, 1e-5f);
    }
}

// At weight 0.5 the middle bone is blended half way, but the top keeps just 0.0625 = 0.5^4 of its
// entry rotation. The expected top rotation is rebuilt below from the half-bent limb, not from the
// fully solved one.
TEST(KinevoHumanSkeletonTest, AHalfWeightMovesTheMiddleHalfWayAndTheTopByFifteenSixteenths)
{
    const int32_t goalBones[3] = {kLeftUpperArm, kLeftLowerArm, kLeftHand};
    HumanBody full, half;
    full.Refresh();
    half.Refresh();
    const int32_t top = full.human.m_HumanBoneIndex[goalBones[0]];
    const int32_t middle = full.human.m_HumanBoneIndex[goalBones[1]];
    const int32_t end = full.human.m_HumanBoneIndex[goalBones[2]];
    const float4 shoulder = full.global->m_X[top].t;
    const float4 goal{shoulder.x - 0.35f, shoulder.y - 0.2f, shoulder.z + 0.1f, 0};
    const float4 middleOnEntry = half.local->m_X[middle].q, topOnEntry = half.local->m_X[top].q;
    SolveLimb(*full.skeleton, top, middle, end, goal, 1.0f, *full.local, *full.global);
    SolveLimb(*half.skeleton, top, middle, end, goal, 0.5f, *half.local, *half.global);

    // The middle's solved rotation does not depend on the weight.
    const float4 solved = full.local->m_X[middle].q;
    // A component-wise blend followed by normalising. No sign is aligned, so the formula holds
    // while both quaternions lie in the same hemisphere, as they do for this goal.
    float4 expected;
    math::Store(expected, math::Normalize(math::Load(float4{
                              middleOnEntry.x + 0.5f * (solved.x - middleOnEntry.x),
                              middleOnEntry.y + 0.5f * (solved.y - middleOnEntry.y),
                              middleOnEntry.z + 0.5f * (solved.z - middleOnEntry.z),
                              middleOnEntry.w + 0.5f * (solved.w - middleOnEntry.w)})));
    ExpectSameRotation(half.local->m_X[middle].q, expected, 1e-6f);

    // The top: the aim that points the half-bent limb at the goal, blended back by 1/16.
    HumanBody aimed;
    // Only the middle bone is taken from the half-weight solve. The top keeps its entry rotation,
    // so Refresh shows where the hand lies before the limb is aimed.
    aimed.local->m_X[middle].q = half.local->m_X[middle].q;
    aimed.Refresh();
    const float4 reach = Sub(aimed.global->m_X[end].t, aimed.global->m_X[top].t);
    const float4 toGoal = Sub(goal, aimed.global->m_X[top].t);
    // The shortest turn from reach to toGoal: the cross product as the vector part, the dot
    // product plus both lengths as w. Adding the lengths halves the angle; for perpendicular unit
    // vectors the parts are 1 and 1, a half angle of 45 degrees. Exactly opposite vectors would
    // make all four parts zero and leave nothing to normalise.
    float4 arc;
    math::Store(arc, math::Normalize(math::Load(float4{reach.y * toGoal.z - reach.z * toGoal.y,
                                                       reach.z * toGoal.x - reach.x * toGoal.z,
                                                       reach.x * toGoal.y - reach.y * toGoal.x,
                                                       Dot(reach, toGoal) + Length(reach) * Length(toGoal)})));
    const int32_t parent = aimed.skeleton->m_Node[top].m_ParentId;
    // The arc is a global turn, so it is applied to the left of the top's global rotation. The
    // parent's conjugate then brings the result back into the local frame that the solver writes.
    const float4 aim = QuatMul(Conj(aimed.global->m_X[parent].q), QuatMul(arc, aimed.global->m_X[top].q));
    float4 blended;
    math::Store(blended, math::Normalize(math::Load(float4{aim.x + 0.0625f * (topOnEntry.x - aim.x),
                                                           aim.y + 0.0625f * (topOnEntry.y - aim.y),
                                                           aim.z + 0.0625f * (topOnEntry.z - aim.z),
                                                           aim.w + 0.0625f * (topOnEntry.w - aim.w)})));
    ExpectSameRotation(half.local->m_X[top].q, blended, 1e-5f);
}

TEST(KinevoHumanSkeletonTest, LookAtClampAndTheHeadsShareOfItsWeight)
{
    HumanBody body;
    body.Refresh();
    const int32_t head = body.human.m_HumanBoneIndex[kHead];
    // Behind the head: clamp weight 0 leaves the target, 1 pulls it onto the look direction.
    const float4 behind{0.3f, 1.8f, 2.0f, 0};
    ExpectNear3(ClampLookAtTarget(body.human, *body.global, behind, 0.0f), behind, 1e-5f);
    const float4 pulled = ClampLookAtTarget(body.human, *body.global, behind, 1.0f);
    const float4 eye = EyeMiddle(body);
    float4 look;
    // The lanes run from w to x, so this is (0, -1, 0): the head looks along its local -Y.
    math::Store(look, math::Rotate(math::Load(body.global->m_X[head].q), _mm_set_ps(0, 0, -1, 0)));
    const float4 toPulled = Sub(pulled, eye), toTarget = Sub(behind, eye);
    // Compares cosines, so the distance to the target does not matter. The pulled target must lie
    // nearer to the look direction by more than 0.5.
    EXPECT_GT(Dot(toPulled, look) / Length(toPulled), Dot(toTarget, look) / Length(toTarget) + 0.5f);

    // Head weight 0.5: the neck once and the head three times, each at 0.25.
    HumanBody expected;
    expected.Refresh();
    HumanPose pose = NoGoals();
    pose.m_LookAtPosition = {0.5f, 2.0f, -1.0f, 0};
    // The head's weight sits in z. The other three weights are 0 so that the neck and head steps
    // are tested by themselves.
    pose.m_LookAtWeight = {0, 0, 0.5f, 0};
    SolveHumanIK(body.human, pose, *body.local, *body.global, *body.scratch);
    // The second body repeats the look-at with the fixture's own steps. Both bodies start from the
    // same pose, so their local rotations can be compared without another Refresh.
    expected.LookWithHead(pose.m_LookAtPosition, 0.25f, 0.25f);
    const int32_t neck = body.human.m_HumanBoneIndex[kNeck];
    ExpectSameRotation(body.local->m_X[neck].q, expected.local->m_X[neck].q, 1e-6f);
    ExpectSameRotation(body.local->m_X[head].q, expected.local->m_X[head].q, 1e-6f);
}

TEST(KinevoHumanSkeletonTest, HintsTurnOnlyBentLimbsAndRotationGoalsHandTheirTwistOn)
{
    HumanBody body;
    const int32_t top = body.human.m_HumanBoneIndex[kLeftUpperArm];
    const int32_t middle = body.human.m_HumanBoneIndex[kLeftLowerArm];
    const int32_t end = body.human.m_HumanBoneIndex[kLeftHand];
    body.local->m_X[middle].q = float4{0, 0, 0, 1}; // straight
    body.Refresh();
    const float4 before = body.local->m_X[top].q;
    // A straight limb has no bend for the hint to turn towards itself, so even at full weight the
    // top bone must keep its bytes.
    ApplyLimbHint(*body.skeleton, top, middle, end, float4{0, 3, 3, 0}, 1.0f, *body.local, *body.global, 0.05f);
    EXPECT_EQ(std::memcmp(&body.local->m_X[top].q, &before, sizeof(float4)), 0);

    HumanBody turning;
    turning.Refresh();
    HumanPose pose = NoGoals();
    // Only the rotation weight is set; the goal's position must not pull on the arm.
    pose.m_GoalArray[2].m_WeightR = 1;
    pose.m_GoalArray[2].m_X.q = Quat(0.6f, 0.1f, 0.2f, 1);
    const float4 middleBefore = turning.local->m_X[middle].q;
    SolveHumanIK(turning.human, pose, *turning.local, *turning.global, *turning.scratch);
    turning.Refresh();
    // The hand meets the goal although part of its twist now sits in the lower arm. Its local
    // rotation has to give up what the lower arm took on.
    ExpectSameRotation(turning.global->m_X[end].q, pose.m_GoalArray[2].m_X.q, 1e-5f);
    EXPECT_GT(std::fabs(turning.local->m_X[middle].q.x - middleBefore.x), 0.05f); // the middle took twist
}

TEST(KinevoHumanSkeletonTest, AnAbsentLowerArmLeavesTheArmAsItWas)
{
    HumanBody body;
    // Drops only the human's mapping. The node stays in the skeleton, so Refresh still works and
    // the hand still has a transform to compare.
    body.human.m_HumanBoneIndex[kLeftLowerArm] = -1;
    body.Refresh();
    const int32_t top = body.human.m_HumanBoneIndex[kLeftUpperArm];
    const int32_t hand = body.human.m_HumanBoneIndex[kLeftHand];
    const xform topBefore = body.local->m_X[top], handBefore = body.local->m_X[hand];
    HumanPose pose = NoGoals();
    // Position, rotation and hint are all at full weight, so each of those steps has a reason to
    // act and must give up for want of the middle bone. The projection below has to do the same.
    pose.m_GoalArray[2].m_WeightT = pose.m_GoalArray[2].m_WeightR = pose.m_GoalArray[2].m_HintWeightT = 1;
    pose.m_GoalArray[2].m_X.t = {-1, 1, 0.5f, 0};
    SolveHumanIK(body.human, pose, *body.local, *body.global, *body.scratch);
    ProjectLimbsToMuscleSpace(body.human, *body.local, *body.scratch);
    EXPECT_EQ(std::memcmp(&body.local->m_X[top], &topBefore, sizeof(xform)), 0);
    EXPECT_EQ(std::memcmp(&body.local->m_X[hand], &handBefore, sizeof(xform)), 0);
}
