#pragma once
// OrvexEngine.Joint and OrvexEngine.HingeJoint
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rigidbody;

struct Joint : Component
{
};
struct HingeJoint : Joint
{
};

// Members whose bodies are internal calls, bound by name on first use.
/// Null connects the joint to the world.
void Joint_set_connectedBody(Joint* self, Rigidbody* body);
void Joint_set_axis(Joint* self, Vector3 value);
void Joint_set_anchor(Joint* self, Vector3 value);
void Joint_set_connectedAnchor(Joint* self, Vector3 value);
void Joint_set_enableCollision(Joint* self, bool value);

void HingeJoint_set_motor(HingeJoint* self, JointMotor value);
void HingeJoint_set_limits(HingeJoint* self, JointLimits value);
void HingeJoint_set_useMotor(HingeJoint* self, bool value);
void HingeJoint_set_useLimits(HingeJoint* self, bool value);

void DeclareJoint(QuarnImage* image);
void DeclareHingeJoint(QuarnImage* image);
} // namespace OrvexEngine
