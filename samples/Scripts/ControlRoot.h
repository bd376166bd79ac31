#pragma once
// ControlRoot: the root of a build. A control button's stored listener calls Broadcast with
// a command ("OnControl" from Control 1), which goes down the build with a pressed flag
// (boxed true), asking for no receiver. It logs before and after.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControlRoot : OrvexEngine::MonoBehaviour
{
};

void DeclareControlRoot(QuarnImage* image);
