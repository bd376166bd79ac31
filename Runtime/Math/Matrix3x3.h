#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index r + 3c.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() { SetIdentity(); }
    explicit Matrix3x3f(const Matrix4x4f& m); ///< the upper-left 3x3

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    Vector3f GetColumn(int c) const { return Vector3f(m_Data + c * 3); }
    void SetColumn(int c, const Vector3f& v);

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& s);
    /// Rotation of radians about a unit axis.
    Matrix3x3f& SetRotationAboutAxis(const Vector3f& axis, float radians);
    /// Shortest rotation taking unit vector from onto unit vector to.
    Matrix3x3f& SetRotationFromTo(const Vector3f& from, const Vector3f& to);

    /// Inverts through the general 4x4 inverse; all zero and false when singular.
    bool Invert();
    bool InvertAndTranspose();
    Matrix3x3f& Transpose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    /// Writes this matrix times each 3-float point (no translation); strides in bytes. In and
    /// out may be the same array.
    void TransformPoints(const void* in, int inStride, void* out, int outStride, int count) const;
};

/// Look basis: columns x, y, z with z along view. Degenerate view or up gives the identity and false;
/// a basis that is not orthonormal gives false and keeps out unchanged.
bool LookBasisFromDirection(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
/// Shoemake's method; the rotation must be orthonormal.
Quaternionf RotationMatrixToQuaternion(const Matrix3x3f& m);
