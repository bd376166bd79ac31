#pragma once
// The concrete input modules over the engine's real input: touches enter through the
// shell's touch entry points from lines of the host's input script, keys and the mouse
// through the input manager, and time from a virtual clock through the time manager. Each
// Frame runs as the player runs one: touch pump, time, axes, the event system's Update,
// end-of-frame reset. Test classes, declared into the test assembly by UIWorld:
//   "Tests"."ButtonProbe": enter, exit, down, up, click and the six selection and
//     navigation kinds
//   "Tests"."ScrollProbe": potential drag, the drag stages, drop and scroll
//   "Tests"."HandOffProbe": submit, which then selects its next object, and cancel
// Each records "<kind> <object name>" ("move <object> <direction>" for moves) unless probes
// are quiet.
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Tests/EventSystemWorld.h"
#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostInputScript.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Platform/iOS/TouchInput.h"

class InputManager;
class TimeManager;

struct HandOffProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* next;
};

/// Probes record nothing while set.
bool& QuietProbes();
/// pressCount of the last pointer record a probe received.
int32_t& LastPressCount();

/// The touch pump's view of the engine as the player has it (keys and the mouse in the
/// input manager, mouse emulation as the manager says), over the test's screen and view.
class TestTouchServices : public TouchInputServices
{
public:
    TestTouchServices(HostView* view, float width, float height)
        : m_View(view), m_Width(width), m_Height(height)
    {
    }
    bool IsMouseSimulationEnabled() override;
    void SetKeyState(int key, bool down) override;
    Vector2f GetMousePosition() override;
    void SetMousePosition(const Vector2f& position) override;
    Vector2f GetMouseDelta() override;
    void SetMouseDelta(const Vector2f& delta) override;
    Vector2f GetMouseScrollDelta() override;
    void SetMouseScrollDelta(const Vector2f& delta) override;
    void QueueGUIEvent(const EmulatedMouseEvent&) override {}
    float GetScreenWidth() override { return m_Width; }
    float GetScreenHeight() override { return m_Height; }
    HostView* GetMainView() override { return m_View; }

private:
    HostView* m_View;
    float m_Width;
    float m_Height;
};

/// The host's script player in small: the touch lines of an input script reach the engine
/// through the shell's touch entry points in their frames, stamped with the clock's time.
class ScriptedTouches
{
public:
    ScriptedTouches(HostView* view, const HostVirtualClock* clock) : m_View(view), m_Clock(clock) {}
    /// Script lines, their frames counted from fromFrame.
    void Script(const char* text, uint64_t fromFrame);
    /// The lines due by frame, then the touch pump.
    void Deliver(uint64_t frame);

private:
    void RunTouch(const HostScriptEvent& e);

    HostView* m_View;
    const HostVirtualClock* m_Clock;
    std::vector<HostScriptEvent> m_Script;
    size_t m_NextEvent = 0;
    std::vector<std::pair<int, HostTouchRef>> m_Down; ///< by script ID, in began order
};

class InputModuleWorldTest : public EventSystemWorldTest
{
protected:
    static constexpr float kScreenWidth = 640;
    static constexpr float kScreenHeight = 480;

    void SetUp() override;
    void TearDown() override;

    /// The event system's object with its event system.
    GameObject& Events() { return *m_Events; }
    /// A raycaster answering target for pointers inside [x0, x1) x [y0, y1), screen pixels.
    FakeRaycaster* AddRect(GameObject& target, float x0, float y0, float x1, float y1);
    /// Script lines, frames counted from the next Frame.
    void Script(const char* text);
    /// Runs one frame dt seconds after the previous one; the calls the receivers saw in it.
    std::vector<std::string> Frame(double dt = 0.1);
    /// A key by its input-manager name ("right", "return", "mouse 0").
    void Key(const char* name, bool down);
    void MouseAt(float x, float y);
    /// Seconds on the unscaled clock scripts read.
    float Now() const;

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
    OrvexEngine::UI::EventSystem* m_System = nullptr;

private:
    GameObject* m_Events = nullptr;
    HostVirtualClock m_Clock;
    HostView m_View{MakeHostRect(0, 0, kScreenWidth, kScreenHeight)};
    TestTouchServices m_Services{&m_View, kScreenWidth, kScreenHeight};
    ScriptedTouches m_Touches{&m_View, &m_Clock};
    uint64_t m_Frame = 0;
};
