/*
 * Tests the 3x3 matrix on rotations, whose inverse is known to be the transpose, and on inputs
 * with no valid answer. A failed inversion leaves zeros and a failed look basis leaves the
 * identity, so both are compared exactly. Quaternion conversions are checked in both directions,
 * against axis-angle matrices and through the 4x4 form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

TEST(Matrix3x3, InvertAndSingularFailure)
{
    Matrix3x3f m;
    m.SetRotationAboutAxis(Normalize(Vector3f(1, 2, 3)), 0.7f);
    Matrix3x3f inv(m);
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f transposed(m);
    transposed.Transpose();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(inv[i], transposed[i], 1e-6f);

    Matrix3x3f it(m);
    ASSERT_TRUE(it.InvertAndTranspose());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(it[i], m[i], 1e-6f);

    // A zero y scale makes the determinant 0; the matrix itself is then overwritten with zeros.
    Matrix3x3f singular;
    singular.SetScale(Vector3f(1, 0, 2));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}

TEST(Matrix3x3, RotationFromTo)
{
    Matrix3x3f m;
    // Opposite along x: the axis comes from from x (0, 1, 0), a half turn about Y.
    m.SetRotationFromTo(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    const float halfTurnY[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], halfTurnY[i], 1e-6f) << i;

    // Equal directions must give the identity bit for bit, with no rounding left from the general
    // branch.
    m.SetRotationFromTo(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    EXPECT_TRUE(MathTest::BitEqual(m.m_Data, Matrix3x3f().m_Data, sizeof(m.m_Data)));

    struct Case
    {
        Vector3f from, to;
    } cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f))},
        {Normalize(Vector3f(0, 1, 1)), Normalize(Vector3f(0, -1, -1.02f))}, // nearly opposite, general branch
        {Normalize(Vector3f(0, 3, -1)), Normalize(Vector3f(0, -3, 1))},     // opposite, axis from x
    };
    for (const Case& c : cases)
    {
        m.SetRotationFromTo(c.from, c.to);
        EXPECT_TRUE(Near(m.MultiplyVector3(c.from), c.to, 1e-4f));
        // A reflection could also carry from onto to; a determinant of +1 rules it out.
        EXPECT_NEAR(Matrix4x4f(m).Determinant(), 1.0f, 1e-4f);
    }
}

TEST(Matrix3x3, LookBasisFromDirection)
{
    Matrix3x3f out;
    // Start from a non-identity matrix, so that finding the identity afterwards proves that the
    // failing call wrote it.
    out.SetScale(Vector3f(2, 2, 2));
    EXPECT_FALSE(LookBasisFromDirection(Vector3f(0, 3, 0), Vector3f(0, 1, 0), out)); // view parallel to up
    EXPECT_TRUE(MathTest::BitEqual(out.m_Data, Matrix3x3f().m_Data, sizeof(out.m_Data)));
    out.SetScale(Vector3f(2, 2, 2));
    EXPECT_FALSE(LookBasisFromDirection(Vector3f(0, 0, 0), Vector3f(0, 1, 0), out));
    EXPECT_TRUE(MathTest::BitEqual(out.m_Data, Matrix3x3f().m_Data, sizeof(out.m_Data)));

    // Column 2 is the normalised view direction, column 0 is up x view = (0, 1, 0) x (0, 0, -1) =
    // (-1, 0, 0), and column 1 completes the basis as column 2 x column 0.
    ASSERT_TRUE(LookBasisFromDirection(Vector3f(0, 0, -5), Vector3f(0, 1, 0), out));
    EXPECT_TRUE(Near(out.GetColumn(0), Vector3f(-1, 0, 0)));
    EXPECT_TRUE(Near(out.GetColumn(1), Vector3f(0, 1, 0)));
    EXPECT_TRUE(Near(out.GetColumn(2), Vector3f(0, 0, -1)));
}

TEST(Matrix3x3, QuaternionMatrixRoundTripOverEveryTraceBranch)
{
    // Near half turns about each axis take the non-positive-trace branch with i = 0, 1, 2.
    const Vector3f axes[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Normalize(Vector3f(1, 1, 1)),
                             Normalize(Vector3f(-1, 2, 0.5f))};
    // The trace is 1 + 2 cos(angle): about 2.91, 0.17 and -1.0, so just the last angle takes the
    // non-positive branch.
    const float angles[] = {0.3f, 2.0f, 3.1f};
    for (const Vector3f& axis : axes)
    {
        for (float angle : angles)
        {
            Quaternionf q(axis.x * std::sin(angle * 0.5f), axis.y * std::sin(angle * 0.5f),
                          axis.z * std::sin(angle * 0.5f), std::cos(angle * 0.5f));
            Matrix3x3f m;
            QuaternionToMatrix3x3(q, m);
            Matrix3x3f expected;
            expected.SetRotationAboutAxis(axis, angle);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(m[i], expected[i], 1e-5f);
            EXPECT_TRUE(MathTest::SameRotation(RotationMatrixToQuaternion(m), q));
            Matrix4x4f m4;
            QuaternionToMatrix4x4(q, m4);
            EXPECT_TRUE(MathTest::SameRotation(RotationMatrixToQuaternion(m4), q));
            EXPECT_EQ(m4.GetPosition(), Vector3f(0, 0, 0));
            EXPECT_EQ(m4[15], 1.0f);
            EXPECT_EQ(std::memcmp(m4.GetPtr(), Matrix4x4f(m).GetPtr(), sizeof m4.m_Data), 0)
                << "the 3x3 matrix's values, bit for bit";
        }
    }
}

// Strides are in bytes, 20 for five floats, and source and destination are the same buffer. The
// first point gives x = 1 + 2 * 1 = 3; a translation let through would make it 103.
TEST(Matrix3x3, TransformPointsIsStridedAndDropsTranslation)
{
    Matrix4x4f m;
    m.Get(0, 1) = 2.0f; // x += 2y
    m.Get(0, 3) = 100.0f;
    const Matrix3x3f upper(m);
    // Interleaved vertices: position then two floats the transform must not touch.
    float vertices[2][5] = {{1, 1, 0, 7, 7}, {0, 2, 3, 8, 8}};
    upper.TransformPoints(vertices, 5 * 4, vertices, 5 * 4, 2);
    const float expected[2][5] = {{3, 1, 0, 7, 7}, {4, 2, 3, 8, 8}};
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(vertices[v][i], expected[v][i]) << v << ", " << i;
}
