/*
 * Turns muscle values into joint rotations of a skeleton and measures a posed body: its centre of
 * mass, its overall rotation and the hint points for its limbs. The muscle functions write into a
 * local pose, while the measuring functions read node transforms that must already share one
 * space, so the caller has to convert the pose between the two steps. Bone lookups go through
 * HumanBoneNode, which answers -1 for a bone the skeleton lacks. ResetHuman supplies the starting
 * state that the constructor of Human relies on.
 */
#include "Runtime/Animation/Kinevo/HumanBody.h"

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/MuscleSpace.h"

namespace kinevo
{
namespace
{
using namespace math;

} // namespace

// Muscle numbers per bone, in HumanBone order, for the x, y and z values given to
// AxesValuesToRotation; -1 means no muscle drives that axis. The left upper leg reads x from 20
// (twist), y from 19 (in-out) and z from 18 (front-back). The feet differ in that their twist sits
// in y, not x. Each of the 52 muscles occurs exactly once.
const int8_t kHumanBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31},
    {2, 1, 0},    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36},
    {47, 46, 45}, {40, -1, 39}, {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33},
    {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16},
};

// Expects the columns of a pure rotation, unit length and at right angles, and does not normalize
// them. Each branch first finds a quaternion component that is well away from zero and derives the
// other three by dividing by it, which avoids dividing by a value close to 0.
__m128 MatrixColumnsToQuaternion(const float4& c0, const float4& c1, const float4& c2)
{
    const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    const float trace = m00 + m11 + m22;
    float x, y, z, w;
    if (trace > 0.0f)
    {
        // Here s is 1 / (4w), so the differences are multiplied by it. The identity has trace 3,
        // giving s = 0.25, w = 1 and x = y = z = 0.
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        w = 0.25f / s;
        x = (m21 - m12) * s;
        y = (m02 - m20) * s;
        z = (m10 - m01) * s;
    }
    else if (m00 > m11 && m00 > m22)
    {
        // In this and the next two branches s is four times the largest component, so the other
        // terms are divided by it. A half turn about x has diagonal 1, -1, -1: s = 4, x = 1 and w
        // = 0.
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        w = (m21 - m12) / s;
        x = 0.25f * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
    }
    else if (m11 > m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        w = (m02 - m20) / s;
        x = (m01 + m10) / s;
        y = 0.25f * s;
        z = (m12 + m21) / s;
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        w = (m10 - m01) / s;
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25f * s;
    }
    // The intrinsic takes the highest lane first, so x ends up in the lowest lane.
    return _mm_set_ps(w, z, y, x);
}

namespace
{

/// The position of a bone's node; an absent bone reads as the origin.
__m128 BonePosition(const Human& human, const SkeletonPose& global, int32_t bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node < 0)
        return _mm_setzero_ps();
    return MaskXYZ(Load(global.m_X[node].t));
}

// Multiplies q on the right by the node's post-rotation, or by its conjugate, which is the inverse
// for a unit quaternion. A node without axes uses the identity, so q comes back merely normalized.
float4 PostRotate(const Human& human, int32_t node, const float4& q, bool conjugate)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const Axes* axes = skeleton ? GetNodeAxes(*skeleton, node) : nullptr;
    __m128 post = axes ? Load(axes->m_PostQ) : _mm_set_ps(1, 0, 0, 0);
    if (conjugate)
        post = Conjugate(post);
    return ToFloat4(Normalize(QuatMul(Load(q), post)));
}
} // namespace

// Gives -1 when there is no skeleton, the bone is unassigned or its node lies past the node count.
// A result of 0 or more therefore also proves that the skeleton pointer is not null. The bone
// argument itself is not checked and must be below kHumanBoneCount.
int32_t HumanBoneNode(const Human& human, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    const Skeleton* skeleton = human.m_Skeleton.Get();
    return skeleton && node >= 0 && uint32_t(node) < skeleton->m_Count ? node : -1;
}

void ResetHand(Hand& hand)
{
    for (int32_t& index : hand.m_HandBoneIndex)
        index = -1;
}

// Works on a Human whose contents are still undefined, since the constructor calls it. It sets the
// pointers to null without freeing what they referred to.
void ResetHuman(Human& human)
{
    human.m_RootX = IdentityXForm();
    human.m_Skeleton.Set(nullptr);
    human.m_SkeletonPose.Set(nullptr);
    human.m_LeftHand.Set(nullptr);
    human.m_RightHand.Set(nullptr);
    human.m_HandlesCount = 0;
    human.m_Handles.Set(nullptr);
    human.m_ColliderCount = 0;
    human.m_ColliderArray.Set(nullptr);
    for (int b = 0; b < kHumanBoneCount; ++b)
    {
        human.m_HumanBoneIndex[b] = -1;
        human.m_ColliderIndex[b] = -1;
        human.m_HumanBoneMass[b] = kHumanBoneMassWeights[b];
    }
    human.m_Scale = 1;
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 0.5f;
    human.m_ArmStretch = human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0;
    human.m_HasLeftHand = human.m_HasRightHand = human.m_HasTDoF = false;
    // Summed in single precision in bone order.
    float sum = 0;
    // The sum is finished before any mass is divided, as dividing along the way would change it.
    // With the default weights the hips become 12 / 82.5, about 0.145. Adding in another order
    // could change the last bits of the result.
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    for (float& mass : human.m_HumanBoneMass)
        mass /= sum;
}

// Fingers without a valid node are skipped and keep the rotation already in the pose.
void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& pose)
{
    // Stretch values per phalange: "1 Stretched", "2 Stretched", "3 Stretched".
    static const int kStretch[kPhalanxCount] = {0, 2, 3};
    for (int f = 0; f < kFingerCount; ++f)
        for (int k = 0; k < kPhalanxCount; ++k)
        {
            const int32_t node = hand.m_HandBoneIndex[HandBoneIndex(f, k)];
            if (node < 0 || uint32_t(node) >= skeleton.m_Count)
                continue;
            // For the index finger's last phalanx, f = 1 and k = 2, the node comes from entry 5
            // and the stretch from value 1 * 4 + 3 = 7.
            const float stretch = handPose.m_DoFArray[HandMuscleIndex(f, kStretch[k])];
            // Only the first phalanx can spread sideways; the other two just bend.
            const float spread = k == 0 ? handPose.m_DoFArray[HandMuscleIndex(f, 1)] : 0.0f;
            AxesValuesToRotation(skeleton, pose, float4{0.0f, spread, stretch, 0.0f}, node);
        }
}

float4 ApplyNodePostRotation(const Human& human, int32_t node, const float4& q)
{
    return PostRotate(human, node, q, false);
}

// Undoes ApplyNodePostRotation for the same node, apart from rounding and normalization.
float4 RemoveNodePostRotation(const Human& human, int32_t node, const float4& q)
{
    return PostRotate(human, node, q, true);
}

// An absent bone leaves the pose untouched. For a present one, axes without a muscle are passed as
// 0: the left foot gets x = 0, y = value 24 and z = value 23.
void HumanBoneMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node < 0)
        return;
    float values[3];
    for (int i = 0; i < 3; ++i)
    {
        const int muscle = kHumanBoneMuscles[bone][i];
        values[i] = muscle < 0 ? 0.0f : pose.m_DoFArray[muscle];
    }
    AxesValuesToRotation(*human.m_Skeleton.Get(), local, float4{values[0], values[1], values[2], 0.0f}, node);
}

void HumanPoseMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    // Starts after the hips, whose row holds no muscles; including them would pass three zeros for
    // the hips node and replace its rotation in the pose.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneMusclesToSkeleton(human, pose, local, bone);
    // The loop above needs no such test because HumanBoneNode finds no node without a skeleton,
    // but the hand code dereferences it directly.
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (!skeleton)
        return;
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandPoseToSkeletonPose(*human.m_LeftHand.Get(), *skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandPoseToSkeletonPose(*human.m_RightHand.Get(), *skeleton, pose.m_RightHandPose, local);
}

// Estimates where a bone's mass sits from joint positions, usually halfway to the next joint. The
// weights in each formula add up to 1, so the point moves with the body.
float4 HumanBoneMassPoint(const Human& human, const SkeletonPose& global, int32_t bone)
{
    auto X = [&](int32_t b) { return BonePosition(human, global, b); };
    auto present = [&](int32_t b) { return HumanBoneNode(human, b) >= 0; };
    const __m128 half = _mm_set1_ps(0.5f);
    switch (bone)
    {
    case kHips:
        return ToFloat4(_mm_mul_ps(_mm_add_ps(_mm_add_ps(X(kLeftUpperLeg), X(kRightUpperLeg)), X(kSpine)),
                                   _mm_set1_ps(0.33333334f)));
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    case kRightLowerLeg:
    case kLeftShoulder:
    case kRightShoulder:
    case kLeftUpperArm:
    case kRightUpperArm:
    case kLeftLowerArm:
    case kRightLowerArm:
        // Relies on the enum order: bone + 2 is the next joint on the same side, such as 11 + 2 =
        // 13 from left shoulder to left upper arm.
        return ToFloat4(_mm_mul_ps(_mm_add_ps(X(bone), X(bone + 2)), half));
    case kSpine:
        if (present(kChest))
            return ToFloat4(_mm_mul_ps(_mm_add_ps(X(kSpine), X(kChest)), half));
        // Without a chest the spine stands for the whole trunk, so its point moves up towards the
        // arms. With the spine at height 1.0 and both upper arms at 1.4 it lies at 0.1 + 0.45 *
        // 2.8 = 1.36.
        return ToFloat4(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.1f), X(kSpine)),
                                   _mm_mul_ps(_mm_set1_ps(0.45f), _mm_add_ps(X(kLeftUpperArm), X(kRightUpperArm)))));
    case kChest:
        // All three optional bones are needed for this average, because a missing one would read
        // as the origin and drag the point there. Otherwise the upper arms take their place.
        if (present(kNeck) && present(kLeftShoulder) && present(kRightShoulder))
            return ToFloat4(_mm_mul_ps(_mm_add_ps(_mm_add_ps(X(kChest), X(kNeck)),
                                                  _mm_add_ps(X(kLeftShoulder), X(kRightShoulder))),
                                       _mm_set1_ps(0.25f)));
        return ToFloat4(_mm_mul_ps(_mm_add_ps(_mm_add_ps(X(kChest), X(kLeftUpperArm)), X(kRightUpperArm)),
                                   _mm_set1_ps(0.33333334f)));
    case kNeck:
        return ToFloat4(_mm_mul_ps(_mm_add_ps(X(kNeck), X(kHead)), half));
    default:
        // Feet, toes, hands, head, eyes and jaw use the position of their own node.
        return ToFloat4(X(bone));
    }
}

float4 HumanCenterOfMass(const Human& human, const SkeletonPose& global)
{
    __m128 sum = _mm_setzero_ps();
    float total = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (HumanBoneNode(human, bone) < 0)
            continue;
        const float mass = human.m_HumanBoneMass[bone];
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(mass), Load(HumanBoneMassPoint(human, global, bone))));
        total += mass;
    }
    // Divides by the mass actually counted, so absent bones do not pull the result towards the
    // origin. Masses 0.3 at height 1 and 0.1 at height 2 give 0.5 / 0.4 = 1.25.
    return ToFloat4(_mm_mul_ps(sum, _mm_set1_ps(poly::Reciprocal(total))));
}

// Builds a body frame from the hip and shoulder joints, then expresses it relative to m_RootX.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global)
{
    auto X = [&](int32_t b) { return BonePosition(human, global, b); };
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 shoulders = _mm_mul_ps(_mm_add_ps(X(kLeftUpperArm), X(kRightUpperArm)), half);
    const __m128 hips = _mm_mul_ps(_mm_add_ps(X(kLeftUpperLeg), X(kRightUpperLeg)), half);
    const __m128 rise = _mm_sub_ps(shoulders, hips);
    // Adding the hip and shoulder spans lets both steer the sideways axis, the wider one more
    // strongly, so a twisted trunk gets a direction in between.
    const __m128 across = _mm_add_ps(_mm_sub_ps(X(kRightUpperLeg), X(kLeftUpperLeg)),
                                     _mm_sub_ps(X(kRightUpperArm), X(kLeftUpperArm)));
    const __m128 forward = Cross(across, rise);
    // Without legs and arms that span the body it has no frame of its own: the root's, not NaN.
    const float kTiny = 1e-12f;
    // These are squared lengths, so the limit stands for a length of 1e-6. The cross product is
    // tested too because it vanishes when the two directions are parallel, even if both are long.
    if (_mm_cvtss_f32(Dot4(rise, rise)) < kTiny || _mm_cvtss_f32(Dot4(across, across)) < kTiny ||
        _mm_cvtss_f32(Dot4(forward, forward)) < kTiny)
        return float4{0, 0, 0, 1};
    const __m128 up = Normalize(rise);
    const __m128 right = Normalize(across);
    // The sideways axis need not be at right angles to up. Taking z from both and then x from up
    // and z gives a square frame that keeps up exactly.
    const __m128 z = Normalize(Cross(right, up));
    const __m128 x = Cross(up, z);
    const __m128 q = MatrixColumnsToQuaternion(ToFloat4(x), ToFloat4(up), ToFloat4(z));
    // Multiplying by the conjugate removes the root's rotation, so a body frame equal to m_RootX.q
    // yields the identity.
    return ToFloat4(Normalize(QuatMul(q, Conjugate(Load(human.m_RootX.q)))));
}

// Constant unit quaternions in x, y, z, w order, with goals numbered as in kGoalBones: 0 and 1 are
// the legs, 2 the left arm. The default covers 3, the right arm, and any other value.
float4 HumanGoalAxisRotation(int32_t goal)
{
    switch (goal)
    {
    case 0:
    case 1: return float4{0.5f, -0.5f, 0.5f, 0.5f};
    case 2: return float4{0.707107f, 0.0f, 0.707107f, 0.0f};
    default: return float4{0.0f, 0.707107f, 0.0f, 0.707107f};
    }
}

// For an arm the hint is simply the elbow. For a leg it is the knee, shifted against the y axis of
// the foot's post-rotated frame.
float4 HumanGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    static const int32_t kGoalBones[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                             {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                             {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                             {kRightUpperArm, kRightLowerArm, kRightHand}};
    // The mask keeps the row within 0 to 3.
    const int32_t* bones = kGoalBones[goal & 3];
    const __m128 middle = BonePosition(human, global, bones[1]);
    if (goal >= 2)
        return ToFloat4(middle);
    const int32_t end = HumanBoneNode(human, bones[2]);
    // A missing foot counts as unrotated.
    const float4 endRotation = end < 0 ? float4{0, 0, 0, 1} : global.m_X[end].q;
    const __m128 q = Load(ApplyNodePostRotation(human, end, endRotation));
    const __m128 along = Rotate(q, _mm_set_ps(0, 0, 1, 0));
    // The shift grows with the body: at scale 1 with an unrotated foot frame, the hint lies 0.25
    // below the knee along y.
    return ToFloat4(_mm_sub_ps(middle, _mm_mul_ps(_mm_set1_ps(0.25f * human.m_Scale), along)));
}
} // namespace kinevo
