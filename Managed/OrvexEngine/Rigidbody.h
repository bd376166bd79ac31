#pragma once
// OrvexEngine.Rigidbody
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rigidbody : Component
{
};

/// ForceMode: its numbers are the native ones; Force is the default.
constexpr int32_t kForceModeForce = 0;

// Members whose bodies are internal calls, bound by name on first use.
Vector3 Rigidbody_get_velocity(Rigidbody* self);
void Rigidbody_set_velocity(Rigidbody* self, Vector3 value);
Vector3 Rigidbody_get_angularVelocity(Rigidbody* self);
float Rigidbody_get_mass(Rigidbody* self);
void Rigidbody_set_mass(Rigidbody* self, float value);
bool Rigidbody_get_isKinematic(Rigidbody* self);
void Rigidbody_set_isKinematic(Rigidbody* self, bool value);
void Rigidbody_set_freezeRotation(Rigidbody* self, bool value);
void Rigidbody_AddForceAtPosition(Rigidbody* self, Vector3 force, Vector3 position, int32_t mode = kForceModeForce);
/// Upwards modifier 0 and mode Force.
void Rigidbody_AddExplosionForce(Rigidbody* self, float explosionForce, Vector3 explosionPosition,
                                 float explosionRadius);
Vector3 Rigidbody_GetPointVelocity(Rigidbody* self, Vector3 worldPoint);
Vector3 Rigidbody_get_centerOfMass(Rigidbody* self);
void Rigidbody_set_centerOfMass(Rigidbody* self, Vector3 value);
void Rigidbody_set_interpolation(Rigidbody* self, int32_t value);
void Rigidbody_WakeUp(Rigidbody* self);
void Rigidbody_set_maxAngularVelocity(Rigidbody* self, float value);

void DeclareRigidbody(QuarnImage* image);
} // namespace OrvexEngine
