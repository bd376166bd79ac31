#pragma once
// PrebuiltProbe: watches the prebuilt vehicle of the game's prebuilt bundle. In LateUpdate of
// every frame (counted from 0) it logs the root's z and where the main camera draws the root
// and a point one unit ahead of it (pixels from the bottom left); once the top hinge motor has
// rigged, also the motor its joint holds (target, force) and its rotor's angular velocity
// relative to the mount about the hinge axis, in degrees a second. At its last frame it logs
// "PrebuiltProbe: done", the event a run ends on.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct PrebuiltProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::MonoBehaviour* part; ///< the top HingeMotorPart
    OrvexEngine::Transform* root;
    int32_t lastFrame;
    int32_t m_Frames;
};

void DeclarePrebuiltProbe(QuarnImage* image);
