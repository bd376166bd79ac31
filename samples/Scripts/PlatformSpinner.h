#pragma once
// PlatformSpinner: turns its transform about the world's up axis at degreesPerSecond of game
// time, each frame in Update; a moving platform for the characters that ride it.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct PlatformSpinner : OrvexEngine::MonoBehaviour
{
    float degreesPerSecond;
};

void DeclarePlatformSpinner(QuarnImage* image);
