/*
 * Turns a clip's motion or root curves into the movement of one frame, and that movement into
 * linear and angular velocity. ComputeGenericRootMotion drives it: it finds the clip times,
 * samples the poses at the clip's start and stop and at the previous and current time, and hands
 * them to ComputeMotionDelta, which joins them across loop boundaries. The resulting delta is
 * divided by m_DeltaTime, so that field has to be set before the velocity functions run. Poses are
 * rigid transforms with unit rotations; the products here ignore scale and return the identity's.
 */
#include "Runtime/Animation/Kinevo/RootMotion.h"

#include <cmath>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"

namespace kinevo
{
namespace math
{
// Applies b in the frame of a: b's translation is turned by a's rotation before it is added.
// Normalising keeps rounding from building up when many products are chained, as in XFormCycles.
xform MotionMul(const xform& a, const xform& b)
{
    xform out = IdentityXForm();
    const __m128 aq = Load(a.q);
    Store(out.t, _mm_add_ps(Load(a.t), Rotate(aq, Load(b.t))));
    Store(out.q, NormalizeQuaternion(QuatMul(aq, Load(b.q))));
    return out;
}

// The pose b as seen from a, so that MotionMul(a, result) gives b back. The conjugate is the
// inverse only for a unit quaternion, so a.q must be normalised.
xform MotionInvMul(const xform& a, const xform& b)
{
    xform out = IdentityXForm();
    const __m128 inverse = Conjugate(Load(a.q));
    Store(out.t, Rotate(inverse, _mm_sub_ps(Load(b.t), Load(a.t))));
    Store(out.q, NormalizeQuaternion(QuatMul(inverse, Load(b.q))));
    return out;
}
} // namespace math

namespace
{
// First entries of the seven-wide runs in m_IndexArray: translation x, y, z, then rotation x, y,
// z, w. A negative entry means that the component has no curve.
constexpr int kMotionSlot = 0;
constexpr int kRootSlot = 7;
constexpr int kGoalSlot = 14;

// One bound component out of the seven is enough; SlotsToX fills in the rest.
bool HasSlots(const ClipMuscleConstant& constant, int first)
{
    for (int k = first; k < first + 7; ++k)
        if (constant.m_IndexArray[k] >= 0)
            return true;
    return false;
}

/// Seven slot values (missing ones as the identity's) into a transform with a unit rotation.
template <class ValueOf>
xform SlotsToX(const ClipMuscleConstant& constant, int first, ValueOf valueOf)
{
    // The last default is 1, the w of the identity rotation. A clip with only a z translation
    // curve therefore gives (0, 0, z) and no turn.
    float v[7] = {0, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 7; ++k)
        if (constant.m_IndexArray[first + k] >= 0)
            v[k] = valueOf(uint32_t(constant.m_IndexArray[first + k]));
    xform x = math::IdentityXForm();
    x.t = {v[0], v[1], v[2], 0};
    math::Store(x.q, math::NormalizeQuaternion(_mm_setr_ps(v[3], v[4], v[5], v[6])));
    return x;
}

// Without a clip, bound components read 0, while unbound ones still take the identity's value.
xform EvaluateSlotsX(const ClipMuscleConstant& constant, ClipMemory& memory, int first, float time)
{
    const Clip* clip = constant.m_Clip.Get();
    return SlotsToX(constant, first, [&](uint32_t curve) {
        return clip ? EvaluateClipCurve(*clip, time, memory, curve) : 0.0f;
    });
}

// Reads the poses at the ends of the clip from the stored start and stop values, so the curves
// need not be sampled. A curve index past the table, or a null table, reads as 0.
xform DeltaSlotsX(const ClipMuscleConstant& constant, int first, bool stop)
{
    return SlotsToX(constant, first, [&](uint32_t curve) {
        if (curve >= constant.m_ValueArrayDeltaCount || constant.m_ValueArrayDelta.IsNull())
            return 0.0f;
        const ValueDelta& delta = constant.m_ValueArrayDelta[curve];
        return stop ? delta.m_Stop : delta.m_Start;
    });
}

/// The rotation about the vertical axis by the clip's orientation offset, in degrees.
__m128 OrientationOffset(float degrees)
{
    const float theta = degrees * poly::kDegreesToRadians;
    const float pi = 3.14159265f, twoPi = 6.2831853f;
    // Wraps the angle to within half a turn, working on its magnitude and restoring the sign
    // afterwards. For 270 degrees, 4.712 + π is 1.25 turns; dropping the whole turn and
    // subtracting π leaves −1.571, which is −90 degrees.
    const float shifted = std::fabs(theta) + pi;
    float wrapped = shifted - twoPi * std::trunc(shifted / twoPi) - pi;
    if (theta < 0)
        wrapped = -wrapped;
    float half = wrapped * 0.5f;
    // Near half a turn the half angle reaches ±π/2, where the tangent has no finite value, so it
    // is held just inside.
    half = half < -poly::kHalfAngleLimit ? -poly::kHalfAngleLimit
                                         : half > poly::kHalfAngleLimit ? poly::kHalfAngleLimit : half;
    const float tangent = poly::Sin(half) / poly::Cos(half);
    // (0, tan, 0, 1) normalised is (0, sin, 0, cos) of the half angle with a positive w. The −90
    // degrees above have a tangent of −1 and give about (0, −0.707, 0, 0.707).
    return math::NormalizeQuaternion(_mm_setr_ps(0, tangent, 0, 1));
}

} // namespace

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasSlots(constant, kMotionSlot);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return HasSlots(constant, kRootSlot);
}

xform EvaluateMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return EvaluateSlotsX(constant, memory, kMotionSlot, time);
}

xform EvaluateRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return EvaluateSlotsX(constant, memory, kRootSlot, time);
}

// Goals follow the root's run, seven entries apiece: goal 1 reads entries 21 to 27.
xform EvaluateGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int32_t goal, float time)
{
    return EvaluateSlotsX(constant, memory, kGoalSlot + 7 * goal, time);
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlotsX(constant, kMotionSlot, false);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlotsX(constant, kMotionSlot, true);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlotsX(constant, kRootSlot, false);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlotsX(constant, kRootSlot, true);
}

// Keeps only the turn about the vertical y axis by dropping x and z and normalising what is left.
// The translation is unchanged.
xform TwistX(const xform& x)
{
    xform out = x;
    math::Store(out.q, math::NormalizeQuaternion(_mm_setr_ps(0, x.q.y, 0, x.q.w)));
    return out;
}

// Moves the poses into the frame chosen by the clip's options. transforms[0] must be the start
// pose, as it is the reference for the others, and count must be at least 1.
void ApplyRootOptions(const ClipMuscleConstant& constant, xform* const* transforms, int count)
{
    const xform& start = *transforms[0];
    // With the height option set, the start pose lands exactly on m_Level: for a level of 0.5 and
    // a start height of 2 the offset is −1.5, and a pose at 2.2 moves to 0.7. Without it the level
    // is simply added.
    float4 offset = {0, constant.m_Level, 0, 0};
    if (constant.m_KeepOriginalPositionY)
        offset.y = constant.m_Level - start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        offset.x = -start.t.x;
        offset.z = -start.t.z;
    }
    // The offset and r are complete before the loop because start refers to transforms[0], which
    // the loop changes first. With the orientation option, the start's own rotation is cancelled,
    // and the start pose ends with the offset rotation alone.
    __m128 r = OrientationOffset(constant.m_OrientationOffsetY);
    if (constant.m_KeepOriginalOrientation)
        r = math::NormalizeQuaternion(math::QuatMul(r, math::Conjugate(math::Load(start.q))));
    for (int i = 0; i < count; ++i)
    {
        xform* x = transforms[i];
        math::Store(x->t, _mm_add_ps(math::Load(x->t), math::Load(offset)));
        math::Store(x->q, math::NormalizeQuaternion(math::QuatMul(r, math::Load(x->q))));
    }

    // Runs after the shift, so the values copied are those of the adjusted start pose. A component
    // pinned to the start no longer differs between the poses and adds nothing to the delta.
    for (int i = 1; i < count; ++i)
    {
        xform* x = transforms[i];
        if (constant.m_LoopBlendOrientation)
            x->q = start.q;
        if (constant.m_LoopBlendPositionY)
            x->t.y = start.t.y;
        if (constant.m_LoopBlendPositionXZ)
        {
            x->t.x = start.t.x;
            x->t.z = start.t.z;
        }
    }
}

// Both calls use the same clip range, offset and speed, so the two cycle counts can be subtracted
// to find how many loop boundaries lie between the frames. Only the current time's wrapped value
// is kept.
MotionClipTimes ComputeMotionClipTimes(const ClipMuscleConstant& constant, const ClipMuscleInput& input)
{
    MotionClipTimes times;
    const float cycleOffset = constant.m_CycleOffset + input.m_CycleOffset;
    float unused;
    times.previous = ComputeClipTime(constant.m_LoopTime, input.m_PreviousTime, input.m_Time, constant.m_StartTime,
                                     constant.m_StopTime, cycleOffset, input.m_Speed, unused, times.previousCycles);
    times.current = ComputeClipTime(constant.m_LoopTime, input.m_Time, input.m_Time, constant.m_StartTime,
                                    constant.m_StopTime, cycleOffset, input.m_Speed, times.wrapped, times.currentCycles);
    return times;
}

// Finds the movement from previous to current, through the loop boundaries for a looping clip and
// directly otherwise, then strips the parts that the root options exclude.
xform ComputeMotionDelta(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const MotionClipTimes& times,
                         const xform& start, const xform& stop, const xform& previous, const xform& current,
                         bool rootRules)
{
    xform delta;
    if (constant.m_LoopTime)
    {
        const float crossed = times.currentCycles - times.previousCycles;
        // Composed one cycle at a time: a frame that skips more cycles than this is not motion.
        const float kMostCrossings = 4096.0f;
        const float magnitude = std::fabs(crossed);
        // The comparison also fails for NaN, which then takes the cap; the conversion to an
        // integer is thus never given a value it cannot hold.
        const uint32_t crossings = magnitude <= kMostCrossings ? uint32_t(magnitude) : uint32_t(kMostCrossings);
        const bool backwards = crossed < 0;
        // Playback leaves through the clip's start and re-enters at its end when either the cycle
        // count falls or the speed is negative, so start and stop swap roles. When both hold, the
        // two reversals cancel and the normal order stands.
        delta = backwards != (input.m_Speed < 0) ? ComputeLoopDeltaX(current, previous, stop, start, crossings)
                                                 : ComputeLoopDeltaX(current, previous, start, stop, crossings);
    }
    else if (input.m_PreviousTime == input.m_Time)
        delta = math::IdentityXForm();
    else
        delta = math::MotionInvMul(previous, current);

    // The rotation as its vector part over w: only the turn about the vertical survives for
    // root curves, and w comes out non-negative.
    const float w = delta.q.w == 0.0f ? poly::kZeroW : delta.q.w;
    const float inverseW = poly::Reciprocal(w);
    float4 v = {delta.q.x * inverseW, delta.q.y * inverseW, delta.q.z * inverseW, 1};
    if (rootRules)
    {
        v.x = v.z = 0;
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0;
        if (constant.m_LoopBlendOrientation)
            v.y = 0;
    }
    math::Store(delta.q, math::NormalizeQuaternion(math::Load(v)));
    return delta;
}

// Time is measured in clip lengths here, so it is scaled by the clip's duration and divided by the
// speed. Going from 0.25 to 0.5 in a 2 second clip at speed 2 takes 0.25 seconds. The result is
// negative when time runs backwards, and 0 at speed 0.
float ComputeMotionDeltaTime(const ClipMuscleConstant& constant, const ClipMuscleInput& input)
{
    return input.m_Speed == 0.0f ? 0.0f
                                 : (input.m_Time - input.m_PreviousTime) * (constant.m_StopTime - constant.m_StartTime) /
                                       std::fabs(input.m_Speed);
}

// Costs one product per extra cycle, which is why ComputeMotionDelta caps the crossings. A count
// of 0 or less gives the identity.
xform XFormCycles(const xform& cycle, int32_t count)
{
    xform result = math::IdentityXForm();
    for (int32_t i = 0; i < count; ++i)
        result = i == 0 ? cycle : math::MotionMul(result, cycle);
    return result;
}

xform ComputeLoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop,
                        uint32_t crossings)
{
    if (crossings == 0)
        return math::MotionInvMul(previous, current);
    // The rest of the previous cycle, the whole cycles between, the start of the current one.
    const xform cycle = math::MotionInvMul(start, stop);
    const xform rest = math::MotionInvMul(previous, stop);
    const xform between = XFormCycles(cycle, int32_t(crossings - 1));
    const xform begun = math::MotionInvMul(start, current);
    return math::MotionMul(math::MotionMul(rest, between), begun);
}

// The vector part's length is the sine of the half angle. A quarter turn about y in 0.5 seconds
// has a of 0.707 and an angle of 1.571, so the y velocity is about 3.14 radians per second. The
// sign of w is not looked at, so callers should pass a rotation with w not negative, as
// ComputeMotionDelta returns; otherwise the velocity points the opposite way.
void ComputeAngularVelocity(MotionOutput& output, const float4& rotation)
{
    float4 q;
    math::Store(q, math::NormalizeQuaternion(math::Load(rotation)));
    const float a = poly::Sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const float angle = 2.0f * poly::Asin(a);
    const float perAxis = a == 0.0f ? 0.0f : angle * poly::Reciprocal(a);
    const float perSecond = output.m_DeltaTime == 0.0f ? 0.0f : poly::Reciprocal(output.m_DeltaTime);
    const float scale = perAxis * perSecond;
    output.m_AngularVelocity = {q.x * scale, q.y * scale, q.z * scale, 0};
}

void ComputeAverageVelocity(MotionOutput& output, const xform& delta)
{
    const float perSecond = output.m_DeltaTime == 0.0f ? 0.0f : poly::Reciprocal(output.m_DeltaTime);
    math::Store(output.m_Velocity, _mm_mul_ps(math::Load(delta.t), _mm_set1_ps(perSecond)));
    output.m_Velocity.w = 0;
    ComputeAngularVelocity(output, delta.q);
}

void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output,
                              ClipMemory& memory)
{
    // Cleared before the early return, so a clip with neither kind of curve reports no motion. In
    // that case m_DeltaTime and the start and stop transforms keep their old values.
    output.m_Velocity = float4();
    output.m_AngularVelocity = float4();
    output.m_MotionX = math::IdentityXForm();
    const bool motion = HasMotionCurves(constant), root = HasRootCurves(constant);
    if (!motion && !root)
        return;

    const MotionClipTimes times = ComputeMotionClipTimes(constant, input);
    xform start, stop, previous, current;
    // Motion curves win when a clip has both kinds, and they are used as they are. Root poses are
    // first reduced to their turn about the vertical and then adjusted together, with start first
    // in the array as ApplyRootOptions requires.
    if (motion)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        previous = EvaluateMotionX(constant, memory, times.previous);
        current = EvaluateMotionX(constant, memory, times.current);
    }
    else
    {
        start = TwistX(GetRootStartX(constant));
        stop = TwistX(GetRootStopX(constant));
        previous = TwistX(EvaluateRootX(constant, memory, times.previous));
        current = TwistX(EvaluateRootX(constant, memory, times.current));
        xform* const all[4] = {&start, &stop, &previous, &current};
        ApplyRootOptions(constant, all, 4);
    }
    output.m_MotionX = current;
    output.m_MotionStartX = start;
    output.m_MotionStopX = stop;

    const xform delta = ComputeMotionDelta(constant, input, times, start, stop, previous, current, root);
    // Must come before ComputeAverageVelocity, which divides by this value.
    output.m_DeltaTime = ComputeMotionDeltaTime(constant, input);
    ComputeAverageVelocity(output, delta);
}
} // namespace kinevo
