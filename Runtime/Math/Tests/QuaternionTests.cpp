/*
 * Checks the conversions between Euler angles, quaternions and matrices for the six rotation
 * orders, then interpolation, angle and the constructors that work from directions. Expected
 * results are mostly built another way, from single-axis matrices applied in turn, or compared as
 * rotations, because q and -q turn a vector alike and Euler angles are not unique near gimbal
 * lock. The order tests share kOrderAxes, which says what each order means.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;
using MathTest::SameRotation;

namespace
{
const float kPi = 3.14159265f;
// These values are also used as row numbers into kOrderAxes, so the rows there have to follow the
// numeric values of the enum.
const RotationOrder kOrders[] = {kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX};

// Axis applied first, second and last for each order (the middle one is the asin angle).
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

Matrix3x3f AxisRotation(int axis, float radians)
{
    Vector3f v(0, 0, 0);
    v[axis] = 1.0f;
    Matrix3x3f m;
    m.SetRotationAboutAxis(v, radians);
    return m;
}

// Rotates through a matrix, so a test using it depends on QuaternionToMatrix3x3 as well.
Vector3f Apply(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}
} // namespace

TEST(EulerToQuaternion, AppliesTheAxesInTheOrdersSequence)
{
    const Vector3f angles(0.4f, -1.1f, 2.3f);
    const Vector3f probe(0.3f, -0.5f, 0.8f);
    for (RotationOrder order : kOrders)
    {
        // Turns the probe about the fixed axes one at a time. For kOrderZXY the row is {2, 0, 1}:
        // about z, then x, then y.
        Vector3f expected = probe;
        for (int step = 0; step < 3; ++step)
        {
            int axis = kOrderAxes[order][step];
            expected = AxisRotation(axis, angles[axis]).MultiplyVector3(expected);
        }
        EXPECT_TRUE(Near(Apply(EulerToQuaternion(angles, order), probe), expected, 1e-5f)) << "order " << order;
    }
}

TEST(QuaternionToEuler, RoundTripsAwayFromTheGimbalBand)
{
    // Angles in the ranges the conversion returns: the middle axis within (-pi/2, pi/2) wrapped to [0, 2pi).
    const Vector3f outer[] = {Vector3f(0.3f, 1.2f, 5.9f), Vector3f(3.0f, 0.0f, 0.01f), Vector3f(6.2f, 4.0f, 2.5f)};
    // The limit is pi/2, about 1.571, so 1.4 stays clear of the gimbal band. Negative middle
    // angles appear as 2 pi minus their size.
    const float middle[] = {0.0f, 0.5f, 1.4f, 2.0f * kPi - 1.4f, 2.0f * kPi - 0.2f};
    for (RotationOrder order : kOrders)
    {
        const int mid = kOrderAxes[order][1];
        for (const Vector3f& base : outer)
        {
            for (float m : middle)
            {
                Vector3f angles = base;
                // Replaces whichever base angle falls on the middle axis, since the base values
                // there can be outside its range.
                angles[mid] = m;
                Vector3f back = QuaternionToEuler(EulerToQuaternion(angles, order), order);
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_GE(back[i], -1e-4f);
                    EXPECT_LE(back[i], 2.0f * kPi - 1e-4f);
                }
                // Exact values differ by at most a wrap near 0 / 2pi.
                for (int i = 0; i < 3; ++i)
                {
                    float d = std::fabs(back[i] - angles[i]);
                    // An angle of 0 may come back as just under 2 pi; the distance is then taken
                    // the other way round the circle.
                    d = std::fmin(d, std::fabs(d - 2.0f * kPi));
                    EXPECT_LT(d, 1e-4f) << "order " << order << " axis " << i << " in " << angles[i] << " out "
                                        << back[i];
                }
            }
        }
    }
}

TEST(QuaternionToEuler, GimbalBandReproducesTheRotation)
{
    const float h = 0.70710677f;
    Vector3f e = QuaternionToEuler(Quaternionf(h, 0, 0, h), kOrderZXY);
    // The arc sine is steep near 1: an input short by 6e-8 moves the angle by about sqrt(2 * 6e-8)
    // = 3.5e-4, so a tighter tolerance would fail.
    EXPECT_NEAR(e.x, kPi / 2, 5e-4f); // asin of 2 x 0.49999997
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);

    const float firstAngles[] = {0.0f, 0.7f, -2.0f};
    const float lastAngles[] = {0.0f, 1.3f, 3.0f};
    const float middles[] = {kPi / 2, -kPi / 2, kPi / 2 - 1e-4f};
    for (RotationOrder order : kOrders)
    {
        for (float a : firstAngles)
            for (float c : lastAngles)
                for (float m : middles)
                {
                    Vector3f angles;
                    angles[kOrderAxes[order][0]] = a;
                    angles[kOrderAxes[order][1]] = m;
                    angles[kOrderAxes[order][2]] = c;
                    Quaternionf q = EulerToQuaternion(angles, order);
                    Vector3f back = QuaternionToEuler(q, order);
                    // With the middle axis at a quarter turn, the first and last axes turn about
                    // the same line and only their combination is determined. The angles may
                    // differ from the input, so the rotations are compared.
                    EXPECT_TRUE(SameRotation(EulerToQuaternion(back, order), q, 1e-5f))
                        << "order " << order << " a " << a << " m " << m << " c " << c;
                }
    }
}

TEST(SlerpQuaternion, TakesTheShortWayAndHitsTheEnds)
{
    Quaternionf a = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    Quaternionf b = EulerToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), kOrderZXY);
    EXPECT_TRUE(SameRotation(SlerpQuaternion(a, -a, 0.5f), a));
    // a and -a are one rotation, so the result must stay on a's side and not pass through zero
    // halfway.
    EXPECT_GT(Dot(SlerpQuaternion(a, -a, 0.5f), a), 0.0f);
    EXPECT_TRUE(SameRotation(SlerpQuaternion(a, b, 0.0f), a));
    EXPECT_TRUE(SameRotation(SlerpQuaternion(a, b, 1.0f), b));
    Quaternionf mid = SlerpQuaternion(a, b, 0.5f);
    // Halfway means equal angles to both ends, and the two halves add up to the whole.
    EXPECT_NEAR(QuaternionAngle(a, mid), QuaternionAngle(mid, b), 1e-4f);
    EXPECT_NEAR(QuaternionAngle(a, mid) * 2.0f, QuaternionAngle(a, b), 1e-4f);
    // The linear branch for close rotations is normalised.
    Quaternionf close = EulerToQuaternion(Vector3f(0.01f, 0.0f, 0.0f), kOrderZXY);
    // A plain blend of these two would be about 2.6e-6 short of unit length, which is more than
    // the tolerance.
    EXPECT_NEAR(Magnitude(SlerpQuaternion(Quaternionf(), close, 0.3f)), 1.0f, 1e-6f);
}

TEST(QuaternionAngle, IsTheRotationAngle)
{
    Quaternionf q = EulerToQuaternion(Vector3f(0.0f, 1.5f, 0.0f), kOrderZXY);
    EXPECT_NEAR(QuaternionAngle(Quaternionf(), q), 1.5f, 1e-5f);
    // Opposite signs mean the same rotation, so the angle is 0 and not a full turn.
    EXPECT_NEAR(QuaternionAngle(-q, q), 0.0f, 1e-3f);
}

TEST(QuaternionFromTo, RotatesFromOntoToAndGuardsShortVectors)
{
    EXPECT_EQ(QuaternionFromTo(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::Identity());
    // A vector 5e-6 long counts as having no direction, just like the zero vector.
    EXPECT_EQ(QuaternionFromTo(Vector3f(1, 0, 0), Vector3f(0, 5e-6f, 0)), Quaternionf::Identity());
    // The lengths differ, sqrt(10) and 3, and must not influence the rotation.
    Vector3f from(3, 0, 1), to(-1, 2, 2);
    Quaternionf q = QuaternionFromTo(from, to);
    EXPECT_TRUE(Near(Apply(q, Normalize(from)), Normalize(to), 1e-5f));
}

TEST(QuaternionFromLookDirection, LeavesTheOutputOnFailure)
{
    Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    // Looking straight along the up vector leaves the sideways axis undetermined, so the call
    // fails.
    EXPECT_FALSE(QuaternionFromLookDirection(Vector3f(0, 2, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(QuaternionFromLookDirection(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    // The local z axis goes to the look direction and the local y axis to up.
    EXPECT_TRUE(Near(Apply(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(Apply(q, Vector3f(0, 1, 0)), Vector3f(0, 1, 0)));
}
