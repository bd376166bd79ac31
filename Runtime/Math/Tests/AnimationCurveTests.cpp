/*
 * Checks keyframe curves: interpolation between keys, wrapping outside them, stepped keys, key
 * editing and the caches that evaluation fills. Evaluate follows the wrap modes and records its
 * span in the segment cache, while EvaluateClamped holds the end values and has a separate clamp
 * cache. Because a cached span can answer later calls, several tests evaluate more than once or
 * inspect the cache directly. Tests that change keys through the writable array and then evaluate
 * call ResetCaches in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
// Infinity plays two roles below: as a slope it marks a stepped key, and as a time it bounds an
// open-ended or reset cache.
const float kInf = std::numeric_limits<float>::infinity();

// 0 at time 0, 1 at time 1, 0 at time 2 with flat tangents.
AnimationCurve Triangle(int pre, int post)
{
    AnimationCurve c;
    c.AddKey(Keyframe(0.0f, 0.0f));
    c.AddKey(Keyframe(1.0f, 1.0f));
    c.AddKey(Keyframe(2.0f, 0.0f));
    c.SetPreInfinity(pre);
    c.SetPostInfinity(post);
    return c;
}

// Reference cubic Hermite blend for u from 0 to 1. The tangents m0 and m1 must already be
// multiplied by the segment width, because u is a fraction of the segment and not a time.
float Hermite(float p0, float m0, float p1, float m1, float u)
{
    float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
}
} // namespace

TEST(AnimationCurve, InsideTheKeysFollowsTheHermiteSegment)
{
    AnimationCurve c;
    Keyframe a(1.0f, 2.0f), b(3.0f, -1.0f);
    a.outSlope = 0.5f;
    b.inSlope = -2.0f;
    c.AddKey(a);
    c.AddKey(b);
    for (float t : {1.0f, 1.3f, 2.0f, 2.9f})
    {
        // The segment is 2 wide, so both slopes are doubled. At t = 2, u is 0.5 and the sum is 1 +
        // 0.125 - 0.5 + 0.5 = 1.125.
        float expected = Hermite(2.0f, 0.5f * 2.0f, -1.0f, -2.0f * 2.0f, (t - 1.0f) / 2.0f);
        EXPECT_NEAR(c.Evaluate(t), expected, 1e-5f) << t;
        EXPECT_NEAR(c.EvaluateClamped(t), expected, 1e-5f) << t;
    }
    EXPECT_EQ(c.GetSegmentCache().index, 0);
    EXPECT_EQ(c.GetSegmentCache().time, 1.0f);
    EXPECT_EQ(c.GetSegmentCache().timeEnd, 3.0f);
}

TEST(AnimationCurve, WrapModesOutsideTheKeys)
{
    // The triangle with flat tangents is S(t) on [0, 1] and S(2 - t) on [1, 2], S(u) = 3u^2 - 2u^3.
    auto triangle = [](float t) {
        float u = t <= 1.0f ? t : 2.0f - t;
        return 3.0f * u * u - 2.0f * u * u * u;
    };
    // The field wrapped is the time within the keys, 0 to 2, that the mode should map to. Repeat
    // takes 4.5 to 4.5 - 2 * 2 = 0.5 and sends the end time 2 back to 0. Ping-pong has a period of
    // 4 and mirrors its second half, so 2.5 becomes 4 - 2.5 = 1.5.
    struct Case
    {
        int mode;
        float time, wrapped;
    } cases[] = {
        {kInternalWrapClamp, 5.0f, 2.0f},     {kInternalWrapClamp, -3.0f, 0.0f},
        {kInternalWrapRepeat, 5.0f, 1.0f},    {kInternalWrapRepeat, 4.5f, 0.5f},
        {kInternalWrapRepeat, -0.5f, 1.5f},   {kInternalWrapRepeat, 2.0f, 0.0f},
        {kInternalWrapPingPong, 3.0f, 1.0f},  {kInternalWrapPingPong, 2.5f, 1.5f},
        {kInternalWrapPingPong, 4.25f, 0.25f}, {kInternalWrapPingPong, -1.0f, 1.0f},
        {kInternalWrapPingPong, -0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = Triangle(c.mode, c.mode);
        curve.Evaluate(0.5f); // a cache on another span must not leak into the answer
        EXPECT_NEAR(curve.Evaluate(c.time), triangle(c.wrapped), 1e-5f) << "mode " << c.mode << " t " << c.time;
        // The same time is asked again so that the state left by the first call is tested too.
        EXPECT_NEAR(curve.Evaluate(c.time), triangle(c.wrapped), 1e-5f) << "cached, mode " << c.mode;
    }
}

TEST(AnimationCurve, RepeatOfZeroToTwoAtFiveIsTheValueAtOne)
{
    AnimationCurve c;
    Keyframe a(0.0f, 3.0f), b(2.0f, 7.0f);
    a.outSlope = 1.0f;
    b.inSlope = 4.0f;
    c.AddKey(a);
    c.AddKey(b);
    c.SetPreInfinity(kInternalWrapRepeat);
    c.SetPostInfinity(kInternalWrapRepeat);
    const float atOne = c.Evaluate(1.0f);
    // The range is 2 long, so 5 - 2 * 2 and -3 + 2 * 2 both land on 1.
    EXPECT_NEAR(c.Evaluate(5.0f), atOne, 1e-5f);
    EXPECT_NEAR(c.Evaluate(-3.0f), atOne, 1e-5f);
}

TEST(AnimationCurve, ClampBeyondTheEndCachesTheLastValue)
{
    AnimationCurve c = Triangle(2, 2);
    // This edit does not go through AddKey, so the caches are reset by hand before the curve is
    // evaluated.
    c.GetKeysForWriting().back().value = 4.0f;
    c.ResetCaches();
    EXPECT_EQ(c.Evaluate(3.0f), 4.0f);
    EXPECT_EQ(c.GetSegmentCache().time, 2.0f);
    // The constant span has no upper end, so one cache entry serves every time after the last key.
    EXPECT_EQ(c.GetSegmentCache().timeEnd, kInf);
    EXPECT_EQ(c.Evaluate(1e6f), 4.0f); // a hit on the constant cache
    EXPECT_EQ(c.GetSegmentCache().time, 2.0f);

    EXPECT_EQ(c.Evaluate(-5.0f), 0.0f);
    // Before the first key the cached span starts 1000 below the requested time, here -5 - 1000,
    // and ends at the first key.
    EXPECT_EQ(c.GetSegmentCache().time, -1005.0f);
    EXPECT_EQ(c.GetSegmentCache().timeEnd, 0.0f);

    // The clamped evaluation ignores wrap modes and keeps its own cache.
    AnimationCurve r = Triangle(1, 1);
    // This fills the segment cache with the span 0 to 1, which the clamped call must leave
    // untouched.
    r.Evaluate(0.5f);
    EXPECT_NEAR(r.EvaluateClamped(5.0f), 0.0f, 1e-6f);
    EXPECT_EQ(r.GetClampCache().timeEnd, kInf);
    EXPECT_EQ(r.GetSegmentCache().timeEnd, 1.0f);
}

TEST(AnimationCurve, TinySegmentsUseAMinimumWidth)
{
    AnimationCurve c;
    c.AddKey(Keyframe(1.0f, 0.0f));
    // The gap of 0.00005 is below the minimum width. Without the raised dx, coeff[1] would come
    // out about four times larger, far outside the tolerance.
    c.AddKey(Keyframe(1.00005f, 1.0f));
    c.Evaluate(1.0f);
    // With dx raised to 1e-4 and flat tangents, b = 3 dy / dx^2.
    const AnimationCurve::Cache& cache = c.GetSegmentCache();
    EXPECT_NEAR(cache.coeff[1], 3.0f / (1e-4f * 1e-4f), 3e4f);
    EXPECT_NEAR(cache.coeff[0], -2.0f / (1e-4f * 1e-4f * 1e-4f), 2e9f);
}

TEST(AnimationCurve, SteppedKeysHoldTheLeftValue)
{
    AnimationCurve c;
    Keyframe a(0.0f, 5.0f), b(1.0f, 9.0f);
    a.outSlope = kInf;
    c.AddKey(a);
    c.AddKey(b);
    EXPECT_EQ(c.Evaluate(0.7f), 5.0f);
    c.SetPostInfinity(kInternalWrapPingPong); // the uncached path
    // Ping-pong maps 1.5 to 0.5, which falls in the stepped segment.
    EXPECT_EQ(c.Evaluate(1.5f), 5.0f);
}

TEST(AnimationCurve, SingleAndEmptyCurves)
{
    AnimationCurve c;
    EXPECT_EQ(c.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(c.EvaluateClamped(1.0f), 0.0f);
    // An empty curve reports an inverted range, with its start above its end.
    EXPECT_EQ(c.GetRange(), std::make_pair(kInf, -kInf));
    c.AddKey(Keyframe(2.0f, 8.0f));
    EXPECT_EQ(c.Evaluate(-100.0f), 8.0f);
    EXPECT_EQ(c.EvaluateClamped(100.0f), 8.0f);
    EXPECT_EQ(c.GetRange(), std::make_pair(2.0f, 2.0f));
    EXPECT_TRUE(std::isnan(Triangle(2, 2).Evaluate(NAN)));
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesAnExistingTime)
{
    AnimationCurve c;
    // The result is the index at which the key was inserted, or -1 if its time is already taken.
    EXPECT_EQ(c.AddKey(Keyframe(1.0f, 1.0f)), 0);
    EXPECT_EQ(c.AddKey(Keyframe(3.0f, 3.0f)), 1);
    EXPECT_EQ(c.AddKey(Keyframe(2.0f, 2.0f)), 1);
    EXPECT_EQ(c.AddKey(Keyframe(0.0f, 0.0f)), 0);
    // Fills the cache, so that the reset checked below has something to clear.
    c.Evaluate(1.5f);
    EXPECT_EQ(c.AddKey(Keyframe(2.0f, 99.0f)), -1);
    ASSERT_EQ(c.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.GetKey(i).value, float(i));
    EXPECT_EQ(c.GetSegmentCache().time, kInf); // caches reset even when refused

    // The end index is exclusive: keys 1 and 2 go, leaving times 0 and 3.
    c.EraseKeys(1, 3);
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(1).time, 3.0f);
}

TEST(AnimationCurve, RemoveInvalidKeysKeepsTheValidOnesInOrder)
{
    AnimationCurve c;
    auto& keys = c.GetKeysForWriting();
    // The keys are pushed directly. A key is dropped when either its time or its value is not
    // finite.
    keys.push_back(Keyframe(0.0f, 1.0f));
    keys.push_back(Keyframe(1.0f, kInf));
    keys.push_back(Keyframe(2.0f, 2.0f));
    keys.push_back(Keyframe(NAN, 3.0f));
    keys.push_back(Keyframe(4.0f, NAN));
    c.RemoveInvalidKeys();
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(0).value, 1.0f);
    EXPECT_EQ(c.GetKey(1).value, 2.0f);
}

TEST(AnimationCurve, ScaleTimeStretchesKeysAndSlopes)
{
    AnimationCurve c;
    Keyframe a(1.0f, 0.0f);
    a.outSlope = 4.0f;
    c.AddKey(a);
    c.AddKey(Keyframe(2.0f, 1.0f));
    const float before = c.Evaluate(1.5f);
    // Doubling the times must halve the slopes to keep the shape, so the value at 1.5 moves to 3.
    c.ScaleTime(2.0f);
    EXPECT_EQ(c.GetKey(0).time, 2.0f);
    EXPECT_EQ(c.GetKey(0).outSlope, 2.0f);
    EXPECT_NEAR(c.Evaluate(3.0f), before, 1e-5f);
}

TEST(VectorAnimationCurves, ClampedEvaluationAndStepping)
{
    Vector3AnimationCurve v;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(2, 4, 6));
    a.outSlope = Vector3f(0, kInf, 0); // only y is stepped
    v.GetKeysForWriting().push_back(a);
    v.GetKeysForWriting().push_back(b);
    v.ResetCaches();
    // Stepping is decided per component here: y holds its left value while x and z reach the
    // middle of their ranges.
    Vector3f mid = v.EvaluateClamped(0.5f);
    EXPECT_NEAR(mid.x, 1.0f, 1e-5f);
    EXPECT_EQ(mid.y, 0.0f);
    EXPECT_NEAR(mid.z, 3.0f, 1e-5f);
    EXPECT_EQ(v.EvaluateClamped(9.0f), Vector3f(2, 4, 6));
    EXPECT_EQ(v.EvaluateClamped(-9.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(v.GetRange(), std::make_pair(0.0f, 1.0f));

    QuaternionAnimationCurve q;
    KeyframeTpl<Quaternionf> qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(1, 0, 0, 0));
    qb.inSlope = Quaternionf(0, 0, kInf, 0); // one stepped component steps all four
    q.GetKeysForWriting().push_back(qa);
    q.GetKeysForWriting().push_back(qb);
    q.ResetCaches();
    EXPECT_EQ(q.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1));
    q.GetKeysForWriting()[1].inSlope = Quaternionf(0, 0, 0, 0);
    q.ResetCaches();
    // Blending the components separately gives (0.5, 0, 0, 0.5), whose length is about 0.707, so a
    // caller that needs a rotation has to normalise it.
    Quaternionf half = q.EvaluateClamped(0.5f); // not normalised
    EXPECT_NEAR(half.x, 0.5f, 1e-5f);
    EXPECT_NEAR(half.w, 0.5f, 1e-5f);
}
