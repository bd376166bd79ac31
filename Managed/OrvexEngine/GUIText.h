#pragma once
// OrvexEngine.GUIText: a legacy screen-space text element; its string is set natively.
#include "Managed/OrvexEngine/GUIElement.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIText : GUIElement
{
};

void GUIText_set_text(GUIText* self, QuarnString* value);

void DeclareGUIText(QuarnImage* image);
} // namespace OrvexEngine
