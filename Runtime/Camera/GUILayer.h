#pragma once
// GUILayer: the camera component that draws the GUI element list after the camera has
// rendered, back to front by local z, and finds the element under a screen position.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;
class GUIElement;

class GUILayer : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)

    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    /// Takes in the queued changes, then draws the elements whose layer the camera sees.
    void Render();
    /// The element under the screen position with the greatest local z, the lower instance
    /// ID on a tie; null outside the viewport. Sees the list as the last render left it.
    GUIElement* HitTest(const Vector2f& screenPosition);
};

void RegisterClass_GUILayer();
/// The GUI element list lives from here to the clean-up.
void InitializeClass_GUILayer();
void CleanupClass_GUILayer();
