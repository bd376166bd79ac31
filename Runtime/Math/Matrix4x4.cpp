/*
 * Builds 4x4 float transforms, combines and inverts them, sorts them by scale and runs arrays of
 * vectors through them. The set-up methods first fill the matrix from a simpler set-up or write it
 * whole, then place their own elements, so in each one the order of steps decides what survives.
 * Rotations enter through QuaternionToMatrix4x4, which also clears the translation; the position
 * is therefore written after it. The affine product and both inverters gather their result in
 * local storage before copying it out, and the inverters report failure with false and a zeroed
 * output.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Simd/MatrixKernels.h"

// The sixteen floats are taken as they stand, so they must already be in column-major order.
Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
}

void Matrix4x4f::SetColumn(int c, const Vector4f& v)
{
    for (int r = 0; r < 4; ++r)
        m_Data[c * 4 + r] = v[r];
}

void Matrix4x4f::SetRow(int r, const Vector4f& v)
{
    for (int c = 0; c < 4; ++c)
        m_Data[c * 4 + r] = v[c];
}

Matrix4x4f& Matrix4x4f::SetScaling(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslation(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

// The position has to come second, because the quaternion conversion writes zeros to elements 12
// to 14.
Matrix4x4f& Matrix4x4f::SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix4x4(rotation, *this);
    // Scaling column c by scale[c] gives R x S, so the scale acts along the axes before rotation.
    // Row 3 is skipped because the conversion has just left zeros there.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[c * 4 + r] *= scale[c];
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetInverseTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    // The conjugate equals the inverse only for a unit quaternion, so the rotation must be
    // normalized. PostTranslate then applies the negated position on the right, which moves a
    // point to the origin before turning it back.
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    PostTranslate(-position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

// The vectors become rows instead of columns. For perpendicular unit vectors this is the inverse
// of what SetAxes builds, taking a world direction to its components along x, y and z.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    // The axes become columns 0 to 2 unchanged; they are neither normalized nor made
    // perpendicular, so any scale or skew in them stays in the matrix.
    const Vector3f* axes[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*axes[c])[r];
        Get(3, c) = 0.0f;
    }
    SetPosition(position);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 60 degrees gives 30 degrees, or about 0.5236, and a
    // cotangent of about 1.732. An angle of 0 would divide by a zero sine.
    float halfAngle = fovDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveFromCotangent(cotangent, zNear, zFar);
    // Must follow the call above, which writes the plain cotangent here. The field of view is
    // therefore vertical, and aspect (width over height) only narrows x.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveFromCotangent(float cotangent, float zNear, float zFar)
{
    float deltaZ = zNear - zFar;
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    // Depth runs from -1 at the near plane to 1 at the far plane, looking down -z. With near 1 and
    // far 3 these two elements are -2 and -3: z = -1 gives 2 - 3 = -1 over w = 1, and z = -3 gives
    // 6 - 3 = 3 over w = 3.
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = (zNear + zNear) * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // Each pair of bounds must differ, since the three extents are divisors. The box maps to -1..1
    // on each axis: x = left gives (2 left - left - right) / dx = -1.
    float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    Get(0, 0) = 2.0f / dx;
    Get(1, 1) = 2.0f / dy;
    Get(2, 2) = -2.0f / dz;
    Get(0, 3) = -(left + right) / dx;
    Get(1, 3) = -(bottom + top) / dy;
    Get(2, 3) = -(zNear + zFar) / dz;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOffCenterPerspective(float left, float right, float top, float bottom, float zNear,
                                                float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    // Column 2 shifts the centre and is zero for symmetric bounds. With left 0, right 2 and near
    // 1, both x elements are 1, so on the near plane (z = -1) x = 0 lands on -1 and x = 2 on 1.
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // The destination is also the left operand, and other may be this same matrix, so the kernel
    // has to cope with its output overlapping its inputs.
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

Matrix4x4f& Matrix4x4f::ApplyScale(const Vector3f& s)
{
    // All four rows are scaled, unlike in SetTRS, because this matrix may hold a projection whose
    // last row is not zero.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m_Data[c * 4 + r] *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::PostTranslate(const Vector3f& v)
{
    // Adds the matrix times (v, 0) to column 3. Only columns 0 to 2 are read for the products, so
    // updating in place does not disturb later rows.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::TransposeInPlace()
{
    TransposeMatrix4x4(m_Data, m_Data);
    return *this;
}

float Matrix4x4f::Determinant() const
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);
    // 2x2 minors of the lower two rows, then cofactor expansion along the upper two.
    double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    // Each c minor covers the two columns its s partner leaves out: s0 uses columns 0 and 1, c5
    // uses 2 and 3. The signs in the sum below belong to this pairing, so indices and signs must
    // change together.
    double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    return static_cast<float>(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

bool MatricesNearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // The test is written as a negated <= so that a NaN difference counts as unequal. Two
    // infinities of the same sign also fail, since their difference is NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return false;
    return true;
}

void MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Collecting the product here lets out be the same matrix as a or b.
    float r[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 3; ++row)
        {
            float v = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
            // The last row of b is taken as (0, 0, 0, 1) without being read, so a's translation
            // enters only in column 3.
            if (c == 3)
                v += a.Get(row, 3);
            r[c * 4 + row] = v;
        }
        r[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, r, sizeof(r));
}

bool InvertGeneralMatrix4x4(const float* m, float* out)
{
    // Each row holds the input on the left and the identity on the right; the same row operations
    // on both halves turn the right one into the inverse. Working on this copy is what allows in
    // and out to overlap.
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[i][c] = m[i + 4 * c];
            rows[i][4 + c] = i == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];
    // Only the row pointers change places, so r0 to r3 give the pivot order while the storage in
    // rows stays put.
    auto swapRows = [](float*& p, float*& q) {
        float* t = p;
        p = q;
        q = t;
    };
    auto fail = [out]() {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    };
    // Eliminates column `col` of `row` with the pivot row; the identity half is touched only where the
    // pivot row holds a value, which keeps a permutation's inverse exact.
    auto eliminate = [](float* row, const float* pivot, int col, bool skipZeroRight) {
        // The eliminated element itself keeps its old value, since the loop starts one column
        // further on. Later steps do not read below the diagonal.
        float mul = row[col] / pivot[col];
        for (int c = col + 1; c < 4; ++c)
            row[c] -= mul * pivot[c];
        for (int c = 4; c < 8; ++c)
            if (!skipZeroRight || pivot[c] != 0.0f)
                row[c] -= mul * pivot[c];
    };

    // Three neighbour swaps from the bottom up bring the largest magnitude in column 0 to r0: 1,
    // 4, 2, 3 becomes 1, 4, 3, 2 and then 4, 1, 3, 2. A zero pivot after that means the whole
    // column is zero. The test is for exact zero, so a tiny pivot goes on.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) swapRows(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) swapRows(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) swapRows(r1, r0);
    if (r0[0] == 0.0f)
        return fail();
    eliminate(r1, r0, 0, true);
    eliminate(r2, r0, 0, true);
    eliminate(r3, r0, 0, true);

    if (std::fabs(r3[1]) > std::fabs(r2[1])) swapRows(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) swapRows(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    eliminate(r2, r1, 1, true);
    eliminate(r3, r1, 1, true);

    if (std::fabs(r3[2]) > std::fabs(r2[2])) swapRows(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    // Here the right half is updated in all four columns, even where the pivot row holds zero.
    eliminate(r3, r2, 2, false);

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution runs from the bottom row up, because each row subtracts the finished rows
    // below it. Only the right half is computed; the left half supplies the factors and is not
    // reduced to the identity.
    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    float m3 = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = (r2[c] - m3 * r3[c]) * s;

    float m2 = r1[2];
    m3 = r1[3];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = ((r1[c] - m3 * r3[c]) - m2 * r2[c]) * s;

    float m1 = r0[1];
    m2 = r0[2];
    m3 = r0[3];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = (((r0[c] - m3 * r3[c]) - m2 * r2[c]) - m1 * r1[c]) * s;

    // Read through the pointers, not through rows, because the swaps may have reordered them.
    const float* result[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out[i + 4 * c] = result[i][4 + c];
    return true;
}

// Inverts the upper 3x3 by cofactors over the determinant, then derives the translation from it.
// The result is built locally, so in and out may be the same matrix.
bool InvertAffineMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    auto m = [&in](int r, int c) { return in.Get(r, c); };
    // Positive and negative contributions are summed apart to limit cancellation.
    float pos = 0.0f, neg = 0.0f;
    auto add = [&pos, &neg](float t) {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    };
    add(m(0, 0) * m(1, 1) * m(2, 2));
    add(m(1, 0) * m(2, 1) * m(0, 2));
    add(m(2, 0) * m(0, 1) * m(1, 2));
    add(-m(2, 0) * m(1, 1) * m(0, 2));
    add(-m(1, 0) * m(0, 1) * m(2, 2));
    add(-m(0, 0) * m(2, 1) * m(1, 2));
    float det = pos + neg;

    // The square drops the sign, and the limit is a determinant of about 3.2e-13 in magnitude. A
    // uniform scale of 1e-4 has determinant 1e-12 and passes; 1e-5 has 1e-15 and is refused.
    float det2 = det * det;
    if (static_cast<double>(det2) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    float inv = 1.0f / det;
    float r[16];
    r[0] = (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) * inv;
    r[1] = -(m(1, 0) * m(2, 2) - m(2, 0) * m(1, 2)) * inv;
    r[2] = (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1)) * inv;
    r[4] = -(m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) * inv;
    r[5] = (m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2)) * inv;
    r[6] = -(m(0, 0) * m(2, 1) - m(2, 0) * m(0, 1)) * inv;
    r[8] = (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2)) * inv;
    r[9] = -(m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2)) * inv;
    r[10] = (m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)) * inv;
    // The new translation is minus the inverted 3x3 times the old one, so r[0] to r[10] must be
    // ready. With a scale of 2 and a translation of (4, 0, 0), r[0] is 0.5 and r[12] is -2.
    float tx = m(0, 3), ty = m(1, 3), tz = m(2, 3);
    r[12] = -(r[0] * tx + r[4] * ty + r[8] * tz);
    r[13] = -(r[1] * tx + r[5] * ty + r[9] * tz);
    r[14] = -(r[2] * tx + r[6] * ty + r[10] * tz);
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out.m_Data, r, sizeof(r));
    return true;
}

TransformType ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float l0 = Magnitude(m.GetAxisX());
    float l1 = Magnitude(m.GetAxisY());
    float l2 = Magnitude(m.GetAxisZ());
    float minLen = std::fmin(l0, std::fmin(l1, l2));
    float maxLen = std::fmax(l0, std::fmax(l1, l2));
    double e = epsilon;
    if (!(minLen < 1.0 - e) && !(maxLen > 1.0 + e))
        return kNoScaleTransform;
    // The ratio of longest to shortest axis decides: lengths 2, 2, 2 are uniform, 1, 1, 2 are not.
    // The zero check guards the division and sends a matrix with a collapsed axis to the
    // non-uniform class, even when all three are zero.
    if (minLen != 0.0f && 1.0 + e > static_cast<double>(maxLen / minLen))
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

TransformType ComputeTransformType(const Matrix4x4f& m, float tolerance)
{
    // The axis lengths lose the sign of a scale, so the triple product recovers it. A scale of
    // (-1, 1, 1) gives -1 and sets the flag; (-1, -1, 1) gives 1 and does not, being a plain
    // rotation.
    const float det = Dot(Cross(m.GetAxisX(), m.GetAxisY()), m.GetAxisZ());
    const int type = ClassifyMatrixScale(m, tolerance) | (det < 0.0f ? kOddNegativeScaleTransform : 0);
    return TransformType(type);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    // QuaternionToMatrix3x3's sums, written in place: no 3x3 matrix set to the identity, filled
    // and copied over every transform's local matrix.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    // The doubled products give a pure rotation only for a unit quaternion. For 90 degrees about
    // z, z and w are about 0.7071, so zz and wz are 1, m[0] is 0 and m[1] is 1: the x axis turns
    // to y.
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    float* m = out.m_Data;
    m[0] = 1.0f - (yy + zz);
    m[1] = xy + wz;
    m[2] = xz - wy;
    m[3] = 0.0f;
    m[4] = xy - wz;
    m[5] = 1.0f - (xx + zz);
    m[6] = yz + wx;
    m[7] = 0.0f;
    m[8] = xz + wy;
    m[9] = yz - wx;
    m[10] = 1.0f - (xx + yy);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

Quaternionf RotationMatrixToQuaternion(const Matrix4x4f& m)
{
    return RotationMatrixToQuaternion(Matrix3x3f(m));
}

void RotateVectorArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    RotateVectorArrayStrided(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

// Strides are in bytes, and the copies through memcpy put no alignment demand on either buffer.
// Each vector is read whole before its result is written, so an array can be rotated in place with
// equal strides. Bytes between vectors are left alone, and a count of zero or less does nothing.
void RotateVectorArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        Vector3f r = m.MultiplyVector3(v);
        std::memcpy(dst, &r, sizeof(r));
    }
}

void TransformPointArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        // Unlike the rotating version this adds the translation. The last row is ignored and
        // nothing is divided by w, so a projection matrix does not give projected points here.
        Vector3f r = m.MultiplyPoint3(v);
        std::memcpy(dst, &r, sizeof(r));
    }
}
