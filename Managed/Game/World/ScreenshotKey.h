#pragma once
// ScreenshotKey: development keys. While Q is held the screen is captured to one file at
// eight times its size, every frame; Z logs the screen's size.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct ScreenshotKey : OrvexEngine::MonoBehaviour
{
};

void DeclareScreenshotKey(QuarnImage* image);
} // namespace Game
