/*
 * Carries an avatar's root and human pose through one frame in steps linked by the records in
 * workspace, output and memory. Root motion is corrected around a pivot between the feet, gives
 * output.m_RootX, and moves memory.m_AvatarX. The retarget puts the human pose on the human
 * skeleton, clears the goal weights and may raise the two foot goals again. The IK pass uses those
 * goals and clears them, and the last step writes the human nodes into the avatar's pose. The foot
 * transforms the IK pass leaves in memory are where the next frame's speed-limited feet start.
 */
#include "Runtime/Animation/Kinevo/AvatarSteps.h"

#include <cmath>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/HumanSkeleton.h"
#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/MotionBlending.h"

namespace kinevo::avatar
{
namespace
{
using namespace math;

float Length3(__m128 v)
{
    const float4 f = ToFloat4(v);
    return std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
}

/// x then d: t = x.t + rotate(x.q, x.s ⊙ d.t), q = normalise(x.q ⊗ d.q), s = x.s ⊙ d.s.
xform Compose(const xform& x, const xform& d)
{
    xform out;
    Store(out.t, _mm_add_ps(Load(x.t), Rotate(Load(x.q), _mm_mul_ps(Load(x.s), Load(d.t)))));
    // Normalising here keeps rounding from building up when the result is composed again frame
    // after frame, as memory.m_AvatarX is.
    Store(out.q, Normalize(QuatMul(Load(x.q), Load(d.q))));
    Store(out.s, _mm_mul_ps(Load(x.s), Load(d.s)));
    return out;
}

// A workspace without a motion record gives the identity, so the avatar stays where it is.
xform FrameDelta(const AvatarWorkspace& workspace)
{
    const MotionOutput* motion = workspace.m_RootMotion.Get();
    return motion ? GetMotionDeltaX(*motion) : IdentityXForm();
}

/// The rotation's angle vector: twice the arc tangent of each vector component over w.
float4 AngleVector(__m128 q)
{
    const float4 k = ToFloat4(Normalize(q));
    const float w = k.w == 0.0f ? poly::kZeroW : k.w;
    // Each component over w is the tangent of half an angle: a quarter turn about x has x and w
    // both at 0.7071, so the ratio is 1 and the result is 2 · atan(1) = 1.5708. HalfAngleTangent
    // goes the other way.
    return {2.0f * std::atan(k.x / w), 2.0f * std::atan(k.y / w), 2.0f * std::atan(k.z / w), 0};
}

float HalfAngleTangent(float angle)
{
    const float pi = 3.14159265f;
    float half = angle * 0.5f;
    // The tangent repeats every pi, so the half angle can be brought between −pi/2 and pi/2
    // without changing the result: 2.356 becomes −0.785, and both have the tangent −1.
    half -= pi * std::floor((half + pi * 0.5f) / pi);
    // Towards the ends of that range the cosine goes to zero, so the half angle is held within
    // kHalfAngleLimit before the division.
    half = half < -poly::kHalfAngleLimit ? -poly::kHalfAngleLimit : half > poly::kHalfAngleLimit ? poly::kHalfAngleLimit : half;
    return poly::Sin(half) / poly::Cos(half);
}

/// The share of the wanted speed the allowed one grants: none up to still, double above fast.
float SpeedLimit(float allowed, float still, float fast, float wanted)
{
    // The wanted speed is the divisor and must be above zero, which StabilizeFoot checks. With
    // still at 0.1 and fast at 1, an allowed 0.05 gives 0 and the foot holds, 0.6 against a wanted
    // 1.2 gives 0.5, and 2 against a wanted 8 counts as 4 and gives 0.5 too.
    if (allowed <= still)
        allowed = 0;
    if (allowed > fast)
        allowed *= 2.0f;
    return std::fmin(allowed, wanted) / wanted;
}

/// The transform of an affine matrix: its translation, its columns' lengths as the scale and the
/// rotation of its normalised columns.
xform MatrixToXForm(const AffineMatrix& m)
{
    xform x;
    x.t = {m.m_Col[3].x, m.m_Col[3].y, m.m_Col[3].z, 0};
    float4 axis[3];
    float length[3];
    for (int c = 0; c < 3; ++c)
    {
        length[c] = Length3(Load(m.m_Col[c]));
        // A column of zero length yields a zero axis instead of a division by zero, and its scale
        // is zero as well.
        const float inverse = length[c] > 0.0f ? 1.0f / length[c] : 0.0f;
        axis[c] = {m.m_Col[c].x * inverse, m.m_Col[c].y * inverse, m.m_Col[c].z * inverse, 0};
    }
    x.s = {length[0], length[1], length[2], 1};
    Store(x.q, Normalize(MatrixColumnsToQuaternion(axis[0], axis[1], axis[2])));
    return x;
}

// Only the weights are zeroed. Goal transforms and hint positions stay in the pose, but without
// weights SolveHumanIK finds nothing to solve.
void ClearIKInputs(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
    pose.m_LookAtWeight = float4{};
}

/// The records every humanoid step needs; null when one is missing.
struct HumanRecords
{
    const Human* human = nullptr;
    HumanPose* poseB = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* second = nullptr;
    SkeletonPose* third = nullptr;
};

// Fills r as it goes, so rely on its pointers only when the result is true. IsHumanoidAvatar has
// to come first, because the human and its skeleton are dereferenced without a check of their own.
bool GetHumanRecords(const AvatarConstant& avatar, AvatarWorkspace& workspace, AvatarOutput& output, HumanRecords& r)
{
    if (!IsHumanoidAvatar(avatar))
        return false;
    r.human = avatar.m_Human.Get();
    r.poseB = workspace.m_HumanPoseB.Get();
    r.local = output.m_HumanLocalPose.Get();
    r.second = output.m_SecondHumanPose.Get();
    r.third = output.m_ThirdHumanPose.Get();
    const uint32_t nodes = r.human->m_Skeleton->m_Count;
    // The steps walk these poses by the human skeleton's node indices, so each must hold at least
    // that many nodes.
    return r.poseB && r.local && r.second && r.third && r.local->m_Count >= nodes && r.second->m_Count >= nodes &&
           r.third->m_Count >= nodes;
}
} // namespace

// The pivot and weight in memory belong to the last evaluation until the correction has used them,
// and only then are they replaced. This goes before ApplyRootMotionToAvatarX, which reads the
// motion record corrected here.
void ComputePivotAndRootX(const AvatarConstant& avatar, const AvatarInput&, AvatarMemory& memory, AvatarOutput& output,
                          AvatarWorkspace& workspace)
{
    HumanPose* pose = workspace.m_HumanPoseB.Get();
    MotionOutput* motion = workspace.m_RootMotion.Get();
    if (!IsHumanoidAvatar(avatar) || !pose || !motion)
        return;
    xform delta = GetMotionDeltaX(*motion);
    const float dt = motion->m_DeltaTime;
    const xform& left = pose->m_GoalArray[0].m_X;
    const xform& right = pose->m_GoalArray[1].m_X;
    const xform& previousLeft = motion->m_PrevLeftFootX;
    const xform& previousRight = motion->m_PrevRightFootX;

    float speedLeft = 0, speedRight = 0;
    // A frame of no time leaves both speeds at zero, which gives the even weight of 0.5 below.
    if (dt != 0.0f)
    {
        xform moved;
        // The foot is carried by this frame's delta and then taken relative to its previous
        // transform, so a planted foot that the body passes over measures as not moving.
        InvMul(previousLeft, Compose(delta, left), moved);
        speedLeft = Length3(Load(moved.t)) / dt;
        InvMul(previousRight, Compose(delta, right), moved);
        speedRight = Length3(Load(moved.t)) / dt;
    }

    // On the first evaluation memory holds no pivot from an earlier frame, so there is nothing to
    // keep in place.
    if (!memory.m_FirstEval)
    {
        // The motion corrected so that the pivot between the previous feet stays put.
        const __m128 between = _mm_add_ps(Load(previousLeft.t), _mm_mul_ps(_mm_sub_ps(Load(previousRight.t), Load(previousLeft.t)),
                                                                          _mm_set1_ps(memory.m_PivotWeight)));
        float4 correction = ToFloat4(_mm_sub_ps(Load(memory.m_Pivot), between));
        // The height difference is dropped before delta turns the correction, so feet rising or
        // sinking do not push the root.
        correction.y = 0;
        Store(delta.t, _mm_add_ps(Load(delta.t), Rotate(Load(delta.q), _mm_mul_ps(Load(delta.s), Load(correction)))));
        // Stored before the human scale is applied: ApplyRootMotionToAvatarX takes its delta from
        // this record and scales it itself, so a scaled value would be scaled twice.
        SetMotionVelocity(*motion, delta.t);
    }

    // Without a gain the pivot stays in the middle whatever the feet speeds.
    const float kPivotWeightGain = 0.0f;
    const float sum = speedLeft + speedRight;
    // The faster the left foot, the nearer this is to 1, which stands for a pivot on the right
    // foot: speeds of 3 and 1 give 0.75 before the gain.
    float weight = sum > 0 ? speedLeft / sum : 0.5f;
    weight = weight < 0 ? 0 : weight > 1 ? 1 : weight;
    memory.m_PivotWeight = 0.5f + (weight - 0.5f) * kPivotWeightGain;
    Store(memory.m_Pivot, _mm_add_ps(Load(left.t), _mm_mul_ps(_mm_sub_ps(Load(right.t), Load(left.t)),
                                                              _mm_set1_ps(memory.m_PivotWeight))));

    const float scale = avatar.m_Human->m_Scale;
    Store(delta.t, _mm_mul_ps(Load(delta.t), _mm_set1_ps(scale)));
    // Memory's transform is left alone here. StabilizeFoot reads the body's speed from the gap
    // between the two.
    output.m_RootX = Compose(memory.m_AvatarX, delta);
}

void ApplyRootMotionToAvatarX(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace,
                              AvatarMemory& memory, AvatarOutput&)
{
    xform delta = FrameDelta(workspace);
    if (IsHumanoidAvatar(avatar))
        Store(delta.t, _mm_mul_ps(Load(delta.t), _mm_set1_ps(avatar.m_Human->m_Scale)));
    memory.m_AvatarX = Compose(memory.m_AvatarX, delta);
}

void RetargetHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                       AvatarMemory& memory, AvatarOutput& output, bool refresh)
{
    HumanRecords r;
    HumanPose* poseA = workspace.m_HumanPoseA.Get();
    if (!GetHumanRecords(avatar, workspace, output, r) || !poseA)
        return;
    const xform placement = memory.m_AvatarX;
    HumanPose goals;
    HumanPoseReset(goals);
    // With refresh, pose A itself takes over B's values and no separate goals are passed on.
    // Without it A keeps its own values, and B's travel in the local copy.
    HumanPose& copy = refresh ? *poseA : goals;
    HumanPoseCopy(copy, *r.poseB, 0);
    copy.m_LeftHandPose = r.poseB->m_LeftHandPose;
    copy.m_RightHandPose = r.poseB->m_RightHandPose;
    ApplyHumanPoseToSkeleton(*r.human, *poseA, refresh ? nullptr : &goals, placement, *r.poseB, *r.local, *r.second);
    // Cleared before the feet are stabilised: StabilizeFoot raises the foot weights to 1, and
    // clearing after it would switch them off again.
    ClearIKInputs(*r.poseB);
    if (input.m_StabilizeFeet)
    {
        StabilizeFoot(true, avatar, input, memory, output, workspace);
        StabilizeFoot(false, avatar, input, memory, output, workspace);
    }
}

void StabilizeFoot(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                   AvatarOutput& output, AvatarWorkspace& workspace)
{
    HumanPose* pose = workspace.m_HumanPoseB.Get();
    if (!IsHumanoidAvatar(avatar) || !pose)
        return;
    HumanGoal& goal = pose->m_GoalArray[left ? 0 : 1];
    // A reference into memory, so the writes below move the stored foot itself.
    xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const xform& x = memory.m_AvatarX;
    goal.m_WeightT = goal.m_WeightR = 1;

    const float dt = input.m_DeltaTime;
    // No time, no step: the speed limits divide by the frame's time.
    if (input.m_SpeedLimitedFeet && !memory.m_FirstEval && dt > 0.0f)
    {
        const MotionOutput* motion = workspace.m_RootMotion.Get();
        const float footSpeedT = motion ? (left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT) : 0.0f;
        const float footSpeedQ = motion ? (left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ) : 0.0f;
        const xform& root = output.m_RootX;

        // The way from the stored foot to its goal, turned into the foot's own frame.
        __m128 d = Rotate(Conjugate(Load(foot.q)), _mm_sub_ps(Load(goal.m_X.t), Load(foot.t)));
        const float h = Length3(d);
        const float rootSpeed = Length3(Rotate(Conjugate(Load(x.q)), _mm_sub_ps(Load(root.t), Load(x.t)))) / dt;
        if (h > 0)
            d = _mm_mul_ps(d, _mm_set1_ps(SpeedLimit(rootSpeed + footSpeedT, 0.1f, 1.0f, h / dt)));

        __m128 k = Normalize(QuatMul(Conjugate(Load(foot.q)), Load(goal.m_X.q)));
        float4 n = AngleVector(k);
        const float r = Length3(Load(n));
        const float rootTurn = Length3(Load(AngleVector(QuatMul(Conjugate(Load(x.q)), Load(root.q))))) / dt;
        if (r > 0)
        {
            // The same limit for turning, in radians per second: up to 10 degrees a second the
            // rotation holds, and above 100 the allowance doubles.
            Store(n, _mm_mul_ps(Load(n), _mm_set1_ps(SpeedLimit(rootTurn + footSpeedQ, 0.17453292f, 1.7453293f, r / dt))));
            // The inverse of AngleVector: the half-angle tangents over a w of 1, normalised, are a
            // quaternion again.
            k = Normalize(_mm_setr_ps(HalfAngleTangent(n.x), HalfAngleTangent(n.y), HalfAngleTangent(n.z), 1.0f));
        }

        // The translation goes first, because d is expressed in the foot's old rotation, which the
        // next line replaces.
        Store(foot.t, _mm_add_ps(Load(foot.t), Rotate(Load(foot.q), _mm_mul_ps(Load(foot.s), d))));
        Store(foot.q, Normalize(QuatMul(Load(foot.q), k)));
        goal.m_X = foot;
    }

    // The feet part along the goal's own z axis, left to the negative side. With scale 1 and
    // spacing 0.1, an unrotated left goal moves by −0.1 and a right one by 0.1, and dropping y
    // keeps the shift level.
    const float spacing = (left ? -1.0f : 1.0f) * avatar.m_Human->m_Scale * avatar.m_Human->m_FeetSpacing;
    float4 v = ToFloat4(Rotate(Load(goal.m_X.q), _mm_setr_ps(0, 0, spacing, 0)));
    v.y = 0;
    Store(goal.m_X.t, _mm_add_ps(Load(goal.m_X.t), _mm_mul_ps(Load(x.s), Load(v))));
}

void SolveHumanIK(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
                  AvatarOutput& output, bool hintPass)
{
    HumanRecords r;
    if (!GetHumanRecords(avatar, workspace, output, r))
        return;
    HumanPose& pose = *r.poseB;
    bool active = pose.m_LookAtWeight.x > 0 || pose.m_LookAtWeight.y > 0 || pose.m_LookAtWeight.z > 0 ||
                  pose.m_LookAtWeight.w > 0;
    for (const HumanGoal& goal : pose.m_GoalArray)
        active = active || goal.m_WeightT > 0 || goal.m_WeightR > 0 || goal.m_HintWeightT > 0;

    // Set even when there is nothing to solve, and before the global pose is built, which starts
    // from this node.
    r.local->m_X[0] = pose.m_RootX;
    if (active || hintPass)
    {
        LocalToGlobalPose(*r.human->m_Skeleton, *r.local, *r.second);
        // Hints are measured on the pose before the solver changes it, and for every goal whatever
        // its weight.
        if (hintPass)
            for (int32_t g = 0; g < kHumanGoalCount; ++g)
                pose.m_GoalArray[g].m_HintT = HumanGoalHintPosition(*r.human, *r.second, g);
        if (active)
            kinevo::SolveHumanIK(*r.human, pose, *r.local, *r.second, *r.third);
    }
    // Stored on every pass, solved or not, since StabilizeFoot measures the next step from them.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearIKInputs(pose);
}

void WriteHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace,
                            AvatarMemory& memory, AvatarOutput& output)
{
    HumanRecords r;
    if (!GetHumanRecords(avatar, workspace, output, r) || avatar.m_HumanSkeletonIndexCount == 0 ||
        avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull())
        return;
    SkeletonPose& second = *r.second;
    // The work is done on a copy, so the local pose stays as the IK pass left it.
    CopySkeletonPose(*r.local, second);
    ProjectLimbsToMuscleSpace(*r.human, second, *r.third);
    DistributeHumanTwist(*r.human, second, *r.third);

    const Skeleton& humanSkeleton = *r.human->m_Skeleton;
    const Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton;
    const int32_t* index = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t count = std::min(avatar.m_HumanSkeletonIndexCount, second.m_Count);
    const int32_t h = index[0];
    // Node h takes the place of the human root below, and human node 1 is rehung under it, so both
    // have to exist.
    if (h < 0 || uint32_t(h) >= avatarSkeleton.m_Count || humanSkeleton.m_Count < 2)
        return;

    if (SkeletonPose* pose = workspace.m_AvatarLocalPose.Get())
    {
        if (pose->m_Count < avatarSkeleton.m_Count)
            return;
        // Starting from the avatar's stored pose gives nodes without a human counterpart a defined
        // transform.
        CopySkeletonPose(*avatar.m_AvatarSkeletonPose, *pose);
        pose->m_X[0] = memory.m_AvatarX;
        // Human node 1 moves from under the human root to under the avatar's node of it.
        ChainLocalToGlobal(humanSkeleton, second, second, 1, 1);
        ChainLocalToGlobal(avatarSkeleton, *pose, *pose, h, 0);
        // Node 1 is global at this point. Putting the avatar node's global transform in the root
        // slot makes the later conversion back to local relative to that node.
        second.m_X[0] = pose->m_X[h];
        ChainGlobalToLocal(avatarSkeleton, *pose, *pose, h, 0);
        ChainGlobalToLocal(humanSkeleton, second, second, 1, 1);
        // The root slot now holds node h's own local transform, so the copy for i = 0 writes back
        // what is already there instead of the human root.
        second.m_X[0] = pose->m_X[h];
        for (uint32_t i = 0; i < count; ++i)
            if (index[i] >= 0 && uint32_t(index[i]) < pose->m_Count)
                pose->m_X[index[i]] = second.m_X[i];
    }
    else if (MatrixPose* matrices = workspace.m_AvatarMatrixPose.Get())
    {
        // Without a transform hierarchy the same moves, in the avatar's matrix pose.
        if (matrices->m_Count < avatarSkeleton.m_Count)
            return;
        SkeletonPoseToMatrixPose(*avatar.m_AvatarSkeletonPose, *matrices);
        XFormToMatrix(memory.m_AvatarX, matrices->m_X[0]);
        ChainLocalToGlobal(humanSkeleton, second, second, 1, 1);
        ChainLocalToGlobalMatrix(avatarSkeleton, *matrices, *matrices, h, 0);
        second.m_X[0] = MatrixToXForm(matrices->m_X[h]);
        ChainGlobalToLocalMatrix(avatarSkeleton, *matrices, *matrices, h, 0);
        ChainGlobalToLocal(humanSkeleton, second, second, 1, 1);
        second.m_X[0] = MatrixToXForm(matrices->m_X[h]);
        for (uint32_t i = 0; i < count; ++i)
            if (index[i] >= 0 && uint32_t(index[i]) < matrices->m_Count)
                XFormToMatrix(second.m_X[i], matrices->m_X[index[i]]);
    }
}
} // namespace kinevo::avatar
