#pragma once
// HingeProbe: sits on a wheel hinged to a kinematic axle frame, its motor on at 90 degrees a
// second. At Start it keeps its hierarchy across level loads; it counts fixed steps and, once
// the motor has run up, logs how far the wheel turns about the hinge axis (z) in the next 50
// (one second at the sample's 0.02 s step) and how high it hangs.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct HingeProbe : OrvexEngine::MonoBehaviour
{
    int32_t m_Steps;
    float m_StartDegrees;
};

void DeclareHingeProbe(QuarnImage* image);
