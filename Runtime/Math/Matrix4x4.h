#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index r + 4c, translation at 12..14.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() { SetIdentity(); }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m); ///< upper 3x3, no translation, element 15 = 1

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]); }
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }
    void SetColumn(int c, const Vector4f& v);
    void SetRow(int r, const Vector4f& v);
    void SetPosition(const Vector3f& p) { m_Data[12] = p.x; m_Data[13] = p.y; m_Data[14] = p.z; }

    // Set-ups: each overwrites all 16 elements.
    /// Inline: every default-constructed matrix starts here, and most are written over at once.
    Matrix4x4f& SetIdentity()
    {
        for (int i = 0; i < 16; ++i)
            m_Data[i] = i % 5 == 0 ? 1.0f : 0.0f;
        return *this;
    }
    Matrix4x4f& SetZero()
    {
        for (float& v : m_Data)
            v = 0.0f;
        return *this;
    }
    Matrix4x4f& SetScaling(const Vector3f& s);
    Matrix4x4f& SetTranslation(const Vector3f& t);
    Matrix4x4f& SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    /// A point is scaled, rotated, then translated.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// R^-1 x T(-position).
    Matrix4x4f& SetInverseTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPerspective(float fovDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveFromCotangent(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// The OpenGL frustum; the top edge comes before the bottom edge in both.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
    {
        return SetOffCenterPerspective(left, right, top, bottom, zNear, zFar);
    }
    Matrix4x4f& SetOffCenterPerspective(float left, float right, float top, float bottom, float zNear, float zFar);

    /// this = this x other, fused multiply-add in column order.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    /// this x S(s).
    Matrix4x4f& ApplyScale(const Vector3f& s);
    /// this x T(v).
    Matrix4x4f& PostTranslate(const Vector3f& v);
    Matrix4x4f& TransposeInPlace();
    /// Full expansion in double precision.
    float Determinant() const;

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    /// Serialized as "Matrix4x4f"; instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r(a);
    r *= b;
    return r;
}

bool MatricesNearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);
/// Every element within the tolerance.
inline bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 0.00001f)
{
    return MatricesNearlyEqual(a, b, tolerance);
}
/// Upper 3x4 of a x b for affine matrices; last row (0, 0, 0, 1).
void MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
/// Gauss-Jordan with partial pivoting; in and out may alias. False and all zero when a pivot is 0.
bool InvertGeneralMatrix4x4(const float* in, float* out);
inline bool InvertGeneralMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertGeneralMatrix4x4(in.m_Data, out.m_Data);
}
/// Inverse of an affine matrix (last row not read). False and all zero when det^2 < 1e-25.
bool InvertAffineMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out);
/// 0 no scale, 1 uniform, 2 non-uniform; mirroring is not detected.
TransformType ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);
/// The scale class within the tolerance, plus kOddNegativeScaleTransform for a mirroring
/// matrix (negative determinant of the upper 3x3), as the device takes it.
TransformType ComputeTransformType(const Matrix4x4f& m, float tolerance);

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
Quaternionf RotationMatrixToQuaternion(const Matrix4x4f& m);

void RotateVectorArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void RotateVectorArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
/// Each point through the 3x3 part only (no translation): bakes a scale or rotation into vertices.
inline void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, int inStride, Vector3f* out, int outStride,
                               int count)
{
    RotateVectorArrayStrided(m, in, inStride, out, outStride, count);
}
void TransformPointArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
/// m x (x, y, z, 1) for each point, strided on both sides: the same rule under its other name.
inline void TransformPoints3x4(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformPointArrayStrided(m, in, inStride, out, outStride, count);
}
