/*
 * Declares the joint types as empty C++ structs, plus free functions that act as their property
 * accessors. Each accessor takes the joint as an explicit self pointer, and compound settings such
 * as JointMotor, JointLimits and SoftJointLimit travel by value as whole structs. The Declare
 * functions take the image in which each type is registered.
 */
#pragma once
// OrvexEngine.Joint, OrvexEngine.HingeJoint and OrvexEngine.ConfigurableJoint
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/SoftJointLimit.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// A forward declaration is enough, since only a pointer to it appears here.
struct Rigidbody;

// The derived structs add no members, so a HingeJoint* or ConfigurableJoint* converts implicitly
// to Joint* and can be passed to the Joint_ setters.
struct Joint : Component
{
};
struct HingeJoint : Joint
{
};
struct ConfigurableJoint : Joint
{
};

/// OrvexEngine.ConfigurableJointMotion, passed through as an int.
enum ConfigurableJointMotion : int32_t
{
    ConfigurableJointMotion_Locked = 0,
    ConfigurableJointMotion_Limited = 1,
    ConfigurableJointMotion_Free = 2,
};

// Members whose bodies are internal calls, bound by name on first use.
/// Null connects the joint to the world.
void Joint_set_connectedBody(Joint* self, Rigidbody* body);
void Joint_set_axis(Joint* self, Vector3 value);
void Joint_set_anchor(Joint* self, Vector3 value);
void Joint_set_connectedAnchor(Joint* self, Vector3 value);
void Joint_set_enableCollision(Joint* self, bool value);

// The motor comes back as a copy. Editing it leaves the joint unchanged until the copy is passed
// to HingeJoint_set_motor.
JointMotor HingeJoint_get_motor(HingeJoint* self);
void HingeJoint_set_motor(HingeJoint* self, JointMotor value);
void HingeJoint_set_limits(HingeJoint* self, JointLimits value);
bool HingeJoint_get_useMotor(HingeJoint* self);
void HingeJoint_set_useMotor(HingeJoint* self, bool value);
void HingeJoint_set_useLimits(HingeJoint* self, bool value);

// The motion setters take a plain int32_t, to which ConfigurableJointMotion values convert
// implicitly. The signature does not restrict the value to 0 through 2.
void ConfigurableJoint_set_xMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_yMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_zMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_angularXMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_angularYMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_angularZMotion(ConfigurableJoint* self, int32_t value);
void ConfigurableJoint_set_linearLimitSpring(ConfigurableJoint* self, SoftJointLimitSpring value);
void ConfigurableJoint_set_linearLimit(ConfigurableJoint* self, SoftJointLimit value);

void DeclareJoint(QuarnImage* image);
void DeclareHingeJoint(QuarnImage* image);
void DeclareConfigurableJoint(QuarnImage* image);
} // namespace OrvexEngine
