#pragma once
// OrvexEngine.GUIElement: the base of the legacy screen-space GUI components.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIElement : Behaviour
{
};

void DeclareGUIElement(QuarnImage* image);
} // namespace OrvexEngine
