/*
 * Turns the evaluated curves of a humanoid clip into a pose relative to the clip's motion, and
 * derives the motion's delta, the match target and the foot speeds. EvaluatePreviousHumanX has to
 * run first: it fills the output's previous transforms, which ComputeHumanClipMotion reads and
 * partly rewrites. That method then reads the pose through the slot table, finds the motion at the
 * start, stop, previous, current and target times, blends the loop seam into the pose, and makes
 * pose and target relative to the current motion. Mirroring comes after that, and the foot speeds
 * last.
 */
#include "Runtime/Animation/Kinevo/HumanClipMotion.h"

#include <cmath>
#include <utility>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"

namespace kinevo
{
namespace
{
using namespace math;

// First slot of each block in m_IndexArray, in the order of the human curve names: the root at 7
// to 13, four goals of seven values from 14, 52 muscles from 42, 20 finger values per hand from 94
// and 114, and seven xyz triples from 134 to 154.
constexpr int kRootSlot = 7;
constexpr int kGoalSlot = 14;
constexpr int kMuscleSlot = 42;
constexpr int kLeftHandSlot = 94;
constexpr int kRightHandSlot = 114;
constexpr int kTDoFSlot = 134;
// Cycles a target may lie ahead: composed one at a time, so a hostile target time cannot hang.
constexpr float kMostTargetCycles = 4096.0f;

/// Seven slot values into a transform; missing ones read as the identity's.
template <class ValueOf>
void SlotsToX(const ClipMuscleConstant& constant, int first, ValueOf valueOf, xform& x)
{
    float v[7] = {0, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 7; ++k)
        if (constant.m_IndexArray[first + k] >= 0)
            v[k] = valueOf(constant.m_IndexArray[first + k]);
    // The scale is not written here, so a caller that needs one sets it, as PoseFromSlots does for
    // the root. Normalising covers rotations whose components come from separately interpolated
    // curves or are only partly present.
    x.t = {v[0], v[1], v[2], 0};
    Store(x.q, NormalizeQuaternion(_mm_setr_ps(v[3], v[4], v[5], v[6])));
}

template <class ValueOf>
void PoseFromSlots(const ClipMuscleConstant& constant, ValueOf valueOf, HumanPose& pose)
{
    auto value = [&](int slot) {
        const int32_t curve = constant.m_IndexArray[slot];
        return curve >= 0 ? valueOf(curve) : 0.0f;
    };
    SlotsToX(constant, kRootSlot, valueOf, pose.m_RootX);
    pose.m_RootX.s = {1, 1, 1, 1};
    for (int g = 0; g < kHumanGoalCount; ++g)
        SlotsToX(constant, kGoalSlot + 7 * g, valueOf, pose.m_GoalArray[g].m_X);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = value(kMuscleSlot + i);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = value(kLeftHandSlot + i);
        pose.m_RightHandPose.m_DoFArray[i] = value(kRightHandSlot + i);
    }
    for (int j = 0; j < kHumanTDoFCount; ++j)
    {
        const int first = kTDoFSlot + 3 * j;
        pose.m_TDoFArray[j] = {value(first), value(first + 1), value(first + 2), 0};
    }
}

/// A stored rotation of zero length (a zero-filled delta pose) reads as the identity.
xform SoundX(const xform& x)
{
    xform out = x;
    if (x.q.x == 0 && x.q.y == 0 && x.q.z == 0 && x.q.w == 0)
        out.q = {0, 0, 0, 1};
    out.s = {1, 1, 1, 1};
    return out;
}

xform InverseX(const xform& x)
{
    return MotionInvMul(x, IdentityXForm());
}

/// The share weight of a delta transform, as the pose weighting takes it.
xform WeightX(const xform& x, float weight)
{
    // Scaling x, y and z but not w scales the tangent of the half angle. With weight 0.5, (0, 0.6,
    // 0, 0.8) becomes (0, 0.3, 0, 0.8) before normalising, so the tangent drops from 0.75 to
    // 0.375.
    xform out = IdentityXForm();
    Store(out.t, _mm_mul_ps(Load(x.t), _mm_set1_ps(weight)));
    Store(out.q, Normalize(_mm_mul_ps(Load(x.q), _mm_set_ps(1.0f, weight, weight, weight))));
    return out;
}

void LowerTo(xform& x, float a, float b)
{
    // Only ever lowers: with y at 1.0 and feet at 0.1 and 0.3 the result is 0.1, while feet above
    // y leave it unchanged.
    x.t.y = std::fmin(x.t.y, std::fmin(a, b));
}

/// t.x negated and q = (x, −y, −z, w)·correction; a zero correction only reflects.
void MirrorX(xform& x, __m128 correction, bool corrected)
{
    // The arguments run from w down to x, so the sign bits land on z and y; the xor then negates
    // just those two.
    const __m128 reflect = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), 0));
    x.t.x = -x.t.x;
    const __m128 q = _mm_xor_ps(Load(x.q), reflect);
    Store(x.q, corrected ? QuatMul(q, correction) : q);
}

// As quaternions these are half turns, about Y for the feet and about Z for the hands.
const __m128 kFootCorrection = _mm_setr_ps(0, 1, 0, 0);
const __m128 kHandCorrection = _mm_setr_ps(0, 0, 1, 0);

/// speed of translation and of rotation from the previous foot to the current one.
void FootSpeed(const xform& delta, const xform& foot, const xform& previousFoot, float deltaTime, float& speedT,
               float& speedQ)
{
    // Both feet are relative to their own motion frame; delta carries the current one into the
    // previous frame, so a foot planted in the world yields no movement. The caller must rule out
    // a zero deltaTime.
    const xform moved = MotionInvMul(previousFoot, MotionMul(delta, foot));
    const float4& t = moved.t;
    speedT = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) / deltaTime;
    const float w = moved.q.w == 0.0f ? poly::kZeroW : moved.q.w;
    // Each axis is turned into an angle on its own. A quarter turn about Y has y = w = 0.7071, so
    // ay is 2·atan(1) = 1.5708 radians, or 3.14 per second over half a second. The ratio to w
    // makes q and −q give the same speed.
    const float ax = 2.0f * std::atan(moved.q.x / w), ay = 2.0f * std::atan(moved.q.y / w),
                az = 2.0f * std::atan(moved.q.z / w);
    speedQ = std::sqrt(ax * ax + ay * ay + az * az) / deltaTime;
}
} // namespace

void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose)
{
    PoseFromSlots(constant, [&](int32_t curve) { return uint32_t(curve) < count ? values[curve] : 0.0f; }, pose);
}

void HumanPoseFromValueDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose)
{
    PoseFromSlots(constant, [&](int32_t curve) {
        const bool stored = uint32_t(curve) < constant.m_ValueArrayDeltaCount && !constant.m_ValueArrayDelta.IsNull();
        return stored ? constant.m_ValueArrayDelta[curve].m_Start : 0.0f;
    }, pose);
}

void HumanClipReferencePose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    if (constant.m_ValueArrayReferencePose.IsNull())
    {
        HumanPoseFromValueDeltaStart(constant, pose);
        return;
    }
    const uint32_t count = constant.m_ValueArrayReferencePoseCount;
    const float* reference = constant.m_ValueArrayReferencePose.Get();
    PoseFromSlots(constant, [&](int32_t curve) { return uint32_t(curve) < count ? reference[curve] : 0.0f; }, pose);
}

void EvaluatePreviousHumanX(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output,
                            ClipMemory& memory)
{
    const float time = ComputeMotionClipTimes(constant, input).previous;
    output.m_PrevMotionX = EvaluateMotionX(constant, memory, time);
    output.m_PrevBodyX = EvaluateRootX(constant, memory, time);
    // The feet are kept relative to the body here. ComputeHumanClipMotion rewrites them relative
    // to the motion, so this must run again before each further call, or that conversion would be
    // applied twice.
    output.m_PrevLeftFootX = EvaluateGoalX(constant, memory, 0, time);
    output.m_PrevRightFootX = EvaluateGoalX(constant, memory, 1, time);
}

void ComputeHumanClipMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                            uint32_t count, MotionOutput& output, HumanPose& pose, ClipMemory& memory)
{
    const MotionClipTimes times = ComputeMotionClipTimes(constant, input);
    // Mirroring asked for by both the clip and the input cancels out.
    const bool mirror = constant.m_Mirror != input.m_Mirror;
    const bool loopBlend = constant.m_LoopTime && constant.m_LoopBlend;
    const bool motionCurves = HasMotionCurves(constant);

    HumanPoseFromValues(constant, values, count, pose);
    // A copy, because the seam blend below changes pose.m_RootX while the motion, the goals and
    // the final root still need the unblended body.
    const xform body = pose.m_RootX;
    const xform previousBody = output.m_PrevBodyX;
    // The delta pose leads from the stop to the start, so the start times its inverse is the body
    // at the stop. With no rotation, a start at z = 0 and a delta of −2 put the stop at z = 2.
    const xform stopBody = MotionMul(constant.m_StartX, InverseX(SoundX(constant.m_DeltaPose.m_RootX)));
    const xform stopGoal[2] = {SoundX(constant.m_DeltaPose.m_GoalArray[0].m_X),
                               SoundX(constant.m_DeltaPose.m_GoalArray[1].m_X)};

    // The target's clip time; the stop itself belongs to the cycle it ends.
    const float tau = input.m_TargetTime;
    const bool atStop = tau == 1.0f;
    const float cycleOffset = constant.m_CycleOffset + input.m_CycleOffset;
    // Values for the exact stop, where the whole seam share applies. A cycle offset of 0 gives
    // ceil(1) − 1 = 0 cycles, and 0.25 gives ceil(1.25) − 1 = 1.
    float targetWrapped = 1, targetCycles = std::ceil(1.0f + cycleOffset) - 1.0f;
    float targetTime = constant.m_StopTime;
    if (!atStop)
        targetTime = ComputeClipTime(constant.m_LoopTime, tau, constant.m_StartTime, constant.m_StopTime, cycleOffset,
                                     input.m_Speed, targetWrapped, targetCycles);
    const xform targetBody = atStop ? stopBody : EvaluateRootX(constant, memory, targetTime);

    xform start, stop, previous, current, targetMotion;
    if (motionCurves)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        previous = output.m_PrevMotionX;
        current = EvaluateMotionX(constant, memory, times.current);
        targetMotion = atStop ? stop : EvaluateMotionX(constant, memory, targetTime);
    }
    else
    {
        start = TwistX(constant.m_StartX);
        stop = TwistX(stopBody);
        previous = TwistX(previousBody);
        current = TwistX(body);
        targetMotion = TwistX(targetBody);
        if (constant.m_HeightFromFeet)
        {
            const xform& startX = constant.m_StartX;
            LowerTo(start, MotionMul(startX, constant.m_LeftFootStartX).t.y,
                    MotionMul(startX, constant.m_RightFootStartX).t.y);
            // The feet at the stop are not stored: each is the start foot times the inverse of its
            // goal delta, placed by the body at the stop.
            LowerTo(stop, MotionMul(MotionMul(stopBody, constant.m_LeftFootStartX), InverseX(stopGoal[0])).t.y,
                    MotionMul(MotionMul(stopBody, constant.m_RightFootStartX), InverseX(stopGoal[1])).t.y);
            LowerTo(previous, MotionMul(previousBody, output.m_PrevLeftFootX).t.y,
                    MotionMul(previousBody, output.m_PrevRightFootX).t.y);
            LowerTo(current, MotionMul(body, pose.m_GoalArray[0].m_X).t.y,
                    MotionMul(body, pose.m_GoalArray[1].m_X).t.y);
            if (!atStop)
            {
                const float left = MotionMul(targetBody, EvaluateGoalX(constant, memory, 0, targetTime)).t.y;
                const float right = MotionMul(targetBody, EvaluateGoalX(constant, memory, 1, targetTime)).t.y;
                targetMotion.t.y = std::fmin(targetMotion.t.y, std::fmax(left, right));
            }
        }
        // At the stop the target is left out and copied from stop afterwards, so it takes over
        // both the height lowered to the feet and the root options already applied.
        xform* const all[5] = {&start, &stop, &previous, &current, &targetMotion};
        ApplyRootOptions(constant, all, atStop ? 4 : 5);
        if (atStop)
            targetMotion = stop;
        output.m_PlanarMotionWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The target, carried forward by the whole cycles it lies ahead when the seam is blended.
    const int32_t index = input.m_TargetIndex < 0 ? 0 : input.m_TargetIndex > 5 ? 5 : input.m_TargetIndex;
    // Index 0 is the motion, 1 the body and 2 to 5 are goals 0 to 3. Flipping the lowest bit swaps
    // left and right: index 2 under mirroring reads goal 1, whose transform is reflected into the
    // left foot further down.
    const int32_t targetGoal = index >= 2 ? ((index - 2) ^ (mirror ? 1 : 0)) : 0;
    xform target = index == 0 ? targetMotion : index == 1 ? targetBody
                                                          : MotionMul(targetBody, EvaluateGoalX(constant, memory,
                                                                                                targetGoal, targetTime));
    if (loopBlend)
    {
        // A target in cycle 2 seen from cycle 0 is 2 ahead; one in the same or an earlier cycle is
        // carried by nothing. Clamping before the cast keeps the conversion within int32_t.
        const float ahead = targetCycles - times.currentCycles;
        // A NaN target time carries nothing.
        const int32_t cycles = !(ahead >= 1.0f)           ? 0
                               : ahead > kMostTargetCycles ? int32_t(kMostTargetCycles)
                                                           : int32_t(ahead);
        target = MotionMul(target, XFormCycles(MotionInvMul(start, stop), cycles));
        // A goal target gets the seam share for its own time, to agree with the goals of the
        // blended pose.
        if (index >= 2)
            target = MotionMul(target, WeightX(SoundX(constant.m_DeltaPose.m_GoalArray[targetGoal].m_X), targetWrapped));
    }

    if (loopBlend)
    {
        // The share grows with the wrapped time, so the pose near the stop takes on the whole
        // stop-to-start delta and meets the start pose. The clip constant is copied because the
        // weighting writes into it.
        HumanPose share = constant.m_DeltaPose;
        share.m_RootX = SoundX(share.m_RootX);
        for (HumanGoal& goal : share.m_GoalArray)
            goal.m_X = SoundX(goal.m_X);
        HumanPoseWeight(share, share, times.wrapped);
        HumanPoseAdd(pose, pose, share);
    }

    // The pose relative to the motion; the root from before the blend keeps no share of it.
    InvMul(current, body, pose.m_RootX);
    // Goals come in relative to the body: body times goal places them in the clip, and taking out
    // the current motion puts them in the root's frame. Unlike the root, they keep their seam
    // share.
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        xform world;
        Mul(body, goal.m_X, world);
        InvMul(current, world, goal.m_X);
    }
    output.m_PrevLeftFootX = MotionInvMul(previous, MotionMul(previousBody, output.m_PrevLeftFootX));
    output.m_PrevRightFootX = MotionInvMul(previous, MotionMul(previousBody, output.m_PrevRightFootX));
    output.m_MotionX = current;

    // Delta and target are derived from unmirrored transforms and reflected afterwards; mirroring
    // any input earlier would mix the two spaces.
    xform delta = ComputeMotionDelta(constant, input, times, start, stop, previous, current, !motionCurves);
    target = MotionInvMul(current, target);
    if (mirror)
    {
        HumanPoseMirror(pose);
        MirrorX(delta, kFootCorrection, false);
        // The mirrored left foot is the reflected right one, so they change places first.
        std::swap(output.m_PrevLeftFootX, output.m_PrevRightFootX);
        MirrorX(output.m_PrevLeftFootX, kFootCorrection, true);
        MirrorX(output.m_PrevRightFootX, kFootCorrection, true);
        // Motion and body targets (0 and 1) are only reflected; feet (2 and 3) and hands (4 and 5)
        // also get their half turn.
        MirrorX(target, index <= 3 ? kFootCorrection : kHandCorrection, index >= 2);
    }
    output.m_TargetX = target;

    output.m_DeltaTime = ComputeMotionDeltaTime(constant, input);
    ComputeAverageVelocity(output, delta);

    // No time has passed, so the speeds are set to 0 instead of dividing by it.
    if (output.m_DeltaTime == 0.0f)
    {
        output.m_LeftFootSpeedT = output.m_LeftFootSpeedQ = 0;
        output.m_RightFootSpeedT = output.m_RightFootSpeedQ = 0;
        return;
    }
    // Goals, previous feet and delta are all relative to the motion and mirrored alike by now,
    // which FootSpeed relies on.
    FootSpeed(delta, pose.m_GoalArray[0].m_X, output.m_PrevLeftFootX, output.m_DeltaTime, output.m_LeftFootSpeedT,
              output.m_LeftFootSpeedQ);
    FootSpeed(delta, pose.m_GoalArray[1].m_X, output.m_PrevRightFootX, output.m_DeltaTime, output.m_RightFootSpeedT,
              output.m_RightFootSpeedQ);
}
} // namespace kinevo
