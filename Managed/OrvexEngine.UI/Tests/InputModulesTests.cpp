// The standalone and touch input modules driven through the engine's touch entry points,
// input manager and time manager: exact event sequences of taps, click counting, drags off
// a button, held navigation, the mouse, activation, stored fields, and a steady frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Events/StandaloneInputModule.h"
#include "Managed/OrvexEngine.UI/Events/TouchInputModule.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Tests/InputModuleWorld.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Player/InputManager.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Calls = std::vector<std::string>;

// Screen pixels have y upwards; script points have it downwards on the same 640 x 480.
// Button A covers script points x 0..100, y 0..100; B x 200..300; the scroll view's item
// x 400..500.
class InputModulesTest : public InputModuleWorldTest
{
protected:
    void SetUp() override
    {
        InputModuleWorldTest::SetUp();
        // With the simulation on, a scripted touch also presses mouse 0, so a test could not tell
        // whether an event came from the finger or from the mouse.
        m_Input->SetSimulateMouseWithTouches(false);
    }
    // Builds a control 100 pixels wide and high with its left edge at x0. Its screen y runs from
    // 380 to 480, which is script y 0 to 100, so a scripted touch at y 50 and MouseAt with
    // kScreenHeight - 50 hit the same height. A null probe leaves the object without a receiver.
    GameObject& Control(const char* name, const char* probe, float x0, GameObject* parent = nullptr)
    {
        GameObject& go = MakeObject(name, parent);
        if (probe)
            AddToolkitComponent(go, TestClass(probe));
        AddRect(go, x0, kScreenHeight - 100, x0 + 100, kScreenHeight);
        return go;
    }
    /// The module added and made current (the frame it becomes current processes nothing).
    UI::StandaloneInputModule* Standalone()
    {
        auto* module = Wrapper<UI::StandaloneInputModule>(
            AddToolkitComponent(Events(), QuarnClassOf<UI::StandaloneInputModule>));
        Frame();
        EXPECT_EQ(UI::EventSystem_get_currentModule(m_System), module);
        return module;
    }
    /// A forced module stored with forceModuleActive renamed to former loads forced.
    template <class T> bool LoadsForcedUnder(const char* former)
    {
        // The bytes and the type tree come from the same object, and then only the name in the
        // tree is changed. The reader thus meets a field called former and can bring its value to
        // forceModuleActive only if that former name is registered.
        auto* source = Wrapper<T>(AddToolkitComponent(Events(), QuarnClassOf<T>, false));
        source->forceModuleActive = true;
        const std::vector<uint8_t> bytes = sertest::Write(source);
        TypeTree tree;
        sertest::BuildScriptTypeTree(source, tree);
        bool renamed = false;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator it(&tree, i);
            if (std::string(it.Name()) == "forceModuleActive")
            {
                tree.SetFieldName(it, former);
                renamed = true;
            }
        }
        auto* loaded = Wrapper<T>(AddToolkitComponent(Events(), QuarnClassOf<T>, false));
        // renamed guards against an empty pass: had the tree no field called forceModuleActive,
        // nothing would be renamed and the load would prove nothing about the former name.
        return renamed && sertest::SafeReadScriptObject(loaded, tree, bytes) && loaded->forceModuleActive;
    }
    // Filters calls by the start of their text and keeps their order. It is a plain prefix match,
    // so "select" would also keep "selectedUpdate Sel".
    static Calls Only(const Calls& calls, const std::string& prefix)
    {
        Calls kept;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                kept.push_back(c);
        return kept;
    }
};

TEST_F(InputModulesTest, OneTapSendsEnterAndDownThenUpClickAndExit)
{
    Control("Button", "ButtonProbe", 0);
    GameObject& scroll = MakeObject("Scroll");
    AddToolkitComponent(scroll, TestClass("ScrollProbe"));
    Control("Item", "ButtonProbe", 400, &scroll);
    UI::StandaloneInputModule* module = Standalone();
    Script("0 t 1 began 50 50\n1 t 1 ended 50 50\n2 t 1 began 450 50\n3 t 1 ended 450 50\n");
    EXPECT_EQ(Frame(), (Calls{"enter Button", "down Button"}));
    EXPECT_EQ(Frame(), (Calls{"up Button", "click Button", "exit Button"}));
    EXPECT_EQ(quarn_dictionary_count(module->pointerRecords), 0) << "the touch record goes with the finger";
    // Under a drag receiver the press also offers it the drag.
    EXPECT_EQ(Frame(), (Calls{"enter Item", "down Item", "potentialDrag Scroll"}));
    EXPECT_EQ(Frame(), (Calls{"up Item", "click Item", "exit Item"}));
    // With no finger down the mouse is processed, and the touches left it over the item.
    EXPECT_EQ(Frame(), Calls{"enter Item"});
    EXPECT_EQ(Frame(), Calls{});
}

TEST_F(InputModulesTest, QuickTapsOnOneControlCountUp)
{
    Control("Button", "ButtonProbe", 0);
    Standalone();
    Script("0 t 1 began 50 50\n1 t 1 ended 50 50\n2 t 1 began 50 50\n3 t 1 ended 50 50\n"
           "4 t 1 began 50 50\n5 t 1 ended 50 50\n");
    const struct
    {
        double dt;
        int32_t pressCount;
    } taps[] = {{0.1, 1}, {0.1, 2}, {0.4, 1}}; // the third tap 0.4 s after the second
    // The script fixes what happens in a frame, dt fixes when. A round is a press frame and a
    // release frame 0.1 s later, so from press to press the gaps are 0.1 + 0.1 = 0.2 s, which
    // counts on to 2, and 0.1 + 0.4 = 0.5 s, which starts again at 1.
    for (const auto& tap : taps)
    {
        EXPECT_EQ(Only(Frame(tap.dt), "down"), Calls{"down Button"});
        // The press's receivers see the count before it; the release's see it.
        EXPECT_EQ(Only(Frame(0.1), "click"), Calls{"click Button"});
        EXPECT_EQ(LastPressCount(), tap.pressCount);
    }
}

TEST_F(InputModulesTest, LiftingOverAnotherControlReleasesTheFirstWithoutAClick)
{
    Control("A", "ButtonProbe", 0);
    Control("B", "ButtonProbe", 200);
    Standalone();
    // The press stays with A while the finger is down, but the hover follows the finger. At the
    // lift A therefore gets the up, B gets the exit because it was entered last, and no click is
    // sent because the object under the finger is not the one pressed.
    Script("0 t 1 began 50 50\n1 t 1 moved 250 50\n2 t 1 ended 250 50\n");
    EXPECT_EQ(Frame(), (Calls{"enter A", "down A"}));
    EXPECT_EQ(Frame(), (Calls{"exit A", "enter B"}));
    EXPECT_EQ(Frame(), (Calls{"up A", "exit B"}));
}

TEST_F(InputModulesTest, AControlThatOnlyClicksIsPressedAndClicked)
{
    GameObject& go = Control("Clicker", "ClickRecorder", 0);
    UI::StandaloneInputModule* module = Standalone();
    Script("0 t 1 began 50 50\n1 t 1 ended 50 50\n");
    Frame();
    // Read between the two frames, because the record is removed when the finger lifts. The
    // script's touch 1 has pointer id 0 here. The pressed object is stored at the press, and the
    // release needs it to send the click.
    UI::PointerEventRecord* record = UI::PointerModule_GetLastPointerRecord(module, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(UI::PointerEventRecord_get_pressedObject(record), Managed(go));
    EXPECT_EQ(Frame(), (Calls{"ClickRecorder Clicker OnPointerClicked"}));
}

TEST_F(InputModulesTest, AFingerDraggingOffAScrollViewsButtonDragsTheViewAndNeverClicks)
{
    GameObject& scroll = MakeObject("Scroll");
    AddToolkitComponent(scroll, TestClass("ScrollProbe"));
    Control("Item", "ButtonProbe", 400, &scroll);
    Standalone();
    // Measured from the press at x 450, the finger is 2 pixels away in frame 1 and 20 in frame 2,
    // and the drag threshold lies between them. All points stay within the item's x 400 to 500, so
    // the exit waits for the lift.
    Script("0 t 1 began 450 50\n1 t 1 moved 452 50\n2 t 1 moved 470 50\n3 t 1 ended 470 50\n");
    EXPECT_EQ(Frame(), (Calls{"enter Item", "down Item", "potentialDrag Scroll"}));
    EXPECT_EQ(Frame(), Calls{}) << "within the drag threshold";
    // Starting the drag takes the press away from the item: it gets its up here, before the finger
    // lifts, so the last frame has no pressed object left to click.
    EXPECT_EQ(Frame(), (Calls{"dragBegin Scroll", "up Item", "drag Scroll"}));
    EXPECT_EQ(Frame(), (Calls{"drop Scroll", "dragEnd Scroll", "exit Item"}));
}

TEST_F(InputModulesTest, HeldArrowsMoveAtOnceAfterTheDelayThenAtTheRepeatRate)
{
    GameObject& selected = Control("Sel", "ButtonProbe", 0);
    UI::EventSystem_set_firstSelected(m_System, Managed(selected));
    Standalone();
    // Frames a little over 0.1 s apart, so that 0.5, 0.6 and 0.7 s have passed when they run.
    const double dt = 0.1001;
    Key("right", true);
    std::vector<int> moved;
    const float start = Now() + float(dt);
    for (int frame = 0; frame < 8; ++frame)
    {
        const Calls calls = Frame(dt);
        EXPECT_EQ(Only(calls, "selectedUpdate"), Calls{"selectedUpdate Sel"});
        if (!Only(calls, "move").empty())
        {
            EXPECT_EQ(Only(calls, "move"), Calls{"move Sel Right"});
            moved.push_back(frame);
        }
    }
    // Frame 0 moves at once. Frames 1 to 4 come at most 0.4004 s later, short of the 0.5 s delay,
    // and frame 5 at 0.5005 s passes it. From then on 10 actions a second allow a move after 0.1
    // s, which the step of 0.1001 s just satisfies.
    EXPECT_EQ(moved, (std::vector<int>{0, 5, 6, 7}));
    // Eight frames ran and start is the time of the first, so seven steps of 0.1001 s give 0.7007,
    // inside the tolerance.
    EXPECT_NEAR(Now() - start, 0.7f, 0.001f);

    // Pressing up while right is held turns at once: the up key went down this frame.
    Key("up", true);
    EXPECT_EQ(Only(Frame(0.01), "move"), Calls{"move Sel Up"});
    Key("up", false);
    Key("right", false);
    Frame(0.01);

    // A stick turned without a key going down waits 0.1 s from the last move.
    m_Input->SetJoystickAxis(1, 0, 1.0f);
    EXPECT_EQ(Only(Frame(0.2), "move"), Calls{"move Sel Right"});
    m_Input->SetJoystickAxis(1, 0, 0.0f);
    m_Input->SetJoystickAxis(1, 1, -1.0f); // the vertical stick axis is inverted
    EXPECT_EQ(Only(Frame(0.06), "move"), Calls{});
    // The frame before came 0.06 s after the last move and was too early; this one makes it 0.12
    // s.
    EXPECT_EQ(Only(Frame(0.06), "move"), Calls{"move Sel Up"});
}

TEST_F(InputModulesTest, SubmitAndCancelGoToTheSelectionOnlyWithNavigationOn)
{
    GameObject& selected = Control("Sel", "ButtonProbe", 0);
    UI::EventSystem_set_firstSelected(m_System, Managed(selected));
    Standalone();
    Key("return", true);
    Key("escape", true);
    EXPECT_EQ(Frame(), (Calls{"selectedUpdate Sel", "submit Sel", "cancel Sel"}));
    Key("return", false);
    Key("escape", false);
    // Lets the releases take effect, so that return goes down afresh below and the missing submit
    // is due to navigation being off, not to a key still held.
    Frame();
    UI::EventSystem_set_navigationEventsEnabled(m_System, false);
    Key("return", true);
    Key("right", true);
    EXPECT_EQ(Frame(), (Calls{"selectedUpdate Sel"}));
}

TEST_F(InputModulesTest, CancelGoesToTheSelectionTheSubmitLeft)
{
    GameObject& form = MakeObject("Form");
    auto* handOff = Wrapper<HandOffProbe>(AddToolkitComponent(form, TestClass("HandOffProbe")));
    GameObject& next = MakeObject("Next");
    AddToolkitComponent(next, TestClass("ButtonProbe"));
    // The probe passes the selection on from inside its submit handler. Cancel is sent after
    // submit and goes by the selection at that point, so in the same frame it reaches Next and not
    // Form. Neither object is given a rect, because these events go by selection and not by
    // position.
    handOff->next = Managed(next);
    UI::EventSystem_set_firstSelected(m_System, Managed(form));
    Standalone();
    Key("return", true);
    Key("escape", true);
    EXPECT_EQ(Frame(), (Calls{"submit Form", "select Next", "cancel Next"}));
}

TEST_F(InputModulesTest, TouchesKeepTheMouseOutEvenWhenSkipped)
{
    m_Input->SetSimulateMouseWithTouches(true); // the player's default: touches press mouse 0
    Control("Button", "ButtonProbe", 0);
    Standalone();
    Script("0 t 1 began 50 50\n");
    EXPECT_EQ(Only(Frame(), "down"), Calls{"down Button"}) << "the emulated mouse press is not a second one";

    // An indirect touch is skipped, and still the held mouse over the button is not pressed.
    Script("0 t 1 ended 50 50\n");
    Frame();
    Frame();
    Script("0 t 2 began 300 300 indirect\n");
    Key("mouse 0", true);
    MouseAt(50, kScreenHeight - 50);
    EXPECT_EQ(Only(Frame(), "down"), Calls{});
    Script("0 t 2 ended 300 300 indirect\n");
    Frame();
    Key("mouse 0", false);
    // A mouse press counts in the frame the button goes down. It went down while the indirect
    // touch was there, so it has to be released, seen as released for a frame, and pressed again
    // before the module acts on it.
    Frame();
    Key("mouse 0", true);
    EXPECT_EQ(Only(Frame(), "down"), Calls{"down Button"}) << "without touches the mouse is processed";
}

TEST_F(InputModulesTest, AMouseReleaseLeavesAButtonHighlightedAndALiftedFingerLeavesItNormal)
{
    // Not navigable, so a press selects nothing and only the pointer decides the state.
    auto button = [this](const char* name, float x0) {
        GameObject& go = Control(name, "ClickCounter", x0);
        auto* b = Wrapper<UI::Button>(AddToolkitComponent(go, QuarnClassOf<UI::Button>));
        UI::SelectableNavigation none = UI::Selectable_get_navigation(b);
        none.m_Mode = UI::NavigationMode::None;
        UI::Selectable_set_navigation(b, none);
        // The click listener is a delegate bound to the ClickCounter that Control put on the same
        // object, with its method found by name and no parameters. A button thus reports under its
        // own name, as in "clicked Mouse".
        QuarnObject* counter = M::Component_GetComponent(b, M::Object_TypeOf(TestClass("ClickCounter")));
        const QuarnMethod* clicked = quarn_class_method_from_name(TestClass("ClickCounter"), "Clicked", 0);
        OrvexEngine::Events::SerializableEvent_AddListener<>(
            b->m_OnClick, static_cast<OrvexEngine::Events::EventAction<>*>(quarn_delegate_new(
                              OrvexEngine::Events::EventActionClass<>(), counter, clicked)));
        return b;
    };
    UI::Button* mouse = button("Mouse", 0);
    UI::Button* finger = button("Finger", 200);
    Standalone();
    MouseAt(50, kScreenHeight - 50);
    Frame();
    Key("mouse 0", true);
    Frame();
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(mouse), UI::SelectionState::Pressed);
    Key("mouse 0", false);
    EXPECT_EQ(Frame(), Calls{"clicked Mouse"});
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(mouse), UI::SelectionState::Highlighted);

    MouseAt(600, kScreenHeight - 400); // off both buttons
    Frame();
    Script("0 t 1 began 250 50\n1 t 1 ended 250 50\n");
    Frame();
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(finger), UI::SelectionState::Pressed);
    EXPECT_EQ(Frame(), Calls{"clicked Finger"});
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(finger), UI::SelectionState::Normal) << "the finger exits";
}

TEST_F(InputModulesTest, TheMouseSkipsTheHoverAtAPressAndReplaysItAtTheRelease)
{
    GameObject& scroll = MakeObject("Scroll");
    AddToolkitComponent(scroll, TestClass("ScrollProbe"));
    Control("Button", "ButtonProbe", 0, &scroll);
    Standalone();
    MouseAt(50, kScreenHeight - 50);
    // Both key changes come before one Frame, so the module handles a press and a release
    // together. The enter comes last in the list because the hover is caught up only after the up
    // and the click have gone out.
    Key("mouse 0", true);
    Key("mouse 0", false);
    EXPECT_EQ(Frame(),
              (Calls{"down Button", "potentialDrag Scroll", "up Button", "click Button", "enter Button"}));
    m_Input->SetMouseScrollDelta(Vector2f(0, 1));
    EXPECT_EQ(Frame(), (Calls{"scroll Scroll"}));
    EXPECT_EQ(Frame(), Calls{});
}

TEST_F(InputModulesTest, TheStandaloneModuleWantsActivationOnAnyInput)
{
    const struct
    {
        const char* what;
        const char* key;
        bool force;
        bool mouseMoved;
        const char* touch;
    } cases[] = {
        {"nothing", nullptr, false, false, nullptr},    {"forced", nullptr, true, false, nullptr},
        {"submit", "return", false, false, nullptr},    {"cancel", "escape", false, false, nullptr},
        {"arrow", "left", false, false, nullptr},       {"mouse button", "mouse 0", false, false, nullptr},
        {"mouse moved", nullptr, false, true, nullptr}, {"touch", nullptr, false, false, "0 t 1 began 5 5\n"},
    };
    auto* module = Wrapper<UI::StandaloneInputModule>(
        AddToolkitComponent(Events(), QuarnClassOf<UI::StandaloneInputModule>));
    for (const auto& c : cases)
    {
        UI::StandaloneInputModule_set_allowActivationOnMobileDevice(module, c.force);
        EXPECT_EQ(module->forceModuleActive, c.force);
        if (c.touch)
        {
            Script(c.touch);
            Frame(); // the touch stays published until the next frame's pump
        }
        // As the event system asks: after the module's update, with this frame's input.
        UI::InputModule_UpdateModule(module);
        // Two updates with the mouse at rest make the last two positions the module has seen
        // equal, so movement from an earlier case cannot be what asks for activation now. The
        // mouseMoved case then adds a single update, which leaves the old and the new position
        // side by side.
        UI::InputModule_UpdateModule(module);
        if (c.mouseMoved)
        {
            MouseAt(99, 99);
            UI::InputModule_UpdateModule(module);
        }
        if (c.key)
            Key(c.key, true);
        // The input step is run by hand between the key change and the question, because a whole
        // Frame would also run the event system before the module could be asked.
        m_Input->ProcessInput(0.1f);
        EXPECT_EQ(UI::InputModule_ShouldActivate(module), std::string(c.what) != "nothing") << c.what;
        if (c.key)
            Key(c.key, false);
        m_Input->ResetInputFrame();
        if (c.touch)
            Script("0 t 1 ended 5 5\n");
        Frame();
        Frame();
    }
    EXPECT_TRUE(UI::InputModule_IsSupported(module));
}

TEST_F(InputModulesTest, ActivationReselectsTheSelectionElseTheFirstSelectedAndDeactivationResets)
{
    GameObject& first = Control("First", "ButtonProbe", 0);
    UI::EventSystem_set_firstSelected(m_System, Managed(first));
    auto* module = Wrapper<UI::StandaloneInputModule>(
        AddToolkitComponent(Events(), QuarnClassOf<UI::StandaloneInputModule>));
    // The module becomes current in this frame, which activates it. Nothing is selected yet, so it
    // falls back to the first selected object; the direct call below then finds First already
    // selected.
    EXPECT_EQ(Frame(), (Calls{"select First"}));
    ReceiverCalls().clear();
    UI::InputModule_Activate(module);
    EXPECT_EQ(ReceiverCalls(), Calls{}) << "re-selecting the selection sends nothing";

    Script("0 t 1 began 50 50\n");
    Frame();
    ASSERT_EQ(quarn_dictionary_count(module->pointerRecords), 1);
    ReceiverCalls().clear();
    // Called with the finger still down at 50, 50, inside First. The hover is ended, the record
    // dropped and the selection cleared, although the script plays no lift.
    UI::InputModule_Deactivate(module);
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit First", "deselect First"}));
    EXPECT_EQ(quarn_dictionary_count(module->pointerRecords), 0);
}

TEST_F(InputModulesTest, TheTouchModuleProcessesRealTouchesHere)
{
    Control("Button", "ButtonProbe", 0);
    auto* module =
        Wrapper<UI::TouchInputModule>(AddToolkitComponent(Events(), QuarnClassOf<UI::TouchInputModule>));
    EXPECT_TRUE(UI::InputModule_IsSupported(module));
    EXPECT_FALSE(UI::TouchInputModule_EmulatesTouch(module));
    // The setter writes forceModuleActive, the field that is stored with a scene, and a forced
    // module wants activation with no touch at all.
    UI::TouchInputModule_set_allowActivationOnStandalone(module, true);
    EXPECT_TRUE(module->forceModuleActive);
    EXPECT_TRUE(UI::InputModule_ShouldActivate(module));
    UI::TouchInputModule_set_allowActivationOnStandalone(module, false);
    EXPECT_FALSE(UI::TouchInputModule_get_allowActivationOnStandalone(module));
    EXPECT_FALSE(UI::InputModule_ShouldActivate(module)) << "no touch";

    // Phases 0, 1 and 2 want activation; a touch that ended does not.
    Script("0 t 1 began 50 50\n1 t 1 moved 51 50\n3 t 1 ended 51 50\n");
    // The script has no line for frame 2, so the finger rests there and is stationary, phase 2. In
    // frame 3 the lift alone is no reason to activate.
    for (bool wants : {true, true, true, false})
    {
        Frame();
        EXPECT_EQ(UI::InputModule_ShouldActivate(module), wants);
    }
    EXPECT_EQ(UI::EventSystem_get_currentModule(m_System), module);
    Script("0 t 1 began 50 50\n1 t 1 ended 50 50\n");
    EXPECT_EQ(Frame(), (Calls{"enter Button", "down Button"}));
    const std::string text = TextOf(UI::TouchInputModule_ToString(module));
    EXPECT_EQ(text.substr(0, text.find('\n')), "Input: touch screen") << text;
    EXPECT_NE(text.find("Pointer: 0"), std::string::npos) << text;
    EXPECT_EQ(Frame(), (Calls{"up Button", "click Button", "exit Button"}));
}

TEST_F(InputModulesTest, ScenesStoredWithTheFormerFieldNamesLoadIntoTheNewFields)
{
    RegisterScriptingFormerFieldNames({GetOrvexEngineUIImage()});
    EXPECT_TRUE(LoadsForcedUnder<UI::StandaloneInputModule>("m_AllowActivationOnMobileDevice"));
    EXPECT_TRUE(LoadsForcedUnder<UI::TouchInputModule>("m_AllowActivationOnStandalone"));
}

TEST_F(InputModulesTest, TheStandaloneModulesDefaults)
{
    auto* module = Wrapper<UI::StandaloneInputModule>(
        AddToolkitComponent(Events(), QuarnClassOf<UI::StandaloneInputModule>));
    // These two numbers give the timing of the held arrows test: 10 actions a second is a step of
    // 0.1 s, and the first repeat waits 0.5 s.
    EXPECT_EQ(module->actionsPerSecond, 10.0f);
    EXPECT_EQ(module->repeatDelaySeconds, 0.5f);
    EXPECT_FALSE(module->forceModuleActive);
    EXPECT_FALSE(UI::StandaloneInputModule_get_allowActivationOnMobileDevice(module));
    EXPECT_EQ(TextOf(module->horizontalAxisName), "Horizontal");
    EXPECT_EQ(TextOf(module->verticalAxisName), "Vertical");
    EXPECT_EQ(TextOf(module->submitButtonName), "Submit");
    EXPECT_EQ(TextOf(module->cancelButtonName), "Cancel");
    // The names are axes and buttons of the input manager's own defaults.
    for (QuarnString* name : {module->horizontalAxisName, module->verticalAxisName, module->submitButtonName,
                              module->cancelButtonName})
    {
        const std::string text = TextOf(name);
        EXPECT_TRUE(std::any_of(m_Input->GetAxes().begin(), m_Input->GetAxes().end(),
                                [&](const InputAxis& a) { return a.GetName() == text; }))
            << text;
    }
}

TEST_F(InputModulesTest, FiveHeldTouchesOverFiveHundredGraphicsAllocateNothingAfterTheFirstFrame)
{
    GameObject& canvas = MakeObject("Canvas");
    FakeRaycaster* raycaster = AddRaycaster(canvas);
    for (int i = 0; i < 500; ++i)
    {
        GameObject& graphic = MakeObject("Graphic", &canvas);
        if (i % 100 == 0)
            AddToolkitComponent(graphic, TestClass("ButtonProbe"));
        AddHit(raycaster, graphic, i, 0.0f);
    }
    QuietProbes() = true;
    Standalone();
    std::string script;
    // Frame 0 puts five fingers down and frames 1 to 100 move them, so none lifts during the run.
    // The x differs from one frame to the next: finger 2 goes 250, 251, 252 and back to 250, which
    // gives real moves that stay small.
    for (int frame = 0; frame < 101; ++frame)
        for (int finger = 0; finger < 5; ++finger)
            script += std::to_string(frame) + " t " + std::to_string(finger) +
                      (frame ? " moved " : " began ") + std::to_string(50 + finger * 100 + frame % 3) +
                      " 200\n";
    Script(script.c_str());
    // The first frame creates the five pointer records and is left out of the measurement. The 100
    // frames after it play frames 1 to 100 of the script.
    Frame();
    const size_t before = quarn_gc_allocated_bytes();
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    EXPECT_EQ(quarn_gc_allocated_bytes() - before, 0u);
    // Shows that the fingers were really being tracked; a module that ignored them could also get
    // through the frames without allocating.
    EXPECT_EQ(
        quarn_dictionary_count(
            static_cast<UI::PointerModule*>(UI::EventSystem_get_currentModule(m_System))->pointerRecords),
        5);
}
} // namespace
