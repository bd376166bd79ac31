/*
 * Carries the parts of Quaternion that need the engine or the Quarn runtime: rotations computed by
 * internal calls, boxed equality, hashing, text and registration. Each such rotation has two
 * layers. The outer function takes its arguments by value, and the INTERNAL_CALL function passes
 * their addresses to the native routine, which writes its result through the last pointer. Euler
 * angles cross this boundary in radians; the header's inline functions convert to and from
 * degrees.
 */
#include "Managed/OrvexEngine/Quaternion.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
void Quaternion_INTERNAL_CALL_FromToRotation(Vector3* from, Vector3* to, Quaternion* value)
{
    // The slot is a function-local static, so one object serves every call of this function. Get
    // is given the full managed signature, in which each & parameter matches a pointer in the
    // slot's function type; the two must be changed together.
    static InternalCallSlot<void (*)(Vector3*, Vector3*, Quaternion*)> s_Call;
    s_Call.Get(
        "OrvexEngine.Quaternion::INTERNAL_CALL_FromToRotation(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
        "OrvexEngine.Quaternion&)")(from, to, value);
}

Quaternion Quaternion_FromToRotation(Vector3 from, Vector3 to)
{
    // The parameters are copies, so their addresses can be handed on without exposing the caller's
    // variables. The result starts as all zeros, not as the identity.
    Quaternion value{};
    Quaternion_INTERNAL_CALL_FromToRotation(&from, &to, &value);
    return value;
}

void Quaternion_INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* upwards, Quaternion* value)
{
    static InternalCallSlot<void (*)(Vector3*, Vector3*, Quaternion*)> s_Call;
    s_Call.Get("OrvexEngine.Quaternion::INTERNAL_CALL_LookRotation(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
               "OrvexEngine.Quaternion&)")(forward, upwards, value);
}

Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards)
{
    Quaternion value{};
    Quaternion_INTERNAL_CALL_LookRotation(&forward, &upwards, &value);
    return value;
}

// Supplies the up vector for callers that give only a forward direction, then takes the same path
// as the two-argument form.
Quaternion Quaternion_LookRotation(Vector3 forward)
{
    return Quaternion_LookRotation(forward, Vector3_get_up());
}

void Quaternion_INTERNAL_CALL_Inverse(Quaternion* rotation, Quaternion* value)
{
    static InternalCallSlot<void (*)(Quaternion*, Quaternion*)> s_Call;
    s_Call.Get(
        "OrvexEngine.Quaternion::INTERNAL_CALL_Inverse(OrvexEngine.Quaternion&,OrvexEngine.Quaternion&)")(
        rotation, value);
}

// Leaves the inversion to the engine, with no unit-length check or normalisation on this side.
Quaternion Quaternion_Inverse(Quaternion rotation)
{
    Quaternion value{};
    Quaternion_INTERNAL_CALL_Inverse(&rotation, &value);
    return value;
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation, Vector3* value)
{
    static InternalCallSlot<void (*)(Quaternion*, Vector3*)> s_Call;
    s_Call.Get("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(OrvexEngine.Quaternion&,"
               "OrvexEngine.Vector3&)")(rotation, value);
}

// The angles come back in radians; Quaternion_get_eulerAngles scales them to degrees.
Vector3 Quaternion_Internal_ToEulerRad(Quaternion rotation)
{
    Vector3 value{};
    Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&rotation, &value);
    return value;
}

void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler, Quaternion* value)
{
    static InternalCallSlot<void (*)(Vector3*, Quaternion*)> s_Call;
    s_Call.Get("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(OrvexEngine.Vector3&,"
               "OrvexEngine.Quaternion&)")(euler, value);
}

// Expects radians. Quaternion_Euler converts first, so 180 degrees arrives here as about 3.14159.
Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler)
{
    Quaternion value{};
    Quaternion_INTERNAL_CALL_Internal_FromEulerRad(&euler, &value);
    return value;
}

// Compares component by component, while op_Inequality tests a dot product, so the two can
// disagree. With x, y and z zero, w = 2 and w = 1 give a dot product of 2, above the threshold:
// op_Inequality returns false although the components differ.
bool Quaternion_Equals(Quaternion* self, QuarnObject* other)
{
    // A null result from the unboxing ends the test with false before any component is read.
    const Quaternion* q = UnboxExact<Quaternion>(other);
    return q && FloatEquals(self->x, q->x) && FloatEquals(self->y, q->y) && FloatEquals(self->z, q->z) &&
           FloatEquals(self->w, q->w);
}

// Built from the same four components that Quaternion_Equals compares, in the order x, y, z, w.
int32_t Quaternion_GetHashCode(Quaternion* self)
{
    return CombineHashes(FloatHash(self->x), FloatHash(self->y), FloatHash(self->z), FloatHash(self->w));
}

// One decimal place per component: the identity reads (0.0, 0.0, 0.0, 1.0), and small differences
// are lost.
QuarnString* Quaternion_ToString(Quaternion* self)
{
    return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {self->x, self->y, self->z, self->w});
}

namespace
{
// The wrappers in this block give each overload a name of its own. The address of an overloaded
// function is ambiguous where the parameter type has to be deduced from it.
Quaternion Quaternion_MultiplyQQ(Quaternion l, Quaternion r)
{
    return Quaternion_op_Multiply(l, r);
}
Vector3 Quaternion_MultiplyQV(Quaternion q, Vector3 v)
{
    return Quaternion_op_Multiply(q, v);
}
Quaternion Quaternion_LookRotation2(Vector3 forward, Vector3 upwards)
{
    return Quaternion_LookRotation(forward, upwards);
}
Quaternion Quaternion_LookRotation1(Vector3 forward)
{
    return Quaternion_LookRotation(forward);
}
Quaternion Quaternion_Euler3(float x, float y, float z)
{
    return Quaternion_Euler(x, y, z);
}
Quaternion Quaternion_Euler1(Vector3 euler)
{
    return Quaternion_Euler(euler);
}
} // namespace

void DeclareQuaternion(QuarnImage* image)
{
    // Overloads are registered under one managed name, such as op_Multiply or Euler, and differ
    // only in their parameter types. The INTERNAL_CALL functions and the radian helpers are marked
    // private, which leaves the degree-based functions as the public way in.
    QuarnDeclareValueType<Quaternion>(image, "OrvexEngine", "Quaternion")
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Method(".ctor", &Quaternion_ctor)
        .StaticMethod("get_identity", &Quaternion_get_identity)
        .StaticMethod("Dot", &Quaternion_Dot)
        .StaticMethod("op_Multiply", &Quaternion_MultiplyQQ)
        .StaticMethod("op_Multiply", &Quaternion_MultiplyQV)
        .StaticMethod("op_Inequality", &Quaternion_op_Inequality)
        .StaticMethod("FromToRotation", &Quaternion_FromToRotation)
        .StaticMethod("INTERNAL_CALL_FromToRotation", &Quaternion_INTERNAL_CALL_FromToRotation,
                      kQuarnMethodPrivate)
        .StaticMethod("LookRotation", &Quaternion_LookRotation2)
        .StaticMethod("LookRotation", &Quaternion_LookRotation1)
        .StaticMethod("INTERNAL_CALL_LookRotation", &Quaternion_INTERNAL_CALL_LookRotation,
                      kQuarnMethodPrivate)
        .StaticMethod("Inverse", &Quaternion_Inverse)
        .StaticMethod("INTERNAL_CALL_Inverse", &Quaternion_INTERNAL_CALL_Inverse, kQuarnMethodPrivate)
        .Method("get_eulerAngles", &Quaternion_get_eulerAngles)
        .StaticMethod("Euler", &Quaternion_Euler3)
        .StaticMethod("Euler", &Quaternion_Euler1)
        .StaticMethod("Internal_ToEulerRad", &Quaternion_Internal_ToEulerRad, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Internal_ToEulerRad", &Quaternion_INTERNAL_CALL_Internal_ToEulerRad,
                      kQuarnMethodPrivate)
        .StaticMethod("Internal_FromEulerRad", &Quaternion_Internal_FromEulerRad, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Internal_FromEulerRad", &Quaternion_INTERNAL_CALL_Internal_FromEulerRad,
                      kQuarnMethodPrivate)
        .Virtual("Equals", &Quaternion_Equals)
        .Virtual("GetHashCode", &Quaternion_GetHashCode)
        .Virtual("ToString", &Quaternion_ToString);
}
} // namespace OrvexEngine
