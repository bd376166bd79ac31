#pragma once
// AfloatProbe: watches the raft of the game's afloat bundles. In LateUpdate of every frame
// (counted from 0) it logs the root's height and vertical speed, how far the root has moved
// along the thruster nozzle's right since pressFrame, whether the splash and the jet emit, and
// where the main camera draws the root and the point of the water plane (at level) below it
// (pixels from the bottom left). At its last frame it logs "AfloatProbe: done", the event a
// run ends on.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

struct AfloatProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* root;
    OrvexEngine::ParticleEmitter* splash;
    OrvexEngine::ParticleEmitter* jet;
    OrvexEngine::Transform* nozzle;
    float level;
    int32_t pressFrame;
    int32_t lastFrame;
    int32_t m_Frames;
    OrvexEngine::Vector3 m_PressPosition;
};

void DeclareAfloatProbe(QuarnImage* image);
