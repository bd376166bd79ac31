#pragma once
// OrvexEngine.JointMotor and OrvexEngine.JointLimits: hinge settings native code reads in place
// (the physics bindings check that the layouts match).
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct JointMotor
{
    float targetVelocity; ///< degrees per second
    float force;
    int32_t freeSpin; ///< a flag: non-zero lets the drive only accelerate
};

struct JointLimits
{
    float min, max; ///< degrees about the axis
    float bounciness, bounceMinVelocity, contactDistance;
};

void JointMotor_set_targetVelocity(JointMotor* self, float value);
void JointMotor_set_force(JointMotor* self, float value);
void JointLimits_set_min(JointLimits* self, float value);
void JointLimits_set_max(JointLimits* self, float value);

void DeclareJointMotor(QuarnImage* image);
void DeclareJointLimits(QuarnImage* image);
} // namespace OrvexEngine
