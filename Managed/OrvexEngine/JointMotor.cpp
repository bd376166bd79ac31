#include "Managed/OrvexEngine/JointMotor.h"

namespace OrvexEngine
{
void DeclareJointMotor(QuarnImage* image)
{
    QuarnDeclareValueType<JointMotor>(image, "OrvexEngine", "JointMotor")
        .Field("m_TargetVelocity", &JointMotor::targetVelocity, kQuarnFieldPrivate)
        .Field("m_Force", &JointMotor::force, kQuarnFieldPrivate)
        .Field("m_FreeSpin", &JointMotor::freeSpin, kQuarnFieldPrivate);
}

void DeclareJointLimits(QuarnImage* image)
{
    QuarnDeclareValueType<JointLimits>(image, "OrvexEngine", "JointLimits")
        .Field("m_Min", &JointLimits::min, kQuarnFieldPrivate)
        .Field("m_Max", &JointLimits::max, kQuarnFieldPrivate)
        .Field("m_Bounciness", &JointLimits::bounciness, kQuarnFieldPrivate)
        .Field("m_BounceMinVelocity", &JointLimits::bounceMinVelocity, kQuarnFieldPrivate)
        .Field("m_ContactDistance", &JointLimits::contactDistance, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
