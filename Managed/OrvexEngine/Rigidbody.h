#pragma once
// OrvexEngine.Rigidbody
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rigidbody : Component
{
};

/// ForceMode: its numbers are the native ones; Force is the default.
constexpr int32_t kForceModeForce = 0;

// The calls a script makes per point of a body, every physics step: inline, so that a loop
// over many points reaches the native side in one indirect call each.
// slot, name, signature
#define ORVEX_RIGIDBODY_INLINE_CALLS(X)                                                                      \
    X(GetMass, "OrvexEngine.Rigidbody::get_mass()", float (*)(Rigidbody*))                                   \
    X(CallAddForceAtPosition,                                                                                \
      "OrvexEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition(OrvexEngine.Rigidbody,OrvexEngine.Vector3&,"  \
      "OrvexEngine.Vector3&,OrvexEngine.ForceMode)",                                                         \
      void (*)(Rigidbody*, const Vector3*, const Vector3*, int32_t))                                                     \
    X(CallGetPointVelocity,                                                                                  \
      "OrvexEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity(OrvexEngine.Rigidbody,OrvexEngine.Vector3&,"    \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(Rigidbody*, Vector3*, Vector3*))
namespace RigidbodyCalls
{
ORVEX_RIGIDBODY_INLINE_CALLS(ORVEX_INTERNAL_CALL_INLINE_ACCESSOR)
}

inline float Rigidbody_get_mass(Rigidbody* self)
{
    return RigidbodyCalls::GetMass()(self);
}
/// By reference: the caller's vectors go to the native side as they lie, not copied first.
inline void Rigidbody_AddForceAtPosition(Rigidbody* self, const Vector3& force, const Vector3& position,
                                         int32_t mode = kForceModeForce)
{
    RigidbodyCalls::CallAddForceAtPosition()(self, &force, &position, mode);
}
inline Vector3 Rigidbody_GetPointVelocity(Rigidbody* self, Vector3 worldPoint)
{
    Vector3 value; // the call writes every field
    RigidbodyCalls::CallGetPointVelocity()(self, &worldPoint, &value);
    return value;
}

// Members whose bodies are internal calls, bound by name on first use.
Vector3 Rigidbody_get_velocity(Rigidbody* self);
void Rigidbody_set_velocity(Rigidbody* self, Vector3 value);
Vector3 Rigidbody_get_angularVelocity(Rigidbody* self);
void Rigidbody_set_mass(Rigidbody* self, float value);
bool Rigidbody_get_isKinematic(Rigidbody* self);
void Rigidbody_set_isKinematic(Rigidbody* self, bool value);
void Rigidbody_set_freezeRotation(Rigidbody* self, bool value);
/// Upwards modifier 0 and mode Force.
void Rigidbody_AddExplosionForce(Rigidbody* self, float explosionForce, Vector3 explosionPosition,
                                 float explosionRadius);
Vector3 Rigidbody_get_centerOfMass(Rigidbody* self);
void Rigidbody_set_centerOfMass(Rigidbody* self, Vector3 value);
void Rigidbody_set_interpolation(Rigidbody* self, int32_t value);
void Rigidbody_WakeUp(Rigidbody* self);
void Rigidbody_set_maxAngularVelocity(Rigidbody* self, float value);

void DeclareRigidbody(QuarnImage* image);
} // namespace OrvexEngine
