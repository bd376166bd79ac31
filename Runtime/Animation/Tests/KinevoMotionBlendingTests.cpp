/*
 * Tests how motion outputs are mixed, on inputs whose fields are simple multiples of one number so
 * that results can be worked out by hand. A weighted mix runs in three steps: clear the
 * accumulator, accumulate each input with its weight, then finish with the sum of the weights.
 * Layers are instead blended straight onto an existing output. The generic and humanoid flags
 * together with the pose mask decide which groups of fields an operation may write, and the last
 * test turns between velocities and per-frame deltas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevo/MotionBlending.h"

using namespace kinevo;

namespace
{
// The root is bit 0 of the first word; the feet are bits 21 and 22 of the second.
HumanPoseMask Mask(bool root, bool leftFoot, bool rightFoot)
{
    HumanPoseMask mask;
    mask.word0 = root ? 1u : 0u;
    mask.word1 = (leftFoot ? 1u << 21 : 0u) | (rightFoot ? 1u << 22 : 0u);
    return mask;
}

/// Every field of the output set to something of its own.
MotionOutput Filled(float k)
{
    MotionOutput o;
    o.m_DeltaTime = 0.5f * k;
    o.m_Velocity = {k, 2 * k, 0, 0};
    o.m_AngularVelocity = {0, k, 0, 0};
    xform x = math::IdentityXForm();
    x.t = {k, k, k, 0};
    // A turn about Y with half angle 0.1 * k, so Filled(4) is turned by 0.8 radians and its
    // quaternion is (0, sin 0.4, 0, cos 0.4).
    x.q = {0, std::sin(0.1f * k), 0, std::cos(0.1f * k)};
    x.s = {k, k, k, k};
    for (xform* t : {&o.m_PrevMotionX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_PrevBodyX,
                     &o.m_PrevLeftFootX, &o.m_PrevRightFootX, &o.m_TargetX})
        *t = x;
    o.m_GravityWeight = k;
    o.m_PlanarMotionWeight = 3 * k;
    o.m_LeftFootSpeedT = k;
    o.m_LeftFootSpeedQ = 2 * k;
    o.m_RightFootSpeedT = 3 * k;
    o.m_RightFootSpeedQ = 4 * k;
    return o;
}

// Compares bytes because the callers expect a plain copy, with no blending or normalising on the
// way.
void ExpectSameX(const xform& a, const xform& b, const char* what)
{
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(xform)), 0) << what;
}
} // namespace

TEST(KinevoMotionBlending, ResetAndClearLeaveWhatNoMixWrites)
{
    MotionOutput o = Filled(2);
    ResetMotionOutput(o);
    EXPECT_EQ(o.m_DeltaTime, 0.0f);
    // The filled values are positive, so one sum covers four fields.
    EXPECT_EQ(o.m_Velocity.x + o.m_AngularVelocity.y + o.m_GravityWeight + o.m_PlanarMotionWeight, 0.0f);
    EXPECT_EQ(o.m_TargetX.q.w, 1.0f);
    EXPECT_EQ(o.m_MotionX.s.x, 1.0f);
    EXPECT_EQ(o.m_PrevMotionX.t.x, 2.0f) << "only the clip writes it";
    // The foot speeds outlive a reset, at 4 * 2 = 8, whereas the clear below sets them to 0.
    EXPECT_EQ(o.m_RightFootSpeedQ, 8.0f);

    MotionOutput c = Filled(2);
    ClearMotionOutputForAccumulate(c);
    EXPECT_EQ(c.m_DeltaTime, 1.0f);
    EXPECT_EQ(c.m_PrevMotionX.t.x, 2.0f);
    // Rotations start from zero and not from identity, because weighted quaternions are added to
    // them and an identity would count as an extra input. Scales start from 1, and the delta time
    // is kept.
    EXPECT_EQ(c.m_MotionX.q.w, 0.0f);
    EXPECT_EQ(c.m_PrevRightFootX.s.y, 1.0f);
    EXPECT_EQ(c.m_RightFootSpeedQ + c.m_GravityWeight, 0.0f);
}

TEST(KinevoMotionBlending, AQuarterOfTheWeightLeavesTheRestToIdentity)
{
    const HumanPoseMask all = Mask(true, true, true);
    MotionOutput acc = Filled(1);
    ClearMotionOutputForAccumulate(acc);
    const MotionOutput input = Filled(4);
    // One input at 0.25: velocity y is 8 * 0.25 = 2, while the foot speed takes the larger value,
    // 16, without its weight.
    AccumulateMotionOutput(acc, input, true, true, all, 0.25f);
    EXPECT_FLOAT_EQ(acc.m_Velocity.y, 2.0f);
    EXPECT_EQ(acc.m_RightFootSpeedQ, 16.0f) << "the larger, not weighted";
    FinishMotionOutput(acc, true, true, all, 0.25f);
    // Finishing divides by the total weight: gravity went in as 4 * 0.25 = 1 and comes back as 4,
    // and the planar weight goes from 3 to 12.
    EXPECT_FLOAT_EQ(acc.m_GravityWeight, 4.0f);
    EXPECT_FLOAT_EQ(acc.m_PlanarMotionWeight, 12.0f);
    // The 0.75 of weight that no input claimed goes to the identity rotation, which adds to w
    // alone before normalising.
    const double y = 0.25 * std::sin(0.4), w = 0.25 * std::cos(0.4) + 0.75, length = std::sqrt(y * y + w * w);
    for (const xform* x : {&acc.m_MotionX, &acc.m_PrevBodyX, &acc.m_TargetX, &acc.m_PrevRightFootX})
    {
        EXPECT_NEAR(x->q.y, y / length, 1e-6);
        EXPECT_NEAR(x->q.w, w / length, 1e-6);
        EXPECT_FLOAT_EQ(x->t.x, 1.0f) << "translations are not divided";
    }

    // Nothing weighted: the weights stay as accumulated, the rotations go towards identity.
    MotionOutput zero = Filled(3);
    zero.m_MotionX.q = {0, 0.5f, 0, 0};
    // A total of 0 must not be divided by. The whole weight goes to identity instead, so y = 0.5
    // and w = 0 + 1 are normalised by sqrt(1.25).
    FinishMotionOutput(zero, true, false, all, 0);
    EXPECT_EQ(zero.m_GravityWeight, 3.0f);
    EXPECT_NEAR(zero.m_MotionX.q.y, 0.5 / std::sqrt(1.25), 1e-6);
    EXPECT_NEAR(zero.m_MotionX.q.w, 1 / std::sqrt(1.25), 1e-6);

    // Opposite rotations are sign-aligned before they are summed.
    MotionOutput pair = Filled(1);
    ClearMotionOutputForAccumulate(pair);
    MotionOutput flipped = Filled(4);
    // Negating a quaternion leaves the rotation it stands for unchanged. Without the sign
    // alignment the two halves would cancel to zero and the finish would return identity.
    for (float* c : {&flipped.m_MotionX.q.y, &flipped.m_MotionX.q.w})
        *c = -*c;
    AccumulateMotionOutput(pair, input, true, false, all, 0.5f);
    AccumulateMotionOutput(pair, flipped, true, false, all, 0.5f);
    FinishMotionOutput(pair, true, false, all, 1.0f);
    EXPECT_NEAR(pair.m_MotionX.q.y, std::sin(0.4), 1e-6);
}

TEST(KinevoMotionBlending, LayersCopyAtFullWeightAndKeepAtNone)
{
    const HumanPoseMask all = Mask(true, true, true);
    const MotionOutput layer = Filled(5);
    MotionOutput full = Filled(1);
    BlendMotionOutputLayer(full, layer, true, true, all, 1.0f);
    ExpectSameX(full.m_MotionX, layer.m_MotionX, "generic");
    ExpectSameX(full.m_PrevLeftFootX, layer.m_PrevLeftFootX, "left foot");
    EXPECT_EQ(full.m_LeftFootSpeedT, 5.0f);
    EXPECT_EQ(full.m_Velocity.x, 5.0f);
    EXPECT_EQ(full.m_DeltaTime, 0.5f) << "no group holds the delta time";

    MotionOutput none = Filled(1);
    // Deliberately not of unit length, to show that a layer of weight 0 still normalises rotations
    // although it adds nothing.
    none.m_PrevBodyX.q = {0, 0, 0, 2};
    BlendMotionOutputLayer(none, layer, true, true, all, 0);
    EXPECT_EQ(none.m_Velocity.x, 1.0f);
    EXPECT_EQ(none.m_PrevBodyX.t.x, 1.0f);
    EXPECT_NEAR(none.m_PrevBodyX.q.w, 1.0f, 1e-6) << "renormalised";
    // Foot speeds take the maximum whatever the weight, so the layer's 4 * 5 = 20 wins even at 0.
    EXPECT_EQ(none.m_RightFootSpeedQ, 20.0f) << "the larger foot speed";

    MotionOutput half = Filled(1);
    BlendMotionOutputLayer(half, layer, true, true, all, 0.5f);
    // Half way between 1 and 5 is 3; for the planar weight, half way between 3 and 15 is 9.
    EXPECT_EQ(half.m_MotionX.t.x, 3.0f);
    EXPECT_EQ(half.m_MotionX.s.x, 3.0f);
    EXPECT_EQ(half.m_GravityWeight, 3.0f);
    EXPECT_EQ(half.m_PlanarMotionWeight, 9.0f);
}

TEST(KinevoMotionBlending, TheFlagsAndTheMaskSelectTheGroups)
{
    const MotionOutput source = Filled(7);
    // The inputs, then the groups expected to change. Common covers velocity and gravity weight
    // and needs the generic flag, or the humanoid flag with the root in the mask. Tail covers the
    // planar weight and foot speeds and follows the humanoid flag alone.
    struct Case
    {
        bool generic, humanoid;
        HumanPoseMask mask;
        bool common, genericGroup, body, leftFoot, rightFoot, tail;
    } cases[] = {
        {true, false, Mask(true, true, true), true, true, false, false, false, false},
        {false, true, Mask(true, false, true), true, false, true, false, true, true},
        {false, true, Mask(false, true, false), false, false, false, true, false, true},
        {false, false, Mask(true, true, true), false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Copying, accumulating and layering have to agree on the groups, so each case runs
        // through all three.
        for (int op = 0; op < 3; ++op)
        {
            MotionOutput o = Filled(1);
            const MotionOutput before = o;
            if (op == 0)
                CopyMotionOutput(o, source, c.generic, c.humanoid, c.mask);
            else if (op == 1)
                AccumulateMotionOutput(o, source, c.generic, c.humanoid, c.mask, 0.5f);
            else
                BlendMotionOutputLayer(o, source, c.generic, c.humanoid, c.mask, 0.5f);
            const auto changed = [](const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) != 0; };
            EXPECT_EQ(changed(&o.m_Velocity, &before.m_Velocity, 16), c.common) << op;
            EXPECT_EQ(changed(&o.m_GravityWeight, &before.m_GravityWeight, 4), c.common) << op;
            // 32 bytes cover the first two float4 members of the transform.
            EXPECT_EQ(changed(&o.m_MotionStopX, &before.m_MotionStopX, 32), c.genericGroup) << op;
            EXPECT_EQ(changed(&o.m_TargetX, &before.m_TargetX, 32), c.body) << op;
            EXPECT_EQ(changed(&o.m_PrevLeftFootX, &before.m_PrevLeftFootX, 32), c.leftFoot) << op;
            EXPECT_EQ(changed(&o.m_PrevRightFootX, &before.m_PrevRightFootX, 32), c.rightFoot) << op;
            EXPECT_EQ(changed(&o.m_PlanarMotionWeight, &before.m_PlanarMotionWeight, 4), c.tail) << op;
            // 16 bytes span four floats, so this relies on the four foot speeds lying next to each
            // other.
            EXPECT_EQ(changed(&o.m_LeftFootSpeedT, &before.m_LeftFootSpeedT, 16), c.tail) << op;
            // None of the three operations may write this field, whatever the flags and mask say.
            EXPECT_FALSE(changed(&o.m_PrevMotionX, &before.m_PrevMotionX, sizeof(xform))) << op;
        }
    }
}

TEST(KinevoMotionBlending, DeltasFromVelocities)
{
    MotionOutput o = Filled(1);
    o.m_DeltaTime = 0.5f;
    // Pi radians per second for 0.5 seconds is pi / 2, so the quaternion holds the sine and cosine
    // of pi / 4.
    o.m_AngularVelocity = {0, float(M_PI), 0, 0}; // a quarter turn in half a second
    const xform delta = GetMotionDeltaX(o);
    EXPECT_NEAR(delta.t.x, 0.5, 1e-6);
    EXPECT_NEAR(delta.t.y, 1.0, 1e-6);
    EXPECT_NEAR(delta.q.y, std::sin(M_PI / 4), 1e-4);
    EXPECT_NEAR(delta.q.w, std::cos(M_PI / 4), 1e-4);
    EXPECT_EQ(delta.s.x, 1.0f);

    SetMotionVelocity(o, {1, 2, 3, 0});
    // The velocity is the translation divided by the delta time: 3 / 0.5 = 6.
    EXPECT_NEAR(o.m_Velocity.z, 6, 1e-5);
    // With no time elapsed there is nothing to divide by: the rotation has to be exactly identity
    // and the velocity 0.
    o.m_DeltaTime = 0;
    const float4 still = GetMotionDeltaRotation(o);
    EXPECT_TRUE(still.x == 0 && still.y == 0 && still.z == 0 && still.w == 1);
    SetMotionVelocity(o, {1, 2, 3, 0});
    EXPECT_EQ(o.m_Velocity.z, 0.0f);
}
