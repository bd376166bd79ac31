#pragma once
// Three-component float vector and the direction helpers built on it.
#include <cmath>

struct Vector3f
{
    float x, y, z;

    Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    /// Serialized as "x", "y", "z"; instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }

/// Normal made unit length ((1, 0, 0) when shorter than 1e-5); tangent made unit and perpendicular to it.
void OrthonormalizeNormalTangent(Vector3f& normal, Vector3f& tangent);
/// A unit vector perpendicular to n; n must not be zero.
Vector3f AnyPerpendicularUnit(const Vector3f& n);
/// a made unit length ((1, 0, 0) when 1e-5 or shorter); b made unit and perpendicular to it
/// (OrthoNormalVector(a) when too little of it is left).
inline void OrthoNormalize(Vector3f& a, Vector3f& b) { OrthonormalizeNormalTangent(a, b); }
/// A unit vector perpendicular to a, from (y, z) when |a.z| > 0.70710677, else from (x, y).
inline Vector3f OrthoNormalVector(const Vector3f& a) { return AnyPerpendicularUnit(a); }
/// Moves current toward target by at most maxDelta.
Vector3f StepTowardsPoint(const Vector3f& current, const Vector3f& target, float maxDelta);
/// Turns current toward target by at most maxRadians and changes its length by at most maxMagnitude.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude);
/// Spherical interpolation of direction and linear interpolation of length.
Vector3f SlerpDirection(const Vector3f& a, const Vector3f& b, float t);
