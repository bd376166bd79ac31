#pragma once
// OrvexEngine.GUILayer: the camera component that finds the GUI element under a screen point.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/GUIElement.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUILayer : Behaviour
{
};

/// The topmost element of the layer's camera under the point (z is not used), or null.
GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition);

void DeclareGUILayer(QuarnImage* image);
} // namespace OrvexEngine
