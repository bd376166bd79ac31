/*
 * Defines the two-float value that managed code sees as Vector2, with its arithmetic as inline
 * functions on copies. Length, distance and approximate equality all rest on SqrMagnitude. The
 * equality tolerance and Vector3 itself come from Vector3.h, so changing that tolerance changes
 * comparison for both types.
 */
#pragma once
// OrvexEngine.Vector2: the layout of the native Vector2f. Operators compare approximately,
// Equals exactly.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Vector2.h"

namespace OrvexEngine
{
struct Vector2
{
    float x;
    float y;
};
// Stops the build if a component sits at a different offset in the two structs.
static_assert(offsetof(Vector2, x) == offsetof(Vector2f, x) && offsetof(Vector2, y) == offsetof(Vector2f, y),
              "Vector2 is the layout of Vector2f");

ORVEX_NATIVE_TWIN(Vector2, Vector2f)

inline void Vector2_ctor(Vector2* self, float x, float y)
{
    *self = Vector2{x, y};
}
float Vector2_get_Item(Vector2* self, int32_t index);
void Vector2_set_Item(Vector2* self, int32_t index, float value);

inline Vector2 Vector2_get_zero()
{
    return Vector2{0.0f, 0.0f};
}
inline Vector2 Vector2_get_one()
{
    return Vector2{1.0f, 1.0f};
}
inline Vector2 Vector2_get_up()
{
    return Vector2{0.0f, 1.0f};
}
inline Vector2 Vector2_get_right()
{
    return Vector2{1.0f, 0.0f};
}

inline Vector2 Vector2_op_Addition(Vector2 a, Vector2 b)
{
    return Vector2{a.x + b.x, a.y + b.y};
}
inline Vector2 Vector2_op_Subtraction(Vector2 a, Vector2 b)
{
    return Vector2{a.x - b.x, a.y - b.y};
}
inline Vector2 Vector2_op_Multiply(Vector2 a, float d)
{
    return Vector2{a.x * d, a.y * d};
}
// A zero d is not caught: under IEEE float rules (1, 0) divided by 0 gives (infinity, NaN).
inline Vector2 Vector2_op_Division(Vector2 a, float d)
{
    return Vector2{a.x / d, a.y / d};
}
inline Vector2 Vector2_Scale(Vector2 a, Vector2 b)
{
    return Vector2{a.x * b.x, a.y * b.y};
}
inline float Vector2_Dot(Vector2 a, Vector2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline float Vector2_SqrMagnitude(Vector2 a)
{
    return a.x * a.x + a.y * a.y;
}
inline float Vector2_get_sqrMagnitude(Vector2* self)
{
    return Vector2_SqrMagnitude(*self);
}
inline float Vector2_get_magnitude(Vector2* self)
{
    // For (3, 4) this is sqrt(9 + 16) = 5.
    return Mathf_Sqrt(Vector2_SqrMagnitude(*self));
}
inline float Vector2_Distance(Vector2 a, Vector2 b)
{
    Vector2 d = Vector2_op_Subtraction(a, b);
    // The getter takes a pointer, so the difference needs a named local.
    return Vector2_get_magnitude(&d);
}
inline bool Vector2_op_Equality(Vector2 a, Vector2 b)
{
    // Comparing squares avoids a square root. (0, 0) and (0.000001, 0) give about 1e-12 and are
    // equal; (0, 0) and (0.001, 0) give 1e-6 and are not. A NaN component makes the test false,
    // even for a vector against itself.
    return Vector2_SqrMagnitude(Vector2_op_Subtraction(a, b)) < kVectorEqualityTolerance;
}
inline bool Vector2_op_Inequality(Vector2 a, Vector2 b)
{
    return !Vector2_op_Equality(a, b);
}
/// z is dropped.
inline Vector2 Vector2_op_Implicit(Vector3 v)
{
    return Vector2{v.x, v.y};
}
inline Vector3 Vector2_op_Implicit(Vector2 v)
{
    return Vector3{v.x, v.y, 0.0f};
}

bool Vector2_Equals(Vector2* self, QuarnObject* other);
int32_t Vector2_GetHashCode(Vector2* self);
QuarnString* Vector2_ToString(Vector2* self);

void DeclareVector2(QuarnImage* image);
} // namespace OrvexEngine
