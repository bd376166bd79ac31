#pragma once
// RectPlacement: at Awake gives its object's rect transform the size and the position (from
// the parent's centre) it holds, since rect transforms keep no layout in scene data yet.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace samples
{
struct RectPlacement : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Vector2 size;
    OrvexEngine::Vector2 position;
};
} // namespace samples

void DeclareRectPlacement(QuarnImage* image);
