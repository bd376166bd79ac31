/*
 * Forwards rigid body properties and actions to the engine's internal calls. Vectors cross that
 * boundary by address: a public function takes or returns a Vector3 by value, and an INTERNAL_
 * wrapper passes a pointer on. Scalars skip the wrapper and go straight to the accessor. No
 * physics state is kept here, so getters read the engine's current value. The registration at the
 * end exposes both the public methods and the private wrappers.
 */
#include "Managed/OrvexEngine/Rigidbody.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RIGIDBODY_INTERNAL_CALLS(X)                                                                    \
    X(GetVelocity, "OrvexEngine.Rigidbody::INTERNAL_get_velocity(OrvexEngine.Vector3&)",                     \
      void (*)(Rigidbody*, Vector3*))                                                                        \
    X(SetVelocity, "OrvexEngine.Rigidbody::INTERNAL_set_velocity(OrvexEngine.Vector3&)",                     \
      void (*)(Rigidbody*, Vector3*))                                                                        \
    X(GetAngularVelocity, "OrvexEngine.Rigidbody::INTERNAL_get_angularVelocity(OrvexEngine.Vector3&)",       \
      void (*)(Rigidbody*, Vector3*))                                                                        \
    X(SetMass, "OrvexEngine.Rigidbody::set_mass(System.Single)", void (*)(Rigidbody*, float))                \
    X(GetIsKinematic, "OrvexEngine.Rigidbody::get_isKinematic()", int32_t (*)(Rigidbody*))                  \
    X(SetIsKinematic, "OrvexEngine.Rigidbody::set_isKinematic(System.Boolean)", void (*)(Rigidbody*, int32_t)) \
    X(SetFreezeRotation, "OrvexEngine.Rigidbody::set_freezeRotation(System.Boolean)",                        \
      void (*)(Rigidbody*, int32_t))                                                                         \
    X(CallAddExplosionForce,                                                                                 \
      "OrvexEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce(OrvexEngine.Rigidbody,System.Single,"          \
      "OrvexEngine.Vector3&,System.Single,System.Single,OrvexEngine.ForceMode)",                             \
      void (*)(Rigidbody*, float, Vector3*, float, float, int32_t))                                          \
    X(GetCenterOfMass, "OrvexEngine.Rigidbody::INTERNAL_get_centerOfMass(OrvexEngine.Vector3&)",             \
      void (*)(Rigidbody*, Vector3*))                                                                        \
    X(SetCenterOfMass, "OrvexEngine.Rigidbody::INTERNAL_set_centerOfMass(OrvexEngine.Vector3&)",             \
      void (*)(Rigidbody*, Vector3*))                                                                        \
    X(SetInterpolation,                                                                                      \
      "OrvexEngine.Rigidbody::set_interpolation(OrvexEngine.RigidbodyInterpolation)",                        \
      void (*)(Rigidbody*, int32_t))                                                                         \
    X(CallWakeUp, "OrvexEngine.Rigidbody::INTERNAL_CALL_WakeUp(OrvexEngine.Rigidbody)", void (*)(Rigidbody*)) \
    X(SetMaxAngularVelocity, "OrvexEngine.Rigidbody::set_maxAngularVelocity(System.Single)",                 \
      void (*)(Rigidbody*, float))

namespace
{
// Generates one accessor per list entry. Calling it yields a function pointer, which is either
// called at once or, for the vector getters, handed to Read.
ORVEX_RIGIDBODY_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

Vector3 Read(void (*get)(Rigidbody*, Vector3*), Rigidbody* self)
{
    // Shared by the vector getters to turn an out-parameter call into a return value. The zero
    // start gives the result a defined value before the engine writes to it.
    Vector3 value{};
    get(self, &value);
    return value;
}

Vector3 INTERNAL_get_velocity(Rigidbody* self)
{
    // GetVelocity() with one pair of parentheses fetches the function pointer without calling it;
    // Read makes the call.
    return Read(GetVelocity(), self);
}
// Passes the caller's pointer through unchanged, so it must stay valid for the length of the call.
void INTERNAL_set_velocity(Rigidbody* self, Vector3* value)
{
    SetVelocity()(self, value);
}
Vector3 INTERNAL_get_angularVelocity(Rigidbody* self)
{
    return Read(GetAngularVelocity(), self);
}
// Uses the accessor from RigidbodyCalls instead of this file's list, as the point velocity wrapper
// below also does. Both vectors go by address, and the mode goes as a plain integer.
void INTERNAL_CALL_AddForceAtPosition(Rigidbody* self, Vector3* force, Vector3* position, int32_t mode)
{
    RigidbodyCalls::CallAddForceAtPosition()(self, force, position, mode);
}
// The argument order is fixed by the signature string in the list: force, position, radius,
// upwards modifier, mode. Three of these are floats, so the compiler would accept radius and
// upwardsModifier swapped without complaint.
void INTERNAL_CALL_AddExplosionForce(Rigidbody* self, float force, Vector3* position, float radius,
                                     float upwardsModifier, int32_t mode)
{
    CallAddExplosionForce()(self, force, position, radius, upwardsModifier, mode);
}
// The point is the input and value is the output, two pointers of the same type, so their order
// matters.
void INTERNAL_CALL_GetPointVelocity(Rigidbody* self, Vector3* point, Vector3* value)
{
    RigidbodyCalls::CallGetPointVelocity()(self, point, value);
}
Vector3 INTERNAL_get_centerOfMass(Rigidbody* self)
{
    return Read(GetCenterOfMass(), self);
}
void INTERNAL_set_centerOfMass(Rigidbody* self, Vector3* value)
{
    SetCenterOfMass()(self, value);
}
void INTERNAL_CALL_WakeUp(Rigidbody* self)
{
    CallWakeUp()(self);
}

// The managed overload without a mode, which fills in kForceModeForce. It and the next function
// exist under separate names so that each registration below can take an unambiguous address.
void AddForceAtPosition2(Rigidbody* self, Vector3 force, Vector3 position)
{
    Rigidbody_AddForceAtPosition(self, force, position, kForceModeForce);
}
// Takes the mode as int32_t, the form the internal call expects, and hands it on without a range
// check.
void AddForceAtPosition3(Rigidbody* self, Vector3 force, Vector3 position, int32_t mode)
{
    Rigidbody_AddForceAtPosition(self, force, position, mode);
}
} // namespace

Vector3 Rigidbody_get_velocity(Rigidbody* self)
{
    return INTERNAL_get_velocity(self);
}
void Rigidbody_set_velocity(Rigidbody* self, Vector3 value)
{
    // The address is that of the by-value parameter, which outlives the call. Changes made through
    // the pointer would not reach the caller's vector.
    INTERNAL_set_velocity(self, &value);
}
Vector3 Rigidbody_get_angularVelocity(Rigidbody* self)
{
    return INTERNAL_get_angularVelocity(self);
}
void Rigidbody_set_mass(Rigidbody* self, float value)
{
    SetMass()(self, value);
}
bool Rigidbody_get_isKinematic(Rigidbody* self)
{
    // The internal call returns a 32-bit integer, so the result is compared with zero: 0 gives
    // false, and any other value, 1 or 2 alike, gives true.
    return GetIsKinematic()(self) != 0;
}
void Rigidbody_set_isKinematic(Rigidbody* self, bool value)
{
    // The internal call's parameter is a full int32_t, so the bool is widened explicitly to 1 or
    // 0. The freeze-rotation setter does the same.
    SetIsKinematic()(self, value ? 1 : 0);
}
void Rigidbody_set_freezeRotation(Rigidbody* self, bool value)
{
    SetFreezeRotation()(self, value ? 1 : 0);
}
// The short form of the explosion call: it fixes the upwards modifier at 0 and the mode at
// kForceModeForce. A caller that needs other values has to use the wrapper, which takes both.
void Rigidbody_AddExplosionForce(Rigidbody* self, float explosionForce, Vector3 explosionPosition,
                                 float explosionRadius)
{
    INTERNAL_CALL_AddExplosionForce(self, explosionForce, &explosionPosition, explosionRadius, 0.0f,
                                    kForceModeForce);
}
Vector3 Rigidbody_get_centerOfMass(Rigidbody* self)
{
    return INTERNAL_get_centerOfMass(self);
}
void Rigidbody_set_centerOfMass(Rigidbody* self, Vector3 value)
{
    // Same pattern as the velocity setter: a local copy is passed by address and is not referred
    // to here afterwards.
    INTERNAL_set_centerOfMass(self, &value);
}
void Rigidbody_set_interpolation(Rigidbody* self, int32_t value)
{
    // The interpolation mode stays an integer all the way and is not checked against the enum's
    // values.
    SetInterpolation()(self, value);
}
void Rigidbody_WakeUp(Rigidbody* self)
{
    INTERNAL_CALL_WakeUp(self);
}
void Rigidbody_set_maxAngularVelocity(Rigidbody* self, float value)
{
    SetMaxAngularVelocity()(self, value);
}

// Binds managed names to the functions above. AddForceAtPosition appears twice, once with and once
// without a mode, and the parameter lists tell the two apart. The INTERNAL_ wrappers are
// registered as private static methods, so the body they act on is an ordinary first argument
// there, while for the public methods it is the instance. A renamed managed method must keep its
// string in step with the scripts that call it.
void DeclareRigidbody(QuarnImage* image)
{
    QuarnDeclareClass<Rigidbody>(image, "OrvexEngine", "Rigidbody")
        .Parent(QuarnClassOf<Component>)
        .Method("get_velocity", &Rigidbody_get_velocity)
        .Method("set_velocity", &Rigidbody_set_velocity)
        .Method("get_angularVelocity", &Rigidbody_get_angularVelocity)
        .Method("get_mass", &Rigidbody_get_mass)
        .Method("set_mass", &Rigidbody_set_mass)
        .Method("get_isKinematic", &Rigidbody_get_isKinematic)
        .Method("set_isKinematic", &Rigidbody_set_isKinematic)
        .Method("set_freezeRotation", &Rigidbody_set_freezeRotation)
        .Method("AddForceAtPosition", &AddForceAtPosition3)
        .Method("AddForceAtPosition", &AddForceAtPosition2)
        .Method("AddExplosionForce", &Rigidbody_AddExplosionForce)
        .Method("GetPointVelocity", &Rigidbody_GetPointVelocity)
        .Method("get_centerOfMass", &Rigidbody_get_centerOfMass)
        .Method("set_centerOfMass", &Rigidbody_set_centerOfMass)
        .Method("set_interpolation", &Rigidbody_set_interpolation)
        .Method("WakeUp", &Rigidbody_WakeUp)
        .Method("set_maxAngularVelocity", &Rigidbody_set_maxAngularVelocity)
        .StaticMethod("INTERNAL_get_velocity", &INTERNAL_get_velocity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_velocity", &INTERNAL_set_velocity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_angularVelocity", &INTERNAL_get_angularVelocity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_AddForceAtPosition", &INTERNAL_CALL_AddForceAtPosition, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_AddExplosionForce", &INTERNAL_CALL_AddExplosionForce, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_GetPointVelocity", &INTERNAL_CALL_GetPointVelocity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_centerOfMass", &INTERNAL_get_centerOfMass, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_centerOfMass", &INTERNAL_set_centerOfMass, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_WakeUp", &INTERNAL_CALL_WakeUp, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
