/*
 * Holds the matrix product kernels to exact bits, not a tolerance, so the native and portable
 * paths must give the same results. ReferenceProduct computes the expected bits with scalar fused
 * adds, and the MatrixKernels fixture switches the path before a test and puts the earlier setting
 * back afterwards. Further tests cover output that aliases an input, array ends and the shortcut
 * for a pure translation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::BitEqual;

namespace
{
// The documented product: a.col0 * b0j, then fused adds of col1, col2, col3.
Matrix4x4f ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int j = 0; j < 4; ++j)
        for (int row = 0; row < 4; ++row)
        {
            float v = a.Get(row, 0) * b.Get(0, j);
            // A fused add rounds once, so another order of terms, or a separate multiply and add,
            // could change the last bit.
            for (int k = 1; k < 4; ++k)
                v = std::fma(a.Get(row, k), b.Get(k, j), v);
            r.Get(row, j) = v;
        }
    return r;
}

// Runs each test once on the machine's FMA path (where it has one) and once on the portable path.
class MatrixKernels : public ::testing::TestWithParam<bool>
{
protected:
    // The call returns the earlier setting, kept for TearDown because the switch outlives the
    // test.
    void SetUp() override { m_Previous = SetMatrixKernelsPortable(GetParam()); }
    void TearDown() override { SetMatrixKernelsPortable(m_Previous); }
    bool m_Previous = false;
};
} // namespace

TEST_P(MatrixKernels, ProductMatchesTheFusedReferenceBitForBit)
{
    MathTest::Random rnd(11);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f a = rnd.Matrix(), b = rnd.Matrix(), out;
        MultiplyMatrices4x4(&a, &b, &out);
        Matrix4x4f expected = ReferenceProduct(a, b);
        ASSERT_TRUE(BitEqual(out.m_Data, expected.m_Data, 64)) << i;
        Matrix4x4f viaOperator(a);
        viaOperator *= b;
        ASSERT_TRUE(BitEqual(viaOperator.m_Data, expected.m_Data, 64));
    }
}

// Terms multiplied by zero add nothing to a non-zero element, so the result can be exact; an
// element of -0 could come back as +0.
TEST_P(MatrixKernels, IdentityOnEitherSideReturnsTheOtherExactly)
{
    MathTest::Random rnd(3);
    Matrix4x4f m = rnd.Matrix(), id, out;
    MultiplyMatrices4x4(&id, &m, &out);
    EXPECT_TRUE(BitEqual(out.m_Data, m.m_Data, 64));
    MultiplyMatrices4x4(&m, &id, &out);
    EXPECT_TRUE(BitEqual(out.m_Data, m.m_Data, 64));
}

// Each output column needs all of a but just its own column of b, so writing into a is the harder
// case: storing column 0 early would spoil the other three.
TEST_P(MatrixKernels, OutputMayAliasEitherInput)
{
    MathTest::Random rnd(5);
    Matrix4x4f a = rnd.Matrix(), b = rnd.Matrix();
    Matrix4x4f expected = ReferenceProduct(a, b);
    Matrix4x4f inA(a), inB(b);
    MultiplyMatrices4x4(&inA, &b, &inA);
    MultiplyMatrices4x4(&a, &inB, &inB);
    EXPECT_TRUE(BitEqual(inA.m_Data, expected.m_Data, 64));
    EXPECT_TRUE(BitEqual(inB.m_Data, expected.m_Data, 64));
    Matrix4x4f square(a);
    MultiplyMatrices4x4(&square, &square, &square);
    Matrix4x4f squareExpected = ReferenceProduct(a, a);
    EXPECT_TRUE(BitEqual(square.m_Data, squareExpected.m_Data, 64));
}

TEST_P(MatrixKernels, ArrayProductsAndInPlaceBaseProduct)
{
    const int count = 9;
    MathTest::Random rnd(9);
    std::vector<Matrix4x4f> a(count + 1), b(count), out(count + 1);
    for (int i = 0; i < count; ++i)
    {
        a[i] = rnd.Matrix();
        b[i] = rnd.Matrix();
    }
    const Matrix4x4f sentinel = rnd.Matrix();
    out[count] = sentinel;
    MultiplyMatrixArrays4x4(a.data(), b.data(), out.data(), count);
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f expected = ReferenceProduct(a[i], b[i]);
        EXPECT_TRUE(BitEqual(out[i].m_Data, expected.m_Data, 64)) << i;
    }
    EXPECT_TRUE(BitEqual(out[count].m_Data, sentinel.m_Data, 64)); // nothing past the last matrix

    // Skinning matrices formed in place: a[i] = (base x a[i]) x b[i].
    Matrix4x4f base = rnd.Matrix();
    std::vector<Matrix4x4f> expected(count);
    // Float products aren't associative, so base x a[i] has to be formed first for the bits to
    // agree.
    for (int i = 0; i < count; ++i)
        expected[i] = ReferenceProduct(ReferenceProduct(base, a[i]), b[i]);
    MultiplyMatrixArrayWithBase4x4(&base, a.data(), b.data(), a.data(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(BitEqual(a[i].m_Data, expected[i].m_Data, 64)) << i;
}

// A product with a pure translation changes only column 3, provided the zero terms leave the rest
// alone. A -0 in columns 0 to 2 may become +0, and infinity or NaN times zero is NaN, which
// spreads along its row. Column 3 is computed in either case, so a -0 there does no harm.
TEST_P(MatrixKernels, ATranslationKeepsTheColumnsExactlyWhereNoZeroTermCanChangeThem)
{
    // The local matrix of a level with no rotation and unit scale, zeros of either sign off the
    // diagonal as its quaternion of signed zeros makes them.
    Matrix4x4f local;
    QuaternionToMatrix4x4(Quaternionf(-0.0f, 0.0f, -0.0f, 1.0f), local);
    // Edge cases for column 3: y is a negative zero, and 1e-30 times an element near 1 is lost in
    // rounding.
    const float x = 3.5f, y = -0.0f, z = 1e-30f;
    local.SetPosition(Vector3f(x, y, z));
    const float inf = INFINITY, nan = NAN;
    struct Case
    {
        const char* name;
        int element; // set to value, in a matrix of positive elements: its zero terms all +0 or -0 as local's
        float value;
        bool keeps;
    } cases[] = {
        {"plain", 0, 0.5f, true},
        {"a positive zero in column 1", 6, 0.0f, true},
        {"a negative zero in column 3", 13, -0.0f, true},
        {"a negative zero in column 0", 2, -0.0f, false},
        {"a negative zero in row 3 of column 2", 11, -0.0f, false},
        {"an infinity in column 3", 12, inf, false},
        {"a NaN in column 1", 5, nan, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix4x4f a;
        // Gives 0.75 to 2.625, exact and non-zero, so the replaced element is the only special
        // one.
        for (int i = 0; i < 16; ++i)
            a.m_Data[i] = 0.75f + 0.125f * float(i);
        a.m_Data[c.element] = c.value;
        EXPECT_EQ(KeepsColumnsUnderTranslation(&a), c.keeps);
        Matrix4x4f product, shortcut;
        MultiplyMatrices4x4(&a, &local, &product);
        MultiplyByTranslation4x4(&a, x, y, z, &shortcut);
        // Column 3 is the product's own in every case; the rest only where the test allows it.
        EXPECT_TRUE(BitEqual(product.m_Data + 12, shortcut.m_Data + 12, 16));
        // Equality is required to fail too: the check must not refuse a matrix whose columns would
        // have been kept.
        EXPECT_EQ(BitEqual(product.m_Data, shortcut.m_Data, 64), c.keeps);
        Matrix4x4f inPlace(a);
        MultiplyByTranslation4x4(&inPlace, x, y, z, &inPlace);
        EXPECT_TRUE(BitEqual(inPlace.m_Data, shortcut.m_Data, 64));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MatrixKernels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // These names replace the numeric suffixes in the test output.
                             return info.param ? "Portable" : "Native";
                         });

TEST(MatrixKernelsCopy, CopyAndTransposeInPlace)
{
    MathTest::Random rnd(1);
    Matrix4x4f m = rnd.Matrix(), copy, t(m);
    CopyMatrix4x4(m.m_Data, copy.m_Data);
    EXPECT_TRUE(BitEqual(copy.m_Data, m.m_Data, 64));
    // In place, both elements of a mirrored pair must be read before either is written.
    TransposeMatrix4x4(t.m_Data, t.m_Data);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Get(r, c), m.Get(c, r));
}
