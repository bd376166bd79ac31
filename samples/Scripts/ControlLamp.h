#pragma once
// ControlLamp: a part's light that only needs to know a control was used: its command
// method takes no parameter. Logs with its game object's name.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControlLamp : OrvexEngine::MonoBehaviour
{
};

void DeclareControlLamp(QuarnImage* image);
