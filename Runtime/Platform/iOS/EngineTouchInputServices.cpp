/*
 * Ties the touch code to the running engine by implementing its service interface over the input,
 * GUI event and screen managers and the shell's function table. Each call looks its target up
 * afresh and keeps no pointer to it. When the target is absent, setters and events are dropped and
 * getters return a fallback. One object at namespace scope holds no data of its own, and the
 * install function hands out its address.
 */
#include "Runtime/Platform/iOS/EngineTouchInputServices.h"

#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
class EngineTouchInputServices : public TouchInputServices
{
public:
    bool IsMouseSimulationEnabled() override
    {
        const InputManager* input = GetInputManagerPtr();
        // Without an input manager the answer is true, so simulation counts as on until a manager
        // can say otherwise.
        return !input || input->GetSimulateMouseWithTouches();
    }
    void SetKeyState(int key, bool down) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetKeyState(key, down);
    }
    Vector2f GetMousePosition() override
    {
        const InputManager* input = GetInputManagerPtr();
        return input ? input->GetMousePosition() : Vector2f();
    }
    void SetMousePosition(const Vector2f& p) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetMousePosition(p);
    }
    Vector2f GetMouseDelta() override
    {
        const InputManager* input = GetInputManagerPtr();
        return input ? input->GetMouseDelta() : Vector2f();
    }
    void SetMouseDelta(const Vector2f& d) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetMouseDelta(d);
    }
    Vector2f GetMouseScrollDelta() override
    {
        const InputManager* input = GetInputManagerPtr();
        return input ? input->GetMouseScrollDelta() : Vector2f();
    }
    void SetMouseScrollDelta(const Vector2f& d) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetMouseScrollDelta(d);
    }
    void QueueGUIEvent(const EmulatedMouseEvent& e) override
    {
        GUIEventManager* queue = GetGUIEventManager();
        if (!queue)
            return;
        InputEvent event;
        // Runs before the assignments below, so the type and the other fields set there are the
        // ones queued.
        event.InitIgnored(e.displayIndex);
        event.type = e.type;
        event.button = e.button;
        event.mousePositionX = e.mousePosition.x;
        event.mousePositionY = e.mousePosition.y;
        event.deltaX = e.delta.x;
        event.deltaY = e.delta.y;
        event.pressure = e.pressure;
        event.clickCount = e.clickCount;
        queue->QueueEvent(event);
    }
    float GetScreenWidth() override
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        // Zero stands for a missing screen manager, so a caller that divides by the size must
        // allow for it.
        return screen ? float(screen->GetWidth()) : 0.0f;
    }
    float GetScreenHeight() override
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen ? float(screen->GetHeight()) : 0.0f;
    }
    HostView* GetMainView() override
    {
        const auto main = GetOrvexShellFunctions().getMainView;
        return main ? main() : nullptr;
    }
    void PollGameControllers() override
    {
        if (const auto poll = GetOrvexShellFunctions().pollGameControllers)
            poll();
    }
};

EngineTouchInputServices g_Services;
} // namespace

void InstallEngineTouchInputServices()
{
    // Only the address is passed; the object has static storage, so repeated calls hand over the
    // same one.
    SetTouchInputServices(&g_Services);
}
