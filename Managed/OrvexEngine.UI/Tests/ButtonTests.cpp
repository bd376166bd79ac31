// Button over real canvases, graphics and event records: which clicks and submits reach the
// click event, the pressed look of a submit over unscaled time, and scenes stored under the
// event's former name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/VirtualFrames.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;
typedef std::vector<std::string> Lines;

/// Records "clicked <object>" for each call, and can disable its button from inside one.
struct ClickCounter : OrvexEngine::MonoBehaviour
{
    bool disableOnClick;
};
// Records the call first and disables the button second, so the click is logged even when it
// closes its own button, and the code that raised the event then continues with a button that is
// no longer interactable.
void ClickCounter_Clicked(ClickCounter* self)
{
    ReceiverCalls().push_back(std::string("clicked ") +
                              TextOf(M::Object_get_name(M::Component_get_gameObject(self))));
    if (self->disableOnClick)
        UI::Selectable_set_interactable(M::Component_GetComponent<UI::Button>(self), false);
}

// Turns a colour into a vector, which the test macros can compare and print on failure.
std::vector<float> Channels(const M::Color& c)
{
    return {c.r, c.g, c.b, c.a};
}

class ButtonTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        MakeCanvas(m_CanvasObject);
        m_Frames.Start();
    }
    // The base destroys the test's objects first, while the virtual frames are still started; the
    // frames stop afterwards.
    void TearDown() override
    {
        CanvasWorldTest::TearDown();
        m_Frames.Stop();
    }

    /// A 100 x 100 button over a graphic, its click event calling the object's counter.
    UI::Button* MakeButton(const char* name, float x = 0)
    {
        GameObject& go = MakeUIObject(name, 100, 100, m_CanvasObject);
        M::RectTransform_set_anchoredPosition(RectOf(go), M::Vector2{x, 0});
        AddGraphic(go);
        auto* button = Wrapper<UI::Button>(AddToolkitComponent(go, QuarnClassOf<UI::Button>));
        // Each call replaces m_Counter, so with several buttons it refers to the counter of the
        // one made last.
        m_Counter = Wrapper<ClickCounter>(AddToolkitComponent(go, TestClass("ClickCounter")));
        // Found by name and argument count, so both must match the declaration in
        // DeclareButtonProbes.
        const QuarnMethod* clicked = quarn_class_method_from_name(TestClass("ClickCounter"), "Clicked", 0);
        E::SerializableEvent_AddListener<>(
            button->m_OnClick,
            static_cast<E::EventAction<>*>(quarn_delegate_new(E::EventActionClass<>(), m_Counter, clicked)));
        return button;
    }
    // The cast is unchecked: it holds while the tween in the graphic's runner is a colour fade, so
    // a state change must have started one before this is called.
    static UI::TweenRoutine<UI::ColorFadeRecord>* LastFade(UI::Button* b)
    {
        return static_cast<UI::TweenRoutine<UI::ColorFadeRecord>*>(b->m_TargetGraphic->m_ColorTweenRunner->m_Tween);
    }
    // Reads the colour the fade is heading for, not the one on screen, so a test can see which
    // state was chosen without waiting for the fade to finish.
    static std::vector<float> ShownTarget(UI::Button* b) { return Channels(LastFade(b)->tween.m_TargetColor); }
    void Click(UI::Button* b, UI::PointerButton which)
    {
        UI::PointerEventRecord* record = UI::NewPointerEventRecord(nullptr);
        record->button = which;
        UI::DispatchEvent<UI::IPointerClickReceiver>(M::Component_get_gameObject(b), record,
                                                     UI::EventDispatch_get_pointerClickFunctor());
    }
    static void Submit(UI::Button* b)
    {
        UI::DispatchEvent<UI::ISubmitReceiver>(M::Component_get_gameObject(b), UI::NewSystemEventRecord(nullptr),
                                               UI::EventDispatch_get_submitFunctor());
    }
    /// One frame dt seconds of real time later: time, then the coroutines.
    void NextFrame(double dt)
    {
        m_Frames.Next(dt);
    }
    // Goes from the managed wrapper to the native component by instance ID. The result is
    // dereferenced unchecked, so the component must still be alive.
    static MonoBehaviour& NativeComponent(QuarnObject* c)
    {
        return *static_cast<MonoBehaviour*>(Object::IDToPointer(M::Object_GetInstanceID(static_cast<M::Object*>(c))));
    }

    GameObject* m_CanvasObject = nullptr;
    ClickCounter* m_Counter = nullptr;
    VirtualFrames m_Frames;
};

enum class Condition
{
    Ready,
    NotInteractable,
    ComponentDisabled,
};
struct ClickCase
{
    UI::PointerButton button;
    Condition condition;
    bool clicks;
};

TEST_F(ButtonTest, OnlyAPrimaryClickOrASubmitOfAnActiveInteractableButtonInvokesTheEvent)
{
    const ClickCase cases[] = {
        {UI::PointerButton::Left, Condition::Ready, true},
        {UI::PointerButton::Right, Condition::Ready, false},
        {UI::PointerButton::Middle, Condition::Ready, false},
        {UI::PointerButton::Left, Condition::NotInteractable, false},
        {UI::PointerButton::Left, Condition::ComponentDisabled, false},
    };
    int n = 0;
    for (const ClickCase& c : cases)
    {
        // Each case has its own button, B0 to B4, so a call recorded for the wrong button shows up
        // by name.
        const std::string name = "B" + std::to_string(n++);
        UI::Button* b = MakeButton(name.c_str());
        if (c.condition == Condition::NotInteractable)
            UI::Selectable_set_interactable(b, false);
        if (c.condition == Condition::ComponentDisabled)
            NativeComponent(b).SetEnabled(false);
        // Drops whatever the set-up recorded, so the comparison sees the click alone.
        ReceiverCalls().clear();
        Click(b, c.button);
        const Lines clicked = c.clicks ? Lines{"clicked " + name} : Lines{};
        EXPECT_EQ(ReceiverCalls(), clicked) << "click, case " << name;
        // A submit carries no pointer button, so the right and middle cases say nothing about it:
        // their buttons are ready and would answer a submit. The three left cases are repeated,
        // with the same expectation as for the click.
        if (c.button != UI::PointerButton::Left)
            continue;
        ReceiverCalls().clear();
        Submit(b);
        EXPECT_EQ(ReceiverCalls(), clicked) << "submit, case " << name;
    }
}

TEST_F(ButtonTest, ANullRecordRaisesNullReferenceAndTheCoroutineRefusesReset)
{
    UI::Button* b = MakeButton("Null");
    const QuarnMethod* click = quarn_class_method_from_name(QuarnClassOf<UI::Button>, "OnPointerClicked", 1);
    ASSERT_NE(click, nullptr);
    void* args[1] = {nullptr};
    QuarnException* raised = nullptr;
    // Called through the runtime's invoke so that the exception comes back in raised, where its
    // class can be checked.
    quarn_invoke(click, b, args, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(quarn_object_class(raised), quarn_corlib().nullReferenceExceptionClass);
    EXPECT_TRUE(ReceiverCalls().empty());

    // Made directly, without a submit, because Reset is tested on its own.
    auto* routine = static_cast<UI::ButtonSubmitRoutine*>(quarn_object_new(QuarnClassOf<UI::ButtonSubmitRoutine>));
    routine->button = b;
    const QuarnMethod* reset = quarn_class_method_from_name(QuarnClassOf<UI::ButtonSubmitRoutine>, "Reset", 0);
    // Cleared so that the second check cannot be met by the first exception.
    raised = nullptr;
    quarn_invoke(reset, routine, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(quarn_object_class(raised), quarn_corlib().notSupportedExceptionClass);
}

TEST_F(ButtonTest, ASubmitShowsThePressedLookForTheFadeDurationOfUnscaledTimeAlsoWhilePaused)
{
    // A scale of 0 stops scaled time, so a wait measured in it would never end in the second
    // round.
    for (const float scale : {1.0f, 0.0f})
    {
        m_Frames.time->SetTimeScale(scale);
        UI::Button* b = MakeButton(scale == 0 ? "Paused" : "Running");
        const UI::TransitionColors colors = UI::Selectable_get_colors(b);
        Submit(b);
        EXPECT_EQ(ShownTarget(b), Channels(colors.m_PressedColor)) << "scale " << scale;
        float passed = 0;
        // The one second limit makes a pressed look that never ends fail the checks below instead
        // of looping forever.
        while (ShownTarget(b) == Channels(colors.m_PressedColor) && passed < 1.0f)
        {
            NextFrame(0.025);
            passed += float(m_Frames.time->GetUnscaledDeltaTime());
        }
        EXPECT_EQ(ShownTarget(b), Channels(colors.m_NormalColor)) << "scale " << scale;
        // With frames of 0.025 the fade of 0.1 takes four frames. The lower bound forgives float
        // error in the sum, and the upper bound of 0.15 leaves room for one extra frame.
        EXPECT_GE(passed, 0.1f - 1e-6f) << "scale " << scale;
        EXPECT_LT(passed, 0.1f + 2 * 0.025f) << "scale " << scale;
    }
}

TEST_F(ButtonTest, AZeroFadeReturnsOnTheFirstStepAndAButtonDisabledByItsClickSkipsThePressedLook)
{
    UI::Button* quick = MakeButton("Quick");
    UI::TransitionColors colors = UI::Selectable_get_colors(quick);
    colors.m_FadeDuration = 0;
    UI::Selectable_set_colors(quick, colors);
    // With the pointer inside, the resting state is highlighted and not normal, which shows that
    // the button goes back to its current state and not to a fixed colour.
    quick->isPointerInside = true;
    UI::Selectable_ComputeSelectionState(quick, nullptr);
    Submit(quick);
    EXPECT_EQ(ShownTarget(quick), Channels(colors.m_HighlightedColor)) << "back without a frame passing";

    UI::Button* closing = MakeButton("Closing", 300);
    // m_Counter now belongs to Closing, since MakeButton has just replaced it.
    m_Counter->disableOnClick = true;
    ReceiverCalls().clear();
    Submit(closing);
    EXPECT_EQ(ReceiverCalls(), Lines{"clicked Closing"});
    // Kept for the identity check at the end: a later state change that started a new fade would
    // leave a different routine in the runner.
    UI::TweenRoutine<UI::ColorFadeRecord>* disabledFade = LastFade(closing);
    // The colours were read from the other button, but just its fade duration was changed, so the
    // disabled colour is still the one both buttons start with.
    EXPECT_EQ(ShownTarget(closing), Channels(colors.m_DisabledColor)) << "no pressed look";
    // Eight frames make 0.2 seconds, twice the 0.1 second fade, so a waiting coroutine would have
    // had time to return.
    for (int i = 0; i < 8; ++i)
        NextFrame(0.025);
    EXPECT_EQ(LastFade(closing), disabledFade) << "no coroutine came back to the state";
}

TEST_F(ButtonTest, AClickEventStoredUnderItsFormerNameLoadsItsPersistentCalls)
{
    RegisterScriptingFormerFieldNames({GetOrvexEngineUIImage()});
    UI::Button* source = MakeButton("Stored");
    E::PersistentListener* call = E::NewPersistentListener();
    call->m_Target = m_Counter;
    call->m_MethodName = quarn_string_new("Clicked");
    call->m_Mode = E::PersistentListenerMode::Void;
    QuarnListAdd(source->m_OnClick->m_PersistentCalls->m_Calls, call);
    // The bytes are written under the current field name; the loop below renames the field in the
    // type tree that describes them and leaves the bytes alone.
    const std::vector<uint8_t> bytes = sertest::Write(source);
    TypeTree tree;
    sertest::BuildScriptTypeTree(source, tree);
    size_t renamed = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (std::string("m_OnClick") == it.Name())
        {
            tree.SetFieldName(it, "onClick");
            ++renamed;
        }
    }
    // With no field renamed, the load would succeed under the current name and prove nothing about
    // the former one.
    ASSERT_EQ(renamed, 1u);

    UI::Button* loaded = MakeButton("Loaded", 300);
    // MakeButton gave the button a runtime listener. Replacing the whole event removes it, so a
    // recorded click can come from the loaded persistent call alone.
    UI::ButtonClickEvent* fresh = UI::NewButtonClickEvent();
    UI::Button_set_onClick(loaded, fresh); // without the runtime listener
    EXPECT_EQ(UI::Button_get_onClick(loaded), fresh);
    ASSERT_TRUE(sertest::SafeReadScriptObject(loaded, tree, bytes));
    QuarnList* calls = loaded->m_OnClick->m_PersistentCalls->m_Calls;
    ASSERT_EQ(quarn_list_count(calls), 1);
    E::PersistentListener* read = QuarnListGet<E::PersistentListener*>(calls, 0);
    EXPECT_EQ(TextOf(read->m_MethodName), "Clicked");
    EXPECT_EQ(read->m_Mode, E::PersistentListenerMode::Void);
    // References resolve only through loaded objects; here the target is set by hand.
    read->m_Target = source->m_OnClick->m_PersistentCalls->m_Calls->items->Data<E::PersistentListener*>()[0]->m_Target;
    ReceiverCalls().clear();
    Click(loaded, UI::PointerButton::Left);
    // Loaded is clicked, but the call's target is the counter on Stored, so that is the name
    // recorded.
    EXPECT_EQ(ReceiverCalls(), Lines{"clicked Stored"});
}
} // namespace

// Stands outside the unnamed namespace so that other source files can link to it. The class and
// method names are the ones the fixture looks up as strings.
void DeclareButtonProbes(QuarnImage* tests)
{
    QuarnDeclareClass<ClickCounter>(tests, "Tests", "ClickCounter")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("disableOnClick", &ClickCounter::disableOnClick)
        .Method("Clicked", &ClickCounter_Clicked);
}
