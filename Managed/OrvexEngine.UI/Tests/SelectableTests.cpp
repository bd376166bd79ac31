// Selectable over real canvases, graphics and event records: the stored state after each
// handler, what each transition shows, the canvas-group rule, the neighbour search, and
// PropertySetter's comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Mono/Tests/ScriptFieldStreams.h"
#include "Runtime/Mono/Tests/ScriptTypeTrees.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using State = UI::SelectionState;

/// A control that replaces the pointer-down handler and calls the selectable's own from it.
struct CountingSelectable : UI::Selectable
{
};
// Runs the selectable's constructor on the derived object, so the base defaults are in place;
// AControlReplacesAHandlerAndTheReceiverCallsItsVersion reads the Automatic navigation mode back
// as proof.
void CountingSelectable_ctor(CountingSelectable* self)
{
    UI::Selectable_ctor(self);
}
// Logs first and then runs the base handler, so a test can tell two things apart: that the
// receiver reached this version (the log entry) and that the base still stored its state
// (Pressed).
void CountingSelectable_HandlePointerDown(CountingSelectable* self, UI::PointerEventRecord* data)
{
    ReceiverCalls().push_back("control down");
    // A direct call to the base function. Dispatching the event again from here would arrive back
    // in this override and recurse.
    UI::Selectable_BaseHandlePointerDown(self, data);
}

// Flattens a colour in r, g, b, a order so that gtest compares and prints all four channels at
// once. The comparison is exact, with no tolerance, so expected values must be computed the same
// way as the stored ones, as in 245 / 255.f.
std::vector<float> Channels(const M::Color& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Gives each test its own canvas, on which selectables are placed by centre and size. Managed
// wrappers are what the toolkit functions take; the helpers below go from a wrapper to its native
// object where a test has to enable, disable or deactivate it.
class SelectableTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first; the canvas object is filled in after it and is the parent
        // MakeSelectable falls back on, so no selectable can be made before this has run.
        CanvasWorldTest::SetUp();
        MakeCanvas(m_CanvasObject);
    }

    /// A 100 x 100 selectable (over a graphic unless bare) centred at x, y on the canvas.
    UI::Selectable* MakeSelectable(const char* name, float x = 0, float y = 0, bool withGraphic = true,
                                   GameObject* parent = nullptr)
    {
        GameObject& go = MakeUIObject(name, 100, 100, parent ? parent : m_CanvasObject);
        M::RectTransform_set_anchoredPosition(RectOf(go), M::Vector2{x, y});
        // The graphic has to be on the object before the selectable is added, because the
        // selectable picks its target graphic up in awake. Added afterwards, it would leave
        // m_TargetGraphic unset, and LastFade and RendererColor read through that field without a
        // check.
        if (withGraphic)
            AddGraphic(go);
        return Wrapper<UI::Selectable>(AddToolkitComponent(go, QuarnClassOf<UI::Selectable>));
    }
    // Goes from the wrapper to its game object, then by instance ID to the native one. The result
    // is dereferenced unchecked, so the object must still be alive.
    static GameObject& NativeOf(UI::Selectable* s)
    {
        return *static_cast<GameObject*>(Object::IDToPointer(M::Object_GetInstanceID(M::Component_get_gameObject(s))));
    }
    // The same ID lookup for the component itself. Tests call SetEnabled on the native side so
    // that the selectable's own enable and disable handling runs.
    static MonoBehaviour& NativeComponent(UI::Selectable* s)
    {
        return *static_cast<MonoBehaviour*>(Object::IDToPointer(M::Object_GetInstanceID(s)));
    }
    /// The colour fade the target graphic's driver started last, or null.
    static UI::TweenRoutine<UI::ColorFadeRecord>* LastFade(UI::Selectable* s)
    {
        // The cast is unchecked and relies on the runner holding a colour fade. The pointer also
        // serves as an identity: a test keeps it and compares later to learn whether a new fade
        // was started. A selectable made without a graphic must not be passed.
        return static_cast<UI::TweenRoutine<UI::ColorFadeRecord>*>(s->m_TargetGraphic->m_ColorTweenRunner->m_Tween);
    }
    // The colour on the renderer at this moment, as opposed to LastFade, which tells the colour a
    // fade is heading for. It suits instant changes, where no time has to pass before the result
    // can be read.
    static M::Color RendererColor(UI::Selectable* s)
    {
        return M::CanvasRenderer_GetColor(UI::Graphic_get_canvasRenderer(s->m_TargetGraphic));
    }
    // Builds a record whose press started on the given object, or nowhere when null. It carries
    // m_System, which is null until System() has been called, so tests that expect a selection
    // call that first. The button keeps the record's default, which counts as a left press.
    UI::PointerEventRecord* PointerRecord(GameObject* pressed, M::Vector2 position = {0, 0})
    {
        UI::PointerEventRecord* record = UI::NewPointerEventRecord(m_System);
        record->m_PressedObject = pressed ? Managed(*pressed) : nullptr;
        record->position = position;
        return record;
    }
    UI::EventSystem* System()
    {
        // Made on first use, so a test that has no need of selection runs without an event system.
        // Later calls return the same one.
        if (!m_System)
            m_System = AddEventSystem(MakeObject("EventSystem"));
        return m_System;
    }
    // Each call makes a new texture and a new sprite covering all 4 x 4 pixels, so sprites from
    // separate calls differ by pointer and a test can tell which one is shown.
    M::Sprite* MakeSprite()
    {
        M::Texture2D* texture = M::Texture2D_ctor(4, 4, M::kTextureFormatRGBA32, false);
        // Both objects are recorded by instance ID rather than by pointer, the texture before the
        // sprite that is cut from it.
        m_Owned.push_back(M::Object_GetInstanceID(texture));
        M::Sprite* sprite = M::Sprite_Create(texture, M::Rect{0, 0, 4, 4}, M::Vector2{0.5f, 0.5f});
        m_Owned.push_back(M::Object_GetInstanceID(sprite));
        return sprite;
    }
    // Disabling takes the selectable out of the enabled list and enabling appends it again, so it
    // ends up behind all that were enabled in the meantime. The pointer and selection flags are
    // cleared on the way.
    static void EnableAgain(UI::Selectable* s)
    {
        NativeComponent(s).SetEnabled(false);
        NativeComponent(s).SetEnabled(true);
    }

    GameObject* m_CanvasObject = nullptr;
    // Null until System() is first called; PointerRecord passes it on as it is.
    UI::EventSystem* m_System = nullptr;
};

// ---- the stored state ----

enum class Event
{
    Enter,
    Exit,
    Down,
    Up,
    Select,
    Deselect,
    DeselectByPointer, ///< a deselect sent with the pointer record of a press elsewhere
    Enable,
};
// Where the press in the pointer record began: on the selectable under test, on another object of
// the same canvas, or nowhere (a null pressed object).
enum class Pressed
{
    This,
    Other,
    None,
};
// One row: the three flags as they stand before the event, the object the press started on, and
// the state that must be stored once the handler has run.
struct StateCase
{
    Event event;
    // Written straight into the selectable before the event. The handler then changes its own
    // flag: an Enter row starts with inside false, and the handler sets it before the state is
    // worked out.
    bool inside, down, selected;
    Pressed pressed;
    State expected;
};

// One selectable serves all rows. This works because every row overwrites all three flags, so
// nothing carries over from the row before.
TEST_F(SelectableTest, EachHandlerStoresTheStateOfItsRow)
{
    // Two rows traced. Row 1: the pointer enters while down is set, so inside and down both hold
    // and the state is Pressed, although the press belongs to another object. Row 11: a press
    // arrives with the pointer outside, so down alone is not enough for Pressed; the press started
    // here, and the highlight rule gives Highlighted. Row 12 differs only in a press on the other
    // object and gives Normal.
    const StateCase cases[] = {
        // enter: pressed when down; else highlighted when selected or the press is here or nowhere
        {Event::Enter, false, true, false, Pressed::Other, State::Pressed},
        {Event::Enter, false, false, false, Pressed::None, State::Highlighted},
        {Event::Enter, false, false, false, Pressed::This, State::Highlighted},
        {Event::Enter, false, false, false, Pressed::Other, State::Normal},
        {Event::Enter, false, false, true, Pressed::Other, State::Highlighted},
        // exit: highlighted when selected, or still down with the press started here
        {Event::Exit, true, true, false, Pressed::This, State::Highlighted},
        {Event::Exit, true, true, false, Pressed::Other, State::Normal},
        {Event::Exit, true, false, false, Pressed::None, State::Normal},
        {Event::Exit, true, false, true, Pressed::None, State::Highlighted},
        // down: pressed when inside, else the highlight rule
        {Event::Down, true, false, false, Pressed::This, State::Pressed},
        {Event::Down, false, false, false, Pressed::This, State::Highlighted},
        {Event::Down, false, false, false, Pressed::Other, State::Normal},
        // up: highlighted when inside with the press here or nowhere, or when selected
        {Event::Up, true, true, false, Pressed::This, State::Highlighted},
        {Event::Up, true, true, false, Pressed::None, State::Highlighted},
        {Event::Up, true, true, false, Pressed::Other, State::Normal},
        {Event::Up, false, true, true, Pressed::Other, State::Highlighted},
        {Event::Up, false, true, false, Pressed::This, State::Normal},
        // select: highlighted unless pressed
        {Event::Select, false, false, false, Pressed::None, State::Highlighted},
        {Event::Select, true, true, false, Pressed::None, State::Pressed},
        // deselect: a system record highlights while the pointer is inside; a pointer record
        // follows the pointer rule
        {Event::Deselect, true, false, true, Pressed::None, State::Highlighted},
        {Event::Deselect, false, false, true, Pressed::None, State::Normal},
        {Event::DeselectByPointer, true, false, true, Pressed::Other, State::Normal},
        {Event::DeselectByPointer, true, false, true, Pressed::None, State::Highlighted},
        // enable: highlighted when selected, whatever the pointer
        {Event::Enable, false, false, true, Pressed::None, State::Highlighted},
        {Event::Enable, true, false, false, Pressed::None, State::Normal},
    };
    UI::Selectable* s = MakeSelectable("Subject");
    GameObject& other = MakeUIObject("Other", 10, 10, m_CanvasObject);
    M::GameObject* own = M::Component_get_gameObject(s);
    int row = 0;
    for (const StateCase& c : cases)
    {
        // Counted from 1 and printed on failure, so the number matches the position in the table.
        ++row;
        GameObject* pressed = c.pressed == Pressed::This ? &NativeOf(s) : (c.pressed == Pressed::Other ? &other : nullptr);
        UI::PointerEventRecord* pointer = PointerRecord(pressed);
        // Select and deselect get this plain record, which carries no press. The deselect handler
        // distinguishes it from a pointer record.
        UI::SystemEventRecord* system = UI::NewSystemEventRecord(nullptr);
        if (c.event == Event::Enable)
            NativeComponent(s).SetEnabled(false); // clears the flags, which are set again below
        // The flags are set after the disable above and before the event below. In the other order
        // the disable would wipe them and the Enable rows would start from nothing.
        s->isPointerInside = c.inside;
        s->isPointerDown = c.down;
        s->hasSelection = c.selected;
        switch (c.event)
        {
        case Event::Enter:
            UI::DispatchEvent<UI::IPointerEnterReceiver>(own, pointer, UI::EventDispatch_get_pointerEnterFunctor());
            break;
        case Event::Exit:
            UI::DispatchEvent<UI::IPointerExitReceiver>(own, pointer, UI::EventDispatch_get_pointerExitFunctor());
            break;
        case Event::Down:
            UI::DispatchEvent<UI::IPointerDownReceiver>(own, pointer, UI::EventDispatch_get_pointerDownFunctor());
            break;
        case Event::Up:
            UI::DispatchEvent<UI::IPointerUpReceiver>(own, pointer, UI::EventDispatch_get_pointerUpFunctor());
            break;
        case Event::Select:
            UI::DispatchEvent<UI::ISelectReceiver>(own, system, UI::EventDispatch_get_selectFunctor());
            break;
        case Event::Deselect:
            UI::DispatchEvent<UI::IDeselectReceiver>(own, system, UI::EventDispatch_get_deselectFunctor());
            break;
        case Event::DeselectByPointer:
            // Same receiver and functor as the case above; the kind of record alone makes the
            // difference. With the pointer inside, row 20 (system record) gives Highlighted, while
            // row 22 (pointer record, press on the other object) gives Normal.
            UI::DispatchEvent<UI::IDeselectReceiver>(own, pointer, UI::EventDispatch_get_deselectFunctor());
            break;
        case Event::Enable:
            // The component was switched off before the flags were set, so this is a real change
            // and the enable handler runs. Row 24 is selected and becomes Highlighted; row 25 only
            // has the pointer inside and stays Normal.
            NativeComponent(s).SetEnabled(true);
            break;
        }
        EXPECT_EQ(UI::Selectable_get_currentSelectionState(s), c.expected) << "row " << row;
    }
}

TEST_F(SelectableTest, OnlyTheLeftButtonPressesAndAPressSelectsAnInteractableNavigableObject)
{
    // Created before any record, since PointerRecord copies the system pointer into the record
    // when it is made.
    UI::EventSystem* system = System();
    UI::Selectable* s = MakeSelectable("Pressed");
    M::GameObject* own = M::Component_get_gameObject(s);
    // Set by hand because no enter event is sent. Without it the left press below would store
    // Highlighted instead of Pressed.
    s->isPointerInside = true;
    UI::PointerEventRecord* right = PointerRecord(&NativeOf(s));
    right->button = UI::PointerButton::Right;
    UI::DispatchEvent<UI::IPointerDownReceiver>(own, right, UI::EventDispatch_get_pointerDownFunctor());
    EXPECT_FALSE(s->isPointerDown);
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), nullptr);

    // The same press with the default button. It both sets the down flag and selects the object,
    // and the selection in turn sends the select event back to the selectable.
    UI::DispatchEvent<UI::IPointerDownReceiver>(own, PointerRecord(&NativeOf(s)),
                                                UI::EventDispatch_get_pointerDownFunctor());
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), own);
    EXPECT_TRUE(s->hasSelection) << "the select handler ran";
    // Selecting happens during the press, yet the result is Pressed: with the pointer inside and
    // down, Pressed outranks the highlight that a selection gives.
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(s), State::Pressed);

    // Not navigable: the press counts, nothing is selected.
    UI::Selectable* plain = MakeSelectable("NotNavigable", 300, 0);
    // The getter hands out a copy, so the change takes effect only through the setter below.
    UI::SelectableNavigation none = UI::Selectable_get_navigation(plain);
    none.m_Mode = UI::NavigationMode::None;
    UI::Selectable_set_navigation(plain, none);
    UI::DispatchEvent<UI::IPointerDownReceiver>(M::Component_get_gameObject(plain), PointerRecord(nullptr),
                                                UI::EventDispatch_get_pointerDownFunctor());
    EXPECT_TRUE(plain->isPointerDown);
    // The selection is still the first object: a press on a selectable whose mode is None neither
    // takes the selection nor clears it.
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), own);
}

// Two things are kept apart here: the stored state, which follows the events, and the shown state,
// which becomes the disabled one as long as the selectable is not interactable.
TEST_F(SelectableTest, DisabledIsShownNeverStored)
{
    UI::Selectable* s = MakeSelectable("Disabled");
    const UI::TransitionColors colors = UI::Selectable_get_colors(s);
    UI::Selectable_set_interactable(s, false);
    // The fade target equals the raw disabled colour because the default multiplier is 1.
    EXPECT_EQ(Channels(LastFade(s)->tween.m_TargetColor), Channels(colors.m_DisabledColor));
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(s), State::Normal);

    UI::DispatchEvent<UI::IPointerEnterReceiver>(M::Component_get_gameObject(s), PointerRecord(nullptr),
                                                 UI::EventDispatch_get_pointerEnterFunctor());
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(s), State::Highlighted) << "the stored state follows";
    EXPECT_EQ(Channels(LastFade(s)->tween.m_TargetColor), Channels(colors.m_DisabledColor)) << "still shown";

    // No event is sent here. The highlight comes from the state stored by the enter above, which
    // is why handlers must go on storing while disabled.
    UI::Selectable_set_interactable(s, true);
    EXPECT_EQ(Channels(LastFade(s)->tween.m_TargetColor), Channels(colors.m_HighlightedColor));
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(s), State::Highlighted);
}

// ---- what the transitions show ----

TEST_F(SelectableTest, TheDefaultTintAndItsMultiplierOnAllFourChannels)
{
    UI::Selectable* s = MakeSelectable("Tint");
    EXPECT_EQ(UI::Selectable_get_transition(s), UI::TransitionKind::ColorTint);
    EXPECT_TRUE(UI::Selectable_get_interactable(s));
    EXPECT_EQ(UI::Selectable_get_navigation(s).m_Mode, UI::NavigationMode::Automatic);
    EXPECT_EQ(TextOf(UI::Selectable_get_animationTriggers(s)->m_PressedTrigger), "Pressed");
    const UI::TransitionColors colors = UI::Selectable_get_colors(s);
    EXPECT_EQ(Channels(colors.m_NormalColor), (std::vector<float>{1, 1, 1, 1}));
    // Byte colours divided by 255, in the same float arithmetic as the expected value, so exact
    // equality holds.
    EXPECT_EQ(Channels(colors.m_HighlightedColor), (std::vector<float>{245 / 255.f, 245 / 255.f, 245 / 255.f, 1}));
    EXPECT_EQ(Channels(colors.m_PressedColor), (std::vector<float>{200 / 255.f, 200 / 255.f, 200 / 255.f, 1}));
    EXPECT_EQ(Channels(colors.m_DisabledColor),
              (std::vector<float>{200 / 255.f, 200 / 255.f, 200 / 255.f, 128 / 255.f}));
    EXPECT_EQ(colors.m_ColorMultiplier, 1.0f);
    EXPECT_EQ(colors.m_FadeDuration, 0.1f);
    ASSERT_TRUE(s->m_TargetGraphic && quarn_object_is_instance(s->m_TargetGraphic, TestClass("TestGraphic")));
    EXPECT_EQ(M::Component_get_gameObject(s->m_TargetGraphic), M::Component_get_gameObject(s))
        << "awake takes the object's graphic";

    UI::TransitionColors doubled = colors;
    doubled.m_ColorMultiplier = 2;
    // Doubled, the channels become 0.5, 1, 0.25 and 0.75, alpha included. All are exact in binary,
    // so no rounding can disturb the comparison, and the four differ, so swapped channels would
    // show.
    doubled.m_DisabledColor = M::Color{0.25f, 0.5f, 0.125f, 0.375f};
    // Set while still interactable; the disabled colour comes into use with the next line, whose
    // fade is the one inspected.
    UI::Selectable_set_colors(s, doubled);
    UI::Selectable_set_interactable(s, false);
    UI::TweenRoutine<UI::ColorFadeRecord>* fade = LastFade(s);
    EXPECT_EQ(Channels(fade->tween.m_TargetColor), (std::vector<float>{0.5f, 1, 0.25f, 0.75f}));
    EXPECT_EQ(fade->tween.duration, 0.1f);
    EXPECT_TRUE(fade->tween.unscaledTime);
    // Alpha has to be among the faded channels, or the 0.75 above would be a target that never
    // reaches the renderer.
    EXPECT_EQ(UI::ColorFadeChannels(fade->tween.m_TweenMode), UI::ColorFadeChannels::All);
}

TEST_F(SelectableTest, ASetterGivenTheCurrentValueStartsNoFade)
{
    UI::Selectable* s = MakeSelectable("Unchanged");
    UI::Selectable_set_interactable(s, false); // a fade towards the disabled colour runs
    UI::TweenRoutine<UI::ColorFadeRecord>* running = LastFade(s);
    // Guards the comparison below: if no fade existed, null would equal null and the test would
    // prove nothing.
    ASSERT_NE(running, nullptr);
    // Each setter below is given what its getter just returned. Were one of them to re-evaluate
    // the state, it would start a fresh fade and the runner would hold a different pointer.
    UI::Selectable_set_interactable(s, false);
    UI::Selectable_set_colors(s, UI::Selectable_get_colors(s));
    UI::Selectable_set_navigation(s, UI::Selectable_get_navigation(s));
    UI::Selectable_set_spriteState(s, UI::Selectable_get_spriteState(s));
    UI::Selectable_set_transition(s, UI::Selectable_get_transition(s));
    UI::Selectable_set_targetGraphic(s, UI::Selectable_get_targetGraphic(s));
    UI::Selectable_set_animationTriggers(s, UI::Selectable_get_animationTriggers(s));
    EXPECT_EQ(LastFade(s), running) << "no setter re-evaluated";
    // The counter-check. The selectable is still disabled, so a different red in the disabled
    // colour changes what is shown and must start a new fade.
    UI::TransitionColors darker = UI::Selectable_get_colors(s);
    darker.m_DisabledColor.r = 0.25f;
    UI::Selectable_set_colors(s, darker);
    EXPECT_NE(LastFade(s), running) << "a real change does";
}

TEST_F(SelectableTest, DisablingSnapsTheTintToWhiteAndClearsTheSpriteOverride)
{
    UI::Selectable* tinted = MakeSelectable("Tinted");
    tinted->isPointerInside = tinted->isPointerDown = true;
    // No event record is given, so the flags alone decide: inside and down make it Pressed, which
    // leaves a tint other than white to be reset.
    UI::Selectable_RefreshSelectionState(tinted, nullptr);
    UI::TransitionColors colors = UI::Selectable_get_colors(tinted);
    colors.m_ColorMultiplier = 3; // white is not multiplied
    UI::Selectable_set_colors(tinted, colors);
    // Read back without letting time pass, so the reset must be instant. Had the multiplier of 3
    // been applied, the channels would read 3 and not 1.
    NativeComponent(tinted).SetEnabled(false);
    EXPECT_EQ(Channels(RendererColor(tinted)), (std::vector<float>{1, 1, 1, 1})) << "at once";
    EXPECT_FALSE(tinted->isPointerInside || tinted->isPointerDown || tinted->hasSelection);

    GameObject& go = MakeUIObject("Swapped", 100, 100, m_CanvasObject);
    // Added before the selectable for the same reason as in MakeSelectable: awake takes it as the
    // target graphic, and the sprite swap acts on it.
    auto* image = Wrapper<UI::Image>(AddToolkitComponent(go, QuarnClassOf<UI::Image>));
    auto* swapped = Wrapper<UI::Selectable>(AddToolkitComponent(go, QuarnClassOf<UI::Selectable>));
    EXPECT_EQ(UI::Selectable_get_image(swapped), image);
    UI::Selectable_set_transition(swapped, UI::TransitionKind::SpriteSwap);
    // Three different sprites, so each check below identifies the state that was shown.
    UI::SpriteState sprites{MakeSprite(), MakeSprite(), MakeSprite()};
    UI::Selectable_set_spriteState(swapped, sprites);
    swapped->isPointerInside = swapped->isPointerDown = true;
    UI::Selectable_RefreshSelectionState(swapped, nullptr);
    EXPECT_EQ(UI::Image_get_replacementSprite(image), sprites.m_PressedSprite);
    // The inside and down flags are still set, so the stored state is Pressed; the disabled sprite
    // shows because interactability is weighed first.
    UI::Selectable_set_interactable(swapped, false);
    EXPECT_EQ(UI::Image_get_replacementSprite(image), sprites.m_DisabledSprite);
    // Clearing means a null replacement, after which the image is back to its own sprite.
    NativeComponent(swapped).SetEnabled(false);
    EXPECT_EQ(UI::Image_get_replacementSprite(image), nullptr);

    // Without an animator the animation transition does nothing, and says nothing.
    UI::Selectable* animated = MakeSelectable("Animated");
    UI::Selectable_set_transition(animated, UI::TransitionKind::Animation);
    // Capturing starts after the transition was switched, so the count covers the interactable
    // change and the disable below.
    LogCapture log;
    UI::Selectable_set_interactable(animated, false);
    NativeComponent(animated).SetEnabled(false);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(UI::Selectable_get_animator(animated), nullptr);
}

TEST_F(SelectableTest, AnUnknownStateShowsBlackAndAnInactiveObjectShowsNothing)
{
    UI::Selectable* s = MakeSelectable("Unknown");
    // 7 stands for a state the transition has no colour for. The last argument asks for an instant
    // change, so the renderer can be read straight away.
    UI::Selectable_ApplyStateTransition(s, State(7), true);
    EXPECT_EQ(Channels(RendererColor(s)), (std::vector<float>{0, 0, 0, 1}));
    GameObject& go = NativeOf(s);
    // Deactivating the object disables the selectable, and the reset that goes with it turns the
    // black into white.
    go.Deactivate(kNormalDeactivate);
    UI::Selectable_ApplyStateTransition(s, State::Normal, true);
    EXPECT_EQ(Channels(RendererColor(s)), (std::vector<float>{1, 1, 1, 1})) << "the disable's reset only";
}

// ---- canvas groups ----

TEST_F(SelectableTest, CanvasGroupsUpToTheFirstThatIgnoresParentsDecideInteraction)
{
    // One canvas group to add, and where. The name of a case's first group labels the failure
    // message.
    struct GroupCase
    {
        const char* name;
        int level; ///< 0 own object, 1 parent, 2 grandparent
        bool interactable, ignoresParents;
    };
    struct Case
    {
        std::vector<GroupCase> groups;
        bool expected;
    };
    // The walk starts at the object itself and goes upwards. In the third case the parent's group
    // allows and ignores its parents, so the walk ends there and the grandparent's refusal is not
    // reached: true. In the fourth the group that ends the walk refuses, and its own refusal still
    // counts: false.
    const Case cases[] = {
        {{{"own refuses", 0, false, false}}, false},
        {{{"grandparent refuses", 2, false, false}}, false},
        {{{"parent cuts off", 1, true, true}, {"grandparent refuses", 2, false, false}}, true},
        {{{"the cutting group refuses", 1, false, true}}, false},
        {{{"own cuts off", 0, true, true}, {"parent refuses", 1, false, false}}, true},
        {{{"all allow", 0, true, false}, {"", 2, true, false}}, true},
    };
    for (const Case& c : cases)
    {
        GameObject& grandparent = MakeUIObject("Grandparent", 300, 300, m_CanvasObject);
        GameObject& parent = MakeUIObject("Parent", 200, 200, &grandparent);
        UI::Selectable* s = MakeSelectable("Grouped", 0, 0, true, &parent);
        // Indexed by GroupCase::level, so the order must stay own object, parent, grandparent.
        GameObject* levels[] = {&NativeOf(s), &parent, &grandparent};
        for (const GroupCase& g : c.groups)
        {
            auto* group = static_cast<::CanvasGroup*>(AddComponentByName(*levels[g.level], "CanvasGroup", nullptr));
            // Both flags are set before the notification, so the selectable re-evaluates with the
            // group in its final form.
            group->SetIgnoreParentGroups(g.ignoresParents);
            group->SetInteractable(g.interactable);
            group->Notify(); // the message reaches the selectable through its hierarchy
        }
        // The selectable's own interactable flag keeps its default of true throughout, so the
        // result comes from the groups alone.
        EXPECT_EQ(UI::Selectable_IsInteractable(s), c.expected) << c.groups[0].name;
        // A refusal must also be visible: the notification by itself, with no setter called on the
        // selectable, has to start the fade to the disabled colour.
        if (!c.expected)
            EXPECT_EQ(Channels(LastFade(s)->tween.m_TargetColor),
                      Channels(UI::Selectable_get_colors(s).m_DisabledColor));
        // Takes the parent, the selectable and their groups along, so the next case starts from a
        // clean hierarchy.
        DestroyObjectImmediate(&grandparent);
    }
}

// ---- navigation ----

TEST_F(SelectableTest, ExplicitNavigationMovesOnlyToANamedNeighbour)
{
    // The system must exist before Select is called, as that is where the selection is kept.
    UI::EventSystem* system = System();
    UI::Selectable* a = MakeSelectable("A");
    UI::Selectable* b = MakeSelectable("B", -200, 0); // to the left, never named
    UI::Selectable* c = MakeSelectable("C", 200, 0);
    UI::SelectableNavigation nav = UI::Selectable_get_navigation(a);
    nav.m_Mode = UI::NavigationMode::Explicit;
    // Right is the one direction named. B lies where a search to the left would find it, so
    // staying put shows that Explicit mode does not fall back on the search.
    nav.m_SelectOnRight = c;
    UI::Selectable_set_navigation(a, nav);
    UI::Selectable_Select(a);
    ASSERT_EQ(UI::EventSystem_get_currentSelection(system), M::Component_get_gameObject(a));

    UI::MoveEventRecord* move = UI::NewMoveEventRecord(system);
    move->direction = UI::MoveDirection::Left;
    // With no neighbour in that direction the move leaves the selection alone instead of clearing
    // it.
    UI::DispatchEvent<UI::IMoveReceiver>(M::Component_get_gameObject(a), move, UI::EventDispatch_get_moveFunctor());
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), M::Component_get_gameObject(a)) << "stays";
    EXPECT_EQ(UI::Selectable_FindNeighbourLeft(a), nullptr);
    (void)b;

    move->direction = UI::MoveDirection::Right;
    // The same record is sent again with a new direction. The move selects C, and the system then
    // tells A it lost the selection and C it gained it, which is what sets the two flags below.
    UI::DispatchEvent<UI::IMoveReceiver>(M::Component_get_gameObject(a), move, UI::EventDispatch_get_moveFunctor());
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), M::Component_get_gameObject(c));
    EXPECT_FALSE(a->hasSelection);
    EXPECT_TRUE(c->hasSelection);
}

TEST_F(SelectableTest, TheSearchSkipsCandidatesAtOrBehindTheEdgeAndPrefersTheNearerInLine)
{
    // 100 wide and centred at 0, so the search to the right starts at the edge point (50, 0). A
    // candidate is judged by v, the way from that point to its centre: zero for OnTheEdge, (-200,
    // 0) for Behind, (400, 0) for Far and (200, 30) for Near.
    UI::Selectable* a = MakeSelectable("A");
    MakeSelectable("OnTheEdge", 50, 0, false); // its centre is the edge point: v is zero
    MakeSelectable("Behind", -150, 0, false);
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), nullptr);
    UI::Selectable* far = MakeSelectable("Far", 450, 0, false);
    // Slightly off the line but half as far away as Far, so distance outweighs the small angle.
    UI::Selectable* near = MakeSelectable("Near", 250, 30, false);
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), near);
    UI::Selectable_set_interactable(near, false);
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), far) << "a non-interactable one is skipped";

    // Upwards the edge point is (0, 50), which puts this one 150 straight ahead.
    UI::Selectable* above = MakeSelectable("Above", 0, 200, false);
    EXPECT_EQ(UI::Selectable_FindNeighbourUp(a), above);
    UI::SelectableNavigation nav = UI::Selectable_get_navigation(a);
    // The mode is checked per direction: the upward search now returns null although Above is
    // still in place, while the one to the right works as before.
    nav.m_Mode = UI::NavigationMode::Horizontal;
    UI::Selectable_set_navigation(a, nav);
    EXPECT_EQ(UI::Selectable_FindNeighbourUp(a), nullptr) << "horizontal finds nothing upwards";
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), far);
}

TEST_F(SelectableTest, OfTwoEqualScoresTheOneEnabledEarlierWins)
{
    // Its right edge point is (50, 0), so v is (100, 100) for one candidate and (100, -100) for
    // the other. Mirror images score the same, and only the order in the enabled list is left to
    // decide.
    UI::Selectable* a = MakeSelectable("A");
    // Both lie 100 right of the edge point and 100 above or below it.
    UI::Selectable* upper = MakeSelectable("Upper", 150, 100, false);
    UI::Selectable* lower = MakeSelectable("Lower", 150, -100, false);
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), upper);
    // The list now runs lower, upper. A later candidate has to beat the best so far, not just
    // equal it, so the winner changes although no position did.
    EnableAgain(upper); // now enabled after lower
    EXPECT_EQ(UI::Selectable_FindNeighbourRight(a), lower);
}

TEST_F(SelectableTest, RectEdgePointScalesTheDirectionToTheLargerComponent)
{
    UI::Selectable* a = MakeSelectable("Edge");
    auto* rect = static_cast<M::RectTransform*>(M::Component_get_transform(a));
    // Divided by its larger component 0.5, the direction becomes (1, 0.5); times the half size of
    // 50 that is (50, 25), a point on the right edge.
    const M::Vector3 diagonal = UI::Selectable_RectEdgePoint(rect, M::Vector2{0.5f, 0.25f});
    EXPECT_EQ((std::vector<float>{diagonal.x, diagonal.y, diagonal.z}), (std::vector<float>{50, 25, 0}));
    // A zero direction has no larger component to divide by; the answer is the centre of the rect,
    // not NaN.
    const M::Vector3 zero = UI::Selectable_RectEdgePoint(rect, M::Vector2{0, 0});
    EXPECT_EQ((std::vector<float>{zero.x, zero.y}), (std::vector<float>{0, 0}));
    // A null rect is accepted and gives zero.
    const M::Vector3 none = UI::Selectable_RectEdgePoint(nullptr, M::Vector2{1, 0});
    EXPECT_EQ(none.x, 0);
}

TEST_F(SelectableTest, SelectIsRefusedWhileTheSelectionChanges)
{
    UI::EventSystem* system = System();
    UI::Selectable* s = MakeSelectable("Late");
    LogCapture log;
    // Set by hand to stand for a call made from inside a select or deselect handler, when the
    // system is in the middle of a change.
    system->isSelecting = true;
    UI::Selectable_Select(s);
    system->isSelecting = false;
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), nullptr);
    EXPECT_EQ(log.Count(), 0u) << "refused quietly, not by the system's error";
    // The same call succeeds once the flag is down, so it was the flag that stopped the first one.
    UI::Selectable_Select(s);
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), M::Component_get_gameObject(s));
}

TEST_F(SelectableTest, TheEnabledListFollowsEnableAndDisable)
{
    // One list shared by all selectables, and the getter returns the list itself, so this pointer
    // sees later changes. Sizes are compared with the count taken here, not with zero.
    QuarnList* list = UI::Selectable_get_enabledSelectables();
    const int32_t before = list->size;
    UI::Selectable* first = MakeSelectable("First");
    UI::Selectable* second = MakeSelectable("Second");
    ASSERT_EQ(list->size, before + 2);
    EXPECT_EQ(QuarnListGet<UI::Selectable*>(list, before), first);
    NativeComponent(first).SetEnabled(false);
    EXPECT_EQ(list->size, before + 1);
    // Second has moved up into the freed index, so removal leaves no gap.
    EXPECT_EQ(QuarnListGet<UI::Selectable*>(list, before), second);
}

// ---- the stored layout ----

TEST_F(SelectableTest, TheStoredFieldsAndTheRecordsInsideThemAreAllWritten)
{
    UI::Selectable* s = MakeSelectable("Stored");
    TypeTree tree;
    sertest::BuildScriptTypeTree(s, tree);
    std::string top;
    // Starts at 1 to pass over the root node; the level test then keeps the direct fields and
    // drops what is nested inside the records.
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (it.GetNode().m_Level != 1)
            continue;
        top += std::string(it.Name()) + " " + std::to_string(it.GetNode().m_ByteSize) + "\n";
    }
    // The value records have every field stored (their sizes), the triggers four strings.
    EXPECT_EQ(top, "m_Navigation 52\nm_Transition 4\nm_Colors 72\nm_SpriteState 36\nm_AnimationTriggers -1\n"
                   "m_Interactable 1\nm_TargetGraphic 12\n");
}

TEST_F(SelectableTest, ScenesStoredUnderTheFormerNamesLoadIntoTheFields)
{
    // Has to come before the read, which relies on the registered names to find the field for an
    // old one.
    RegisterScriptingFormerFieldNames({GetOrvexEngineUIImage()});
    UI::Selectable* source = MakeSelectable("Former");
    // The values differ from the defaults, such as Explicit against Automatic and 0.5 against 0.1,
    // so a field that was not matched would keep its default and fail the check.
    source->m_Navigation.m_Mode = UI::NavigationMode::Explicit;
    source->m_Transition = UI::TransitionKind::SpriteSwap;
    source->m_Colors.m_HighlightedColor = M::Color{0.25f, 0.5f, 0.75f, 1};
    source->m_Colors.m_FadeDuration = 0.5f;
    source->m_AnimationTriggers->m_HighlightedTrigger = quarn_string_new("Lit");
    // The bytes are written in today's layout and carry no field names; those are in the type tree
    // alone. Renaming nodes there is enough to make the data look like a scene stored under the
    // former names.
    const std::vector<uint8_t> bytes = sertest::Write(source);
    TypeTree tree;
    sertest::BuildScriptTypeTree(source, tree);
    const std::vector<std::pair<std::string, const char*>> renames = {
        {"m_Navigation", "navigation"},         {"m_Mode", "mode"},
        {"m_Transition", "transition"},         {"m_Colors", "colors"},
        {"m_HighlightedColor", "m_SelectedColor"}, {"m_FadeDuration", "fadeDuration"},
        {"m_AnimationTriggers", "animationTriggers"}, {"m_HighlightedTrigger", "highlightedTrigger"}};
    size_t renamed = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        // Compared with every node, nested ones included, since m_Mode, m_HighlightedColor and
        // others sit inside the records.
        for (const auto& [current, former] : renames)
            if (current == it.Name())
            {
                tree.SetFieldName(it, former);
                ++renamed;
            }
    }
    // A current name that is not in the tree would leave the count short, and the test would stop
    // here instead of reading data that was not fully renamed.
    ASSERT_EQ(renamed, renames.size());
    UI::Selectable* loaded = MakeSelectable("Loaded", 300);
    ASSERT_TRUE(sertest::SafeReadScriptObject(loaded, tree, bytes));
    EXPECT_EQ(loaded->m_Navigation.m_Mode, UI::NavigationMode::Explicit);
    EXPECT_EQ(loaded->m_Transition, UI::TransitionKind::SpriteSwap);
    EXPECT_EQ(Channels(loaded->m_Colors.m_HighlightedColor), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(loaded->m_Colors.m_FadeDuration, 0.5f);
    EXPECT_EQ(TextOf(loaded->m_AnimationTriggers->m_HighlightedTrigger), "Lit");
}

TEST_F(SelectableTest, AControlReplacesAHandlerAndTheReceiverCallsItsVersion)
{
    GameObject& go = MakeUIObject("Control", 100, 100, m_CanvasObject);
    AddGraphic(go);
    // Created from the test class registered in DeclareSelectableProbes, but handled through the
    // base type, as the toolkit itself would see it.
    auto* control = Wrapper<UI::Selectable>(AddToolkitComponent(go, TestClass("CountingSelectable")));
    EXPECT_EQ(UI::Selectable_get_navigation(control).m_Mode, UI::NavigationMode::Automatic) << "the base defaults";
    control->isPointerInside = true;
    // The call log is shared, so earlier entries are dropped before the one press that is
    // measured.
    ReceiverCalls().clear();
    UI::DispatchEvent<UI::IPointerDownReceiver>(Managed(go), PointerRecord(&go),
                                                UI::EventDispatch_get_pointerDownFunctor());
    // Exactly one entry: the receiver ran the replacement once, and the base call inside it did
    // not come back through the override.
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"control down"}));
    EXPECT_EQ(UI::Selectable_get_currentSelectionState(control), State::Pressed) << "the base ran";
}

// ---- PropertySetter ----

TEST_F(SelectableTest, PropertySetterComparesByEachKindsEquality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float value = nan;
    // By the == operator NaN differs from itself, which would report a change on every call. The
    // setter counts two NaNs as equal and returns false.
    EXPECT_FALSE(UI::PropertySetter_SetValueIfChanged(&value, nan));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(UI::PropertySetter_SetValueIfChanged(&value, 2.0f));
    EXPECT_EQ(value, 2.0f);

    M::Color color{0.5f, 0.5f, 0.5f, 1};
    EXPECT_FALSE(UI::PropertySetter_SetColorIfChanged(&color, M::Color{0.5f, 0.5f, 0.5f, 1}));
    // Only alpha differs, so alpha takes part in the comparison.
    EXPECT_TRUE(UI::PropertySetter_SetColorIfChanged(&color, M::Color{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(color.a, 0.5f);

    M::GameObject* none = nullptr;
    EXPECT_FALSE(UI::PropertySetter_SetReferenceIfChanged(&none, static_cast<M::GameObject*>(nullptr)));
    M::GameObject* current = Managed(MakeObject("Current"));
    // A separate variable, because the setter writes through the pointer it is given; current must
    // keep its object for the destruction below.
    M::GameObject* same = current;
    EXPECT_FALSE(UI::PropertySetter_SetReferenceIfChanged(&same, current));
    M::GameObject* other = Managed(MakeObject("Other"));
    EXPECT_TRUE(UI::PropertySetter_SetReferenceIfChanged(&same, other));
    EXPECT_EQ(same, other);
    // Destroys the native object while the managed wrapper stays, so current is a non-null pointer
    // to an object that counts as none.
    DestroyObjectImmediate(Object::IDToPointer(M::Object_GetInstanceID(current)));
    M::GameObject* destroyed = current;
    EXPECT_FALSE(UI::PropertySetter_SetReferenceIfChanged(&destroyed, static_cast<M::GameObject*>(nullptr)))
        << "a destroyed object equals none";
    // Equal means no write: the variable still holds the old wrapper and was not replaced by null.
    EXPECT_EQ(destroyed, current) << "nothing assigned";
    EXPECT_TRUE(UI::PropertySetter_SetReferenceIfChanged(&none, other));
}
} // namespace

// Outside the anonymous namespace so that it can be called from elsewhere. It must run before the
// tests that look CountingSelectable up by name.
void DeclareSelectableProbes(QuarnImage* tests)
{
    // The parent gives the class the selectable's fields and receivers; declaring a virtual method
    // under the base's name, HandlePointerDown, is what puts the replacement in its place. The
    // constructor needs its special-name flags to be recognised as one.
    QuarnDeclareClass<CountingSelectable>(tests, "Tests", "CountingSelectable")
        .Parent(QuarnClassOf<UI::Selectable>)
        .Method(".ctor", &CountingSelectable_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("HandlePointerDown", &CountingSelectable_HandlePointerDown);
}
