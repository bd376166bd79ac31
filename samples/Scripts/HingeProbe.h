#pragma once
// HingeProbe: sits on a wheel hinged to a kinematic axle frame, its motor on at 90 degrees a
// second. At Start it keeps its hierarchy across level loads; one second of game time later
// it logs how high the wheel hangs and how far it has turned about the hinge axis (z).
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct HingeProbe : OrvexEngine::MonoBehaviour
{
    float m_StartTime;
    bool m_Reported;
};

void DeclareHingeProbe(QuarnImage* image);
