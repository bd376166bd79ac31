/*
 * Implements indexed access, exact equality, hashing, text and registration for the managed
 * four-component vector. Equality and hashing cover the same four fields and must change together.
 * The header's functions have a single overload each, so their addresses are registered without
 * adapters.
 */
#include "Managed/OrvexEngine/Vector4.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
float Vector4_get_Item(Vector4* self, int32_t index)
{
    // Index 3 is w; this counts floats from x, so the four fields must stay adjacent and in order.
    return ComponentAt(&self->x, index, 4);
}

void Vector4_set_Item(Vector4* self, int32_t index, float value)
{
    ComponentAt(&self->x, index, 4) = value;
}

bool Vector4_Equals(Vector4* self, QuarnObject* other)
{
    // Null here means the object did not unbox as a Vector4, which makes the two unequal.
    const Vector4* v = UnboxExact<Vector4>(other);
    return v && FloatEquals(self->x, v->x) && FloatEquals(self->y, v->y) && FloatEquals(self->z, v->z) &&
           FloatEquals(self->w, v->w);
}

int32_t Vector4_GetHashCode(Vector4* self)
{
    return CombineHashes(FloatHash(self->x), FloatHash(self->y), FloatHash(self->z), FloatHash(self->w));
}

QuarnString* Vector4_ToString(Vector4* self)
{
    return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {self->x, self->y, self->z, self->w});
}

void DeclareVector4(QuarnImage* image)
{
    QuarnDeclareValueType<Vector4>(image, "OrvexEngine", "Vector4")
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Method(".ctor", &Vector4_ctor)
        .Method("get_Item", &Vector4_get_Item)
        .Method("set_Item", &Vector4_set_Item)
        .StaticMethod("Dot", &Vector4_Dot)
        .Method("get_sqrMagnitude", &Vector4_get_sqrMagnitude)
        .StaticMethod("op_Multiply", &Vector4_op_Multiply)
        .StaticMethod("op_Division", &Vector4_op_Division)
        .StaticMethod("op_Implicit", &Vector4_op_Implicit)
        .Virtual("Equals", &Vector4_Equals)
        .Virtual("GetHashCode", &Vector4_GetHashCode)
        .Virtual("ToString", &Vector4_ToString);
}
} // namespace OrvexEngine
