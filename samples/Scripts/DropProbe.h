#pragma once
// DropProbe: sits on a box with a Rigidbody dropped onto a static ground box. At Start it
// keeps its hierarchy across level loads and logs the height it starts from; two seconds of
// game time later it logs the height the box has come to rest at.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct DropProbe : OrvexEngine::MonoBehaviour
{
    float m_StartTime;
    bool m_Reported;
};

void DeclareDropProbe(QuarnImage* image);
