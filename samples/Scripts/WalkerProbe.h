#pragma once
// WalkerProbe: sits on the walker of the game's walker bundle. In LateUpdate of every frame
// (counted from 0) it logs the game time, the ThirdPersonWalker's pace and gait, the walker's
// position and yaw, the main camera's yaw, where the camera draws the walker and a point one
// unit along its heading (pixels from the bottom left), the rider's position in the plank's
// space and the plank's yaw. It logs the walker's "StartJump", "OnJumpApex" and
// "OnJumpLanded" with the frame and the walker's height, and at its last frame "WalkerProbe:
// done", the event a run ends on.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct WalkerProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::MonoBehaviour* walker; ///< the ThirdPersonWalker
    OrvexEngine::Transform* rider;
    OrvexEngine::Transform* plank;
    int32_t lastFrame;
    int32_t m_Frames;
};

void DeclareWalkerProbe(QuarnImage* image);
