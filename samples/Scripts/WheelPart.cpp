/*
 * Switches a wheel's hinge motor and measures how far the wheel has turned. OnControl sets the
 * motor, while FixedUpdate reads the angle about z and adds its change since the last step to
 * m_Unwrapped, so the total runs on past a full turn. Both use m_Steps, which FixedUpdate advances
 * and OnControl only quotes in its log line.
 */
#include "samples/Scripts/WheelPart.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/HingeAngle.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
// The wheel's drive: degrees a second and the most torque it may use.
constexpr float kTargetVelocity = 200, kMotorForce = 50;

// Its build outlives the level load the sample's loader makes.
void WheelPart_Start(WheelPart* self)
{
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
}

void WheelPart_OnControl(WheelPart* self, bool pressed)
{
    M::HingeJoint* hinge = M::Component_GetComponent<M::HingeJoint>(self);
    // The drive values are written on release as well as on press; only useMotor follows pressed.
    M::HingeJoint_set_motor(hinge, M::JointMotor{kTargetVelocity, kMotorForce, 0});
    M::HingeJoint_set_useMotor(hinge, pressed);
    char text[80];
    std::snprintf(text, sizeof text, "WheelPart: motor %s after step %d", pressed ? "on" : "off", int(self->m_Steps));
    LogFromSampleScript(text);
}

void WheelPart_FixedUpdate(WheelPart* self)
{
    const float degrees = float(DegreesAboutZ(M::Transform_get_rotation(M::Component_get_transform(self))));
    // The remainder takes the change the short way round, between -180 and 180: from 350 to 10
    // degrees it turns -340 into 20. That holds only while the wheel turns less than half a circle
    // per step. The first step has no earlier angle to compare with, so it leaves the total as it
    // is.
    if (self->m_Steps > 0)
        self->m_Unwrapped += std::remainder(double(degrees) - double(self->m_LastDegrees), 360.0);
    self->m_LastDegrees = degrees;
    const int step = ++self->m_Steps;
    char text[80];
    std::snprintf(text, sizeof text, "WheelPart: step %d angle %.3f", step, self->m_Unwrapped);
    LogFromSampleScript(text);
}
} // namespace

void DeclareWheelPart(QuarnImage* image)
{
    QuarnDeclareClass<WheelPart>(image, "", "WheelPart")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &WheelPart_Start, kQuarnMethodPrivate)
        .Field("m_Steps", &WheelPart::m_Steps, kQuarnFieldPrivate)
        .Field("m_LastDegrees", &WheelPart::m_LastDegrees, kQuarnFieldPrivate)
        .Field("m_Unwrapped", &WheelPart::m_Unwrapped, kQuarnFieldPrivate)
        .Method("OnControl", &WheelPart_OnControl, kQuarnMethodPrivate)
        .Method("FixedUpdate", &WheelPart_FixedUpdate, kQuarnMethodPrivate);
}
