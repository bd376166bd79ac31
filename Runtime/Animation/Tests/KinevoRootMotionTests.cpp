/*
 * Checks the root motion evaluator and the polynomial maths against numbers worked out by hand.
 * The clip tests build a LinearClip from curve slots with a start and a stop value, set options on
 * clip.constant, then call Run with a previous time, a time and sometimes a speed. The
 * MotionOutput they get back holds transforms for the current time, the clip's start and its stop,
 * plus the velocities. The last test calls the loop-delta and velocity functions directly, without
 * a clip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"
#include "Runtime/Animation/Tests/LinearClip.h"

using namespace kinevo;

namespace
{
/// The angle in degrees of a rotation about the vertical axis.
double Heading(const float4& q)
{
    // atan2 of y and w gives half the angle, hence the factor 2. The result holds only for a pure
    // turn about y; x and z are ignored.
    return 2.0 * std::atan2(double(q.y), double(q.w)) * 180.0 / M_PI;
}

float4 AboutY(double degrees)
{
    // Dividing by 360 rather than 180 gives half the angle in radians: 90 degrees becomes pi/4, so
    // y and w are both 0.7071.
    const double half = degrees * M_PI / 360.0;
    return {0, float(std::sin(half)), 0, float(std::cos(half))};
}

// Curve slots as LinearClip takes them. The height has no constant of its own and is written
// kRootTX + 1 below.
constexpr int kRootTX = 7, kRootTZ = 9, kRootQX = 10, kRootQY = 11, kRootQW = 13, kMotionTX = 0;
} // namespace

// A tolerance of 0 asks for the exact float, so changing a coefficient or the order of operations
// can fail these rows. P(0.25) spells out the polynomial with 0.25 squared and to the fourth
// power. The Nearest rows pin ties to the even neighbour: 0.5 gives 0, 1.5 gives 2, -2.5 gives -2.
// Just past 1, Asin must still return its end value instead of NaN.
TEST(KinevoPolynomials, TheFixedKernelsGiveTheirPinnedValues)
{
    struct Case
    {
        const char* what;
        float got, expected, tolerance;
    } cases[] = {
        {"sin 0", poly::Sin(0), 0, 0},
        {"sin pi/2", poly::Sin(1.5707964f), 1, 1e-6f},
        {"sin pi/6", poly::Sin(0.5235988f), 0.5f, 1e-4f},
        {"sin -pi/2", poly::Sin(-1.5707964f), -1, 1e-6f},
        {"cos 0", poly::Cos(0), poly::SinTurns(0.25f), 0},
        {"cos pi", poly::Cos(3.1415927f), -1, 1e-6f},
        {"cos 2pi", poly::Cos(6.2831855f), 1, 1e-6f},
        {"P(0.25)", poly::SinTurns(0.25f), 0.25f * (6.2831855f - 41.283184f * 0.0625f + 76.03546f * 0.00390625f), 0},
        {"n(0.5)", poly::Nearest(0.5f), 0, 0},
        {"n(1.5)", poly::Nearest(1.5f), 2, 0},
        {"n(-2.5)", poly::Nearest(-2.5f), -2, 0},
        {"degrees", 180.0f * poly::kDegreesToRadians, 3.1415925f, 1e-6f},
        {"asin 0", poly::Asin(0), 1.57046f - 1.57046f, 1e-6f},
        {"asin 1", poly::Asin(1), 1.57046f, 0},
        {"asin 0.5", poly::Asin(0.5f), 0.5235988f, 1e-3f},
        {"asin past 1", poly::Asin(1.0000001f), 1.57046f, 1e-6f},
        {"sqrt 0", poly::Sqrt(0), 0, 0},
        {"sqrt 2", poly::Sqrt(2), 1.4142135f, 1e-6f},
        {"1/4", poly::Reciprocal(4), 0.25f, 1e-7f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
    // Compared exactly: the limit sits just below the float nearest pi/2, 1.5707964.
    EXPECT_EQ(poly::kHalfAngleLimit, 1.5707954f);
    EXPECT_EQ(poly::kZeroW, 0.000001f);
}

// The clip moves 10 units in one second, so each velocity is the distance covered divided by the
// elapsed time. From 0.8 to 1.2 with looping, 2 units remain before the stop and 2 follow the
// start: 4 units in 0.4 s is 10.
TEST(KinevoRootMotion, RootCurvesAcrossLoopsSpeedsAndClamps)
{
    LinearClip clip({{kRootTX, 0, 10}});
    EXPECT_TRUE(HasRootCurves(*clip.constant));
    EXPECT_FALSE(HasMotionCurves(*clip.constant));
    struct Case
    {
        bool loop;
        // Times run on past the clip's end without wrapping. The expected deltaTime is the time
        // difference divided by the size of the speed, and 0 at speed 0.
        float previous, time, speed;
        float deltaTime, velocity;
    } cases[] = {
        {true, 0.8f, 1.2f, 1, 0.4f, 10},  // one crossing
        {true, 0.8f, 1.2f, -1, 0.4f, -10}, // reverse play: start and stop exchange
        {true, 0.8f, 2.2f, 1, 1.4f, 10},  // a whole cycle between: 14 units
        {false, 0.8f, 1.2f, 1, 0.4f, 5},  // held at the stop: 2 units
        {true, 0.5f, 0.5f, 1, 0, 0},      // the same time
        {true, 0.8f, 1.2f, 2, 0.2f, 20},  // twice as fast
        {true, 0.8f, 1.2f, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // One clip serves all the rows, so the loop flag has to be set again before each Run.
        clip.constant->m_LoopTime = c.loop;
        const MotionOutput out = clip.Run(c.previous, c.time, c.speed);
        EXPECT_NEAR(out.m_DeltaTime, c.deltaTime, 1e-6) << c.previous << " " << c.time << " " << c.speed;
        EXPECT_NEAR(out.m_Velocity.x, c.velocity, 1e-4) << c.previous << " " << c.time << " " << c.speed;
        EXPECT_EQ(out.m_Velocity.y, 0.0f);
        EXPECT_NEAR(out.m_AngularVelocity.y, 0, 1e-6);
        // Only the first row passes this condition. Time 1.2 wraps to 0.2, which is 2 units along,
        // while the stop stays at 10.
        if (c.loop && c.speed == 1 && c.time == 1.2f)
        {
            EXPECT_NEAR(out.m_MotionX.t.x, 2, 1e-5);
            EXPECT_NEAR(out.m_MotionStopX.t.x, 10, 1e-6);
        }
    }

    // No motion and no root curves: nothing but the reset.
    LinearClip none({});
    MotionOutput out = none.Run(0.2f, 0.4f);
    EXPECT_EQ(out.m_Velocity.x, 0.0f);
    EXPECT_EQ(out.m_MotionX.q.w, 1.0f);
}

// Each block builds its own clip, so options set in one cannot leak into the next.
TEST(KinevoRootMotion, RootOptionsShapeTheTransforms)
{
    // x and z loop blend: no x or z motion, every stored transform at start's x and z.
    {
        LinearClip clip({{kRootTX, 1, 11}, {kRootTZ, 2, 6}});
        clip.constant->m_LoopBlendPositionXZ = true;
        const MotionOutput out = clip.Run(0.2f, 0.6f);
        EXPECT_EQ(out.m_Velocity.x, 0.0f);
        EXPECT_EQ(out.m_Velocity.z, 0.0f);
        for (const xform* x : {&out.m_MotionX, &out.m_MotionStartX, &out.m_MotionStopX})
        {
            EXPECT_EQ(x->t.x, 1.0f);
            EXPECT_EQ(x->t.z, 2.0f);
        }
    }
    // A turn about x only: the twist about the vertical is the identity, no angular velocity.
    {
        // The stop is a turn of 0.8 radians about x, since these are the sine and cosine of its
        // half.
        const float s = std::sin(0.4f), c = std::cos(0.4f);
        LinearClip clip({{kRootQX, 0, s}, {kRootQW, 1, c}});
        const MotionOutput out = clip.Run(0.1f, 0.7f);
        EXPECT_NEAR(out.m_MotionX.q.x, 0, 1e-7);
        EXPECT_NEAR(out.m_MotionX.q.w, 1, 1e-6);
        EXPECT_EQ(out.m_AngularVelocity.x, 0.0f);
        EXPECT_EQ(out.m_AngularVelocity.y, 0.0f);
    }
    // A turn about y: the angular velocity is the turn per second.
    {
        const float4 q = AboutY(36);
        LinearClip clip({{kRootQY, 0, q.y}, {kRootQW, 1, q.w}});
        // Without looping, time 1 is held at the stop.
        clip.constant->m_LoopTime = false;
        const MotionOutput out = clip.Run(1.0f, 1.0f);
        EXPECT_EQ(out.m_DeltaTime, 0.0f);
        const float4 stop = clip.Run(0, 1).m_MotionStopX.q;
        EXPECT_NEAR(Heading(stop), 36, 1e-3);
    }
    // Orientation offset 90 on a start facing 30: 120, or exactly 90 keeping the original.
    {
        // Start and stop values are equal, so the clip faces 30 throughout and only the options
        // change the heading.
        const float4 q = AboutY(30);
        LinearClip clip({{kRootQY, q.y, q.y}, {kRootQW, q.w, q.w}});
        clip.constant->m_OrientationOffsetY = 90;
        EXPECT_NEAR(Heading(clip.Run(0.1f, 0.2f).m_MotionStartX.q), 120, 1e-3);
        clip.constant->m_KeepOriginalOrientation = true;
        EXPECT_NEAR(Heading(clip.Run(0.1f, 0.2f).m_MotionStartX.q), 90, 1e-4);
        // A wrapped offset: 270 is −90.
        clip.constant->m_KeepOriginalOrientation = false;
        clip.constant->m_OrientationOffsetY = 270;
        // 30 - 90 is -60. An offset left at 270 would read as 300 here, so this also pins the sign
        // of the quaternion.
        EXPECT_NEAR(Heading(clip.Run(0.1f, 0.2f).m_MotionStartX.q), -60, 1e-3);
    }
    // Level and kept heights: the offset adds to every transform.
    {
        // The height is a constant 3. With the level it becomes 3.5; with the original position
        // kept, the 3 drops out and 0.5 is left.
        LinearClip clip({{kRootTX + 1, 3, 3}});
        clip.constant->m_Level = 0.5f;
        EXPECT_NEAR(clip.Run(0.1f, 0.2f).m_MotionX.t.y, 3.5f, 1e-6);
        clip.constant->m_KeepOriginalPositionY = true;
        EXPECT_NEAR(clip.Run(0.1f, 0.2f).m_MotionStartX.t.y, 0.5f, 1e-6);
    }
}

// The root curve stands still at x = 5, so a result of 6 and a velocity of 10 can come only from
// the motion curve. The level, the 45 degree offset and the kept position must leave no trace.
TEST(KinevoRootMotion, MotionCurvesAreUsedAsTheyAre)
{
    LinearClip clip({{kMotionTX, 0, 10}, {kRootTX, 5, 5}});
    clip.constant->m_Level = 3;
    clip.constant->m_OrientationOffsetY = 45;
    clip.constant->m_KeepOriginalPositionXZ = true;
    clip.constant->m_LoopBlendPositionY = true;
    const MotionOutput out = clip.Run(0.2f, 0.6f);
    EXPECT_NEAR(out.m_MotionX.t.x, 6, 1e-5);
    EXPECT_EQ(out.m_MotionX.t.y, 0.0f);
    EXPECT_EQ(out.m_MotionStartX.q.w, 1.0f);
    EXPECT_NEAR(out.m_Velocity.x, 10, 1e-4);
    // Root curves present too: the delta keeps only its turn about the vertical.
    clip.constant->m_LoopBlendPositionXZ = true;
    EXPECT_EQ(clip.Run(0.2f, 0.6f).m_Velocity.x, 0.0f);
}

// Two cycles of "10 along x, then turn 90" end at (10, 0, -10), because the second step is taken
// in the turned frame. Zero cycles give the identity.
TEST(KinevoRootMotion, LoopDeltasComposeWholeCycles)
{
    xform start = math::IdentityXForm(), stop = math::IdentityXForm();
    stop.t = {10, 0, 0, 0};
    stop.q = AboutY(90);
    EXPECT_EQ(XFormCycles(stop, 0).t.x, 0.0f);
    const xform two = XFormCycles(stop, 2);
    EXPECT_NEAR(two.t.x, 10, 1e-5);
    EXPECT_NEAR(two.t.z, -10, 1e-5);
    EXPECT_NEAR(Heading(two.q), 180, 1e-3);
    xform previous = math::IdentityXForm(), current = math::IdentityXForm();
    previous.t = {8, 0, 0, 0};
    current.t = {2, 0, 0, 0};
    start.q = stop.q = AboutY(0);
    // With no cycle crossed the delta is 2 - 8 = -6. One crossing gives (10 - 8) + (2 - 0) = 4,
    // and each further one adds the clip's whole 10, so three give 24.
    EXPECT_NEAR(ComputeLoopDeltaX(current, previous, start, stop, 0).t.x, -6, 1e-5);
    EXPECT_NEAR(ComputeLoopDeltaX(current, previous, start, stop, 1).t.x, 4, 1e-5);
    EXPECT_NEAR(ComputeLoopDeltaX(current, previous, start, stop, 3).t.x, 24, 1e-4);

    MotionOutput out;
    out.m_DeltaTime = 0.5f;
    ComputeAngularVelocity(out, AboutY(30));
    EXPECT_NEAR(out.m_AngularVelocity.y, 30 * M_PI / 180 / 0.5, 5e-3); // the arc sine kernel is coarse
    // The angular velocity from the call above is still in out; a zero time step must clear it,
    // not divide by it.
    out.m_DeltaTime = 0;
    xform delta = math::IdentityXForm();
    delta.t = {1, 2, 3, 0};
    ComputeAverageVelocity(out, delta);
    EXPECT_EQ(out.m_Velocity.y, 0.0f);
    EXPECT_EQ(out.m_AngularVelocity.y, 0.0f);
}
