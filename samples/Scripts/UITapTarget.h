#pragma once
// UITapTarget: a UI raycaster that answers its own object for pointers inside the 200 x 120
// pixel screen rectangle centred on its transform's position (x and y as screen pixels, y
// up), and a receiver of the pointer's enter, exit, down, up and click, each logged as
// "UITapTarget: <event> <object name>". It stands in for a graphic and its raycaster on the
// road of a tap.
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"

namespace samples
{
struct UITapTarget : OrvexEngine::UI::UIRaycaster
{
};
} // namespace samples

void DeclareUITapTarget(QuarnImage* image);
