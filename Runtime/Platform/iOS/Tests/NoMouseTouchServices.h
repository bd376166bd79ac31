#pragma once
// The touch pump's view of the engine for tests that only need touches: no mouse
// emulation, keys and mouse state dropped, a screen of fixed pixels. The main view is the
// test's own.
#include "Runtime/Platform/iOS/TouchInput.h"

class NoMouseTouchServices : public TouchInputServices
{
public:
    NoMouseTouchServices(float width, float height) : m_Width(width), m_Height(height) {}

    bool IsMouseSimulationEnabled() override { return false; }
    void SetKeyState(int, bool) override {}
    Vector2f GetMousePosition() override { return {}; }
    void SetMousePosition(const Vector2f&) override {}
    Vector2f GetMouseDelta() override { return {}; }
    void SetMouseDelta(const Vector2f&) override {}
    Vector2f GetMouseScrollDelta() override { return {}; }
    void SetMouseScrollDelta(const Vector2f&) override {}
    void QueueGUIEvent(const EmulatedMouseEvent&) override {}
    float GetScreenWidth() override { return m_Width; }
    float GetScreenHeight() override { return m_Height; }

private:
    float m_Width;
    float m_Height;
};
