#pragma once
// OrvexEngine.GUIElement and OrvexEngine.GUILayer: the screen-space GUI components and the
// camera component that hit-tests them.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIElement : Behaviour
{
};

struct GUILayer : Behaviour
{
};

/// The topmost element under the screen position, or null.
GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition);

void DeclareGUILayer(QuarnImage* image);
} // namespace OrvexEngine
