// Toggles and toggle groups over real graphics, canvas renderers and event records: the group
// rules, the events in order, clicks and submits, moving between groups and the check mark's fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/VirtualFrames.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;
typedef std::vector<std::string> Lines;

// One log for the whole program, since the native listeners have no object to write to. SetUp
// clears it before each test.
Lines& Raised()
{
    static Lines s_Lines;
    return s_Lines;
}
// The letter is a template parameter because a native delegate can carry no captured name. Each
// letter makes a separate function: 'A' called with true logs "A on".
template <char Name> void SeeToggle(bool on)
{
    Raised().push_back(std::string(1, Name) + (on ? " on" : " off"));
}

class ToggleTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        m_Frames.Start();
        Raised().clear();
    }
    // The reverse of SetUp: the objects are destroyed while the virtual frames are still running,
    // and those stop last.
    void TearDown() override
    {
        CanvasWorldTest::TearDown();
        m_Frames.Stop();
    }

    UI::ToggleGroup* MakeGroup(bool allowSwitchOff)
    {
        GameObject& go = MakeUIObject("Group", 10, 10);
        auto* group = Wrapper<UI::ToggleGroup>(AddToolkitComponent(go, QuarnClassOf<UI::ToggleGroup>));
        UI::ToggleGroup_set_allowSwitchOff(group, allowSwitchOff);
        return group;
    }
    /// A toggle with a check-mark graphic, reporting its events under its one-letter name.
    template <char Name> UI::Toggle* MakeToggle(UI::ToggleGroup* group, bool on)
    {
        const char name[2] = {Name, 0};
        GameObject& go = MakeUIObject(name, 20, 20);
        GameObject& mark = MakeUIObject("Check", 20, 20, &go);
        auto* toggle = Wrapper<UI::Toggle>(AddToolkitComponent(go, QuarnClassOf<UI::Toggle>));
        toggle->graphic = AddGraphic(mark);
        // The last argument is false, which sets the state without raising the event.
        UI::Toggle_Set(toggle, on, false);
        UI::Toggle_set_group(toggle, group);
        E::SerializableEvent_AddListener<bool>(
            toggle->onValueChanged,
            static_cast<E::EventAction<bool>*>(quarn_delegate_new_native(
                E::EventActionClass<bool>(), reinterpret_cast<QuarnMethodPointer>(&SeeToggle<Name>))));
        return toggle;
    }
    // Reads the colour of the canvas renderer, where the fade is applied, and not the graphic's
    // own colour.
    static float MarkAlpha(UI::Toggle* t) { return M::CanvasRenderer_GetColor(UI::Graphic_get_canvasRenderer(t->graphic)).a; }
    static std::vector<bool> States(std::initializer_list<UI::Toggle*> toggles)
    {
        std::vector<bool> out;
        for (UI::Toggle* t : toggles)
            out.push_back(UI::Toggle_get_isOn(t));
        return out;
    }
    // Goes through event dispatch to the toggle's click handler, so its tests of the button and of
    // being interactable are run too.
    static void Click(UI::Toggle* t, UI::PointerButton which)
    {
        UI::PointerEventRecord* record = UI::NewPointerEventRecord(nullptr);
        record->button = which;
        UI::DispatchEvent<UI::IPointerClickReceiver>(M::Component_get_gameObject(t), record,
                                                     UI::EventDispatch_get_pointerClickFunctor());
    }
    static void Submit(UI::Toggle* t)
    {
        UI::DispatchEvent<UI::ISubmitReceiver>(M::Component_get_gameObject(t), UI::NewSystemEventRecord(nullptr),
                                               UI::EventDispatch_get_submitFunctor());
    }
    void NextFrame(double dt)
    {
        m_Frames.Next(dt);
    }

    VirtualFrames m_Frames;
};

TEST_F(ToggleTest, AStrictGroupKeepsItsLastToggleOnAndRaisesTrueWhileSwitchOffLetsItGo)
{
    // Each round clears the log and builds a new group, so the strict case leaves nothing behind
    // for the lenient one.
    for (const bool allow : {false, true})
    {
        Raised().clear();
        UI::ToggleGroup* group = MakeGroup(allow);
        UI::Toggle* a = MakeToggle<'A'>(group, true);
        UI::Toggle_set_isOn(a, false);
        EXPECT_EQ(UI::Toggle_get_isOn(a), !allow) << allow;
        // In the strict group the toggle is put back on but its event is raised all the same, with
        // true, so listeners hear "A on" after a request for off.
        EXPECT_EQ(Raised(), Lines{allow ? "A off" : "A on"}) << allow;
        EXPECT_EQ(UI::ToggleGroup_AnyTogglesOn(group), !allow);
    }
}

TEST_F(ToggleTest, TurningOneOnTurnsTheOthersOffFirstAndSetAllOffKeepsTheFlag)
{
    UI::ToggleGroup* group = MakeGroup(false);
    UI::Toggle* a = MakeToggle<'A'>(group, true);
    UI::Toggle* b = MakeToggle<'B'>(group, false);
    UI::Toggle* c = MakeToggle<'C'>(group, false);
    EXPECT_EQ(quarn_list_count(group->m_Toggles), 3);
    UI::Toggle_set_isOn(b, true);
    // The group turns the old toggle off before the new one reports, so a listener to B already
    // finds A off.
    EXPECT_EQ(Raised(), (Lines{"A off", "B on"}));
    EXPECT_EQ(States({a, b, c}), (std::vector<bool>{false, true, false}));

    // The walk reads the members as it goes: c turned on after it started is still seen.
    QuarnObject* on = UI::ToggleGroup_TogglesThatAreOn(group);
    // The walk is a managed iterator, driven by hand through its methods, so that the test can
    // change the toggles between two steps.
    QuarnClass* cls = quarn_object_class(on);
    const QuarnMethod* next = quarn_class_method_from_name(cls, "MoveNext", 0);
    const QuarnMethod* current = quarn_class_method_from_name(cls, "get_Current", 0);
    void* none[1] = {nullptr};
    // The invoke returns a boxed bool, which has to be unboxed before it can be read.
    auto step = [&]() { return *static_cast<bool*>(quarn_object_unbox(quarn_invoke(next, on, none, nullptr))); };
    // The first step passes over a, which is off, and stops at b.
    ASSERT_TRUE(step());
    EXPECT_EQ(quarn_invoke(current, on, none, nullptr), static_cast<QuarnObject*>(b));
    UI::Toggle_Set(c, true, false); // turns b off through the group
    EXPECT_EQ(States({a, b, c}), (std::vector<bool>{false, false, true}));
    // The walk goes on from after b and reads c's state only now. A list of on toggles gathered at
    // the start would have held b alone and ended here.
    ASSERT_TRUE(step());
    EXPECT_EQ(quarn_invoke(current, on, none, nullptr), static_cast<QuarnObject*>(c));
    EXPECT_FALSE(step());

    Raised().clear();
    UI::ToggleGroup_SetAllTogglesOff(group);
    EXPECT_EQ(States({a, b, c}), (std::vector<bool>{false, false, false}));
    // Only c was on, so it is the one toggle that raises an event.
    EXPECT_EQ(Raised(), Lines{"C off"});
    // A strict group can be emptied this way, and it is still strict afterwards.
    EXPECT_FALSE(UI::ToggleGroup_get_allowSwitchOff(group));
}

TEST_F(ToggleTest, OnlyALeftClickOrASubmitOfAnInteractableToggleFlipsItButCodeAlwaysCan)
{
    UI::Toggle* t = MakeToggle<'T'>(nullptr, false);
    // The right and middle buttons leave the state alone, so neither adds to the log checked at
    // the end.
    Click(t, UI::PointerButton::Right);
    Click(t, UI::PointerButton::Middle);
    EXPECT_FALSE(UI::Toggle_get_isOn(t));
    Click(t, UI::PointerButton::Left);
    EXPECT_TRUE(UI::Toggle_get_isOn(t));
    Submit(t);
    EXPECT_FALSE(UI::Toggle_get_isOn(t));
    // From here a click or a submit does nothing, while the setter below still works: being
    // interactable limits input, not code.
    UI::Selectable_set_interactable(t, false);
    Click(t, UI::PointerButton::Left);
    Submit(t);
    EXPECT_FALSE(UI::Toggle_get_isOn(t));
    UI::Toggle_set_isOn(t, true);
    EXPECT_TRUE(UI::Toggle_get_isOn(t));
    // One line for the left click, one for the submit and one for the setter. The four ignored
    // inputs left none.
    EXPECT_EQ(Raised(), (Lines{"T on", "T off", "T on"}));
}

TEST_F(ToggleTest, MovingAnOnToggleToAnotherGroupLeavesTheOldAndTurnsTheNewOnesOthersOff)
{
    UI::ToggleGroup* g1 = MakeGroup(false);
    UI::ToggleGroup* g2 = MakeGroup(false);
    UI::Toggle* a = MakeToggle<'A'>(g1, true);
    UI::Toggle* b = MakeToggle<'B'>(g2, true);
    // The toggle arrives while on, and the new group has room for one: b goes off and raises its
    // event, while a keeps its state and raises nothing.
    UI::Toggle_set_group(a, g2);
    EXPECT_EQ(quarn_list_count(g1->m_Toggles), 0);
    EXPECT_EQ(quarn_list_count(g2->m_Toggles), 2);
    EXPECT_EQ(States({a, b}), (std::vector<bool>{true, false}));
    EXPECT_EQ(Raised(), Lines{"B off"});

    // A disabled member leaves the list and comes back on enable; its field stays.
    M::Behaviour_set_enabled(b, false);
    EXPECT_EQ(quarn_list_count(g2->m_Toggles), 1);
    // The toggle still knows its group while it is out of the list, and that is how enabling can
    // put it back.
    EXPECT_EQ(UI::Toggle_get_group(b), g2);
    M::Behaviour_set_enabled(b, true);
    EXPECT_EQ(quarn_list_count(g2->m_Toggles), 2);
}

TEST_F(ToggleTest, AStrangerTurnedOnRaisesTheArgumentErrorAndChangesNothing)
{
    UI::ToggleGroup* group = MakeGroup(false);
    UI::Toggle* a = MakeToggle<'A'>(group, true);
    UI::Toggle* stranger = MakeToggle<'S'>(nullptr, true);
    // A toggle outside the group and a null one are refused alike. The cast gives both list
    // entries the same type, which the loop needs to deduce one.
    for (UI::Toggle* who : {stranger, static_cast<UI::Toggle*>(nullptr)})
    {
        // Stays empty if nothing is thrown, and the search for the error text below then fails the
        // test.
        std::string message;
        try
        {
            UI::ToggleGroup_MemberTurnedOn(group, who);
        }
        catch (const QuarnExceptionWrapper& e)
        {
            // The UTF-8 text is a separate allocation: it is copied into the string first and then
            // given back with quarn_free.
            char* text = quarn_string_to_utf8(quarn_exception_message(e.GetException()));
            message = text;
            quarn_free(text);
        }
        EXPECT_NE(message.find("is not part of ToggleGroup Group"), std::string::npos) << message;
        // A reverse search from position 0 can match only at the start, so this asks whether the
        // message begins with "Toggle ".
        EXPECT_EQ(message.rfind("Toggle ", 0), 0u) << message;
        // The refusal comes before the other members are turned off, so a is still on.
        EXPECT_TRUE(UI::Toggle_get_isOn(a));
    }
    EXPECT_TRUE(Raised().empty());
}

TEST_F(ToggleTest, NoneJumpsTheCheckMarkWhileFadeTakesATenthOfUnscaledTime)
{
    // With the time scale at 0, scaled time stands still and only unscaled time can move the fade.
    m_Frames.time->SetTimeScale(0);
    UI::Toggle* jump = MakeToggle<'J'>(nullptr, true);
    jump->toggleTransition = UI::ToggleTransition::None;
    UI::Toggle* fade = MakeToggle<'F'>(nullptr, true);
    EXPECT_FLOAT_EQ(MarkAlpha(fade), 1);
    UI::Toggle_set_isOn(jump, false);
    UI::Toggle_set_isOn(fade, false);
    // Without a transition the mark is hidden at once. The fading one still shows 1, since no
    // frame has passed to move it.
    EXPECT_FLOAT_EQ(MarkAlpha(jump), 0);
    EXPECT_FLOAT_EQ(MarkAlpha(fade), 1);
    // The runner holds its tween under a general type. The cast to the colour routine fits because
    // turning the toggle off has just started a colour fade on this graphic.
    const auto* tween = static_cast<UI::TweenRoutine<UI::ColorFadeRecord>*>(fade->graphic->m_ColorTweenRunner->m_Tween);
    ASSERT_NE(tween, nullptr);
    EXPECT_FLOAT_EQ(tween->tween.duration, 0.1f);
    EXPECT_TRUE(tween->tween.unscaledTime);
    EXPECT_FLOAT_EQ(tween->tween.m_TargetColor.a, 0);
    // The two frames add up to 0.12, past the duration of 0.1, so the fade has reached its end.
    NextFrame(0.11);
    NextFrame(0.01);
    EXPECT_FLOAT_EQ(MarkAlpha(fade), 0) << "paused time still fades";
}

TEST_F(ToggleTest, AnAnimatedStateGoesThroughTheNormalPathOnce)
{
    UI::ToggleGroup* group = MakeGroup(false);
    UI::Toggle* a = MakeToggle<'A'>(group, true);
    UI::Toggle* b = MakeToggle<'B'>(group, false);
    // Writing the field directly passes by the setter, so neither the group nor the listeners know
    // of it yet.
    b->m_IsOn = true; // written by an animation; b's mark still shows off
    // The stored state is compared with what the mark shows. They differ, so the change is made
    // again through the setter's path: a goes off first, then b reports on.
    UI::Toggle_OnDidApplyAnimationProperties(b);
    EXPECT_EQ(States({a, b}), (std::vector<bool>{false, true}));
    EXPECT_EQ(Raised(), (Lines{"A off", "B on"}));
    Raised().clear();
    // A step of 0.2 is longer than the fade of 0.1. Were the mark still on its way, the next call
    // could take b for changed again.
    NextFrame(0.2); // the mark has faded in: shown and stored agree

    UI::Toggle_OnDidApplyAnimationProperties(b);
    EXPECT_TRUE(Raised().empty());
}
} // namespace
