#pragma once
// ChaseTarget: walks its Transform at 1.5 m/s round a 6 x 4 m rectangle north of the chase
// arena's wall, starting at the middle of its west side; at the first scripted touch it jumps
// to (-66, 0.1, -9), south-west of the wall, stays there and logs "Chase: target jumped at T".
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ChaseTarget : OrvexEngine::MonoBehaviour
{
    int32_t m_Leg; ///< the corner walked towards
    bool m_Jumped;
};

void DeclareChaseTarget(QuarnImage* image);
