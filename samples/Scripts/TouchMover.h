#pragma once
// TouchMover: finds the object tagged "Finish" at Start and walks its Transform towards it
// each Update by Time.deltaTime, one unit per second and one more for each touch that has
// begun so far; it logs each touch that begins and its position after every step.
#include <cstdint>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct TouchMover : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* m_Target;
    int32_t m_TouchesBegun;
};

void DeclareTouchMover(QuarnImage* image);
