#pragma once
// ProofProbe: watches the whole game through the build editor's controller, in LateUpdate of
// every frame (counted from 0). Every tenth frame it logs one line: the mode, the build root's
// position, angles, kinematic flag and speed, each wheel's direction, motor target and force,
// how many enemies live, each one's instance ID, state and distance to the root, and which is
// nearest; in run mode, when no panel covers the scene, also the points where the editor's
// camera draws the root's top (the middle of its upper face, above the water while it floats)
// and the nearest enemy's body (pixels from the bottom left), each with the colour it must show
// there, its first renderer's material colour; a point is left out while it lies behind the
// camera, outside the frame or under the water. On the first run frame it logs whether the
// root is kinematic; at lastFrame it logs "ProofProbe: done", the event a run ends on.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ProofProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::MonoBehaviour* controller; ///< the BuildController
    int32_t lastFrame;
    int32_t m_Frames;
    bool m_RunLogged;
};

void DeclareProofProbe(QuarnImage* image);
