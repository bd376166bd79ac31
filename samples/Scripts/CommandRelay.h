#pragma once
// CommandRelay: the run panel's button calls Relay through its event trigger's stored
// listeners (pressed on pointer down, released on pointer up); Relay broadcasts its command
// with the pressed flag from the build root down, asking for no receiver, and logs it.
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct CommandRelay : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* root;
    QuarnString* command;
};

void DeclareCommandRelay(QuarnImage* image);
