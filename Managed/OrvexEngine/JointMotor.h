#pragma once
// OrvexEngine.JointMotor and OrvexEngine.JointLimits: hinge settings native code reads in place.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Physics/HingeJoint.h"

namespace OrvexEngine
{
struct JointMotor
{
    float targetVelocity; ///< degrees per second
    float force;
    int32_t freeSpin; ///< a flag: non-zero lets the drive only accelerate
};
static_assert(offsetof(JointMotor, targetVelocity) == offsetof(::JointMotor, targetVelocity) &&
                  offsetof(JointMotor, force) == offsetof(::JointMotor, force) &&
                  offsetof(JointMotor, freeSpin) == offsetof(::JointMotor, freeSpin),
              "JointMotor is the layout of the native motor");
ORVEX_NATIVE_TWIN(JointMotor, ::JointMotor)

struct JointLimits
{
    float min, max; ///< degrees about the axis
    float bounciness, bounceMinVelocity, contactDistance;
};
static_assert(offsetof(JointLimits, min) == offsetof(::JointLimits, min) &&
                  offsetof(JointLimits, max) == offsetof(::JointLimits, max) &&
                  offsetof(JointLimits, bounciness) == offsetof(::JointLimits, bounciness) &&
                  offsetof(JointLimits, bounceMinVelocity) == offsetof(::JointLimits, bounceMinVelocity) &&
                  offsetof(JointLimits, contactDistance) == offsetof(::JointLimits, contactDistance),
              "JointLimits is the layout of the native limits");
ORVEX_NATIVE_TWIN(JointLimits, ::JointLimits)

void DeclareJointMotor(QuarnImage* image);
void DeclareJointLimits(QuarnImage* image);
} // namespace OrvexEngine
