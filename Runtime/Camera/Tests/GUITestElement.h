#pragma once
// A GUI element for the tests: a fixed screen rectangle, and a record of the renders it got.
#include <vector>

#include "Runtime/Camera/GUIElement.h"

class TestGUIElement : public GUIElement
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestGUIElement, GUIElement, 322, false)
    TestGUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    void RenderGUIElement(const Rectf& cameraRect) override
    {
        Rendered().push_back(GetInstanceID());
        lastCameraRect = cameraRect;
    }
    Rectf GetScreenRect(const Rectf&) override { return screenRect; }

    /// Instance IDs in render order, across elements.
    static std::vector<int>& Rendered()
    {
        static std::vector<int> s_Rendered;
        return s_Rendered;
    }
    Rectf screenRect{0, 0, 0, 0};
    Rectf lastCameraRect{0, 0, 0, 0};
};
void RegisterClass_TestGUIElement();
