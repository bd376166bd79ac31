/*
 * Stores the settings of soft joint limits and their springs, and registers both value types with
 * the runtime. The setters write through a pointer to the caller's struct, so a change lands in
 * place. The two Declare functions tie managed field names to native members.
 */
#include "Managed/OrvexEngine/SoftJointLimit.h"

namespace OrvexEngine
{
void SoftJointLimit_set_limit(SoftJointLimit* self, float value)
{
    self->limit = value;
}
void SoftJointLimitSpring_set_spring(SoftJointLimitSpring* self, float value)
{
    self->spring = value;
}
void SoftJointLimitSpring_set_damper(SoftJointLimitSpring* self, float value)
{
    self->damper = value;
}

// Bounciness and contact distance are registered as fields only; of the three, just the limit gets
// a setter.
void DeclareSoftJointLimit(QuarnImage* image)
{
    QuarnDeclareValueType<SoftJointLimit>(image, "OrvexEngine", "SoftJointLimit")
        .Field("m_Limit", &SoftJointLimit::limit, kQuarnFieldPrivate)
        .Field("m_Bounciness", &SoftJointLimit::bounciness, kQuarnFieldPrivate)
        .Field("m_ContactDistance", &SoftJointLimit::contactDistance, kQuarnFieldPrivate)
        .Method("set_limit", &SoftJointLimit_set_limit);
}

void DeclareSoftJointLimitSpring(QuarnImage* image)
{
    QuarnDeclareValueType<SoftJointLimitSpring>(image, "OrvexEngine", "SoftJointLimitSpring")
        .Field("m_Spring", &SoftJointLimitSpring::spring, kQuarnFieldPrivate)
        .Field("m_Damper", &SoftJointLimitSpring::damper, kQuarnFieldPrivate)
        .Method("set_spring", &SoftJointLimitSpring_set_spring)
        .Method("set_damper", &SoftJointLimitSpring_set_damper);
}
} // namespace OrvexEngine
