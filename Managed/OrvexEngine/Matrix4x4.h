/*
 * Gives managed code's matrix the same memory as the native one, so that the two can stand in for
 * each other. Vectors are columns on the right of the matrix, so in a product the right factor
 * acts first. The three vector transforms differ in how much of the matrix they use: all of it
 * with a division, the top three rows, or the 3x3 part. get_inverse goes through Inverse to the
 * internal call, and none of these operations changes its operands.
 */
#pragma once
// OrvexEngine.Matrix4x4: column-major, the element of row r and column c at index r + 4c,
// the layout of the native Matrix4x4f. Products and transforms are inline; the inverse is
// an internal call.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Matrix4x4.h"

namespace OrvexEngine
{
struct Matrix4x4
{
    // In each name the first digit is the row and the second the column. The first four floats are
    // thus column 0, and m03, m13, m23 hold the translation.
    float m00;
    float m10;
    float m20;
    float m30;
    float m01;
    float m11;
    float m21;
    float m31;
    float m02;
    float m12;
    float m22;
    float m32;
    float m03;
    float m13;
    float m23;
    float m33;

    // Treats the sixteen fields as one array starting at m00, which relies on their being floats
    // in a row without gaps.
    float* Elements() { return &m00; }
    const float* Elements() const { return &m00; }
};
// Each offset is 4 * (row + 4 * column), so m12 sits at 4 * (1 + 8) = 36. Reordering the fields
// would otherwise still compile and silently mix up elements passed to native code.
static_assert(offsetof(Matrix4x4f, m_Data) == 0 && offsetof(Matrix4x4, m00) == 0 &&
                  offsetof(Matrix4x4, m10) == 4 && offsetof(Matrix4x4, m20) == 8 &&
                  offsetof(Matrix4x4, m30) == 12 && offsetof(Matrix4x4, m01) == 16 &&
                  offsetof(Matrix4x4, m11) == 20 && offsetof(Matrix4x4, m21) == 24 &&
                  offsetof(Matrix4x4, m31) == 28 && offsetof(Matrix4x4, m02) == 32 &&
                  offsetof(Matrix4x4, m12) == 36 && offsetof(Matrix4x4, m22) == 40 &&
                  offsetof(Matrix4x4, m32) == 44 && offsetof(Matrix4x4, m03) == 48 &&
                  offsetof(Matrix4x4, m13) == 52 && offsetof(Matrix4x4, m23) == 56 &&
                  offsetof(Matrix4x4, m33) == 60,
              "Matrix4x4 is the layout of Matrix4x4f");

ORVEX_NATIVE_TWIN(Matrix4x4, Matrix4x4f)

float Matrix4x4_get_Item(Matrix4x4* self, int32_t index);
void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value);
// Row and column must each be 0 to 3, since only their combined index is passed on. Row 1, column
// 3 gives 13, which is m13.
inline float Matrix4x4_get_Item(Matrix4x4* self, int32_t row, int32_t column)
{
    return Matrix4x4_get_Item(self, row + column * 4);
}
// Column i covers indices 4i to 4i + 3, so column 3 reads 12 to 15: the translation and m33.
inline Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t i)
{
    return Vector4{Matrix4x4_get_Item(self, 0, i), Matrix4x4_get_Item(self, 1, i),
                   Matrix4x4_get_Item(self, 2, i), Matrix4x4_get_Item(self, 3, i)};
}
inline Matrix4x4 Matrix4x4_get_zero()
{
    return Matrix4x4{};
}

/// The full projective transform: divided by w.
inline Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 v)
{
    const Matrix4x4& m = *self;
    Vector3 r{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03,
              m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13,
              m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23};
    // One reciprocal replaces three divisions. With a bottom row of 0, 0, 0, 1 it is 1 and the
    // result matches MultiplyPointAffine. If the sum is 0, w is infinite and the components come
    // out infinite or NaN.
    const float w = 1.0f / (m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33);
    return Vector3{r.x * w, r.y * w, r.z * w};
}
/// The affine part only: no division.
inline Vector3 Matrix4x4_MultiplyPointAffine(Matrix4x4* self, Vector3 v)
{
    const Matrix4x4& m = *self;
    return Vector3{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03,
                   m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13,
                   m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23};
}
/// The 3x3 part only: no translation.
inline Vector3 Matrix4x4_MultiplyVector(Matrix4x4* self, Vector3 v)
{
    // Suits directions: (1, 0, 0) gives the first column's top three elements wherever the matrix
    // moves points. Scale still applies, so the length can change.
    const Matrix4x4& m = *self;
    return Vector3{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z,
                   m.m20 * v.x + m.m21 * v.y + m.m22 * v.z};
}
inline Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    // Left unset because the loops write all sixteen elements. It is separate from both operands,
    // so no element is overwritten while still needed.
    Matrix4x4 r;
    const float* a = lhs.Elements();
    const float* b = rhs.Elements();
    float* out = r.Elements();
    // Each element is a row of lhs times a column of rhs. For row 1, column 3, out[13] is a[1] *
    // b[12] + a[5] * b[13] + a[9] * b[14] + a[13] * b[15].
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            out[row + 4 * c] = a[row] * b[4 * c] + a[row + 4] * b[4 * c + 1] + a[row + 8] * b[4 * c + 2] +
                               a[row + 12] * b[4 * c + 3];
    return r;
}
// Keeps w in the result and does not divide by it. An input w of 1 includes the translation, and 0
// leaves it out.
inline Vector4 Matrix4x4_op_Multiply(Matrix4x4 m, Vector4 v)
{
    return Vector4{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03 * v.w,
                   m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13 * v.w,
                   m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23 * v.w,
                   m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33 * v.w};
}

/// The inverse, or the zero matrix for a singular one (the internal call's flag is dropped).
Matrix4x4 Matrix4x4_Inverse(Matrix4x4 m);
// Reads m and writes the result through value; the returned flag is the only sign of failure, and
// Matrix4x4_Inverse does not pass it on.
bool Matrix4x4_INTERNAL_CALL_Inverse(Matrix4x4* m, Matrix4x4* value);
inline Matrix4x4 Matrix4x4_get_inverse(Matrix4x4* self)
{
    return Matrix4x4_Inverse(*self);
}

bool Matrix4x4_Equals(Matrix4x4* self, QuarnObject* other);
int32_t Matrix4x4_GetHashCode(Matrix4x4* self);
QuarnString* Matrix4x4_ToString(Matrix4x4* self);

void DeclareMatrix4x4(QuarnImage* image);
} // namespace OrvexEngine
