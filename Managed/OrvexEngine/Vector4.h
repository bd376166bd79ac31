/*
 * Defines the four-float value behind the managed Vector4, with a small set of inline operations
 * on copies. Its layout is tied to the native struct at compile time, and a Vector3 converts to it
 * implicitly.
 */
#pragma once
// OrvexEngine.Vector4: the layout of the native Vector4f; Equals exact.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Vector4.h"

namespace OrvexEngine
{
struct Vector4
{
    float x;
    float y;
    float z;
    float w;
};
// Checks each field offset against the native struct, so reordering the fields of one alone fails
// the build.
static_assert(offsetof(Vector4, x) == offsetof(Vector4f, x) &&
                  offsetof(Vector4, y) == offsetof(Vector4f, y) &&
                  offsetof(Vector4, z) == offsetof(Vector4f, z) &&
                  offsetof(Vector4, w) == offsetof(Vector4f, w),
              "Vector4 is the layout of Vector4f");

ORVEX_NATIVE_TWIN(Vector4, Vector4f)

inline void Vector4_ctor(Vector4* self, float x, float y, float z, float w)
{
    *self = Vector4{x, y, z, w};
}
float Vector4_get_Item(Vector4* self, int32_t index);
void Vector4_set_Item(Vector4* self, int32_t index, float value);
inline float Vector4_Dot(Vector4 a, Vector4 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Vector4_get_sqrMagnitude(Vector4* self)
{
    // The dot product with itself: (1, 2, 3, 4) gives 1 + 4 + 9 + 16 = 30.
    return Vector4_Dot(*self, *self);
}
inline Vector4 Vector4_op_Multiply(Vector4 a, float d)
{
    return Vector4{a.x * d, a.y * d, a.z * d, a.w * d};
}
inline Vector4 Vector4_op_Division(Vector4 a, float d)
{
    return Vector4{a.x / d, a.y / d, a.z / d, a.w / d};
}
inline Vector4 Vector4_op_Implicit(Vector3 v)
{
    // w becomes 0, not 1, so code that needs another w must set it after the conversion.
    return Vector4{v.x, v.y, v.z, 0.0f};
}

bool Vector4_Equals(Vector4* self, QuarnObject* other);
int32_t Vector4_GetHashCode(Vector4* self);
QuarnString* Vector4_ToString(Vector4* self);

void DeclareVector4(QuarnImage* image);
} // namespace OrvexEngine
