/*
 * Builds, inverts and applies 3x3 matrices, and converts between them, look directions and
 * quaternions. Elements are written through Get or by flat index in column-major order, so columns
 * are the images of the axes. The setters return the matrix itself, which allows chaining.
 * Inversion borrows the general 4x4 routine.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

void Matrix3x3f::SetColumn(int c, const Vector3f& v)
{
    for (int r = 0; r < 3; ++r)
        Get(r, c) = v[r];
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    // Indices 0, 4 and 8 are the diagonal.
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

// Rodrigues' formula: the t terms are symmetric and the s terms change sign across the diagonal.
// An axis that is not of unit length would add scaling.
Matrix3x3f& Matrix3x3f::SetRotationAboutAxis(const Vector3f& axis, float radians)
{
    float s = std::sin(radians);
    float c = std::cos(radians);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + t * x * x;
    Get(1, 0) = t * x * y + s * z;
    Get(2, 0) = t * x * z - s * y;
    Get(0, 1) = t * x * y - s * z;
    Get(1, 1) = c + t * y * y;
    Get(2, 1) = t * y * z + s * x;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 2) = c + t * z * z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetRotationFromTo(const Vector3f& from, const Vector3f& to)
{
    float d = Dot(from, to);
    // Nearly equal vectors have a cross product close to 0, and h below divides by its squared
    // length.
    if (static_cast<double>(d) > 0.999999)
        return SetIdentity();

    if (static_cast<double>(d) < -0.999999)
    {
        // Opposite vectors: a half turn about an axis perpendicular to from.
        Vector3f u = Cross(from, Vector3f(1.0f, 0.0f, 0.0f));
        // When from runs along x, its cross product with x vanishes, so y is used instead.
        if (from.y * from.y + from.z * from.z < 1e-6f)
            u = Cross(from, Vector3f(0.0f, 1.0f, 0.0f));
        u = Normalize(u);
        Vector3f v = Cross(u, from);
        // In the perpendicular frame from, u, v this keeps v and negates the other two, which is a
        // half turn about v.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                Get(r, c) = v[r] * v[c] - from[r] * from[c] - u[r] * u[c];
        return *this;
    }

    Vector3f v = Cross(from, to);
    // For unit vectors this equals 1 / (1 + d), because |v|² is 1 - d².
    float h = (1.0f - d) / Dot(v, v);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (r == c ? d : 0.0f) + h * v[r] * v[c];
    // Adds the cross-product matrix of v, which sets the direction of the turn. From x to y, v is
    // (0,0,1) and d is 0, so (1,0) becomes 1 and (0,1) becomes -1: a quarter turn about z.
    Get(0, 1) -= v.z;
    Get(1, 0) += v.z;
    Get(0, 2) += v.y;
    Get(2, 0) -= v.y;
    Get(1, 2) -= v.x;
    Get(2, 1) += v.x;
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    // The result is copied back even on failure, so the old values are lost either way.
    bool ok = InvertGeneralMatrix4x4(m, m);
    *this = Matrix3x3f(m);
    return ok;
}

void Matrix3x3f::TransformPoints(const void* in, int inStride, void* out, int outStride, int count) const
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        // Copying through v allows unaligned vertex data and finishes reading a point before it is
        // overwritten.
        std::memcpy(&v, src, sizeof(v));
        const Vector3f r = MultiplyVector3(v);
        std::memcpy(dst, &r, sizeof(r));
    }
}

bool Matrix3x3f::InvertAndTranspose()
{
    bool ok = Invert();
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

bool LookBasisFromDirection(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    // Here up is zero or parallel to view, so no sideways direction can be derived.
    if (xLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;
    Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    out.SetColumn(0, x);
    out.SetColumn(1, y);
    out.SetColumn(2, z);
    return true;
}

// Expects a unit quaternion. For a half turn about z, (0,0,1,0), zz is 2, so the diagonal becomes
// -1, -1, 1.
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 1) = yz + wx;
    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - (xx + yy);
}

Quaternionf RotationMatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // The trace is 4w² - 1, so a positive one means |w| is above 0.5 and dividing by s is well
    // conditioned.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        float f = 0.5f / s;
        q.x = f * (m.Get(2, 1) - m.Get(1, 2));
        q.y = f * (m.Get(0, 2) - m.Get(2, 0));
        q.z = f * (m.Get(1, 0) - m.Get(0, 1));
    }
    else
    {
        int i = 0;
        // Otherwise the largest diagonal element marks the largest of x, y and z, which keeps s
        // away from 0.
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // The cyclic order i, j, k keeps the sign of w right for each choice of i.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * s;
        float f = 0.5f / s;
        q.w = f * (m.Get(k, j) - m.Get(j, k));
        q[j] = f * (m.Get(j, i) + m.Get(i, j));
        q[k] = f * (m.Get(k, i) + m.Get(i, k));
    }
    return Normalize(q);
}
