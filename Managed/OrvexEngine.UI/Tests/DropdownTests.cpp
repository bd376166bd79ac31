// The dropdown of the standard control factory on a real 640 x 480 overlay canvas, driven by
// scripted touches through the touch module: the shown value, the index rules, opening and
// the flips that keep the list on the canvas, the blocker, item selection, template checks,
// a missing option list, and the list destroyed once its fade has run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/StandardControlFactory.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/TouchInputModule.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/InputModuleWorld.h"
#include "Managed/OrvexEngine.UI/Tests/VirtualFrames.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

// Selections reported by the dropdowns, in order. The list is a function-local static, so that the
// plain function used as listener can reach it; it outlives each test, and SetUp has to empty it.
std::vector<int32_t>& Raised()
{
    static std::vector<int32_t> s_Raised;
    return s_Raised;
}
// The listener delegate is built from a bare function pointer and carries no captured state, so
// the selected index goes into the shared list.
void SeeSelection(int32_t index)
{
    Raised().push_back(index);
}

// A test calls MakeDropdown, then Open, then taps or calls the dropdown, and then Settle. Time
// passes only inside Step, so fades and delayed destruction advance by the same amounts on every
// run. Objects made by a test go into m_Owned by instance id.
class DropdownTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        m_Frames.Start();
        m_Input = static_cast<InputManager*>(
            Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The input manager is both registered in the manager table and held in m_Input, because
        // Step drives it directly. TearDown has to undo both.
        SetManagerByIndex(ManagerContext::kInputManager, m_Input);
        SetTouchInputServices(&m_Services);
        ResetTouchSlots();
        GameObject& events = MakeObject("Events");
        // An id is recorded rather than a pointer because a test may destroy the object itself;
        // IDToPointer then gives null for that id.
        m_Owned.push_back(events.GetInstanceID());
        m_System = AddEventSystem(events);
        auto* module =
            Wrapper<UI::TouchInputModule>(AddToolkitComponent(events, QuarnClassOf<UI::TouchInputModule>));
        module->forceModuleActive = true;
        MakeCanvas(m_Canvas);
        Raised().clear();
    }
    void TearDown() override
    {
        CanvasWorldTest::TearDown();
        ResetTouchSlots();
        // The service pointer refers to a member of this fixture, so it must be withdrawn before
        // the fixture goes away.
        SetTouchInputServices(nullptr);
        // The slot is emptied before the manager is deleted, so the table never holds a pointer to
        // a deleted object.
        SetManagerByIndex(ManagerContext::kInputManager, nullptr);
        DeleteObject(m_Input);
        m_Frames.Stop();
    }

    /// The factory's dropdown under the canvas at an anchored position, reporting its event.
    UI::Dropdown* MakeDropdown(M::Vector2 position = {0, 100})
    {
        M::GameObject* root = UI::StandardControlFactory_CreateDropdown(UI::StandardControlSprites{});
        m_Owned.push_back(M::Object_GetInstanceID(root));
        UI::StandardControlFactory_SetParentAndAlign(root, Wrapper<M::GameObject>(*m_Canvas));
        // Parenting comes first because an anchored position is measured against the parent's
        // rect. Positive x is to the right and positive y is up: the tests use 230 for the right
        // edge and -220 for the bottom.
        M::RectTransform_set_anchoredPosition(RectOfManaged(root), position);
        auto* dropdown = M::GameObject_GetComponent<UI::Dropdown>(root);
        E::SerializableEvent_AddListener<int32_t>(
            dropdown->m_OnValueChanged,
            static_cast<E::EventAction<int32_t>*>(quarn_delegate_new_native(
                E::EventActionClass<int32_t>(), reinterpret_cast<QuarnMethodPointer>(&SeeSelection))));
        return dropdown;
    }
    static M::RectTransform* RectOfManaged(M::GameObject* go)
    {
        return static_cast<M::RectTransform*>(M::GameObject_get_transform(go));
    }
    static M::RectTransform* ListRect(UI::Dropdown* d) { return RectOfManaged(d->m_Dropdown); }
    static int32_t ItemCount(UI::Dropdown* d) { return quarn_list_count(d->m_Items); }
    static std::string Caption(UI::Dropdown* d) { return TextOf(UI::Text_get_text(d->m_CaptionText)); }

    /// The centre of a rect transform on the screen (overlay canvas: world is screen).
    static M::Vector2 ScreenCentre(M::RectTransform* rect)
    {
        // GetWorldCorners fills the array in turn around the rect, from the bottom left, so
        // entries 0 and 2 lie on a diagonal and their mean is the centre. Corners (10, 20) and
        // (30, 60) give (20, 40).
        QuarnArray* corners = quarn_array_new(QuarnClassOf<M::Vector3>, 4);
        M::RectTransform_GetWorldCorners(rect, corners);
        const M::Vector3* c = corners->Data<M::Vector3>();
        return M::Vector2{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    }
    /// A tap at a screen point (y up): down in the next frame, up in the one after.
    void Tap(M::Vector2 at)
    {
        char lines[128];
        // The script counts y from the top and the caller from the bottom, hence 480 - y. A tap at
        // (20, 20) becomes "began 20 460" in frame 0 and "ended 20 460" in frame 1, both for touch
        // id 1 so that they form one press.
        std::snprintf(lines, sizeof lines, "0 t 1 began %g %g\n1 t 1 ended %g %g\n", at.x, 480 - at.y, at.x,
                      480 - at.y);
        // The frame numbers in the script are relative to m_Frame, so a tap can be made at any
        // point of a test. The two steps below play its two lines, and the release has been
        // handled when Tap returns.
        m_Touches.Script(lines, m_Frame);
        Step();
        Step();
    }
    /// One player frame: touches, time, input, the event system, coroutines, the canvases.
    void Step(double dt = 0.05)
    {
        // The order matters. The clock moves first because the scripted touches and the time
        // manager both work from it. Touches are delivered before ProcessInput, and the event
        // system runs before ResetInputFrame, while this frame's input is still there. Delayed
        // calls come next, so the canvases are updated with what this frame's fade changed. The
        // frame number rises last, after Deliver has used it.
        m_Frames.clock.AdvanceBy(HostSecondsToNanoseconds(dt));
        m_Touches.Deliver(m_Frame);
        m_Frames.time->Update();
        m_Input->ProcessInput(float(dt));
        UI::EventSystem_Update(m_System);
        m_Input->ResetInputFrame();
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
        Frame();
        ++m_Frame;
    }
    void Open(UI::Dropdown* d)
    {
        // A frame runs first so that a dropdown just made or moved is laid out and known to its
        // canvas before its centre is worked out and tapped.
        Frame();
        Tap(ScreenCentre(RectOfManaged(M::Component_get_gameObject(d))));
        // ASSERT_FALSE returns from the enclosing function without a value, so Open has to stay
        // void.
        ASSERT_FALSE(UI::IsNullObject(d->m_Dropdown)) << "the tap opened no list";
    }
    /// Frames until the fade and the delayed destruction have run.
    void Settle()
    {
        for (int i = 0; i < 8; ++i)
            Step();
    }
    // The screen centre of item k, counted in option order. The list has to be open, since m_Items
    // holds the items of the open list only.
    static M::Vector2 Item(UI::Dropdown* d, int32_t k)
    {
        return ScreenCentre(QuarnListGet<UI::DropdownListItem*>(d->m_Items, k)->m_RectTransform);
    }

    GameObject* m_Canvas = nullptr;
    UI::EventSystem* m_System = nullptr;
    InputManager* m_Input = nullptr;
    VirtualFrames m_Frames;
    // The view and the frames stand above the services and the touches, which take their
    // addresses: members are built in the order of their declaration.
    HostView m_View{MakeHostRect(0, 0, 640, 480)};
    TestTouchServices m_Services{&m_View, 640, 480};
    ScriptedTouches m_Touches{&m_View, &m_Frames.clock};
    // The number of the frame the next Step will play. Tap uses it as the origin of its script.
    uint64_t m_Frame = 0;
};

TEST_F(DropdownTest, WithoutOptionsTheCaptionShowsTheEmptyOptionTheListOpensEmptyAndTheIndexStays)
{
    UI::Dropdown* d = MakeDropdown();
    GameObject& captionObject = MakeUIObject("Caption Image", 20, 20, m_Canvas);
    auto* image = Wrapper<UI::Image>(AddToolkitComponent(captionObject, QuarnClassOf<UI::Image>));
    M::Texture2D* texture = M::Texture2D_ctor(4, 4, M::kTextureFormatRGBA32, false);
    m_Owned.push_back(M::Object_GetInstanceID(texture));
    M::Sprite* sprite = M::Sprite_Create(texture, M::Rect{0, 0, 4, 4}, M::Vector2{0.5f, 0.5f}, 100, 0,
                                         M::kSpriteMeshTypeFullRect, M::Vector4{});
    m_Owned.push_back(M::Object_GetInstanceID(sprite));
    // Setting the image refreshes the shown value at once, so the image is switched off here
    // without a call to RefreshShownValue.
    UI::Dropdown_set_captionImage(d, image);
    EXPECT_FALSE(M::Behaviour_get_enabled(image)) << "the options have no images";

    UI::Dropdown_ClearOptions(d);
    // This adds to the option list behind the dropdown's back, so the caption changes only with
    // the explicit refresh that follows.
    QuarnListAdd<UI::DropdownOption*>(UI::Dropdown_get_options(d), UI::NewDropdownOption(nullptr, sprite));
    UI::Dropdown_RefreshShownValue(d);
    EXPECT_TRUE(M::Behaviour_get_enabled(image));
    EXPECT_EQ(UI::Image_get_sprite(image), sprite);
    EXPECT_EQ(Caption(d), "") << "a null text shows as empty";

    // ClearOptions, unlike the direct edit above, refreshes the caption itself: text and sprite
    // are gone with no further call.
    UI::Dropdown_ClearOptions(d);
    EXPECT_EQ(Caption(d), "");
    EXPECT_FALSE(M::Behaviour_get_enabled(image));
    EXPECT_EQ(UI::Image_get_sprite(image), nullptr);

    Open(d);
    EXPECT_EQ(ItemCount(d), 0);
    // With no options there is nothing to clamp to and the request is dropped. The index stays 0
    // and no event is raised, although a request that has to be clamped raises one when there are
    // options.
    UI::Dropdown_set_value(d, 2);
    EXPECT_EQ(UI::Dropdown_get_value(d), 0);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(DropdownTest, TheIndexIsClampedToTheOptionsAndOnlyAChangeRaisesTheEvent)
{
    // The index before the call, the one asked for, the one kept, and the events expected. With
    // the factory's three options the last index is 2, so a request for 7 is kept as 2.
    struct Case
    {
        int32_t start, set, stored;
        std::vector<int32_t> raised;
    };
    const Case cases[] = {
        {0, 7, 2, {2}},  // beyond the last: the last, raised with the stored index
        {1, 1, 1, {}},   // the current index: nothing
        {1, -4, 0, {0}}, // below the first: the first
        {2, 7, 2, {2}},  // clamped onto the current index still raises: the request differed
    };
    UI::Dropdown* d = MakeDropdown();
    for (const Case& c : cases)
    {
        // The start index is written to the field to avoid raising an event. The refresh then
        // brings the caption in line, so that the caption check below starts from a matching
        // state.
        d->m_Value = c.start;
        UI::Dropdown_RefreshShownValue(d);
        Raised().clear();
        UI::Dropdown_set_value(d, c.set);
        EXPECT_EQ(UI::Dropdown_get_value(d), c.stored) << c.start << " " << c.set;
        EXPECT_EQ(Raised(), c.raised) << c.start << " " << c.set;
        // The caption must match the index kept, not the one asked for: after a request for 7 it
        // shows option 2.
        EXPECT_EQ(Caption(d),
                  TextOf(QuarnListGet<UI::DropdownOption*>(UI::Dropdown_get_options(d), c.stored)->m_Text));
    }
}

TEST_F(DropdownTest, AListThatWouldLeaveTheCanvasIsMirroredOnThatAxis)
{
    // The position and template that decide whether the list fits, and the pivot and lower anchor
    // the open list must have. A flip on one axis exchanges 0 and 1 there and leaves the other
    // axis alone. At the bottom edge the pivot's y goes from 1 to 0 and the anchor's y from 0 to
    // 1; at the right edge the same happens to x, from pivot 0 and anchor 1.
    struct Case
    {
        const char* where;
        M::Vector2 position;
        bool sideways; ///< a template beside the dropdown, to its right
        M::Vector2 pivot, anchorMin;
    };
    const Case cases[] = {
        {"middle", {0, 100}, false, {0.5f, 1}, {0, 0}},
        {"bottom", {0, -220}, false, {0.5f, 0}, {0, 1}},
        {"beside, middle", {0, 100}, true, {0, 1}, {1, 0}},
        {"beside, right edge", {230, 100}, true, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        // Dropdowns of earlier cases stay under the canvas. The third case stands on the first
        // one's spot and takes the tap because a later sibling lies on top.
        UI::Dropdown* d = MakeDropdown(c.position);
        if (c.sideways)
        {
            // Both anchors sit on the dropdown's lower right corner, so the size is exactly the
            // sizeDelta, 200 by 150. With the pivot at the top left, the list hangs down and to
            // the right from that corner. The template is changed before Open, because the list is
            // a copy made when it opens.
            M::RectTransform_set_anchorMin(d->m_Template, M::Vector2{1, 0});
            M::RectTransform_set_anchorMax(d->m_Template, M::Vector2{1, 0});
            M::RectTransform_set_pivot(d->m_Template, M::Vector2{0, 1});
            M::RectTransform_set_sizeDelta(d->m_Template, M::Vector2{200, 150});
        }
        Open(d);
        const M::Vector2 pivot = M::RectTransform_get_pivot(ListRect(d));
        const M::Vector2 anchorMin = M::RectTransform_get_anchorMin(ListRect(d));
        EXPECT_EQ(pivot.x, c.pivot.x) << c.where;
        EXPECT_EQ(pivot.y, c.pivot.y) << c.where;
        EXPECT_EQ(anchorMin.x, c.anchorMin.x) << c.where;
        EXPECT_EQ(anchorMin.y, c.anchorMin.y) << c.where;
        // Mirroring reverses the sign of the offset on that axis as well, so the gap to the
        // dropdown stays the same size on the other side.
        if (c.pivot.y == 0)
            EXPECT_EQ(M::RectTransform_get_anchoredPosition(ListRect(d)).y, -2) << c.where;
        EXPECT_EQ(ItemCount(d), 3) << c.where;
        // The list and its blocker have to be gone before the next case, or its tap would land on
        // the blocker.
        UI::Dropdown_Hide(d);
        Settle();
    }
}

TEST_F(DropdownTest, TheOpenListSortsAboveItsBlockerAndATapOutsideHitsTheBlockerAndCloses)
{
    UI::Dropdown* d = MakeDropdown();
    Open(d);
    // The blocker lies one sorting step below the list, 29999 against 30000, so it catches taps
    // meant for the rest of the canvas but none meant for an item. Override sorting must be on,
    // since a nested canvas otherwise takes its order from its parent.
    auto* blockerCanvas = M::GameObject_GetComponent<M::Canvas>(d->m_Blocker);
    EXPECT_EQ(M::Canvas_get_sortingOrder(blockerCanvas), 29999);
    EXPECT_TRUE(M::Canvas_get_overrideSorting(blockerCanvas));
    EXPECT_EQ(M::Canvas_get_sortingOrder(M::GameObject_GetComponent<M::Canvas>(d->m_Dropdown)), 30000);
    EXPECT_EQ(M::Transform_get_parent(M::GameObject_get_transform(d->m_Blocker)),
              M::GameObject_get_transform(Wrapper<M::GameObject>(*m_Canvas)));
    // The shown option's item is on and selected; the items are in option order, linked.
    EXPECT_TRUE(UI::Toggle_get_isOn(QuarnListGet<UI::DropdownListItem*>(d->m_Items, 0)->m_Toggle));
    EXPECT_FALSE(UI::Toggle_get_isOn(QuarnListGet<UI::DropdownListItem*>(d->m_Items, 1)->m_Toggle));
    // The item's name is built from its index and its option's text, which ties the third item to
    // the third option.
    EXPECT_EQ(TextOf(M::Object_get_name(
                  M::Component_get_gameObject(QuarnListGet<UI::DropdownListItem*>(d->m_Items, 2)))),
              "Item 2: Third");
    EXPECT_GT(Item(d, 0).y, Item(d, 1).y) << "the first option on top";
    // Each item's parts are its own copies, not the template's.
    for (int32_t k = 0; k < ItemCount(d); ++k)
    {
        UI::DropdownListItem* item = QuarnListGet<UI::DropdownListItem*>(d->m_Items, k);
        M::Transform* own = M::Component_get_transform(item);
        // The toggle must sit on the item's own object, and the text and check mark directly below
        // it. A reference still pointing into the template would have another parent, and a change
        // to one item would then show elsewhere.
        EXPECT_EQ(M::Component_get_transform(item->m_Toggle), own) << k;
        EXPECT_EQ(M::Transform_get_parent(M::Component_get_transform(item->m_Text)), own) << k;
        EXPECT_EQ(M::Transform_get_parent(M::Component_get_transform(item->m_Toggle->graphic)), own) << k;
    }

    // The id is taken while the blocker exists; after the tap it is the means to ask whether the
    // native object is gone.
    const int blockerID = M::Object_GetInstanceID(d->m_Blocker);
    // The point is near the lower left corner of the screen, away from both the dropdown and its
    // list, so the blocker is the topmost thing hit.
    Tap(M::Vector2{20, 20});
    EXPECT_EQ(Object::IDToPointer(blockerID), nullptr) << "the blocker goes at once";
    EXPECT_TRUE(UI::IsNullObject(d->m_Blocker));
    EXPECT_FALSE(UI::IsNullObject(d->m_Dropdown)) << "the list fades out first";
    Settle();
    EXPECT_TRUE(UI::IsNullObject(d->m_Dropdown));
    EXPECT_TRUE(Raised().empty());
}

TEST_F(DropdownTest, TappingAnItemSelectsItAndTheSelectedOneClosesWithoutAnEvent)
{
    UI::Dropdown* d = MakeDropdown();
    Open(d);
    // Index 0 is already the shown value. Tapping its item closes the list but changes nothing, so
    // no event is due.
    Tap(Item(d, 0));
    EXPECT_TRUE(Raised().empty());
    EXPECT_TRUE(UI::IsNullObject(d->m_Blocker));
    Settle();
    EXPECT_TRUE(UI::IsNullObject(d->m_Dropdown));

    Open(d);
    Tap(Item(d, 2));
    // The first round raised nothing, so the record needs no clearing and must hold exactly this
    // one selection.
    EXPECT_EQ(Raised(), std::vector<int32_t>{2});
    EXPECT_EQ(UI::Dropdown_get_value(d), 2);
    EXPECT_EQ(Caption(d), "Third");
    Settle();

    // Pointer enter selects an item; cancel on it closes the list through the dropdown.
    Open(d);
    M::GameObject* item = M::Component_get_gameObject(QuarnListGet<UI::DropdownListItem*>(d->m_Items, 1));
    // Enter and cancel are dispatched straight to the item, because the scripted taps produce
    // neither a hover nor a cancel.
    UI::DispatchEvent<UI::IPointerEnterReceiver>(item, UI::NewPointerEventRecord(m_System),
                                                 UI::EventDispatch_get_pointerEnterFunctor());
    EXPECT_EQ(UI::EventSystem_get_currentSelection(m_System), item);
    UI::DispatchEvent<UI::ICancelReceiver>(item, UI::NewSystemEventRecord(m_System),
                                           UI::EventDispatch_get_cancelFunctor());
    EXPECT_TRUE(UI::IsNullObject(d->m_Blocker));
    // Selection returns from the item, which is about to be destroyed, to the dropdown, and the
    // value chosen before is kept.
    EXPECT_EQ(UI::EventSystem_get_currentSelection(m_System), M::Component_get_gameObject(d));
    EXPECT_EQ(UI::Dropdown_get_value(d), 2);
}

TEST_F(DropdownTest, AMalformedTemplateLogsOneErrorStaysInactiveAndOpensNothing)
{
    // Each case breaks a sound dropdown in one way and names a part of the error expected when it
    // is tapped.
    struct Case
    {
        const char* fault;
        std::function<void(UI::Dropdown*)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"no item toggle",
         [](UI::Dropdown* d) {
             // The search includes inactive objects because the template is inactive while closed.
             // Immediate destruction makes the toggle missing by the time of the tap.
             M::Object_DestroyImmediate(M::Component_GetComponentInChildren<UI::Toggle>(d->m_Template, true));
         },
         "needs a child object with a Toggle"},
        {"item text outside the item",
         [](UI::Dropdown* d) { UI::Dropdown_set_itemText(d, d->m_CaptionText); },
         "item text must be on the item Toggle"},
        {"no template", [](UI::Dropdown* d) { UI::Dropdown_set_template(d, nullptr); }, "no list template"},
    };
    for (const Case& c : cases)
    {
        UI::Dropdown* d = MakeDropdown();
        // Kept before the spoiling, since the last case sets the dropdown's template to null and
        // the object is still checked afterwards.
        M::RectTransform* templateRect = d->m_Template;
        c.spoil(d);
        Frame();
        // The capture starts after the spoiling and the frame, so that only lines logged by the
        // tap are counted, and each case counts from zero.
        LogCapture log;
        Tap(ScreenCentre(RectOfManaged(M::Component_get_gameObject(d))));
        ASSERT_EQ(log.Count(), 1u) << c.fault;
        EXPECT_TRUE(log.Contains(c.message)) << c.fault << ": " << log.Get()[0];
        EXPECT_FALSE(M::GameObject_get_activeSelf(M::Component_get_gameObject(templateRect))) << c.fault;
        EXPECT_TRUE(UI::IsNullObject(d->m_Dropdown)) << c.fault;
        EXPECT_TRUE(UI::IsNullObject(d->m_Blocker)) << c.fault;
        // Every case uses the same position. Removing this dropdown leaves the next one alone
        // under the tap.
        M::Object_DestroyImmediate(M::Component_get_gameObject(d));
    }
}

TEST_F(DropdownTest, WithoutAnOptionListEveryOptionOperationRaisesNullReference)
{
    UI::Dropdown* d = MakeDropdown();
    d->m_Options = nullptr;
    // The operations are stored and run one at a time, so that an exception from one does not keep
    // the others from being tried.
    const std::function<void()> operations[] = {
        [&] { UI::Dropdown_set_value(d, 1); }, [&] { UI::Dropdown_RefreshShownValue(d); },
        [&] { UI::Dropdown_get_options(d); },  [&] { UI::Dropdown_ClearOptions(d); },
        [&] { UI::Dropdown_Show(d); },
    };
    int index = 0;
    for (const auto& operation : operations)
    {
        // Null until something is caught, so an operation that raises nothing fails the comparison
        // just like one that raises another class.
        QuarnClass* raised = nullptr;
        try
        {
            operation();
        }
        catch (const QuarnExceptionWrapper& e)
        {
            raised = quarn_object_class(e.GetException());
        }
        EXPECT_EQ(raised, quarn_corlib().nullReferenceExceptionClass) << "operation " << index++;
    }
    EXPECT_TRUE(UI::IsNullObject(d->m_Dropdown)) << "nothing opened on the way";
}

/// Objects of the class the walk from root reaches; with a null root, from every static.
int ReachableOf(QuarnObject* root, QuarnClass* klass)
{
    int found = 0;
    // The lambda captures nothing and gets the counter through the user pointer. It may receive
    // several objects in one call, hence the addition of count.
    QuarnLivenessState* state = quarn_liveness_begin(
        klass, 16, [](QuarnObject**, int count, void* user) { *static_cast<int*>(user) += count; }, &found,
        nullptr, nullptr);
    if (root)
        quarn_liveness_from_root(root, state);
    else
        quarn_liveness_from_statics(state);
    // The walk's state is released on both paths, and the total is read only after that.
    quarn_liveness_end(state);
    return found;
}

TEST_F(DropdownTest, AfterTheFadeTheListAndBlockerAreDestroyedAndNothingOfThemStaysReachable)
{
    UI::Dropdown* d = MakeDropdown();
    Open(d);
    // Both ids are taken while the objects live, because the fields are cleared on closing and
    // could no longer lead to them.
    const int listID = M::Object_GetInstanceID(d->m_Dropdown);
    const int blockerID = M::Object_GetInstanceID(d->m_Blocker);
    EXPECT_EQ(ReachableOf(d, QuarnClassOf<UI::DropdownListItem>), 3);
    // A lower bound, as other enabled toggles may be reachable too; from the dropdown itself
    // exactly its three items are expected.
    EXPECT_GE(ReachableOf(nullptr, QuarnClassOf<UI::Toggle>), 3) << "the enabled selectables hold the open items";
    auto* group = M::GameObject_GetComponent<M::CanvasGroup>(d->m_Dropdown);
    Settle();
    EXPECT_EQ(M::CanvasGroup_get_alpha(group), 1.0f) << "faded in";

    // One step of 0.05 s is enough to start the fade but not to finish it: alpha has dropped, yet
    // the list object still exists. The group may be read only up to this stage, as it is
    // destroyed with the list.
    UI::Dropdown_Hide(d);
    Step();
    EXPECT_LT(M::CanvasGroup_get_alpha(group), 1.0f) << "fading out";
    EXPECT_NE(Object::IDToPointer(listID), nullptr);
    Settle();
    EXPECT_EQ(Object::IDToPointer(listID), nullptr);
    EXPECT_EQ(Object::IDToPointer(blockerID), nullptr);
    // Compared with a plain null and not through IsNullObject, which also accepts a destroyed
    // object. A field still holding the dead wrapper would keep it, and what it refers to,
    // reachable.
    EXPECT_EQ(d->m_Dropdown, nullptr);
    EXPECT_EQ(ItemCount(d), 0);
    // Both walks must find none: one shows that the dropdown let go of its items, the other that
    // no static registration still holds them.
    for (QuarnClass* klass : {QuarnClassOf<UI::DropdownListItem>, QuarnClassOf<UI::Toggle>,
                              QuarnClassOf<UI::DropdownItemListener>, QuarnClassOf<M::CanvasGroup>})
    {
        EXPECT_EQ(ReachableOf(d, klass), 0) << quarn_class_name(klass);
        EXPECT_EQ(ReachableOf(nullptr, klass), 0) << "from the statics: " << quarn_class_name(klass);
    }
    // A second open works once the first list is gone.
    Open(d);
    EXPECT_EQ(ItemCount(d), 3);
}
} // namespace

namespace
{
TEST_F(DropdownTest, CopiesKeepTheReferencesBetweenTheirScriptComponentsWhicheverWasAddedFirst)
{
    // The graphic is added before the toggle in one round and after it in the other, so the copy
    // has to resolve the reference whichever component was created first.
    for (const bool toggleFirst : {true, false})
    {
        GameObject& item = MakeUIObject("Item", 20, 20, m_Canvas);
        GameObject& mark = MakeUIObject("Mark", 20, 20, &item);
        UI::Graphic* graphic = toggleFirst ? nullptr : AddGraphic(mark);
        auto* toggle = Wrapper<UI::Toggle>(AddToolkitComponent(item, QuarnClassOf<UI::Toggle>));
        if (toggleFirst)
            graphic = AddGraphic(mark);
        toggle->graphic = graphic;
        // Instantiating a component copies its whole object with the child, and returns the
        // matching component of the copy.
        auto* copy = M::Object_Instantiate<UI::Toggle>(toggle);
        m_Owned.push_back(M::Object_GetInstanceID(M::Component_get_gameObject(copy)));
        ASSERT_FALSE(UI::IsNullObject(copy->graphic)) << toggleFirst;
        // The copied reference must lead to the copy's own child. Had the value merely been
        // carried over, both toggles would drive the original's mark.
        EXPECT_NE(copy->graphic, graphic) << toggleFirst;
        EXPECT_EQ(M::Transform_get_parent(M::Component_get_transform(copy->graphic)), M::Component_get_transform(copy))
            << toggleFirst;
    }
}
} // namespace
