#pragma once
// WheelPart: a wheel of a build, hinged about z. The control command switches its hinge's
// motor on (pressed) or off; every fixed step it logs the wheel's angle about the hinge,
// unwrapped across turns, so that a run shows how fast it turns.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct WheelPart : OrvexEngine::MonoBehaviour
{
    int32_t m_Steps;
    float m_LastDegrees;
    double m_Unwrapped;
};

void DeclareWheelPart(QuarnImage* image);
