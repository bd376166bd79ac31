/*
 * Checks direction helpers on ordinary vectors and on the inputs where normalising breaks down:
 * zero length, parallel and opposite. The orthonormalizing functions change their arguments in
 * place, so the tests pass copies or reassign both vectors before each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"

using MathTest::Near;

TEST(AnyPerpendicularUnit, IsUnitAndPerpendicularOnBothBranches)
{
    const Vector3f normals[] = {Vector3f(0, 0, 1), Vector3f(0.1f, 0.2f, -0.97f), Vector3f(1, 0, 0),
                                Normalize(Vector3f(1, 1, 1)), Vector3f(0, -1, 0)};
    for (const Vector3f& n : normals)
    {
        Vector3f p = AnyPerpendicularUnit(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
}

TEST(OrthonormalizeNormalTangent, FallsBackForDegenerateInput)
{
    Vector3f n(0, 0, 0), t(0, 1, 0);
    OrthonormalizeNormalTangent(n, t);
    // A zero normal falls back to the x axis. The tangent is already perpendicular to that and
    // survives.
    EXPECT_EQ(n, Vector3f(1, 0, 0));
    EXPECT_TRUE(Near(t, Vector3f(0, 1, 0)));

    n = Vector3f(0, 0, 3);
    t = Vector3f(0, 0, -2); // parallel to the normal
    OrthonormalizeNormalTangent(n, t);
    EXPECT_EQ(n, Vector3f(0, 0, 1));
    EXPECT_TRUE(Near(t, AnyPerpendicularUnit(n)));

    n = Vector3f(0, 2, 0);
    t = Vector3f(3, 1, 0);
    OrthonormalizeNormalTangent(n, t);
    // The normal becomes (0, 1, 0). Taking its share out of the tangent leaves (3, 0, 0), which is
    // scaled to unit length.
    EXPECT_TRUE(Near(t, Vector3f(1, 0, 0)));
}

TEST(OrthoNormalize, ThresholdsOfItsTwoFallbacks)
{
    const struct
    {
        Vector3f a, b, unitA, unitB;
    } cases[] = {
        {Vector3f(1e-5f, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, // 1e-5 is too short
        {Vector3f(0, 2e-5f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 2), Vector3f(0, 9e-6f, 5), Vector3f(0, 0, 1), OrthoNormalVector(Vector3f(0, 0, 1))},
        {Vector3f(0, 0, 2), Vector3f(0, 2e-5f, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    };
    for (const auto& c : cases)
    {
        Vector3f a = c.a, b = c.b;
        // Without its part along a, b is 9e-6 long in the third case, short enough for the
        // fallback, and 2e-5 in the fourth, which is kept.
        OrthoNormalize(a, b);
        EXPECT_TRUE(Near(a, c.unitA));
        EXPECT_TRUE(Near(b, c.unitB));
    }
    EXPECT_TRUE(Near(OrthoNormalVector(Vector3f(0, 0, -1)), Vector3f(0, 1, 0)));
    EXPECT_TRUE(Near(OrthoNormalVector(Vector3f(2, 0, 0)), Vector3f(0, 1, 0)));
}

TEST(StepTowardsPoint, StopsAtTheTarget)
{
    EXPECT_EQ(StepTowardsPoint(Vector3f(0, 0, 0), Vector3f(3, 4, 0), 5.0f), Vector3f(3, 4, 0));
    EXPECT_TRUE(Near(StepTowardsPoint(Vector3f(0, 0, 0), Vector3f(3, 4, 0), 1.0f), Vector3f(0.6f, 0.8f, 0)));
    // Start and target coincide, so there is no direction to normalise and the point must come
    // back unchanged.
    EXPECT_EQ(StepTowardsPoint(Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0.0f), Vector3f(1, 1, 1));
}

TEST(RotateTowards, LimitsAngleAndLength)
{
    Vector3f r = RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 0.5f, 1.0f);
    // The length moves from 2 towards 5 by at most 1, separately from the angle, which stops at
    // 0.5.
    EXPECT_NEAR(Magnitude(r), 3.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(r.y, r.x), 0.5f, 1e-5f);

    r = RotateTowards(Vector3f(4, 0, 0), Vector3f(0, 1, 0), 10.0f, 1.0f);
    // 10 radians is more than the quarter turn needed, so the turn ends at the target direction.
    // The length only drops from 4 to 3.
    EXPECT_TRUE(Near(r, Vector3f(0, 3, 0)));

    // Opposite directions turn about some perpendicular by the full step.
    r = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.25f, 0.0f);
    EXPECT_NEAR(Dot(r, Vector3f(1, 0, 0)), std::cos(0.25f), 1e-5f);

    // Degenerate vectors step like points.
    EXPECT_TRUE(Near(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 0, 4), 1.0f, 1.5f), Vector3f(0, 0, 1.5f)));
}

TEST(SlerpDirection, InterpolatesAngleAndLength)
{
    Vector3f r = SlerpDirection(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f);
    // Length and angle are blended separately: halfway from 1 to 3 is 2, and half of 90 degrees is
    // 45.
    EXPECT_NEAR(Magnitude(r), 2.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(r.y, r.x), 0.7853982f, 1e-5f);
    EXPECT_TRUE(Near(SlerpDirection(Vector3f(1, 0, 0), Vector3f(2, 0, 0), 0.5f), Vector3f(1.5f, 0, 0)));
    r = SlerpDirection(Vector3f(0, 0, 1), Vector3f(0, 0, -1), 0.5f);
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-5f);
    // Opposite directions do not fix a plane to turn in, so only the length and the zero z are
    // checked, not the exact midpoint.
    EXPECT_NEAR(r.z, 0.0f, 1e-5f);
}
