#pragma once
// OrbitProbe: finds the game's camera rig ("Camera Rig", its camera child "RigCamera") and the
// title label ("Title") at Start; after every frame's updates logs the rig's pitch and yaw and
// the camera's distance, and logs the title's text whenever it changes, for the game bundle's
// orbit runs.
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct OrbitProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* m_Rig;
    OrvexEngine::Transform* m_Camera;
    OrvexEngine::UI::Text* m_Title;
    QuarnString* m_Shown; ///< the title's text when last logged
};

void DeclareOrbitProbe(QuarnImage* image);
