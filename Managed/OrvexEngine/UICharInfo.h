#pragma once
// OrvexEngine.UICharInfo: one generated character's cursor position and advance width.
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "the text generator's character record");

void DeclareUICharInfo(QuarnImage* image);
} // namespace OrvexEngine
