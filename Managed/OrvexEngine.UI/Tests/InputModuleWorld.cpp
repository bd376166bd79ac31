/*
 * Runs the UI event system against a real input manager, time manager and touch pump, and turns
 * what receivers are sent into lines of text that tests can compare. The fixture's SetUp installs
 * the managers, a virtual clock and the touch services, and TearDown takes them out again. A test
 * queues touch lines or sets keys and the mouse, then calls Frame, which advances the clock,
 * passes the input through and returns the lines the probes recorded. The probes share
 * process-wide state: the call list, the quiet switch and the last press count.
 */
#include "Managed/OrvexEngine.UI/Tests/InputModuleWorld.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

struct ButtonProbe : M::MonoBehaviour
{
};
struct ScrollProbe : M::MonoBehaviour
{
};

// Indexed by EventKindOf<I>::kNumber, so the order must follow the event numbering. A missing
// entry would be a null pointer, which Note cannot turn into a string.
const char* const kKindNames[UI::kEventKindCount] = {
    "enter",     "exit",     "down",    "up",     "click",  "potentialDrag",
    "dragBegin", "drag",     "dragEnd", "drop",   "scroll", "selectedUpdate",
    "select",    "deselect", "move",    "submit", "cancel"};
// Indexed by the move record's direction as an integer: 0 gives Left, 4 gives None.
const char* const kDirections[] = {"Left", "Up", "Right", "Down", "None"};

std::string NameOf(M::Object* object)
{
    // The UTF-8 text belongs to the caller, so it is copied before being freed; a null result
    // becomes an empty name.
    char* text = quarn_string_to_utf8(M::Object_get_name(object));
    std::string name = text ? text : "";
    quarn_free(text);
    return name;
}

// One instance per receiver interface, so the kind's name is fixed at compile time while the
// record's real class is tested at run time.
template <class I> void Note(M::MonoBehaviour* self, typename UI::EventKindOf<I>::Record* record)
{
    UI::EventRecord* base = record;
    // Taken before the quiet check, so press counts stay current even when no lines are recorded.
    if (quarn_object_is_instance(base, QuarnClassOf<UI::PointerEventRecord>))
        LastPressCount() = static_cast<UI::PointerEventRecord*>(base)->pressCount;
    if (QuietProbes())
        return;
    std::string line = std::string(kKindNames[UI::EventKindOf<I>::kNumber]) + " " + NameOf(self);
    if (quarn_object_is_instance(base, QuarnClassOf<UI::MoveEventRecord>))
        line += std::string(" ") + kDirections[int(static_cast<UI::MoveEventRecord*>(base)->direction)];
    ReceiverCalls().push_back(line);
}

// The submit line is recorded first, so whatever the selection change records comes after it.
void HandOff_Submit(HandOffProbe* self, UI::SystemEventRecord* record)
{
    Note<UI::ISubmitReceiver>(self, record);
    UI::EventSystem_SelectObject(UI::EventSystem_get_current(), self->next);
}

// Declares the interface and binds its operation to Note<I> together, so the kind recorded cannot
// differ from the interface answered.
template <class I, class Builder> void Answer(Builder& builder)
{
    builder.Interface(QuarnClassOf<I>).Virtual(UI::EventKindOf<I>::kOperation, &Note<I>);
}
} // namespace

bool& QuietProbes()
{
    static bool s_Quiet = false;
    return s_Quiet;
}

int32_t& LastPressCount()
{
    // SetUp does not reset this, so it holds its value from one test to the next until a pointer
    // record arrives.
    static int32_t s_Count = 0;
    return s_Count;
}

void DeclareInputModuleTestClasses(QuarnImage* tests)
{
    auto button =
        QuarnDeclareClass<ButtonProbe>(tests, "Tests", "ButtonProbe").Parent(QuarnClassOf<M::MonoBehaviour>);
    Answer<UI::IPointerEnterReceiver>(button);
    Answer<UI::IPointerExitReceiver>(button);
    Answer<UI::IPointerDownReceiver>(button);
    Answer<UI::IPointerUpReceiver>(button);
    Answer<UI::IPointerClickReceiver>(button);
    Answer<UI::ISelectedUpdateReceiver>(button);
    Answer<UI::ISelectReceiver>(button);
    Answer<UI::IDeselectReceiver>(button);
    Answer<UI::IMoveReceiver>(button);
    Answer<UI::ISubmitReceiver>(button);
    Answer<UI::ICancelReceiver>(button);
    auto scroll =
        QuarnDeclareClass<ScrollProbe>(tests, "Tests", "ScrollProbe").Parent(QuarnClassOf<M::MonoBehaviour>);
    Answer<UI::IPotentialDragReceiver>(scroll);
    Answer<UI::IDragBeginReceiver>(scroll);
    Answer<UI::IDragReceiver>(scroll);
    Answer<UI::IDragEndReceiver>(scroll);
    Answer<UI::IDropReceiver>(scroll);
    Answer<UI::IScrollReceiver>(scroll);
    // Submit is bound by hand because Answer would install plain Note, which leaves the selection
    // alone.
    auto handOff = QuarnDeclareClass<HandOffProbe>(tests, "Tests", "HandOffProbe")
                       .Parent(QuarnClassOf<M::MonoBehaviour>)
                       .Field("next", &HandOffProbe::next)
                       .Interface(QuarnClassOf<UI::ISubmitReceiver>)
                       .Virtual("OnSubmitted", &HandOff_Submit);
    Answer<UI::ICancelReceiver>(handOff);
}

// This and the forwarders below look the manager up on each call, so one must be installed before
// the touch pump runs.
bool TestTouchServices::IsMouseSimulationEnabled()
{
    return GetInputManager().GetSimulateMouseWithTouches();
}
void TestTouchServices::SetKeyState(int key, bool down)
{
    GetInputManager().SetKeyState(key, down);
}
Vector2f TestTouchServices::GetMousePosition()
{
    return GetInputManager().GetMousePosition();
}
void TestTouchServices::SetMousePosition(const Vector2f& position)
{
    GetInputManager().SetMousePosition(position);
}
Vector2f TestTouchServices::GetMouseDelta()
{
    return GetInputManager().GetMouseDelta();
}
void TestTouchServices::SetMouseDelta(const Vector2f& delta)
{
    GetInputManager().SetMouseDelta(delta);
}
Vector2f TestTouchServices::GetMouseScrollDelta()
{
    return GetInputManager().GetMouseScrollDelta();
}
void TestTouchServices::SetMouseScrollDelta(const Vector2f& delta)
{
    GetInputManager().SetMouseScrollDelta(delta);
}

void InputModuleWorldTest::SetUp()
{
    EventSystemWorldTest::SetUp();
    m_Input = static_cast<InputManager*>(
        Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kInputManager, m_Input);
    m_Time = static_cast<TimeManager*>(
        Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
    // Swapped in before the reset, so any time the reset reads is virtual.
    SetTimeManagerClock(&m_Clock);
    m_Time->ResetTime(false);
    SetTouchInputServices(&m_Services);
    ResetTouchSlots();
    // The switch outlives a test; one that left it set would silence the next.
    QuietProbes() = false;
    m_Events = &MakeObject("Events");
    m_System = AddEventSystem(*m_Events);
}

void InputModuleWorldTest::TearDown()
{
    // The services and clock are members of this fixture, so the global pointers to them are
    // dropped before it goes away.
    ResetTouchSlots();
    SetTouchInputServices(nullptr);
    SetTimeManagerClock(nullptr);
    EventSystemWorldTest::TearDown();
    // The base teardown has run with both managers still in place. Their slots are emptied before
    // deletion so that none refers to a deleted object.
    for (int slot : {ManagerContext::kInputManager, ManagerContext::kTimeManager})
        SetManagerByIndex(slot, nullptr);
    DeleteObject(m_Input);
    DeleteObject(m_Time);
}

// Each call adds a separate raycaster with a single hit, so a test can move one rectangle later
// through the returned pointer.
FakeRaycaster* InputModuleWorldTest::AddRect(GameObject& target, float x0, float y0, float x1, float y1)
{
    FakeRaycaster* raycaster = AddRaycaster(Events());
    raycaster->minX = x0;
    raycaster->minY = y0;
    raycaster->maxX = x1;
    raycaster->maxY = y1;
    AddHit(raycaster, target, 1, 0.0f);
    return raycaster;
}

// Lines are appended without sorting, and Deliver stops at the first one not yet due, so frames
// must not decrease, even across calls.
void ScriptedTouches::Script(const char* text, uint64_t fromFrame)
{
    std::vector<HostScriptEvent> events;
    ASSERT_TRUE(ParseHostInputScript(text, "test script", events));
    for (HostScriptEvent& e : events)
    {
        // A line for frame 2 scripted when fromFrame is 3 becomes due in frame 5.
        e.frame += fromFrame;
        m_Script.push_back(e);
    }
}

void ScriptedTouches::RunTouch(const HostScriptEvent& e)
{
    // As the host's script player delivers a touch to the view under it.
    auto it = std::find_if(m_Down.begin(), m_Down.end(), [&](const auto& t) { return t.first == e.touchID; });
    HostTouchRef touch;
    if (e.phase == kHostTouchBegan)
    {
        // A second began under the same ID replaces the earlier touch without sending an end for
        // it.
        if (it != m_Down.end())
            m_Down.erase(it);
        touch = std::make_shared<HostTouch>();
        touch->view = m_View;
        // Both locations start equal, so a new touch shows no movement.
        touch->windowLocation = touch->previousWindowLocation = {e.x, e.y};
        m_Down.emplace_back(e.touchID, touch);
    }
    else
    {
        ASSERT_NE(it, m_Down.end()) << "no touch began under ID " << e.touchID;
        touch = it->second;
        // The old location is saved before being overwritten: a move from x 10 to x 15 leaves 10
        // as previous and 15 as current.
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = {e.x, e.y};
    }
    touch->phase = e.phase;
    touch->type = e.type;
    touch->timestamp = m_Clock->NowSeconds();
    HostTouchEvent event;
    // Lists every touch still down, including one that is ending now, since removal waits until
    // after the dispatch.
    for (const auto& down : m_Down)
        event.allTouches.push_back(down.second);
    event.timestamp = touch->timestamp;
    const HostTouchSet changed{touch};
    switch (e.phase)
    {
    case kHostTouchBegan:
        OrvexSendTouchesBegin(&changed, &event);
        break;
    // Stationary shares the moved entry point; the touch's own phase still tells them apart.
    case kHostTouchMoved:
    case kHostTouchStationary:
        OrvexSendTouchesMoved(&changed, &event);
        break;
    case kHostTouchEnded:
        OrvexSendTouchesEnded(&changed, &event);
        break;
    case kHostTouchCancelled:
        OrvexSendTouchesCancelled(&changed, &event);
        break;
    }
    if (e.phase == kHostTouchEnded || e.phase == kHostTouchCancelled)
        m_Down.erase(
            std::find_if(m_Down.begin(), m_Down.end(), [&](const auto& t) { return t.second == touch; }));
}

void ScriptedTouches::Deliver(uint64_t frame)
{
    // Overdue lines are caught up too, and lines of other kinds are consumed without effect.
    while (m_NextEvent < m_Script.size() && m_Script[m_NextEvent].frame <= frame)
    {
        const HostScriptEvent& e = m_Script[m_NextEvent++];
        if (e.kind == kHostScriptTouch)
            RunTouch(e);
    }
    // Runs even when no line was due.
    ProcessTouchFrame();
}

void InputModuleWorldTest::Script(const char* text)
{
    // m_Frame is already the number the next Frame will use, so script frame 0 means that one.
    m_Touches.Script(text, m_Frame);
}

std::vector<std::string> InputModuleWorldTest::Frame(double dt)
{
    ReceiverCalls().clear();
    // Advanced before delivery, so touches are stamped with the same time that the time manager
    // then picks up.
    m_Clock.AdvanceBy(HostSecondsToNanoseconds(dt));
    m_Touches.Deliver(m_Frame);
    m_Time->Update();
    m_Input->ProcessInput(float(dt));
    OrvexEngine::UI::EventSystem_Update(m_System);
    // Kept until after the event system's update, which has to see this frame's input first.
    m_Input->ResetInputFrame();
    ++m_Frame;
    return ReceiverCalls();
}

void InputModuleWorldTest::Key(const char* name, bool down)
{
    const int code = StringToKeyCode(name);
    // Code 0 counts as an unknown name; the assertion returns before any key state changes.
    ASSERT_NE(code, 0) << name;
    m_Input->SetKeyState(code, down);
}

void InputModuleWorldTest::MouseAt(float x, float y)
{
    m_Input->SetMousePosition(Vector2f(x, y));
}

float InputModuleWorldTest::Now() const
{
    // Moves only when Frame updates the time manager, not when the clock alone advances.
    return float(m_Time->GetUnscaledTime());
}
