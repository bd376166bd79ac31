/*
 * Implements the parts of the managed 3D vector that are not inline: indexed access, two engine
 * calls, exact equality, hashing, text and registration. Slerp and RotateTowards pass the
 * addresses of their by-value arguments to a function looked up by its full managed signature, and
 * take the result from a trailing pointer. The registration publishes both the public wrappers and
 * the private calls. One-signature adapters stand in for C++ functions that are overloaded.
 */
#include "Managed/OrvexEngine/Vector3.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
float Vector3_get_Item(Vector3* self, int32_t index)
{
    // Index 2 is z; the count of 3 must match the number of floats that follow from x.
    return ComponentAt(&self->x, index, 3);
}

void Vector3_set_Item(Vector3* self, int32_t index, float value)
{
    ComponentAt(&self->x, index, 3) = value;
}

void Vector3_INTERNAL_CALL_Slerp(Vector3* a, Vector3* b, float t, Vector3* value)
{
    // The static slot persists between calls. The compiler cannot check the signature string
    // against the function pointer type, so the two must be changed together: a pointer for each
    // "&" parameter, a float for System.Single.
    static InternalCallSlot<void (*)(Vector3*, Vector3*, float, Vector3*)> s_Call;
    s_Call.Get(
        "OrvexEngine.Vector3::INTERNAL_CALL_Slerp(OrvexEngine.Vector3&,OrvexEngine.Vector3&,System.Single,"
        "OrvexEngine.Vector3&)")(a, b, t, value);
}

Vector3 Vector3_Slerp(Vector3 a, Vector3 b, float t)
{
    // The engine writes its answer here. The pointers passed for a and b refer to this function's
    // own copies, so the caller's vectors cannot be altered.
    Vector3 value{};
    Vector3_INTERNAL_CALL_Slerp(&a, &b, t, &value);
    return value;
}

void Vector3_INTERNAL_CALL_RotateTowards(Vector3* current, Vector3* target, float maxRadiansDelta,
                                         float maxMagnitudeDelta, Vector3* value)
{
    static InternalCallSlot<void (*)(Vector3*, Vector3*, float, float, Vector3*)> s_Call;
    // The two float limits sit between the input pointers and the result pointer, in the same
    // order as in the signature string.
    s_Call.Get("OrvexEngine.Vector3::INTERNAL_CALL_RotateTowards(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
               "System.Single,System.Single,OrvexEngine.Vector3&)")(current, target, maxRadiansDelta,
                                                                    maxMagnitudeDelta, value);
}

Vector3 Vector3_RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    // Same pattern as Vector3_Slerp: a zeroed local receives the result, and both limits are
    // passed on without clamping or conversion.
    Vector3 value{};
    Vector3_INTERNAL_CALL_RotateTowards(&current, &target, maxRadiansDelta, maxMagnitudeDelta, &value);
    return value;
}

bool Vector3_Equals(Vector3* self, QuarnObject* other)
{
    // A failed unboxing yields false before any component is read. There is no tolerance here, so
    // two vectors that op_Equality accepts may still be unequal.
    const Vector3* v = UnboxExact<Vector3>(other);
    return v && FloatEquals(self->x, v->x) && FloatEquals(self->y, v->y) && FloatEquals(self->z, v->z);
}

int32_t Vector3_GetHashCode(Vector3* self)
{
    // Hashes the same three components that Vector3_Equals compares; a field added to one must be
    // added to the other, or equal values could hash differently.
    return CombineHashes(FloatHash(self->x), FloatHash(self->y), FloatHash(self->z));
}

QuarnString* Vector3_ToString(Vector3* self)
{
    // F1 prints one decimal, so different vectors can share a text: 1.01 and 1.02 both print as
    // 1.0.
    return FormatFloats("({0:F1}, {1:F1}, {2:F1})", {self->x, self->y, self->z});
}

namespace
{
// Picks the three-float overload of Vector3_ctor, so that its address can be registered without
// ambiguity.
void Vector3_ctor3(Vector3* self, float x, float y, float z)
{
    Vector3_ctor(self, x, y, z);
}
void Vector3_ctor2(Vector3* self, float x, float y)
{
    Vector3_ctor(self, x, y);
}
// The static form returns the normalised copy, while Vector3_NormalizeSelf overwrites its
// argument. Both are registered as "Normalize".
Vector3 Vector3_NormalizeStatic(Vector3 v)
{
    return Vector3_Normalize(v);
}
void Vector3_NormalizeSelf(Vector3* self)
{
    Vector3_Normalize(self);
}
Vector3 Vector3_MultiplyVF(Vector3 a, float d)
{
    return Vector3_op_Multiply(a, d);
}
// Scalar-first counterpart of Vector3_MultiplyVF; managed code sees both as op_Multiply.
Vector3 Vector3_MultiplyFV(float d, Vector3 a)
{
    return Vector3_op_Multiply(d, a);
}
} // namespace

void DeclareVector3(QuarnImage* image)
{
    // Names that appear twice (.ctor, Normalize, op_Multiply) differ in their parameters or in
    // being static, and each entry needs its own function.
    QuarnDeclareValueType<Vector3>(image, "OrvexEngine", "Vector3")
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Method(".ctor", &Vector3_ctor3)
        .Method(".ctor", &Vector3_ctor2)
        .Method("get_Item", &Vector3_get_Item)
        .Method("set_Item", &Vector3_set_Item)
        .StaticMethod("get_zero", &Vector3_get_zero)
        .StaticMethod("get_one", &Vector3_get_one)
        .StaticMethod("get_up", &Vector3_get_up)
        .StaticMethod("get_down", &Vector3_get_down)
        .StaticMethod("get_left", &Vector3_get_left)
        .StaticMethod("get_right", &Vector3_get_right)
        .StaticMethod("get_forward", &Vector3_get_forward)
        .StaticMethod("get_back", &Vector3_get_back)
        .StaticMethod("Lerp", &Vector3_Lerp)
        .StaticMethod("Slerp", &Vector3_Slerp)
        .StaticMethod("INTERNAL_CALL_Slerp", &Vector3_INTERNAL_CALL_Slerp, kQuarnMethodPrivate)
        .StaticMethod("RotateTowards", &Vector3_RotateTowards)
        .StaticMethod("INTERNAL_CALL_RotateTowards", &Vector3_INTERNAL_CALL_RotateTowards,
                      kQuarnMethodPrivate)
        .StaticMethod("Cross", &Vector3_Cross)
        .StaticMethod("Dot", &Vector3_Dot)
        .StaticMethod("Magnitude", &Vector3_Magnitude)
        .Method("get_magnitude", &Vector3_get_magnitude)
        .StaticMethod("SqrMagnitude", &Vector3_SqrMagnitude)
        .Method("get_sqrMagnitude", &Vector3_get_sqrMagnitude)
        .StaticMethod("Normalize", &Vector3_NormalizeStatic)
        .Method("Normalize", &Vector3_NormalizeSelf)
        .Method("get_normalized", &Vector3_get_normalized)
        .StaticMethod("Project", &Vector3_Project)
        .StaticMethod("Angle", &Vector3_Angle)
        .StaticMethod("Distance", &Vector3_Distance)
        .StaticMethod("Min", &Vector3_Min)
        .StaticMethod("Max", &Vector3_Max)
        .StaticMethod("op_Addition", &Vector3_op_Addition)
        .StaticMethod("op_Subtraction", &Vector3_op_Subtraction)
        .StaticMethod("op_UnaryNegation", &Vector3_op_UnaryNegation)
        .StaticMethod("op_Multiply", &Vector3_MultiplyVF)
        .StaticMethod("op_Multiply", &Vector3_MultiplyFV)
        .StaticMethod("op_Division", &Vector3_op_Division)
        .StaticMethod("op_Equality", &Vector3_op_Equality)
        .StaticMethod("op_Inequality", &Vector3_op_Inequality)
        .Virtual("Equals", &Vector3_Equals)
        .Virtual("GetHashCode", &Vector3_GetHashCode)
        .Virtual("ToString", &Vector3_ToString);
}
} // namespace OrvexEngine
