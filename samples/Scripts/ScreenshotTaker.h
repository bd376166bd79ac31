#pragma once
// ScreenshotTaker: at Start asks for "shot.png" at twice the screen size, and for "../x.png",
// which climbs out of the documents folder and must be refused.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ScreenshotTaker : OrvexEngine::MonoBehaviour
{
};

void DeclareScreenshotTaker(QuarnImage* image);
