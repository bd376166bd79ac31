#pragma once
// ControlPart: a part of a build that takes the control command with its pressed flag and
// logs it with its game object's name.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControlPart : OrvexEngine::MonoBehaviour
{
};

void DeclareControlPart(QuarnImage* image);
