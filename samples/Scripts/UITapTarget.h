#pragma once
// UITapTarget: a UI raycaster that answers its own object for pointers inside a fixed screen
// rectangle (pixels, y up), and a receiver of the pointer's enter, exit, down, up and click,
// each logged as "UITapTarget: <event> <object name>". It stands in for a graphic and its
// raycaster on the road of a tap.
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"

namespace samples
{
struct UITapTarget : OrvexEngine::UI::UIRaycaster
{
    float m_MinX;
    float m_MinY;
    float m_MaxX;
    float m_MaxY;
};
} // namespace samples

void DeclareUITapTarget(QuarnImage* image);
