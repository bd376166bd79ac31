#pragma once
// RectPlacement: at Awake gives its object's rect transform the anchors, pivot, size and
// position it holds, since rect transforms keep no layout in scene data yet. Anchors and
// pivot default to the parent's centre, from which the position is then measured.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace samples
{
struct RectPlacement : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Vector2 size;
    OrvexEngine::Vector2 position;
    OrvexEngine::Vector2 anchorMin;
    OrvexEngine::Vector2 anchorMax;
    OrvexEngine::Vector2 pivot;
};
} // namespace samples

void DeclareRectPlacement(QuarnImage* image);
