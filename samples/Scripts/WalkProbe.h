#pragma once
// WalkProbe: sits on a character controller beside a step, a ramp and a wall. At Start it
// keeps its hierarchy across level loads; each frame it moves the controller by a fixed
// velocity with Move, and every 10 frames, up to frame 200, it logs where the controller
// stands and the flags of that frame's move.
#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct WalkProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::CharacterController* m_Controller;
    int32_t m_Frames;
};

void DeclareWalkProbe(QuarnImage* image);
