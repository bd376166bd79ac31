#pragma once
// OrvexEngine.Quaternion: w is the scalar part; the layout of the native Quaternionf. Products
// are inline; the from-to, look, inverse and Euler rotations are internal calls.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Quaternion.h"

namespace OrvexEngine
{
struct Quaternion
{
    float x;
    float y;
    float z;
    float w;
};
static_assert(offsetof(Quaternion, x) == offsetof(Quaternionf, x) &&
                  offsetof(Quaternion, y) == offsetof(Quaternionf, y) &&
                  offsetof(Quaternion, z) == offsetof(Quaternionf, z) &&
                  offsetof(Quaternion, w) == offsetof(Quaternionf, w),
              "Quaternion is the layout of Quaternionf");

ORVEX_NATIVE_TWIN(Quaternion, Quaternionf)

/// Dot products above this are the same rotation (0.999999 as a float).
inline constexpr float kQuaternionEqualityDot = 0.99999899f;

inline void Quaternion_ctor(Quaternion* self, float x, float y, float z, float w)
{
    *self = Quaternion{x, y, z, w};
}
inline Quaternion Quaternion_get_identity()
{
    return Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
}
inline float Quaternion_Dot(Quaternion a, Quaternion b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

/// The Hamilton product lhs x rhs.
inline Quaternion Quaternion_op_Multiply(Quaternion l, Quaternion r)
{
    return Quaternion{
        l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y, l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
        l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}
/// v rotated by q through the rotation matrix of q; q need not be unit length.
inline Vector3 Quaternion_op_Multiply(Quaternion q, Vector3 v)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3{(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                   (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                   (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}
/// q and -q are one rotation but unequal here.
inline bool Quaternion_op_Inequality(Quaternion a, Quaternion b)
{
    return Quaternion_Dot(a, b) <= kQuaternionEqualityDot;
}

// Internal calls, with their private twins named after them.
Quaternion Quaternion_FromToRotation(Vector3 from, Vector3 to);
void Quaternion_INTERNAL_CALL_FromToRotation(Vector3* from, Vector3* to, Quaternion* value);
Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards);
Quaternion Quaternion_LookRotation(Vector3 forward);
void Quaternion_INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* upwards, Quaternion* value);
Quaternion Quaternion_Inverse(Quaternion rotation);
void Quaternion_INTERNAL_CALL_Inverse(Quaternion* rotation, Quaternion* value);
Vector3 Quaternion_Internal_ToEulerRad(Quaternion rotation);
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation, Vector3* value);
Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler);
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler, Quaternion* value);

/// Degrees in about [-0.006, 359.994].
inline Vector3 Quaternion_get_eulerAngles(Quaternion* self)
{
    return Vector3_op_Multiply(Quaternion_Internal_ToEulerRad(*self), kRadiansToDegrees);
}
/// z first, then x, then y; degrees.
inline Quaternion Quaternion_Euler(Vector3 euler)
{
    return Quaternion_Internal_FromEulerRad(Vector3_op_Multiply(euler, kDegreesToRadians));
}
inline Quaternion Quaternion_Euler(float x, float y, float z)
{
    return Quaternion_Euler(Vector3{x, y, z});
}

bool Quaternion_Equals(Quaternion* self, QuarnObject* other);
int32_t Quaternion_GetHashCode(Quaternion* self);
QuarnString* Quaternion_ToString(Quaternion* self);

void DeclareQuaternion(QuarnImage* image);
} // namespace OrvexEngine
