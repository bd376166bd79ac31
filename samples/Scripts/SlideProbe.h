#pragma once
// SlideProbe: sits on a box with a Rigidbody that slides down a ramp with a concave mesh
// collider. At Start it keeps its hierarchy across level loads and logs where the box starts;
// two seconds of game time later it logs where the box has slid to.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct SlideProbe : OrvexEngine::MonoBehaviour
{
    float m_StartTime;
    bool m_Reported;
};

void DeclareSlideProbe(QuarnImage* image);
