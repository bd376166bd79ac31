#pragma once
// RunStarter: starts a prebuilt build's run as the editor will, at its tenth frame (frame 10,
// counting from 0): the root's body turns dynamic and "OnRunStart" goes down from the root,
// asking for no receiver.
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct RunStarter : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* root;
    int32_t m_Frames;
};

void DeclareRunStarter(QuarnImage* image);
