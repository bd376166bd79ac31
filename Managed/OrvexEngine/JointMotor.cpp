/*
 * Implements the in-place setters of the two hinge settings structs and registers both as managed
 * value types. Registration pairs each managed field name with a C++ member pointer, so the
 * runtime and native code work on the same bytes.
 */
#include "Managed/OrvexEngine/JointMotor.h"

namespace OrvexEngine
{
// The struct arrives by pointer, so the write lands in the caller's own copy. A joint sees it only
// once that struct is handed over.
void JointMotor_set_targetVelocity(JointMotor* self, float value)
{
    self->targetVelocity = value;
}
void JointMotor_set_force(JointMotor* self, float value)
{
    self->force = value;
}
void JointLimits_set_min(JointLimits* self, float value)
{
    self->min = value;
}
void JointLimits_set_max(JointLimits* self, float value)
{
    self->max = value;
}

// The free-spin field is registered without a setter, unlike the other two.
void DeclareJointMotor(QuarnImage* image)
{
    QuarnDeclareValueType<JointMotor>(image, "OrvexEngine", "JointMotor")
        .Field("m_TargetVelocity", &JointMotor::targetVelocity, kQuarnFieldPrivate)
        .Field("m_Force", &JointMotor::force, kQuarnFieldPrivate)
        .Field("m_FreeSpin", &JointMotor::freeSpin, kQuarnFieldPrivate)
        .Method("set_targetVelocity", &JointMotor_set_targetVelocity)
        .Method("set_force", &JointMotor_set_force);
}

// Only the two limits have setters. The bounce and contact fields are registered as data alone.
void DeclareJointLimits(QuarnImage* image)
{
    QuarnDeclareValueType<JointLimits>(image, "OrvexEngine", "JointLimits")
        .Field("m_Min", &JointLimits::min, kQuarnFieldPrivate)
        .Field("m_Max", &JointLimits::max, kQuarnFieldPrivate)
        .Field("m_Bounciness", &JointLimits::bounciness, kQuarnFieldPrivate)
        .Field("m_BounceMinVelocity", &JointLimits::bounceMinVelocity, kQuarnFieldPrivate)
        .Field("m_ContactDistance", &JointLimits::contactDistance, kQuarnFieldPrivate)
        .Method("set_min", &JointLimits_set_min)
        .Method("set_max", &JointLimits_set_max);
}
} // namespace OrvexEngine
