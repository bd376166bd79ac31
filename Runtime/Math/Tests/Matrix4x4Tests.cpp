/*
 * Checks 4x4 inversion, determinant, scale classification and the setup functions, mostly by
 * comparing a direct routine with the equivalent matrix product or with numbers worked out by
 * hand. Points are column vectors, so in a product the rightmost matrix acts first and translation
 * sits in column 3, elements 12 to 14. SampleTRS is the shared ordinary input: invertible, rotated
 * and unevenly scaled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

namespace
{
// Lets the literals below be read row by row, although storage runs column by column.
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

Matrix4x4f Transposed(const Matrix4x4f& m)
{
    Matrix4x4f t(m);
    t.TransposeInPlace();
    return t;
}

bool AllZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != 0.0f)
            return false;
    return true;
}

// The rotation has determinant 1, so the whole matrix has 2 * 0.5 * 3 = 3.
Matrix4x4f SampleTRS()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 3.0f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)), Vector3f(2.0f, 0.5f, 3.0f));
    return m;
}
} // namespace

// The first diagonal entry is zero, so elimination has to exchange rows to find a pivot. With
// entries of 0 and 1 no rounding arises, and the result must also hold no -0 to match bit for bit.
TEST(InvertGeneralMatrix4x4, PermutationInvertsToItsTransposeExactly)
{
    const float rows[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}};
    Matrix4x4f p = FromRows(rows);
    Matrix4x4f inv;
    ASSERT_TRUE(InvertGeneralMatrix4x4(p, inv));
    EXPECT_TRUE(MathTest::BitEqual(inv.m_Data, Transposed(p).m_Data, 64));
}

TEST(InvertGeneralMatrix4x4, SingularMatricesFailWithZeros)
{
    // Exactly singular in float arithmetic, failing at different pivots.
    const float zeroColumn[4][4] = {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 1, 1, 1}};
    const float zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 1, 0}};
    const float duplicate[4][4] = {{1, 2, 3, 4}, {0, 1, 0, 1}, {1, 2, 3, 4}, {3, 1, 4, 1}};
    // The last row is the sum of the other three, so elimination runs out only at the last pivot:
    // 3 - 1 - 1 - 1 = 0.
    const float rank3[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 3}};
    const float(*cases[])[4] = {zeroColumn, zeroRow, duplicate, rank3};
    for (auto rows : cases)
    {
        // Filled beforehand, so the zeros must come from the failing call.
        Matrix4x4f out = SampleTRS();
        EXPECT_FALSE(InvertGeneralMatrix4x4(FromRows(rows), out));
        EXPECT_TRUE(AllZero(out));
    }
}

TEST(InvertGeneralMatrix4x4, InverseTimesMatrixIsIdentityAndInPlaceMatches)
{
    MathTest::Random rnd(7);
    for (int i = 0; i < 20; ++i)
    {
        Matrix4x4f m = rnd.Matrix();
        Matrix4x4f inv;
        ASSERT_TRUE(InvertGeneralMatrix4x4(m, inv));
        EXPECT_TRUE(Near(m * inv, Matrix4x4f(), 1e-3f));
        // With one matrix as input and output the bits must match the separate-output result, so
        // no input may be overwritten before its last use.
        Matrix4x4f inPlace(m);
        ASSERT_TRUE(InvertGeneralMatrix4x4(inPlace, inPlace));
        EXPECT_TRUE(MathTest::BitEqual(inPlace.m_Data, inv.m_Data, 64));
    }
}

TEST(InvertAffineMatrix4x4, InvertsTRSAndRejectsTinyScaleThatTheGeneralInverseAccepts)
{
    Matrix4x4f m = SampleTRS();
    Matrix4x4f inv;
    ASSERT_TRUE(InvertAffineMatrix4x4(m, inv));
    EXPECT_TRUE(Near(m * inv, Matrix4x4f(), 1e-5f));
    EXPECT_EQ(inv.GetRow(3), Vector4f(0, 0, 0, 1));

    // det = 1e-13, det^2 = 1e-26: below the affine limit, yet every pivot is non-zero.
    Matrix4x4f thin;
    thin.SetScaling(Vector3f(1.0f, 1e-13f, 1.0f));
    Matrix4x4f out = m;
    EXPECT_FALSE(InvertAffineMatrix4x4(thin, out));
    EXPECT_TRUE(AllZero(out));
    EXPECT_TRUE(InvertGeneralMatrix4x4(thin, out));
    EXPECT_FLOAT_EQ(out.Get(1, 1), 1e13f);
    thin.SetScaling(Vector3f(1.0f, 1e-9f, 1.0f)); // det^2 = 1e-18 still inverts
    EXPECT_TRUE(InvertAffineMatrix4x4(thin, out));
}

TEST(Matrix4x4, DeterminantInDoublePrecision)
{
    EXPECT_NEAR(SampleTRS().Determinant(), 3.0f, 1e-5f);
    const float odd[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(FromRows(odd).Determinant(), -1.0f);
    const float general[4][4] = {{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 3, 1, 1}, {1, 0, 2, 1}};
    // Expanding along column 1 gives 1 * (-4) + 3 * 1 = -1. The bottom row is not 0 0 0 1, so a
    // 3x3 shortcut would be wrong.
    EXPECT_EQ(FromRows(general).Determinant(), -1.0f);
}

// The rotation spreads each scale over several elements, so the class has to come from axis
// lengths rather than the diagonal. Three equal zero scales still count as non-uniform.
TEST(Matrix4x4, ClassifyMatrixScale)
{
    struct Case
    {
        Vector3f scale;
        TransformType expected;
    } cases[] = {
        {Vector3f(1, 1, 1), kNoScaleTransform},
        {Vector3f(1.000001f, 0.999999f, 1), kNoScaleTransform},
        {Vector3f(2, 2, 2), kUniformScaleTransform},
        {Vector3f(-2, 2, 2), kUniformScaleTransform}, // mirroring is not detected here
        {Vector3f(1, 2, 1), kNonUniformScaleTransform},
        {Vector3f(0, 0, 0), kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 6, 7), Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)), c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-4f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4, TRSScalesThenRotatesThenTranslates)
{
    Vector3f t(1, 2, 3), s(2, 3, 4);
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Matrix4x4f trs, tm, rm, sm;
    trs.SetTRS(t, q, s);
    tm.SetTranslation(t);
    QuaternionToMatrix4x4(q, rm);
    sm.SetScaling(s);
    EXPECT_TRUE(Near(trs, tm * rm * sm));

    Matrix4x4f tr, inverse;
    tr.SetTranslationRotation(t, q);
    inverse.SetInverseTranslationRotation(t, q);
    EXPECT_TRUE(Near(inverse * tr, Matrix4x4f()));

    Matrix4x4f scaled(trs), translated(trs), tv;
    // ApplyScale and PostTranslate multiply on the right, so they act before the transform already
    // in the matrix.
    scaled.ApplyScale(Vector3f(2, -1, 0.5f));
    sm.SetScaling(Vector3f(2, -1, 0.5f));
    EXPECT_TRUE(Near(scaled, trs * sm));
    translated.PostTranslate(Vector3f(-1, 4, 2));
    tv.SetTranslation(Vector3f(-1, 4, 2));
    EXPECT_TRUE(Near(translated, trs * tv, 1e-4f));

    Matrix4x4f affine;
    // Equals the full product because both inputs have the bottom row 0 0 0 1.
    MultiplyAffine(trs, tr, affine);
    EXPECT_TRUE(Near(affine, trs * tr, 1e-4f));
}

TEST(Matrix4x4, AxesAndBasisSetups)
{
    Vector3f x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1), p(4, 5, 6);
    Matrix4x4f axes, basis, both;
    axes.SetAxes(x, y, z);
    basis.SetBasisTransposed(x, y, z);
    both.SetPositionAndAxes(p, x, y, z);
    // One holds the axes as columns, the other as rows; they cancel only because the axes are
    // orthonormal.
    EXPECT_TRUE(Near(axes * basis, Matrix4x4f()));
    EXPECT_TRUE(Near(both.MultiplyPoint3(Vector3f(1, 0, 0)), p + x));
    EXPECT_EQ(both.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, ProjectionSetups)
{
    Matrix4x4f persp;
    // A 90 degree vertical angle gives cot(45) = 1, divided by aspect 2 for x. Depth gives -(11 +
    // 1) / (11 - 1) = -1.2 and -2 * 11 * 1 / 10 = -2.2.
    persp.SetPerspective(90.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(persp.Get(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(persp.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(persp.Get(2, 2), -1.2f);
    EXPECT_FLOAT_EQ(persp.Get(2, 3), -2.2f);
    EXPECT_EQ(persp.Get(3, 2), -1.0f);
    EXPECT_EQ(persp.Get(3, 3), 0.0f);

    // A symmetric off-centre frustum is the plain perspective.
    Matrix4x4f offCenter;
    // Top comes before bottom in this call: at near distance 1 the half height is 1 and the half
    // width 2.
    offCenter.SetOffCenterPerspective(-2.0f, 2.0f, 1.0f, -1.0f, 1.0f, 11.0f);
    EXPECT_TRUE(Near(offCenter, persp, 1e-5f));

    Matrix4x4f ortho;
    // Here bottom comes before top. Near and far are distances along -z, so z = -1 maps to -1 and
    // z = -5 to 1.
    ortho.SetOrtho(-1.0f, 3.0f, 0.0f, 2.0f, 1.0f, 5.0f);
    EXPECT_TRUE(Near(ortho.MultiplyPoint3(Vector3f(-1, 0, -1)), Vector3f(-1, -1, -1)));
    EXPECT_TRUE(Near(ortho.MultiplyPoint3(Vector3f(3, 2, -5)), Vector3f(1, 1, 1)));
}

TEST(Matrix4x4, CompareApproximatelyHoldsUpToTheTolerance)
{
    const Matrix4x4f m = SampleTRS();
    Matrix4x4f close = m, far = m;
    close[13] += 0.5e-5f;
    far[13] += 2e-5f;
    EXPECT_TRUE(CompareApproximately(m, close));
    EXPECT_FALSE(CompareApproximately(m, far));
    EXPECT_TRUE(CompareApproximately(m, far, 1e-4f));
}

TEST(Matrix4x4, StridedArrayTransforms)
{
    struct Vertex
    {
        Vector3f p;
        float pad;
    } in[3] = {{Vector3f(1, 0, 0), 7.0f}, {Vector3f(0, 1, 0), 8.0f}, {Vector3f(0, 0, 1), 9.0f}};
    Matrix4x4f m = SampleTRS();
    // Zeroed so that a pad copied from the source, 7 to 9, would show.
    Vertex points[3] = {}, dirs[3] = {};
    TransformPointArrayStrided(m, in, sizeof(Vertex), points, sizeof(Vertex), 3);
    RotateVectorArrayStrided(m, in, sizeof(Vertex), dirs, sizeof(Vertex), 3);
    Vector3f packed[3] = {in[0].p, in[1].p, in[2].p}, rotated[3];
    RotateVectorArray(m, packed, rotated, 3);
    Vector3f baked[3];
    TransformPoints3x3(m, packed, sizeof(Vector3f), baked, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(Near(points[i].p, m.MultiplyPoint3(in[i].p)));
        EXPECT_TRUE(Near(dirs[i].p, m.MultiplyVector3(in[i].p)));
        // Exact equality: the packed and strided routines must do the same arithmetic.
        EXPECT_EQ(rotated[i], dirs[i].p);
        EXPECT_EQ(baked[i], dirs[i].p) << "no translation";
        EXPECT_EQ(points[i].pad, 0.0f); // strided writes stop after xyz
    }
}
