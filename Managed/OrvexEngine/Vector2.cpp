/*
 * Implements the out-of-line part of the managed 2D vector: indexed access, exact equality,
 * hashing and text, plus the registration that binds these and the header's inline functions to
 * managed names. Instance functions take the vector by pointer, so set_Item changes the caller's
 * own value, while the static operators work on copies. The two implicit conversions are overloads
 * in C++ and reach the registration through small wrappers.
 */
#include "Managed/OrvexEngine/Vector2.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
float Vector2_get_Item(Vector2* self, int32_t index)
{
    // Index 0 is x and 1 is y, counted from the address of x, so the two floats must stay adjacent
    // and in this order.
    return ComponentAt(&self->x, index, 2);
}

void Vector2_set_Item(Vector2* self, int32_t index, float value)
{
    ComponentAt(&self->x, index, 2) = value;
}

bool Vector2_Equals(Vector2* self, QuarnObject* other)
{
    // The null test comes first, so an object that does not unbox as a Vector2 compares unequal.
    const Vector2* v = UnboxExact<Vector2>(other);
    return v && FloatEquals(self->x, v->x) && FloatEquals(self->y, v->y);
}

int32_t Vector2_GetHashCode(Vector2* self)
{
    return CombineHashes(FloatHash(self->x), FloatHash(self->y));
}

QuarnString* Vector2_ToString(Vector2* self)
{
    return FormatFloats("({0:F1}, {1:F1})", {self->x, self->y});
}

namespace
{
// The address of the overloaded Vector2_op_Implicit names two functions; this wrapper has one
// signature for the registration to deduce.
Vector2 Vector2_FromVector3(Vector3 v)
{
    return Vector2_op_Implicit(v);
}
Vector3 Vector2_ToVector3(Vector2 v)
{
    return Vector2_op_Implicit(v);
}
} // namespace

void DeclareVector2(QuarnImage* image)
{
    QuarnDeclareValueType<Vector2>(image, "OrvexEngine", "Vector2")
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Method(".ctor", &Vector2_ctor)
        .Method("get_Item", &Vector2_get_Item)
        .Method("set_Item", &Vector2_set_Item)
        .StaticMethod("get_zero", &Vector2_get_zero)
        .StaticMethod("get_one", &Vector2_get_one)
        .StaticMethod("get_up", &Vector2_get_up)
        .StaticMethod("get_right", &Vector2_get_right)
        .StaticMethod("Scale", &Vector2_Scale)
        .StaticMethod("Dot", &Vector2_Dot)
        .Method("get_magnitude", &Vector2_get_magnitude)
        .Method("get_sqrMagnitude", &Vector2_get_sqrMagnitude)
        .StaticMethod("SqrMagnitude", &Vector2_SqrMagnitude)
        .StaticMethod("Distance", &Vector2_Distance)
        .StaticMethod("op_Addition", &Vector2_op_Addition)
        .StaticMethod("op_Subtraction", &Vector2_op_Subtraction)
        .StaticMethod("op_Multiply", &Vector2_op_Multiply)
        .StaticMethod("op_Division", &Vector2_op_Division)
        .StaticMethod("op_Equality", &Vector2_op_Equality)
        .StaticMethod("op_Inequality", &Vector2_op_Inequality)
        .StaticMethod("op_Implicit", &Vector2_FromVector3)
        .StaticMethod("op_Implicit", &Vector2_ToVector3)
        .Virtual("Equals", &Vector2_Equals)
        .Virtual("GetHashCode", &Vector2_GetHashCode)
        .Virtual("ToString", &Vector2_ToString);
}
} // namespace OrvexEngine
