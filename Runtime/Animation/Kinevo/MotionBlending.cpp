/*
 * Combines the root motion of several sources into one MotionOutput, either as a weighted sum or
 * as a layer laid over an existing result. A sum takes three steps in order:
 * ClearMotionOutputForAccumulate, one AccumulateMotionOutput per input, then FinishMotionOutput
 * with the total of the weights. Each step builds its own Groups from the flags and mask, so they
 * must be the same throughout, or some fields are summed but not finished. The delta functions at
 * the end turn velocities back into a step over m_DeltaTime, which copying, summing and layering
 * leave as it was.
 */
#include "Runtime/Animation/Kinevo/MotionBlending.h"

#include <cmath>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"

namespace kinevo
{
namespace
{
using math::Load;
using math::Store;

// The mask is three 32-bit words, so bit must lie in 0 to 95. The left foot's bit 53 is found in
// word1 at position 21 (53 / 32 = 1, 53 % 32 = 21).
bool MaskBit(const HumanPoseMask& mask, int bit)
{
    const uint32_t words[3] = {mask.word0, mask.word1, mask.word2};
    return (words[bit / 32] >> (bit % 32)) & 1u;
}

/// Which field groups an operation touches.
struct Groups
{
    bool common, generic, body, leftFoot, rightFoot, humanoidTail;

    Groups(bool isGeneric, bool isHumanoid, const HumanPoseMask& mask)
    {
        // The root bit counts only for humanoids. Generic motion passes through common and generic
        // whatever the mask says, while a humanoid with the root bit clear and no generic flag
        // keeps its velocities and gravity weight untouched.
        const bool root = isHumanoid && MaskBit(mask, kMotionMaskRootBit);
        common = isGeneric || root;
        generic = isGeneric;
        body = root;
        leftFoot = isHumanoid && MaskBit(mask, kMotionMaskLeftFootBit);
        rightFoot = isHumanoid && MaskBit(mask, kMotionMaskRightFootBit);
        humanoidTail = isHumanoid;
    }

    /// The transforms of the selected groups of two outputs side by side, in group order.
    template <class A, class B, class Fn>
    void ForEachTransform(A& a, B& b, Fn fn) const
    {
        if (generic)
        {
            fn(a.m_MotionX, b.m_MotionX);
            fn(a.m_MotionStartX, b.m_MotionStartX);
            fn(a.m_MotionStopX, b.m_MotionStopX);
        }
        if (body)
        {
            fn(a.m_PrevBodyX, b.m_PrevBodyX);
            fn(a.m_TargetX, b.m_TargetX);
        }
        if (leftFoot)
            fn(a.m_PrevLeftFootX, b.m_PrevLeftFootX);
        if (rightFoot)
            fn(a.m_PrevRightFootX, b.m_PrevRightFootX);
    }
};

__m128 Lerp(__m128 a, __m128 b, float w)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w), _mm_sub_ps(b, a)));
}

float Lerp(float a, float b, float w)
{
    return a + w * (b - a);
}

// Foot speeds are not weighted: the faster source wins, even at a small weight. fmax also returns
// the other operand when one is NaN.
void TakeLargerFootSpeeds(MotionOutput& a, const MotionOutput& b)
{
    a.m_LeftFootSpeedT = std::fmax(a.m_LeftFootSpeedT, b.m_LeftFootSpeedT);
    a.m_LeftFootSpeedQ = std::fmax(a.m_LeftFootSpeedQ, b.m_LeftFootSpeedQ);
    a.m_RightFootSpeedT = std::fmax(a.m_RightFootSpeedT, b.m_RightFootSpeedT);
    a.m_RightFootSpeedQ = std::fmax(a.m_RightFootSpeedQ, b.m_RightFootSpeedQ);
}
} // namespace

void ResetMotionOutput(MotionOutput& output)
{
    output.m_DeltaTime = 0;
    output.m_Velocity = float4();
    output.m_AngularVelocity = float4();
    for (xform* x : {&output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_PrevBodyX,
                     &output.m_PrevLeftFootX, &output.m_PrevRightFootX, &output.m_TargetX})
        *x = math::IdentityXForm();
    output.m_GravityWeight = 0;
    output.m_PlanarMotionWeight = 0;
}

// Prepares the zero start of a sum. The quaternions are all zero rather than identity, so they are
// no rotations until FinishMotionOutput normalises them. Scale starts at 1 because accumulation
// never adds to it, and m_DeltaTime is kept.
void ClearMotionOutputForAccumulate(MotionOutput& output)
{
    output.m_Velocity = float4();
    output.m_AngularVelocity = float4();
    for (xform* x : {&output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_PrevBodyX,
                     &output.m_PrevLeftFootX, &output.m_PrevRightFootX, &output.m_TargetX})
    {
        x->t = float4();
        x->q = float4();
        x->s = {1, 1, 1, 1};
    }
    output.m_GravityWeight = 0;
    output.m_PlanarMotionWeight = 0;
    output.m_LeftFootSpeedT = output.m_LeftFootSpeedQ = output.m_RightFootSpeedT = output.m_RightFootSpeedQ = 0;
}

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool generic, bool humanoid,
                      const HumanPoseMask& mask)
{
    const Groups groups(generic, humanoid, mask);
    if (groups.common)
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    // Only the selected transforms are overwritten; the others keep what the destination held.
    groups.ForEachTransform(destination, source, [](xform& to, const xform& from) { to = from; });
    if (groups.humanoidTail)
    {
        destination.m_PlanarMotionWeight = source.m_PlanarMotionWeight;
        destination.m_LeftFootSpeedT = source.m_LeftFootSpeedT;
        destination.m_LeftFootSpeedQ = source.m_LeftFootSpeedQ;
        destination.m_RightFootSpeedT = source.m_RightFootSpeedT;
        destination.m_RightFootSpeedQ = source.m_RightFootSpeedQ;
    }
}

void AccumulateMotionOutput(MotionOutput& accumulator, const MotionOutput& input, bool generic, bool humanoid,
                            const HumanPoseMask& mask, float weight)
{
    const Groups groups(generic, humanoid, mask);
    const __m128 w = _mm_set1_ps(weight);
    if (groups.common)
    {
        Store(accumulator.m_Velocity, _mm_add_ps(Load(accumulator.m_Velocity), _mm_mul_ps(w, Load(input.m_Velocity))));
        Store(accumulator.m_AngularVelocity,
              _mm_add_ps(Load(accumulator.m_AngularVelocity), _mm_mul_ps(w, Load(input.m_AngularVelocity))));
        accumulator.m_GravityWeight += weight * input.m_GravityWeight;
    }
    groups.ForEachTransform(accumulator, input, [&](xform& a, const xform& in) {
        Store(a.t, _mm_add_ps(Load(a.t), _mm_mul_ps(w, Load(in.t))));
        // q and −q are the same rotation, so the weighted term is matched in sign to the running
        // sum; two near-equal rotations stored with opposite signs would otherwise cancel.
        const __m128 sum = Load(a.q), q = Load(in.q);
        Store(a.q, _mm_add_ps(sum, math::AlignSign(_mm_mul_ps(w, q), q, sum)));
    });
    if (groups.humanoidTail)
    {
        accumulator.m_PlanarMotionWeight += weight * input.m_PlanarMotionWeight;
        TakeLargerFootSpeeds(accumulator, input);
    }
}

void FinishMotionOutput(MotionOutput& accumulator, bool generic, bool humanoid, const HumanPoseMask& mask,
                        float totalWeight)
{
    // Only the gravity and planar weights are divided by the total, which makes them averages.
    // Velocities and translations stay plain weighted sums, so a total below 1 gives
    // proportionally less motion. A total of 0 skips the divisions.
    const Groups groups(generic, humanoid, mask);
    if (groups.common && totalWeight > 0)
        accumulator.m_GravityWeight /= totalWeight;
    // With a total of 0.6, 0.4 is added to each quaternion's w before normalising, which pulls the
    // rotation toward identity. A total of 1.5 gives −0.5, clamped to 0. With nothing accumulated
    // the sum is (0, 0, 0, 1), so there is still a valid length to divide by.
    float missing = 1.0f - totalWeight;
    missing = missing < 0 ? 0 : missing > 1 ? 1 : missing;
    const __m128 identityShare = _mm_setr_ps(0, 0, 0, missing);
    // The accumulator is passed on both sides because the visitor takes pairs; the second one is
    // ignored.
    groups.ForEachTransform(accumulator, accumulator, [&](xform& a, const xform&) {
        Store(a.q, math::NormalizeQuaternion(_mm_add_ps(Load(a.q), identityShare)));
    });
    if (groups.humanoidTail && totalWeight > 0)
        accumulator.m_PlanarMotionWeight /= totalWeight;
}

void BlendMotionOutputLayer(MotionOutput& output, const MotionOutput& layer, bool generic, bool humanoid,
                            const HumanPoseMask& mask, float weight)
{
    // Written as a negation so that a NaN weight also takes the full copy. On this path the
    // layer's foot speeds replace the old ones, while the partial blend below keeps the larger.
    if (!(weight < 1.0f))
    {
        CopyMotionOutput(output, layer, generic, humanoid, mask);
        return;
    }
    const Groups groups(generic, humanoid, mask);
    if (groups.common)
    {
        Store(output.m_Velocity, Lerp(Load(output.m_Velocity), Load(layer.m_Velocity), weight));
        Store(output.m_AngularVelocity, Lerp(Load(output.m_AngularVelocity), Load(layer.m_AngularVelocity), weight));
        output.m_GravityWeight = Lerp(output.m_GravityWeight, layer.m_GravityWeight, weight);
    }
    groups.ForEachTransform(output, layer, [&](xform& o, const xform& l) {
        Store(o.t, Lerp(Load(o.t), Load(l.t), weight));
        Store(o.s, Lerp(Load(o.s), Load(l.s), weight));
        // The layer's rotation is brought to the sign of the base first, so the straight blend
        // goes the short way round; normalising then restores the unit length that a lerp loses.
        const __m128 base = Load(o.q), q = Load(l.q);
        Store(o.q, math::NormalizeQuaternion(Lerp(base, math::AlignSign(q, q, base), weight)));
    });
    if (groups.humanoidTail)
    {
        output.m_PlanarMotionWeight = Lerp(output.m_PlanarMotionWeight, layer.m_PlanarMotionWeight, weight);
        TakeLargerFootSpeeds(output, layer);
    }
}

float4 GetMotionDeltaPosition(const MotionOutput& output)
{
    float4 delta;
    Store(delta, _mm_mul_ps(Load(output.m_Velocity), _mm_set1_ps(output.m_DeltaTime)));
    return delta;
}

// Treats angular velocity times the time step as a rotation vector, whose length a is the angle in
// radians. No rotation returns the identity early, since the axis would need a division by zero.
float4 GetMotionDeltaRotation(const MotionOutput& output)
{
    const float dt = output.m_DeltaTime;
    const float v[3] = {output.m_AngularVelocity.x * dt, output.m_AngularVelocity.y * dt,
                        output.m_AngularVelocity.z * dt};
    const float a = poly::Sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (a == 0.0f)
        return {0, 0, 0, 1};
    // The half angle in turns.
    const float h = a * 0.5f * poly::kInverseTwoPi;
    // Sine is the cosine a quarter turn earlier. For v = (0, π, 0), h is 0.25, the cosine about 0
    // and the sine about 1; perAxis is then 1/π and the result about (0, 1, 0, 0), a half turn
    // about y.
    const float cosine = poly::CosTurnsOf(h);
    const float sine = poly::CosTurnsOf(h - 0.25f);
    const float perAxis = sine * poly::Reciprocal(a);
    return {v[0] * perAxis, v[1] * perAxis, v[2] * perAxis, cosine};
}

xform GetMotionDeltaX(const MotionOutput& output)
{
    xform x = math::IdentityXForm();
    x.t = GetMotionDeltaPosition(output);
    x.q = GetMotionDeltaRotation(output);
    return x;
}

// The inverse of GetMotionDeltaPosition, apart from the rounding of the reciprocal. m_DeltaTime
// must already be set; a step of 0 gives zero velocity instead of an infinite one.
void SetMotionVelocity(MotionOutput& output, const float4& translation)
{
    const float perSecond = output.m_DeltaTime == 0.0f ? 0.0f : poly::Reciprocal(output.m_DeltaTime);
    Store(output.m_Velocity, _mm_mul_ps(Load(translation), _mm_set1_ps(perSecond)));
}
} // namespace kinevo
