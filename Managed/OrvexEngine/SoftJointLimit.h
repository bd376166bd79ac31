#pragma once
// OrvexEngine.SoftJointLimit and OrvexEngine.SoftJointLimitSpring: configurable-joint settings
// native code reads in place (the physics bindings check that the layouts match).
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SoftJointLimit
{
    float limit; ///< metres for linear limits, degrees for angular ones
    float bounciness;
    float contactDistance;
};

struct SoftJointLimitSpring
{
    float spring;
    float damper;
};

void SoftJointLimit_set_limit(SoftJointLimit* self, float value);
void SoftJointLimitSpring_set_spring(SoftJointLimitSpring* self, float value);
void SoftJointLimitSpring_set_damper(SoftJointLimitSpring* self, float value);

void DeclareSoftJointLimit(QuarnImage* image);
void DeclareSoftJointLimitSpring(QuarnImage* image);
} // namespace OrvexEngine
