#pragma once
// Rotation quaternion (x, y, z, w with w last), Euler conversions and interpolation.
#include <cmath>

#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    /// Serialized as "x", "y", "z", "w"; instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator-(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }

/// Hamilton product a x b.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q * (1.0f / Magnitude(q)); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

/// (a x b) x c.
inline Quaternionf MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return (a * b) * c;
}

/// Euler angles in radians to a rotation; order must be 0..5 (others give the identity).
Quaternionf EulerToQuaternion(const Vector3f& radians, RotationOrder order = kOrderOrvexDefault);
/// Rotation to Euler angles in radians, each wrapped into [-1e-4, 2pi - 1e-4].
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kOrderOrvexDefault);

Quaternionf SlerpQuaternion(const Quaternionf& a, const Quaternionf& b, float t);
/// Angle in radians between two rotations.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
/// Rotation whose forward axis is view and whose up axis leans to up; false leaves q unchanged.
bool QuaternionFromLookDirection(const Vector3f& view, const Vector3f& up, Quaternionf& q);
/// Shortest rotation taking from onto to (identity for vectors shorter than 1e-5).
Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to);
