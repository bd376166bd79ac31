#pragma once
// CoreProbe: at Start logs what the engine's core internal calls answer: math and curve
// results, the application's answers, range checks over 1,000 random draws, and a
// three-node playable graph that it then releases; ends with "CoreProbe: done".
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct CoreProbe : OrvexEngine::MonoBehaviour
{
};

void DeclareCoreProbe(QuarnImage* image);
