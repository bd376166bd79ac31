#pragma once
// Spinner: turns its transform about the world's up axis at degreesPerSecond of game time,
// each frame in Update; a moving platform for the characters that ride it.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct Spinner : OrvexEngine::MonoBehaviour
{
    float degreesPerSecond;
};

void DeclareSpinner(QuarnImage* image);
