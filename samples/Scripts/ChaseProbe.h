#pragma once
// ChaseProbe: on the chaser, every 0.25 s of game time sends its NavMeshAgent to the object
// named "Target" and logs one line "Chase: t T chaser X Y Z yaw A target X Z distance D path
// P" (yaw in degrees, distance on the ground, path 1 while the agent has one); the first time
// the distance falls below 1.5 after the start or after the target jumped, "Chase: caught at
// T".
#include <cstdint>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/NavMeshAgent.h"

struct ChaseProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::NavMeshAgent* m_Agent;
    OrvexEngine::GameObject* m_Target;
    float m_NextSample;
    float m_LastTargetX;
    float m_LastTargetZ;
    bool m_Sampled;
    bool m_Caught;
};

void DeclareChaseProbe(QuarnImage* image);
