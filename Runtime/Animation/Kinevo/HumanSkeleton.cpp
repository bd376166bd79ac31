/*
 * Turns a humanoid pose into node transforms of a skeleton and corrects them by look-at, limb IK
 * and twist redistribution. ApplyHumanPoseToSkeleton writes the local pose from the muscle values,
 * and SolveHumanIK turns spine, head, eyes and limbs of a local pose towards their goals. The
 * projection and twist functions move rotation between neighbouring bones while the outer bone
 * keeps its orientation. Local transforms are the result; global ones go stale when a local one
 * changes, so chains are composed again as the steps need them. The scratch pose holds rotations
 * relative to the start of one chain.
 */
#include "Runtime/Animation/Kinevo/HumanSkeleton.h"

#include <cmath>

#include "Runtime/Animation/Kinevo/HumanBody.h"
#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"

namespace kinevo
{
namespace
{
using namespace math;

constexpr float kDegreesPerRadian = 57.29578f;

inline float Dot3(__m128 a, __m128 b)
{
    return _mm_cvtss_f32(Dot4(MaskXYZ(a), MaskXYZ(b)));
}
inline float Length3(__m128 v)
{
    return poly::Sqrt(Dot3(v, v));
}
inline __m128 Scale(__m128 v, float s)
{
    return _mm_mul_ps(v, _mm_set1_ps(s));
}
inline __m128 WithW(__m128 xyz, float w)
{
    // The or works because MaskXYZ leaves zero bits in w.
    return _mm_or_ps(MaskXYZ(xyz), _mm_set_ps(w, 0, 0, 0));
}
inline float LaneW(__m128 v)
{
    return _mm_cvtss_f32(Swizzle<3, 3, 3, 3>(v));
}
inline __m128 IdentityQ()
{
    return _mm_set_ps(1, 0, 0, 0);
}

/// The shortest arc from a to b: normalise(a × b, a·b + |a||b|).
inline __m128 ShortestArc(__m128 a, __m128 b)
{
    // Adding |a||b| to the dot product halves the angle without trigonometry, and the inputs need
    // not be unit length. For a = (1, 0, 0) and b = (0, 1, 0) this is (0, 0, 1, 1) before
    // normalising, a 90° turn about z.
    return Normalize(WithW(Cross(a, b), Dot3(a, b) + Length3(a) * Length3(b)));
}

/// q + (±r − q)·t, r's sign taken so that the two lie on one side; normalised.
inline __m128 BlendRotation(__m128 q, __m128 r, float t)
{
    if (_mm_cvtss_f32(Dot4(q, r)) < 0.0f)
        r = _mm_sub_ps(_mm_setzero_ps(), r);
    return Normalize(_mm_add_ps(q, Scale(_mm_sub_ps(r, q), t)));
}

inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

/// x^y by the core's power and logarithm kernels; 0 for x ≤ 0.
inline float Power(float x, float y)
{
    // Zero is caught first because its logarithm is not finite; SolveLimb passes 0 at full weight.
    return x <= 0.0f ? 0.0f : poly::Exp2(y * poly::Log2(x));
}



__m128 PostQ(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = GetNodeAxes(skeleton, node);
    return axes ? Load(axes->m_PostQ) : IdentityQ();
}

/// normalise(global.q · postQ) of the node.
__m128 AxesRotation(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return Normalize(QuatMul(Load(global.m_X[node].q), PostQ(skeleton, node)));
}

int32_t Parent(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

/// Scratch rotations from the top node's parent (taken as the identity) down to node.
void ChainRotations(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& scratch, int32_t node,
                    int32_t top)
{
    // The callers need orientations only within the chain, so nothing above top has to be
    // composed. The seed overwrites the rotation of top's parent, which is why it goes into a
    // scratch pose.
    const int32_t parent = Parent(skeleton, top);
    if (parent >= 0)
        Store(scratch.m_X[parent].q, IdentityQ());
    ChainLocalToGlobalRotation(skeleton, local, scratch, node, top);
}

// Rows follow the goal index: 0 and 1 are the feet, 2 and 3 the hands, which the g < 2 tests rely
// on.
const int32_t kLimbBones[kHumanGoalCount][3] = {
    {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightUpperArm, kRightLowerArm, kRightHand},
};

// Node indices of one limb, not bone ids. They can be negative unless LimbNodes returned true.
struct Limb
{
    int32_t top, middle, end;
};

/// The limb's nodes; false when one of its bones is absent.
bool LimbNodes(const Human& human, int32_t goal, Limb& limb)
{
    limb = {HumanBoneNode(human, kLimbBones[goal][0]), HumanBoneNode(human, kLimbBones[goal][1]),
            HumanBoneNode(human, kLimbBones[goal][2])};
    return limb.top >= 0 && limb.middle >= 0 && limb.end >= 0;
}

/// The eye point: the head, or the middle of the eyes' default positions when both exist.
__m128 EyePoint(const Human& human, const SkeletonPose& global, int32_t head)
{
    const xform& h = global.m_X[head];
    const int32_t left = HumanBoneNode(human, kLeftEye), right = HumanBoneNode(human, kRightEye);
    const SkeletonPose* defaults = human.m_SkeletonPose.Get();
    if (left < 0 || right < 0 || !defaults)
        return Load(h.t);
    // The default eye positions are taken as offsets in the head's frame, so their midpoint goes
    // through the head's scale, rotation and position.
    const __m128 middle = Scale(_mm_add_ps(Load(defaults->m_X[left].t), Load(defaults->m_X[right].t)), 0.5f);
    return _mm_add_ps(Load(h.t), Rotate(Load(h.q), _mm_mul_ps(Load(h.s), middle)));
}

__m128 LookAtRotation(const xform& bone, __m128 point, __m128 rotation, __m128 axis, __m128 target, float weight)
{
    const float distance = Length3(_mm_sub_ps(target, point));
    // The axis points against the line of sight, so aim is where the point looks now, at the
    // target's distance. The arc is measured around the bone and not around the point, so one step
    // is exact only where the two coincide. As in WeightRotation, the weight scales the tangent of
    // the half angle.
    const __m128 aim = _mm_sub_ps(point, Rotate(rotation, Scale(axis, distance)));
    const __m128 q = ShortestArc(_mm_sub_ps(aim, Load(bone.t)), _mm_sub_ps(target, Load(bone.t)));
    return Normalize(_mm_mul_ps(q, _mm_set_ps(1.0f, weight, weight, weight)));
}

/// global[k].q = normalise(d · global[k].q), then k's local rotation from it.
void UpdateBone(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, __m128 d)
{
    // d is a turn in global space, so it goes in front. The parent's global rotation must be
    // current, and nodes further down keep their old global transforms until the caller composes
    // them again.
    Store(global.m_X[node].q, Normalize(QuatMul(d, Load(global.m_X[node].q))));
    ChainGlobalToLocalRotation(skeleton, global, local, node, node);
}

/// The twist of a rotation in the bone's axes, split as axes type 1 would, in degrees; ty and
/// tz are its swing's half-angle tangents.
float MeasureTwist(const Axes& axes, __m128 rotation, float& ty, float& tz)
{
    // Taking PreQ and PostQ off leaves the identity for the bone's ReferenceOrientation, so twist
    // and swing count from there.
    const __m128 qa = Normalize(QuatMul(QuatMul(Conjugate(Load(axes.m_PreQ)), rotation), Load(axes.m_PostQ)));
    float4 q = ToFloat4(qa);
    const float w = q.w == 0.0f ? poly::kZeroW : q.w;
    const float vx = q.x / w, vy = q.y / w, vz = q.z / w;
    const float inverse = 1.0f / (1.0f + vx * vx);
    // For a rotation split as swing · twist, vy = ty + tz·vx and vz = tz − ty·vx; these two lines
    // solve that for ty and tz. A vx of 1 means a twist of 2·atan(1) = 90°, and its sign is
    // dropped.
    ty = (vy - vx * vz) * inverse;
    tz = (vz + vx * vy) * inverse;
    return std::fabs(2.0f * std::atan(vx)) * kDegreesPerRadian;
}

__m128 ReferenceOrientation(const Axes& axes)
{
    return QuatMul(Load(axes.m_PreQ), Conjugate(Load(axes.m_PostQ)));
}
} // namespace

void ApplyTranslationDoFs(const Human& human, const HumanPose& workPose, SkeletonPose& local, SkeletonPose& global)
{
    // Each row is a child bone and the parent bone whose axes its offset is measured in, indexed
    // like m_TDoFArray. A row with either bone absent is skipped.
    static const int32_t kRows[kHumanTDoFCount][2] = {
        {kSpine, kHips},         {kChest, kSpine},         {kNeck, kChest},          {kLeftUpperLeg, kHips},
        {kRightUpperLeg, kHips}, {kLeftShoulder, kChest}, {kRightShoulder, kChest},
    };
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        const int32_t child = HumanBoneNode(human, kRows[i][0]), parent = HumanBoneNode(human, kRows[i][1]);
        if (child < 0 || parent < 0)
            continue;
        // The child in the frame of its parent bone's parent.
        const int32_t above = Parent(skeleton, parent);
        // Only the child's local transform is wanted, and it does not depend on where the chain
        // starts, so the identity will do. The global entries written here stay in that private
        // frame, so global must be composed again before it is used elsewhere.
        if (above >= 0)
            global.m_X[above] = IdentityXForm();
        global.m_X[parent] = local.m_X[parent];
        ChainLocalToGlobal(skeleton, local, global, child, parent);
        const xform& p = global.m_X[parent];
        const __m128 r = Normalize(QuatMul(Load(p.q), PostQ(skeleton, parent)));
        // The offset is scaled by the human's scale and the parent's own, then turned from the
        // parent's axes frame by r.
        const __m128 d = _mm_mul_ps(Load(p.s), Scale(Load(workPose.m_TDoFArray[i]), human.m_Scale));
        Store(global.m_X[child].t, _mm_add_ps(Load(global.m_X[child].t), Rotate(r, d)));
        ChainGlobalToLocal(skeleton, global, local, child, child);
    }
}

void ApplyHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose,
                              const xform& reference, HumanPose& workPose, SkeletonPose& local, SkeletonPose& global)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const __m128 scale = _mm_set1_ps(human.m_Scale);
    HumanPoseCopy(workPose, pose, 0);
    // The scale is applied before the reference places the root; afterwards it would stretch the
    // reference's own position too.
    Store(workPose.m_RootX.t, _mm_mul_ps(Load(workPose.m_RootX.t), scale));
    Mul(reference, workPose.m_RootX, workPose.m_RootX);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform goal = (secondPose ? *secondPose : pose).m_GoalArray[g].m_X;
        Store(goal.t, _mm_mul_ps(Load(goal.t), scale));
        xform& placed = workPose.m_GoalArray[g].m_X;
        Mul(reference, goal, placed);
        if (g < 2)
        {
            // The goal sits at the ankle: back along the foot's own X axis by the foot's length.
            const Axes* foot = GetNodeAxes(skeleton, HumanBoneNode(human, g == 0 ? kLeftFoot : kRightFoot));
            const float length = foot ? foot->m_Length : 0.0f;
            const __m128 offset = _mm_set_ps(0, 0, 0, -length * placed.s.x);
            Store(placed.t, _mm_add_ps(Load(placed.t), Rotate(Load(placed.q), offset)));
        }
    }
    // The defaults go in before the muscles are written, so nodes that no muscle drives have a
    // transform. Without defaults they keep what the caller left in local.
    if (const SkeletonPose* defaults = human.m_SkeletonPose.Get())
        CopySkeletonPose(*defaults, local);
    HumanPoseFoldMissingBones(human, workPose);
    HumanPoseMusclesToSkeleton(human, workPose, local);
    LocalToGlobalPose(skeleton, local, global);

    const int32_t hips = HumanBoneNode(human, kHips);
    if (hips >= 0)
    {
        // Node 0 will stand for the body frame, so the hips are expressed relative to the centre
        // of mass and the body rotation. With an identity body rotation, hips at height 0.95 and a
        // centre at 1.05 give a local height of −0.1.
        const __m128 centre = Load(HumanCenterOfMass(human, global));
        const __m128 body = Conjugate(Load(HumanBodyRotation(human, global)));
        const xform& g = global.m_X[hips];
        xform& l = local.m_X[hips];
        Store(l.t, Rotate(body, _mm_sub_ps(Load(g.t), centre)));
        Store(l.q, Normalize(QuatMul(body, Load(g.q))));
        l.s = g.s;
    }
    if (secondPose)
    {
        // The second pose replaces the muscle, finger and translation values; the flag keeps the
        // root and goals already placed in workPose. The hips' placement above still rests on the
        // first pose's centre of mass.
        HumanPoseCopy(workPose, *secondPose, kHumanPoseCopyValuesOnly);
        HumanPoseFoldMissingBones(human, workPose);
        HumanPoseMusclesToSkeleton(human, workPose, local);
    }
    if (human.m_HasTDoF)
        ApplyTranslationDoFs(human, workPose, local, global);
    // This comes last because the body frame was measured with node 0 at its earlier place. global
    // is not composed again, so it does not match local on return.
    if (skeleton.m_Count > 0)
        local.m_X[0] = workPose.m_RootX;
}

void ProjectBoneToMuscleSpace(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t upperBone,
                              int32_t lowerBone)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t upper = HumanBoneNode(human, upperBone), lower = HumanBoneNode(human, lowerBone);
    const Axes* axes = GetNodeAxes(skeleton, upper);
    if (upper < 0 || lower < 0 || !axes)
        return;
    ChainRotations(skeleton, local, scratch, lower, upper);
    // The lower bone's orientation is remembered here and turned back into a local rotation at the
    // end, so correcting the upper bone does not carry on down the limb.
    const float4 kept = scratch.m_X[lower].q;
    const float4 before = local.m_X[upper].q;
    // Going to axis values and back drops what the bone's axes cannot express.
    float4 projected = AxesValuesToQuaternion(*axes, AxesQuaternionToValues(*axes, before));
    AlignTwistAxis(skeleton, before, projected, upper);
    local.m_X[upper].q = projected;
    ChainRotations(skeleton, local, scratch, lower, upper);
    scratch.m_X[lower].q = kept;
    ChainGlobalToLocalRotation(skeleton, scratch, local, lower, lower);
}

void ProjectLimbsToMuscleSpace(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    // Each limb goes from the outside in. Projecting the upper bone rewrites the lower bone's
    // local rotation but not its orientation, so the hand or foot beyond keeps its own.
    static const int32_t kPairs[8][2] = {
        {kLeftLowerArm, kLeftHand},     {kLeftUpperArm, kLeftLowerArm},  {kRightLowerArm, kRightHand},
        {kRightUpperArm, kRightLowerArm}, {kLeftLowerLeg, kLeftFoot},    {kLeftUpperLeg, kLeftLowerLeg},
        {kRightLowerLeg, kRightFoot},   {kRightUpperLeg, kRightLowerLeg},
    };
    for (const auto& pair : kPairs)
        ProjectBoneToMuscleSpace(human, local, scratch, pair[0], pair[1]);
}

void ShareTwistWithParent(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t upperBone,
                          int32_t lowerBone, float share)
{
    if (human.m_Skeleton.IsNull() || share == 0.0f)
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t upper = HumanBoneNode(human, upperBone), lower = HumanBoneNode(human, lowerBone);
    const Axes* lowerAxes = GetNodeAxes(skeleton, lower);
    if (upper < 0 || !lowerAxes)
        return;
    ChainRotations(skeleton, local, scratch, lower, upper);
    const __m128 kept = Load(scratch.m_X[lower].q);
    // The lower bone's rotation in its axes as swing · twist about x; the share of the twist's
    // angle leaves it.
    const __m128 pre = Load(lowerAxes->m_PreQ), post = Load(lowerAxes->m_PostQ);
    float4 q = ToFloat4(Normalize(QuatMul(QuatMul(Conjugate(pre), Load(local.m_X[lower].q)), post)));
    // Both signs are the same rotation; with w at least 0 the twist angle lies within ±180°, so
    // the share is taken of the shorter way round.
    if (q.w < 0)
        q = {-q.x, -q.y, -q.z, -q.w};
    const float angle = 2.0f * std::atan2(q.x, q.w);
    const __m128 twist = _mm_setr_ps(std::sin(angle * 0.5f), 0, 0, std::cos(angle * 0.5f));
    const __m128 swing = QuatMul(Load(q), Conjugate(twist));
    // The last factor makes it a half angle: a 90° twist with a share of 0.5 gives 22.5°, so 45°
    // stay on the lower bone.
    const float left = angle * (1.0f - share) * 0.5f;
    const __m128 remaining = QuatMul(swing, _mm_setr_ps(std::sin(left), 0, 0, std::cos(left)));
    Store(local.m_X[lower].q, Normalize(QuatMul(QuatMul(pre, remaining), Conjugate(post))));
    // The upper bone takes what keeps the lower bone's orientation.
    ChainRotations(skeleton, local, scratch, lower, upper);
    const __m128 chained = Load(scratch.m_X[lower].q);
    // The upper bone's local rotation is the leftmost factor of the chain, so putting kept times
    // the inverse of chained in front makes the whole product kept again. The twist taken off the
    // lower bone thereby lands here.
    Store(local.m_X[upper].q, Normalize(QuatMul(QuatMul(kept, Conjugate(chained)), Load(local.m_X[upper].q))));
    ChainRotations(skeleton, local, scratch, lower, upper);
    Store(scratch.m_X[lower].q, kept);
    ChainGlobalToLocalRotation(skeleton, scratch, local, lower, lower);
}

void DistributeHumanTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    // The order matters: the upper arm takes its share from the lower arm before the lower arm
    // takes one from the hand, so the hand's twist does not travel on to the upper arm in the same
    // call. The legs follow the same pattern.
    const struct
    {
        int32_t upper, lower;
        float share;
    } pairs[] = {
        {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},      {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},      {kRightLowerArm, kRightHand, human.m_ForeArmTwist},
        {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist}, {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},          {kRightLowerLeg, kRightFoot, human.m_LegTwist},
    };
    for (const auto& pair : pairs)
        ShareTwistWithParent(human, local, scratch, pair.upper, pair.lower, pair.share);
}

void TransferTwistToParent(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone,
                           int32_t endBone, int32_t passes, float thresholdDegrees)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t middle = HumanBoneNode(human, middleBone), end = HumanBoneNode(human, endBone);
    const Axes* middleAxes = GetNodeAxes(skeleton, middle);
    const Axes* endAxes = GetNodeAxes(skeleton, end);
    if (!middleAxes || !endAxes)
        return;
    ChainRotations(skeleton, local, scratch, end, middle);
    const __m128 kept = Load(scratch.m_X[end].q);
    const float4 middleOnEntry = local.m_X[middle].q;
    float previous = 0.0f;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        float ty = 0, tz = 0;
        const float twist = MeasureTwist(*endAxes, Load(local.m_X[end].q), ty, tz);
        // Besides the threshold, growing twist ends the loop, but only from the third pass on, so
        // the second pass runs even if the first one made the twist larger.
        if (twist < thresholdDegrees || (pass >= 2 && twist > previous))
            break;
        previous = twist;
        if (pass == 0)
        {
            // The first pass starts both bones from their reference orientations, so the
            // correction below does not depend on how the rotation was split between them before.
            Store(local.m_X[middle].q, ReferenceOrientation(*middleAxes));
            Store(local.m_X[end].q, ReferenceOrientation(*endAxes));
            ChainRotations(skeleton, local, scratch, end, middle);
        }
        else
        {
            // Later passes keep the end bone's swing and drop its twist: (0, ty, tz, 1) is the
            // swing that MeasureTwist found.
            const __m128 swing = Normalize(_mm_set_ps(1.0f, tz, ty, 0.0f));
            Store(local.m_X[end].q, Normalize(QuatMul(QuatMul(Load(endAxes->m_PreQ), swing),
                                                      Conjugate(Load(endAxes->m_PostQ)))));
            ChainLocalToGlobalRotation(skeleton, local, scratch, end, end);
        }
        // The middle bone takes what keeps the chain's product at the kept orientation.
        const __m128 chained = Load(scratch.m_X[end].q);
        Store(local.m_X[middle].q,
              Normalize(QuatMul(QuatMul(kept, Conjugate(chained)), Load(local.m_X[middle].q))));
        // This can move the middle bone off the exact solution, so the end bone is derived from
        // kept afterwards, and some twist may remain for another pass.
        AlignTwistAxis(skeleton, middleOnEntry, local.m_X[middle].q, middle);
        // The end bone gets the kept orientation back through the chain.
        ChainRotations(skeleton, local, scratch, end, middle);
        Store(scratch.m_X[end].q, kept);
        ChainGlobalToLocalRotation(skeleton, scratch, local, end, end);
    }
}

float4 LookAtStep(const xform& boneGlobal, const float4& referencePoint, const float4& referenceRotation,
                  const float4& axis, const float4& target, float weight)
{
    return ToFloat4(LookAtRotation(boneGlobal, Load(referencePoint), Load(referenceRotation), Load(axis), Load(target),
                                   weight));
}

float4 ClampLookAtTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight)
{
    if (human.m_Skeleton.IsNull())
        return target;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t head = HumanBoneNode(human, kHead);
    if (head < 0)
        return target;
    const __m128 eye = EyePoint(human, global, head);
    const __m128 toTarget = _mm_sub_ps(Load(target), eye);
    // The head looks along −y of its axes frame. The vector is as long as the way to the target,
    // so once turned it serves directly as the offset from the eye.
    const __m128 look = Rotate(AxesRotation(skeleton, global, head), _mm_set_ps(0, 0, -Length3(toTarget), 0));
    __m128 q = ShortestArc(look, toTarget);
    if (LaneW(q) < 0.0f)
        q = _mm_sub_ps(_mm_setzero_ps(), q);
    // w is the cosine of half the angle between look and target, so the limit is one too. A
    // clampWeight of 0 allows 180° and gives limit 0, which cuts nothing; 0.5 allows 90° and gives
    // cos 45° = 0.707.
    const float limit = poly::Cos((1.0f - clampWeight) * 180.0f * poly::kDegreesToRadians * 0.5f);
    const float w = LaneW(q);
    if (limit > w)
    {
        // Beyond the limit the target is drawn back towards the front, more so the farther off it
        // is: with limit 0.707 and w = 0.5, h is 0.29 and the new w 0.79. Since w is not negative
        // here and limit exceeds it, the division does not meet zero.
        const float h = (limit - w) / limit;
        q = WithW(Scale(q, 1.0f - h), limit + (1.0f - limit) * h);
    }
    return ToFloat4(_mm_add_ps(eye, Rotate(q, look)));
}

bool StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 float stretch, SkeletonPose& local, SkeletonPose& global)
{
    const __m128 t = Load(global.m_X[top].t), m = Load(global.m_X[middle].t), e = Load(global.m_X[end].t);
    const float length = Length3(_mm_sub_ps(m, t)) + Length3(_mm_sub_ps(e, m));
    const float reach = Length3(_mm_sub_ps(Load(target), t)) / length;
    if (!(reach > 1.0f - stretch))
        return false;
    // With stretch 0.05 the effect starts at 95 % of the limb's length and is full at 105 %; a
    // reach of 1 gives u = 0.5 and k = 1.0125. At stretch 0 the quotient is infinite, clamps to 1
    // and leaves k at 1.
    const float u = Clamp01((reach - (1.0f - stretch)) / (2.0f * stretch));
    const float k = 1.0f + stretch * u * u;
    Store(local.m_X[middle].t, Scale(Load(local.m_X[middle].t), k));
    Store(local.m_X[end].t, Scale(Load(local.m_X[end].t), k));
    return true;
}

void SolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& local, SkeletonPose& global)
{
    // Both entry rotations are kept for the weighting, because the solve itself aims for the full
    // goal.
    const __m128 topOnEntry = Load(local.m_X[top].q);
    const __m128 middleOnEntry = Load(local.m_X[middle].q);

    // Pre-bend: twist kept, the y muscle dropped, the bend cut to 90 %.
    const float4 values = AxesRotationToValues(skeleton, local, middle);
    AxesValuesToRotation(skeleton, local, float4{values.x, 0.0f, values.z * 0.9f, 0.0f}, middle);
    ChainLocalToGlobal(skeleton, local, global, end, middle);

    // Bend the middle joint to the angle that puts the end at the goal's distance.
    const __m128 topT = Load(global.m_X[top].t), middleT = Load(global.m_X[middle].t), endT = Load(global.m_X[end].t);
    const __m128 upper = _mm_sub_ps(middleT, topT), lower = _mm_sub_ps(endT, middleT);
    const float a2 = Dot3(upper, upper), b2 = Dot3(lower, lower), ab = Length3(upper) * Length3(lower);
    // Law of cosines for the angle at the middle joint: two segments of length 1 with the end
    // 1.414 away from the top give a cosine of 0, so 90°.
    auto interior = [&](float d) { return poly::Acos((a2 + b2 - d * d) / (2.0f * ab)); };
    const __m128 toGoal = _mm_sub_ps(Load(goal), topT);
    const float current = interior(Length3(_mm_sub_ps(endT, topT))), wanted = interior(Length3(toGoal));
    const __m128 normal = Cross(upper, lower);
    // A straight limb has no bend plane: the pre-bend is all there is.
    if (Dot3(normal, normal) > 0.0f)
    {
        // A positive turn about upper × lower closes the joint. Going from 120° to a wanted 90°
        // takes 30°, and h is the half angle of 15° that the quaternion needs.
        const float h = (current - wanted) * 0.5f;
        const __m128 bend = WithW(Scale(Normalize(MaskXYZ(normal)), poly::Sin(h)), poly::Cos(h));
        Store(global.m_X[middle].q, Normalize(QuatMul(bend, Load(global.m_X[middle].q))));
        ChainGlobalToLocal(skeleton, global, local, middle, middle);
    }
    // The joint is blended before the aiming step, so the top bone is aimed with the end where the
    // weighted bend really puts it.
    Store(local.m_X[middle].q, BlendRotation(middleOnEntry, Load(local.m_X[middle].q), weight));
    ChainLocalToGlobal(skeleton, local, global, end, middle);

    // Aim the top bone so that the end points at the goal.
    const __m128 reachNow = _mm_sub_ps(Load(global.m_X[end].t), topT);
    Store(global.m_X[top].q, Normalize(QuatMul(ShortestArc(reachNow, toGoal), Load(global.m_X[top].q))));
    ChainGlobalToLocal(skeleton, global, local, top, top);
    // The entry rotation fades with the fourth power: at weight 0.5 only 0.0625 of it is mixed
    // back in, at weight 1 none. After the store below, global no longer matches local for this
    // limb.
    const float keep = Power(1.0f - weight, 4.0f);
    Store(local.m_X[top].q, BlendRotation(Load(local.m_X[top].q), topOnEntry, keep));
}

void ApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                   float weight, SkeletonPose& local, SkeletonPose& global, float threshold)
{
    const __m128 topT = Load(global.m_X[top].t);
    const __m128 toMiddle = _mm_sub_ps(Load(global.m_X[middle].t), topT);
    const __m128 toEnd = _mm_sub_ps(Load(global.m_X[end].t), topT);
    const float reach = Length3(toEnd);
    if (reach == 0.0f)
        return;
    const __m128 axis = Scale(toEnd, 1.0f / reach);
    const __m128 toHint = _mm_sub_ps(Load(hint), topT);
    // h and o are the offsets of the middle joint and the hint at right angles to the line from
    // top to end. Turning h towards o is a turn about that line, so the end stays in place.
    const __m128 h = MaskXYZ(_mm_sub_ps(toMiddle, Scale(axis, Dot3(toMiddle, axis))));
    const __m128 o = MaskXYZ(_mm_sub_ps(toHint, Scale(axis, Dot3(toHint, axis))));
    const float hl = Length3(h), ol = Length3(o);
    if (hl == 0.0f || ol == 0.0f)
        return;
    const float e = threshold * (Length3(toMiddle) + Length3(_mm_sub_ps(Load(global.m_X[end].t), Load(global.m_X[middle].t))));
    if (!(hl > e))
        return;
    // A nearly straight limb has hardly any bend direction, so the hint fades in. With a limb
    // length of 1 and a threshold of 0.05, an offset up to 0.05 does nothing, 0.075 gives half the
    // weight and 0.1 all of it.
    const float w = hl > 2.0f * e ? weight : weight * (1.0f - (2.0f * e - hl) / e);
    const __m128 d = WithW(Scale(Cross(h, o), w), Dot3(h, o) + hl * ol);
    Store(global.m_X[top].q, Normalize(QuatMul(d, Load(global.m_X[top].q))));
    ChainGlobalToLocal(skeleton, global, local, top, top);
}

void ApplyGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local,
                       SkeletonPose& global, SkeletonPose& scratch)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    Limb limb;
    if (!LimbNodes(human, goal, limb))
        return;
    const int32_t parent = Parent(skeleton, limb.end);
    const __m128 parentQ = parent >= 0 ? Load(global.m_X[parent].q) : IdentityQ();
    // The wanted rotation is global, so the parent's global rotation must be current here.
    Store(local.m_X[limb.end].q, Normalize(QuatMul(Conjugate(parentQ), Load(rotation))));
    TransferTwistToParent(human, local, scratch, kLimbBones[goal][1], kLimbBones[goal][2], 1, 0.05f);
}

void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t hips = HumanBoneNode(human, kHips), spine = HumanBoneNode(human, kSpine), chest = HumanBoneNode(human, kChest);
    const int32_t neck = HumanBoneNode(human, kNeck), head = HumanBoneNode(human, kHead);
    // x limits the look-at angle; y weights spine and chest, z neck and head, w the eyes.
    const float clampWeight = Clamp01(pose.m_LookAtWeight.x), bodyWeight = Clamp01(pose.m_LookAtWeight.y);
    const float headWeight = Clamp01(pose.m_LookAtWeight.z), eyesWeight = Clamp01(pose.m_LookAtWeight.w);
    const __m128 up = _mm_set_ps(0, 0, 1, 0);

    if (head >= 0 && spine >= 0)
    {
        // The look-at reads global as it was handed in before composing anything, so on entry it
        // must match local for the spine and the head.
        float4 target = pose.m_LookAtPosition;
        if (clampWeight > 0.0f)
            target = ClampLookAtTarget(human, global, target, clampWeight);
        const __m128 t = Load(target);
        if (bodyWeight > 0.0f)
        {
            // With a chest the spine takes half the body weight and the chest then works on the
            // rest at the full weight; without one the spine takes it all.
            const __m128 d = LookAtRotation(global.m_X[spine], Load(global.m_X[head].t),
                                            AxesRotation(skeleton, global, head), up, t,
                                            chest >= 0 ? bodyWeight * 0.5f : bodyWeight);
            UpdateBone(skeleton, local, global, spine, d);
            if (chest >= 0)
            {
                // The spine's turn moved chest and head, and the chest's step measures from both.
                ChainLocalToGlobal(skeleton, local, global, head, spine);
                UpdateBone(skeleton, local, global, chest,
                           LookAtRotation(global.m_X[chest], Load(global.m_X[head].t),
                                          AxesRotation(skeleton, global, head), up, t, bodyWeight));
            }
        }
        if (headWeight > 0.0f)
        {
            ChainLocalToGlobal(skeleton, local, global, head, spine);
            if (neck >= 0)
                UpdateBone(skeleton, local, global, neck,
                           LookAtRotation(global.m_X[neck], EyePoint(human, global, head),
                                          AxesRotation(skeleton, global, head), up, t, headWeight * 0.5f));
            // Turning the head moves the eye point with it, so the aim is repeated from the new
            // position. The weight is squared: 0.5 makes each step use 0.25.
            for (int i = 0; i < 3; ++i)
            {
                UpdateBone(skeleton, local, global, head,
                           LookAtRotation(global.m_X[head], EyePoint(human, global, head),
                                          AxesRotation(skeleton, global, head), up, t, headWeight * headWeight));
                ChainLocalToGlobal(skeleton, local, global, head, head);
            }
        }
        if (eyesWeight > 0.0f)
            for (int32_t bone : {int32_t(kLeftEye), int32_t(kRightEye)})
            {
                const int32_t eye = HumanBoneNode(human, bone);
                if (eye < 0)
                    continue;
                ChainLocalToGlobal(skeleton, local, global, eye, spine);
                // An eye looks along +x of its axes frame, given as the opposite axis. It turns
                // about the very point it looks from, so one step is enough.
                UpdateBone(skeleton, local, global, eye,
                           LookAtRotation(global.m_X[eye], Load(global.m_X[eye].t), AxesRotation(skeleton, global, eye),
                                          _mm_set_ps(0, 0, 0, -1), t, eyesWeight));
            }
    }

    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        Limb limb;
        if (!LimbNodes(human, g, limb))
            continue;
        if (goal.m_WeightT > 0.0f)
        {
            const float w = Clamp01(goal.m_WeightT);
            ChainLocalToGlobal(skeleton, local, global, limb.end, hips);
            const __m128 endT = Load(global.m_X[limb.end].t);
            // The stretch is judged by the point that the weight asks for, while SolveLimb gets
            // the full goal and does its own weighting.
            const __m128 partWay = _mm_add_ps(endT, Scale(_mm_sub_ps(Load(goal.m_X.t), endT), w));
            const float stretch = w * (g < 2 ? human.m_LegStretch : human.m_ArmStretch);
            // The chain down from the hips was just composed: only a stretch makes it stale.
            if (StretchLimb(skeleton, limb.top, limb.middle, limb.end, ToFloat4(partWay), stretch, local, global))
                ChainLocalToGlobal(skeleton, local, global, limb.end, limb.top);
            SolveLimb(skeleton, limb.top, limb.middle, limb.end, goal.m_X.t, w, local, global);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            // SolveLimb leaves global behind its blended local rotations, so the limb is composed
            // again before the hint measures it.
            ChainLocalToGlobal(skeleton, local, global, limb.end, limb.top);
            ApplyLimbHint(skeleton, limb.top, limb.middle, limb.end, goal.m_HintT, Clamp01(goal.m_HintWeightT), local,
                          global, 0.05f);
        }
    }

    // Rotations have their own loop after positions and hints, since those turn the bones above
    // the hand or foot and would carry its orientation along.
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        Limb limb;
        if (!(goal.m_WeightR > 0.0f) || !LimbNodes(human, g, limb))
            continue;
        const float w = Clamp01(goal.m_WeightR);
        ChainLocalToGlobal(skeleton, local, global, limb.end, hips);
        // The goal's rotation is blended in the axes frame of the end bone; taking PostQ off again
        // gives the node rotation that ApplyGoalRotation works with.
        const __m128 r = BlendRotation(AxesRotation(skeleton, global, limb.end), Load(goal.m_X.q), w);
        const __m128 rotation = Normalize(QuatMul(r, Conjugate(PostQ(skeleton, limb.end))));
        ApplyGoalRotation(human, ToFloat4(rotation), g, local, global, scratch);
    }
}
} // namespace kinevo
