/*
 * Defines the three-float value behind the managed Vector3, with its thresholds and most of its
 * arithmetic. The functions build on each other: SqrMagnitude feeds length, distance and equality,
 * length feeds normalisation, and normalisation feeds Angle. Value forms return a new vector,
 * while the pointer forms serve instance methods. The Vector2 and Vector4 headers include this one
 * for their conversions, and Vector2 also uses the equality tolerance.
 */
#pragma once
// OrvexEngine.Vector3: the layout of the native Vector3f. Operators compare approximately,
// Equals exactly; everything but Slerp and RotateTowards is inline float code.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/NativeTwin.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Vector3.h"

namespace OrvexEngine
{
struct Vector3
{
    float x;
    float y;
    float z;
};
// Guards the field offsets that the pairing with Vector3f depends on; reordering either struct
// breaks the build here.
static_assert(offsetof(Vector3, x) == offsetof(Vector3f, x) &&
                  offsetof(Vector3, y) == offsetof(Vector3f, y) &&
                  offsetof(Vector3, z) == offsetof(Vector3f, z),
              "Vector3 is the layout of Vector3f");

ORVEX_NATIVE_TWIN(Vector3, Vector3f)

/// Squared distances below this are equal: the float square of 1e-5.
inline constexpr float kVectorEqualityTolerance = 9.99999944e-11f;
/// Vectors this short or shorter normalise to zero.
inline constexpr float kNormalizeThreshold = 1e-5f;
// 180 / pi, which turns the arc cosine in Vector3_Angle into degrees.
inline constexpr float kRadiansToDegrees = 57.29578f;
inline constexpr float kDegreesToRadians = 0.017453292f;

inline void Vector3_ctor(Vector3* self, float x, float y, float z)
{
    *self = Vector3{x, y, z};
}
// Assigns the whole struct, so z becomes zero and does not keep an earlier value.
inline void Vector3_ctor(Vector3* self, float x, float y)
{
    *self = Vector3{x, y, 0.0f};
}

float Vector3_get_Item(Vector3* self, int32_t index);
void Vector3_set_Item(Vector3* self, int32_t index, float value);

inline Vector3 Vector3_get_zero()
{
    return Vector3{0.0f, 0.0f, 0.0f};
}
inline Vector3 Vector3_get_one()
{
    return Vector3{1.0f, 1.0f, 1.0f};
}
inline Vector3 Vector3_get_up()
{
    return Vector3{0.0f, 1.0f, 0.0f};
}
inline Vector3 Vector3_get_down()
{
    return Vector3{0.0f, -1.0f, 0.0f};
}
inline Vector3 Vector3_get_left()
{
    return Vector3{-1.0f, 0.0f, 0.0f};
}
inline Vector3 Vector3_get_right()
{
    return Vector3{1.0f, 0.0f, 0.0f};
}
inline Vector3 Vector3_get_forward()
{
    return Vector3{0.0f, 0.0f, 1.0f};
}
inline Vector3 Vector3_get_back()
{
    return Vector3{0.0f, 0.0f, -1.0f};
}

inline Vector3 Vector3_op_Addition(Vector3 a, Vector3 b)
{
    return Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 Vector3_op_Subtraction(Vector3 a, Vector3 b)
{
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 Vector3_op_UnaryNegation(Vector3 a)
{
    return Vector3{-a.x, -a.y, -a.z};
}
inline Vector3 Vector3_op_Multiply(Vector3 a, float d)
{
    return Vector3{a.x * d, a.y * d, a.z * d};
}
inline Vector3 Vector3_op_Multiply(float d, Vector3 a)
{
    return Vector3{a.x * d, a.y * d, a.z * d};
}
// A zero d is not caught and gives infinities or NaN under IEEE float rules; Normalize and Project
// test their divisor before coming here.
inline Vector3 Vector3_op_Division(Vector3 a, float d)
{
    return Vector3{a.x / d, a.y / d, a.z / d};
}

inline float Vector3_Dot(Vector3 a, Vector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping the operands flips the sign. Right (1, 0, 0) crossed with up (0, 1, 0) gives (0, 0, 1),
// which is forward.
inline Vector3 Vector3_Cross(Vector3 a, Vector3 b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vector3_SqrMagnitude(Vector3 v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
inline float Vector3_Magnitude(Vector3 v)
{
    return Mathf_Sqrt(Vector3_SqrMagnitude(v));
}
inline float Vector3_get_sqrMagnitude(Vector3* self)
{
    return Vector3_SqrMagnitude(*self);
}
inline float Vector3_get_magnitude(Vector3* self)
{
    return Vector3_Magnitude(*self);
}
inline float Vector3_Distance(Vector3 a, Vector3 b)
{
    return Vector3_Magnitude(Vector3_op_Subtraction(a, b));
}

inline Vector3 Vector3_Normalize(Vector3 v)
{
    const float magnitude = Vector3_Magnitude(v);
    // The strict test also keeps zero out of the division, and a NaN length fails it and gives the
    // zero vector. (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    return magnitude > kNormalizeThreshold ? Vector3_op_Division(v, magnitude) : Vector3_get_zero();
}
// Overload chosen by the pointer argument: it normalises a copy, then overwrites the original.
inline void Vector3_Normalize(Vector3* self)
{
    *self = Vector3_Normalize(*self);
}
inline Vector3 Vector3_get_normalized(Vector3* self)
{
    return Vector3_Normalize(*self);
}

inline Vector3 Vector3_Lerp(Vector3 a, Vector3 b, float t)
{
    // Keeps the result between a and b: t = 1.5 acts as 1. With a.x = 2, b.x = 10 and t = 0.25, x
    // is 2 + 8 * 0.25 = 4.
    t = Mathf_Clamp01(t);
    return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
// Works per component, so the result may equal neither input: (1, 5, 3) and (2, 4, 3) give (1, 4,
// 3).
inline Vector3 Vector3_Min(Vector3 a, Vector3 b)
{
    return Vector3{Mathf_Min(a.x, b.x), Mathf_Min(a.y, b.y), Mathf_Min(a.z, b.z)};
}
inline Vector3 Vector3_Max(Vector3 a, Vector3 b)
{
    return Vector3{Mathf_Max(a.x, b.x), Mathf_Max(a.y, b.y), Mathf_Max(a.z, b.z)};
}
inline Vector3 Vector3_Project(Vector3 vector, Vector3 onNormal)
{
    const float sqrMagnitude = Vector3_Dot(onNormal, onNormal);
    // A zero onNormal has no direction to project on, and would make the division below 0 / 0.
    if (sqrMagnitude < Mathf_get_Epsilon())
        return Vector3_get_zero();
    // Dividing by the squared length means onNormal need not be a unit vector. Projecting (3, 4,
    // 0) on (2, 0, 0): the dot product is 6, the squared length 4, and (12, 0, 0) / 4 = (3, 0, 0).
    return Vector3_op_Division(Vector3_op_Multiply(onNormal, Vector3_Dot(vector, onNormal)), sqrMagnitude);
}
/// Degrees; 90 when either vector normalises to zero.
inline float Vector3_Angle(Vector3 from, Vector3 to)
{
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where the arc
    // cosine is NaN; the clamp prevents that.
    const float cosine =
        Mathf_Clamp(Vector3_Dot(Vector3_Normalize(from), Vector3_Normalize(to)), -1.0f, 1.0f);
    // The angle is unsigned, from 0 to 180, so the order of the arguments does not matter.
    return Mathf_Acos(cosine) * kRadiansToDegrees;
}

inline bool Vector3_op_Equality(Vector3 a, Vector3 b)
{
    // Not transitive: on the x axis 0 equals 0.000008 and that equals 0.000016, yet 0 and 0.000016
    // differ, as 2.56e-10 is above the tolerance.
    return Vector3_SqrMagnitude(Vector3_op_Subtraction(a, b)) < kVectorEqualityTolerance;
}
inline bool Vector3_op_Inequality(Vector3 a, Vector3 b)
{
    return !Vector3_op_Equality(a, b);
}

// Internal calls, with their private twins named after them.
Vector3 Vector3_Slerp(Vector3 a, Vector3 b, float t);
void Vector3_INTERNAL_CALL_Slerp(Vector3* a, Vector3* b, float t, Vector3* value);
Vector3 Vector3_RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                              float maxMagnitudeDelta);
void Vector3_INTERNAL_CALL_RotateTowards(Vector3* current, Vector3* target, float maxRadiansDelta,
                                         float maxMagnitudeDelta, Vector3* value);

bool Vector3_Equals(Vector3* self, QuarnObject* other);
int32_t Vector3_GetHashCode(Vector3* self);
QuarnString* Vector3_ToString(Vector3* self);

void DeclareVector3(QuarnImage* image);
} // namespace OrvexEngine
