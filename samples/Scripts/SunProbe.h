#pragma once
// SunProbe: finds the object named "Sun" at Start, logs the first draw of the global random
// state, and logs the sun's world Euler angles after every frame's updates, for the game
// bundle's runs.
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct SunProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* m_Sun;
};

void DeclareSunProbe(QuarnImage* image);
