// The immediate-mode GUI's managed half over recording natives: the layout engine and its passes,
// the entry points the native module calls around OnGUI, events, styles and skins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUIContent.h"
#include "Managed/OrvexEngine/GUILayoutCache.h"
#include "Managed/OrvexEngine/GUILayoutConstraint.h"
#include "Managed/OrvexEngine/GUILayoutScrollStack.h"
#include "Managed/OrvexEngine/GUILayoutStack.h"
#include "Managed/OrvexEngine/GUILayoutUtility.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/GUIStyleState.h"
#include "Managed/OrvexEngine/GUIUtility.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/Tests/GUIFakeNatives.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"

namespace M = OrvexEngine;

namespace
{
// Tests the managed half of the immediate-mode GUI against fake natives. A world object supplies
// the screen, time, control and window values and records what the managed code does in return,
// such as draws, pass exits and window moves. The fixture resets that world and makes a layout
// event current before each test, while the probe classes and the default skin are made once and
// reused. Layout tests settle widths before heights; pass tests begin a pass, add items to the
// selected cache's top stack, end the pass and read the rectangles back.
struct DerivedExit : M::GUIExitException
{
};
// Has no state of its own: only its class, its method and that method's attributes are looked up
// through reflection.
struct TargetProbe : QuarnObject
{
};
void ProbeOnGUI(TargetProbe*) {}
// The two attribute initialisers set different masks so that a test can tell which of two
// attributes on one method was read.
void MaskOf4(QuarnObject* a) { static_cast<M::GUITargetAttribute*>(a)->displayMask = 4; }
void MaskOf2(QuarnObject* a) { static_cast<M::GUITargetAttribute*>(a)->displayMask = 2; }

void DeclareProbes()
{
    // The static's initialiser runs on the first call only, so calling this from every SetUp
    // declares the classes once.
    static const bool s_Declared = [] {
        QuarnImage* image = GetManagedTestWorld().probes;
        // A subclass of the exit exception, used to show that the check for that exception
        // compares the exact class.
        QuarnDeclareClass<DerivedExit>(image, "Tests", "DerivedExit").Parent(QuarnClassOf<M::GUIExitException>);
        // OnGUI is declared private, so a lookup must also see non-public methods. The order of
        // the two attributes matters: the mask of 4 is attached first and is the one expected
        // back.
        QuarnDeclareClass<TargetProbe>(image, "Tests", "TargetProbe")
            .Method("OnGUI", &ProbeOnGUI, kQuarnMethodPrivate)
            .MemberAttribute(QuarnClassOf<M::GUITargetAttribute>, &MaskOf4)
            .MemberAttribute(QuarnClassOf<M::GUITargetAttribute>, &MaskOf2);
        return true;
    }();
    (void)s_Declared;
}

class GUIApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first because everything after it, including the event set at the end,
        // works on the fake world's state.
        world = &ResetFakeGUIWorld();
        DeclareProbes();
        if (!world->defaultSkin)
        {
            // Made only when the world has none, so one skin serves many tests, and a change to it
            // can be seen by later ones.
            world->defaultSkin = NewSkin();
            // The handle keeps the collector from reclaiming the skin while the test's native
            // memory refers to it; it is not released here.
            quarn_gc_handle_new(world->defaultSkin, false);
        }
        SetEvent(M::kEventLayout);
    }

    static M::GUISkin* NewSkin()
    {
        // Only the address is used: a non-null cached pointer makes the skin count as alive, and
        // nulling it later plays a destroyed skin. Instance IDs count up from 1000, so no two
        // skins made here share one.
        static int s_Native;
        static int32_t s_NextID = 1000;
        M::GUISkin* skin = M::GUISkin_new();
        skin->m_CachedPtr.value = &s_Native;
        skin->m_InstanceID = s_NextID++;
        return skin;
    }
    // The four values are left, right, top and bottom. A padding of {3, 5, 7, 11} therefore adds 3
    // + 5 = 8 to a width and 7 + 11 = 18 to a height.
    static M::GUIStyle* Style(RectOffsetRecord margin = {}, RectOffsetRecord padding = {})
    {
        M::GUIStyle* style = M::GUIStyle_new();
        FakeOf(style).offsets[M::kOffsetMargin] = margin;
        FakeOf(style).offsets[M::kOffsetPadding] = padding;
        return style;
    }
    static M::GUILayoutItem* Item(float minW, float maxW, float minH, float maxH, M::GUIStyle* style = nullptr)
    {
        return M::GUILayoutItem_new(minW, maxW, minH, maxH, style);
    }
    // Without a style the stack keeps the one its constructor gave it. A given style goes through
    // the setter rather than straight into the field, so whatever the setter derives from it is
    // applied.
    static M::GUILayoutStack* Stack(bool vertical, M::GUIStyle* style = nullptr)
    {
        M::GUILayoutStack* stack = M::GUILayoutStack_new();
        stack->isVertical = vertical;
        if (style)
            M::GUILayoutItem_set_style(stack, style);
        return stack;
    }
    // Constraint lists reach the layout code as managed arrays, so the C++ list is copied into one
    // of the right element class, in the same order.
    static QuarnArray* Constraints(std::initializer_list<M::GUILayoutConstraint*> list)
    {
        QuarnArray* a = quarn_array_new(QuarnClassOf<M::GUILayoutConstraint>, int32_t(list.size()));
        int32_t i = 0;
        for (M::GUILayoutConstraint* c : list)
            a->Data<M::GUILayoutConstraint*>()[i++] = c;
        return a;
    }
    static M::GUILayoutConstraint* FloatConstraint(int32_t kind, float v)
    {
        // The value is boxed as a single because the constraint is untyped until applied; a box of
        // another class is refused then, not here.
        return M::GUILayoutConstraint_new(kind, quarn_value_box(quarn_corlib().singleClass, &v));
    }
    static void SetEvent(int32_t type)
    {
        // An event must be current before its fake record can be reached, so the master event is
        // made current first and its type set afterwards.
        M::Event_Internal_MakeMasterEventCurrent(0);
        FakeEventOf(M::Event_get_current()).type = type;
    }
    // Each Set step uses the minimum, maximum and stretch found by the Calc step before it. Widths
    // are finished before heights begin, because a height may depend on the width given, as with a
    // word-wrapping style.
    static void Lay(M::GUILayoutItem* root, float width, float height)
    {
        M::GUILayoutItem_CalcWidth(root);
        M::GUILayoutItem_SetHorizontal(root, 0, width);
        M::GUILayoutItem_CalcHeight(root);
        M::GUILayoutItem_SetVertical(root, 0, height);
    }
    // Finds a method by name as native code does. The null instance limits this to static methods,
    // and args holds pointers to the values, not the values.
    static QuarnObject* Invoke(const char* klass, const char* method, void** args)
    {
        const QuarnMethod* m = FindScriptingMethod("OrvexEngine.dll", "OrvexEngine", klass, method).method;
        EXPECT_NE(m, nullptr) << klass << "." << method;
        QuarnException* e = nullptr;
        QuarnObject* result = quarn_invoke(m, nullptr, args, &e);
        // The invoke hands an exception back as a pointer. Raising it again lets it reach the test
        // instead of being lost.
        if (e)
            quarn_raise_exception(e);
        return result;
    }

    FakeGUIWorld* world = nullptr;
};

// ---- layout items and stacks ----

TEST_F(GUIApiTest, AStackWithoutChildrenTakesItsPaddingAndKeepsItsStretch)
{
    // With nothing inside, the minimum and maximum are both the padding: 3 + 5 = 8 across and 7 +
    // 11 = 18 down. The stretch values set by hand survive because there are no children to take
    // others from.
    M::GUILayoutStack* stack = Stack(true, Style({}, {3, 5, 7, 11}));
    stack->stretchWidth = 2;
    stack->stretchHeight = 3;
    M::GUILayoutItem_CalcWidth(stack);
    M::GUILayoutItem_CalcHeight(stack);
    EXPECT_EQ(stack->minWidth, 8);
    EXPECT_EQ(stack->maxWidth, 8);
    EXPECT_EQ(stack->minHeight, 18);
    EXPECT_EQ(stack->maxHeight, 18);
    EXPECT_EQ(stack->stretchWidth, 2);
    EXPECT_EQ(stack->stretchHeight, 3);
}

TEST_F(GUIApiTest, NeighbouringMarginsCollapseToTheLarger)
{
    M::GUILayoutStack* row = Stack(false);
    M::GUILayoutItem* a = Item(10, 10, 5, 5, Style({7, 4, 0, 0}));
    M::GUILayoutItem* b = Item(10, 10, 5, 5, Style({10, 2, 0, 0}));
    M::GUILayoutStack_Add(row, a);
    M::GUILayoutStack_Add(row, b);
    Lay(row, 100, 20);
    // Between the items only the larger of 4 and 10 counts, so the row needs 10 + 10 + 10 = 30 and
    // not 34.
    EXPECT_EQ(row->m_ChildMinWidth, 30);
    EXPECT_EQ(b->rect.m_XMin - (a->rect.m_XMin + a->rect.m_Width), 10);
    // The outer margins are the row's own, reported to its parent.
    M::RectOffset* margin = M::GUILayoutItem_get_margin(row);
    EXPECT_EQ(M::RectOffset_get_left(margin), 7);
    EXPECT_EQ(M::RectOffset_get_right(margin), 2);
}

TEST_F(GUIApiTest, AConstraintOnOneAxisMakesTheOtherAxisTakeTheChildMargins)
{
    struct Case
    {
        M::GUILayoutConstraint* constraint;
        float minWidth, minHeight;
        int32_t ownLeft, ownTop;
    };
    const Case cases[] = {
        // A width constraint: heights take the top and bottom margins, left and right stay outside.
        {M::GUILayoutConstraint_Width(40), 40, 10 + 5 + 6, 3, 0},
        // A height constraint: the other way round.
        {M::GUILayoutConstraint_Height(30), 20 + 3 + 4, 30, 0, 5},
    };
    // The constraint must be in place before the Calc steps, since it decides where the margins
    // go. With a height of 30 the width becomes 20 + 3 + 4 = 27, and the stack reports a left
    // margin of 0 because that margin is now inside it; the top margin of 5 stays outside.
    for (const Case& c : cases)
    {
        M::GUILayoutStack* column = Stack(true);
        M::GUILayoutStack_Add(column, Item(20, 20, 10, 10, Style({3, 4, 5, 6})));
        M::GUILayoutItem_ApplyConstraints(column, Constraints({c.constraint}));
        M::GUILayoutItem_CalcWidth(column);
        M::GUILayoutItem_CalcHeight(column);
        M::RectOffset* own = M::GUILayoutItem_get_margin(column);
        EXPECT_EQ(column->minWidth, c.minWidth);
        EXPECT_EQ(column->minHeight, c.minHeight);
        EXPECT_EQ(M::RectOffset_get_left(own), c.ownLeft);
        EXPECT_EQ(M::RectOffset_get_top(own), c.ownTop);
    }
}

TEST_F(GUIApiTest, PositionsAndSizesAreRoundedHalvesToEvenButTheAdvanceIsNot)
{
    const struct
    {
        float x, placed;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {1.25f, 1}};
    for (const auto& c : cases)
    {
        M::GUILayoutStack* row = Stack(false);
        M::GUILayoutItem* item = Item(5, 5, 5, 5);
        M::GUILayoutStack_Add(row, item);
        M::GUILayoutItem_CalcWidth(row);
        // 2.5 goes down to 2 while 3.5 goes up to 4, which separates rounding to even from
        // rounding halves up. 1.25 is no half and simply goes to the nearest, 1.
        M::GUILayoutItem_SetHorizontal(row, c.x, 5);
        EXPECT_EQ(item->rect.m_XMin, c.placed) << c.x;
    }
    // Three items 1.5 wide: each is 2 wide, the third starts at 3, not at 4.
    M::GUILayoutStack* row = Stack(false);
    M::GUILayoutItem* items[3];
    for (M::GUILayoutItem*& item : items)
        M::GUILayoutStack_Add(row, item = Item(1.5f, 1.5f, 1, 1));
    // The width of 4.5 is exactly the sum of the three, so nothing is left to share. The running
    // starts are 0, 1.5 and 3; rounding happens on what is stored in each rectangle, not on the
    // running sum, so errors do not pile up along the row.
    Lay(row, 4.5f, 1);
    EXPECT_EQ(items[0]->rect.m_Width, 2);
    EXPECT_EQ(items[2]->rect.m_XMin, 3);
}

TEST_F(GUIApiTest, MaxWidthZeroIsUnlimitedAndTakesTheChildrensStretch)
{
    M::GUILayoutStack* column = Stack(true);
    // In a column the widths lie side by side in meaning, not in space: the largest maximum, 80,
    // becomes the column's, while the stretch weights add up, 1 + 1 = 2.
    for (float max : {50.0f, 80.0f})
    {
        M::GUILayoutItem* item = Item(10, max, 5, 5);
        item->stretchWidth = 1;
        M::GUILayoutStack_Add(column, item);
    }
    M::GUILayoutItem_CalcWidth(column);
    EXPECT_EQ(column->maxWidth, 80);
    EXPECT_EQ(column->stretchWidth, 2);
    // An extra 40 shared by weight: both stretching children take the full width.
    M::GUILayoutItem_SetHorizontal(column, 0, 120);
    // The first child's own maximum is 50, yet it gets all 120 because it stretches.
    EXPECT_EQ(M::GUILayoutStack_At(column, 0)->rect.m_Width, 120);

    M::GUILayoutStack* limited = Stack(true);
    M::GUILayoutStack_Add(limited, Item(10, 80, 5, 5));
    // The child would allow 80, but the explicit maximum of 60 holds, and the stack then takes no
    // stretch.
    M::GUILayoutItem_ApplyConstraints(limited, Constraints({FloatConstraint(M::kConstraintMaxWidth, 60)}));
    M::GUILayoutItem_CalcWidth(limited);
    EXPECT_EQ(limited->maxWidth, 60);
    EXPECT_EQ(limited->stretchWidth, 0);
}

TEST_F(GUIApiTest, ConstraintsApplyInOrderAndRefuseWrongValues)
{
    M::GUILayoutItem* item = Item(0, 0, 0, 0);
    // The second constraint wins where the two conflict: a minimum of 80 is set first, then the
    // maximum of 50 pulls it down, so both end at 50.
    M::GUILayoutItem_ApplyConstraints(item, Constraints({FloatConstraint(M::kConstraintMinWidth, 80),
                                                         FloatConstraint(M::kConstraintMaxWidth, 50)}));
    EXPECT_EQ(item->minWidth, 50);
    EXPECT_EQ(item->maxWidth, 50);

    M::GUILayoutStack* stack = Stack(true);
    int32_t spacing = 6;
    // Spacing is boxed as an int32, unlike the size constraints, which carry a single.
    M::GUILayoutItem_ApplyConstraints(stack, Constraints({M::GUILayoutConstraint_new(
                                                 M::kConstraintSpacing, quarn_value_box(quarn_corlib().int32Class, &spacing))}));
    EXPECT_EQ(stack->spacing, 6);
    // A null array is accepted and means no constraints.
    M::GUILayoutItem_ApplyConstraints(stack, nullptr);

    // A size constraint without a value fails when it is applied. The first 22 characters are the
    // length of the class name, so the message after it is left open.
    EXPECT_EQ(RaisedBy([&] {
                  M::GUILayoutItem_ApplyConstraints(item, Constraints({M::GUILayoutConstraint_new(M::kConstraintMinWidth,
                                                                                                 nullptr)}));
              }).substr(0, 22),
              "NullReferenceException");
    // A stretch constraint expects an integer, so a box of class single is refused by its class.
    // The bytes come from the int32 above, which has the same size; their value plays no part.
    EXPECT_EQ(RaisedBy([&] {
                  M::GUILayoutItem_ApplyConstraints(
                      item, Constraints({M::GUILayoutConstraint_new(M::kConstraintStretchWidth,
                                                                    quarn_value_box(quarn_corlib().singleClass, &spacing))}));
              }).substr(0, 20),
              "InvalidCastException");
}

// ---- layout passes, caches and scroll stacks ----

TEST_F(GUIApiTest, ABehavioursTreeIsLaidOutNoWiderThanTheScreenInPoints)
{
    // At 2 pixels per point the limit of 400 points corresponds to 800 pixels. A maximum of 2000
    // is cut to that limit, while 300 lies below it and is kept.
    world->pixelsPerPoint = 2;
    for (const float max : {2000.0f, 300.0f})
    {
        // Beginning again with the same ID on a layout event starts an empty tree. Had the item
        // with maximum 2000 remained, the second round would give 400 and not 300.
        M::GUILayoutUtility_BeginLayout(41);
        M::GUILayoutCache* current = M::GUILayoutUtility_get_current();
        M::GUILayoutStack_Add(current->top, Item(10, max, 10, 10));
        M::GUILayoutUtility_LayoutPass();
        EXPECT_EQ(current->top->rect.m_Width, std::min(max, 400.0f));
    }
}

TEST_F(GUIApiTest, AWindowsTopStackIsLaidOutByItsConstraintsOnly)
{
    struct Case
    {
        QuarnArray* constraints;
        float width, height;
    };
    const Case cases[] = {
        {nullptr, 0, 0},
        {Constraints({M::GUILayoutConstraint_Width(120), M::GUILayoutConstraint_Height(45)}), 120, 45},
    };
    // The item of 30 by 20 does not count: without constraints the top stack is laid out at 0 by
    // 0, and with them at exactly 120 by 45.
    for (const Case& c : cases)
    {
        M::GUILayoutUtility_BeginWindowLayout(7, M::GUIStyle_get_none(), c.constraints);
        M::GUILayoutCache* current = M::GUILayoutUtility_get_current();
        M::GUILayoutStack_Add(current->top, Item(30, 30, 20, 20));
        EXPECT_EQ(current->top->windowID, 7);
        M::GUILayoutUtility_LayoutPass();
        EXPECT_EQ(current->top->rect.m_Width, c.width);
        EXPECT_EQ(current->top->rect.m_Height, c.height);
    }
    EXPECT_TRUE(world->movedWindows.empty()) << "the window branch is never taken for a top stack";
}

TEST_F(GUIApiTest, OneIDAsBehaviourAndAsWindowHasTwoCachesAndTheCurrentIsRepointed)
{
    // The current cache is one object whose contents are switched. Selecting a cache keeps this
    // pointer valid but replaces its top, so a top read earlier may belong to another cache after
    // a selection.
    M::GUILayoutCache* current = M::GUILayoutUtility_get_current();
    M::GUILayoutCache* behaviour = M::GUILayoutUtility_SelectCache(9, false);
    M::GUILayoutCache* window = M::GUILayoutUtility_SelectCache(9, true);
    EXPECT_NE(behaviour, window);
    EXPECT_EQ(M::GUILayoutUtility_get_current(), current);
    EXPECT_EQ(current->top, window->top);
    // Asking again for the same ID and kind returns the stored cache, and also makes it the one
    // the current cache points to.
    EXPECT_EQ(M::GUILayoutUtility_SelectCache(9, false), behaviour);
    EXPECT_EQ(current->top, behaviour->top);
}

TEST_F(GUIApiTest, AScrollStackNarrowerThanItsContentNeedsAScrollbar)
{
    M::GUILayoutScrollStack* scroll = M::GUILayoutScrollStack_new();
    M::GUILayoutItem* content = Item(200, 200, 10, 10);
    M::GUILayoutStack_Add(scroll, content);
    // The content's 200 has to be measured before SetHorizontal can compare it with the space
    // given.
    M::GUILayoutItem_CalcWidth(scroll);
    EXPECT_EQ(scroll->minWidth, 32) << "a scroll view asks for little room of its own";
    // With 120 available for content 200 wide, the view itself stays at 120, the content keeps
    // 200, and clientWidth reports the 200 to scroll over.
    M::GUILayoutItem_SetHorizontal(scroll, 0, 120);
    EXPECT_TRUE(scroll->needsHorizontalScrollbar);
    EXPECT_EQ(content->rect.m_Width, 200);
    EXPECT_EQ(scroll->rect.m_Width, 120);
    EXPECT_EQ(scroll->clientWidth, 200);

    M::GUILayoutScrollStack* narrow = M::GUILayoutScrollStack_new();
    M::GUILayoutStack_Add(narrow, Item(50, 50, 10, 10));
    M::GUILayoutItem_CalcWidth(narrow);
    EXPECT_EQ(narrow->minWidth, 32);
    // Here the content of 50 fits into 120, so no scrollbar is needed, although the minimum of 32
    // is the same as in the wide case.
    M::GUILayoutItem_SetHorizontal(narrow, 0, 120);
    EXPECT_FALSE(narrow->needsHorizontalScrollbar);
}

TEST_F(GUIApiTest, AFreeStackHolderLaysOutOnlyStacks)
{
    M::GUILayoutStack* holder = Stack(true);
    M::GUILayoutStack_Add(holder, Stack(true));
    // A nonzero value makes the reset visible: laying out the free stacks must bring the cursor
    // back to 0.
    holder->m_Cursor = 3;
    M::GUILayoutUtility_LayoutFreeStacks(holder);
    EXPECT_EQ(holder->m_Cursor, 0);
    // A stack placed as a window takes the native window's rectangle within its limits and
    // hands the laid-out rectangle back.
    M::GUILayoutStack* window = Stack(true);
    window->isWindow = true;
    window->windowID = 21;
    M::GUILayoutStack_Add(window, Item(30, 200, 10, 40));
    M::GUILayoutStack_Add(holder, window);
    // The native width of 500 exceeds the stack's maximum and is cut to 200. The height of 25 lies
    // between 10 and 40 and is kept, as is the position (5, 6).
    world->windowRect = {5, 6, 500, 25};
    M::GUILayoutUtility_LayoutFreeStacks(holder);
    ASSERT_EQ(world->movedWindows.size(), 1u);
    EXPECT_EQ(world->movedWindows[0].first, 21);
    const M::Rect moved = world->movedWindows[0].second;
    EXPECT_EQ(moved.m_XMin, 5);
    EXPECT_EQ(moved.m_YMin, 6);
    EXPECT_EQ(moved.m_Width, 200) << "clamped to the stack's max width";
    EXPECT_EQ(moved.m_Height, 25);

    // The holder casts each child to a stack, so a plain item among them raises instead of being
    // skipped.
    M::GUILayoutStack_Add(holder, Item(1, 1, 1, 1));
    EXPECT_EQ(RaisedBy([&] { M::GUILayoutUtility_LayoutFreeStacks(holder); }).substr(0, 20), "InvalidCastException");
}

// ---- the GUI pass ----

TEST_F(GUIApiTest, BeginGUIWithoutLayoutSelectsNoCacheAndActivatesTheDefaultSkin)
{
    M::GUILayoutUtilityStatics* layout = M::GUILayoutUtility_Statics();
    // The stored layouts are class statics that earlier tests may have filled, so the counts are
    // compared with this starting value. The IDs 5501 and 5502 must not be used as layout IDs
    // elsewhere, or the second call would find an entry and add none.
    const int32_t before = quarn_dictionary_count(layout->s_StoredLayouts);
    M::GUIUtility_BeginGUI(3, 5501, 0);
    EXPECT_EQ(quarn_dictionary_count(layout->s_StoredLayouts), before);
    // The first argument, 3, reaches the native side as the skin mode. Activating the skin also
    // sets the default font once and clears the changed flag.
    EXPECT_EQ(world->defaultSkinModes, std::vector<int32_t>{3});
    EXPECT_EQ(M::GUI_get_skin(), world->defaultSkin);
    EXPECT_EQ(world->defaultFonts.size(), 1u);
    EXPECT_EQ(world->changed, std::vector<bool>{false});

    // With 1 as the last argument the ID gets a cache, which adds exactly one entry.
    M::GUIUtility_BeginGUI(3, 5502, 1);
    EXPECT_EQ(quarn_dictionary_count(layout->s_StoredLayouts), before + 1);
}

TEST_F(GUIApiTest, EndGUIRunsTheLayoutOfItsTypeAndAlwaysLeavesThePass)
{
    // Larger than the item's maximum of 100, so the limited and the full-screen layout give
    // different widths, 100 and 640.
    world->screenWidth = 640;
    struct Case
    {
        int32_t layoutType, eventType;
        float width;
    };
    const Case cases[] = {
        {0, M::kEventLayout, 0},     // no layout
        {1, M::kEventLayout, 100},   // limited by the tree's max width
        {2, M::kEventLayout, 640},   // full screen, no limit
        {2, M::kEventRepaint, 0},    // only on the layout event
    };
    for (const Case& c : cases)
    {
        SetEvent(M::kEventLayout);
        // Every case begins with a layout, so that a tree exists to look at; only the type given
        // to EndGUI and the event change.
        M::GUIUtility_BeginGUI(0, 77, 1);
        M::GUILayoutCache* owner = M::GUILayoutUtility_SelectCache(77, false);
        M::GUILayoutStack_Add(owner->top, Item(10, 100, 10, 10));
        M::GUIContent_TempText(quarn_string_new("temp"));
        // The event type changes only after the tree has been built on a layout event. On repaint
        // EndGUI must leave the rectangle at 0.
        SetEvent(c.eventType);
        const int32_t exits = world->exits;
        M::GUIUtility_EndGUI(c.layoutType);
        EXPECT_EQ(owner->top->rect.m_Width, c.width) << c.layoutType;
        // The shared temporary content is emptied at the end of each pass, so text stored in it
        // must not be expected to last beyond the pass.
        EXPECT_EQ(M::GUIContent_Statics()->s_Text->m_Text, nullptr);
        EXPECT_EQ(world->exits, exits + 1);
    }
    // A window function may have selected its cache: the owner's is selected again.
    M::GUIUtility_BeginGUI(0, 77, 1);
    M::GUILayoutCache* owner = M::GUILayoutUtility_SelectCache(77, false);
    // Selects another cache inside the pass, as a window's function would, so that EndGUI has
    // something to undo.
    M::GUILayoutUtility_SelectCache(12, true);
    M::GUIUtility_EndGUI(0);
    EXPECT_EQ(M::GUILayoutUtility_get_current()->top, owner->top);
    // Without a current event the pass still ends.
    M::Event_Statics()->s_Current = nullptr;
    // The raise comes from reading the event, yet the exit is still counted: leaving the pass must
    // happen on the failing path too, or the native nesting would stay one too deep.
    const int32_t exits = world->exits;
    EXPECT_EQ(RaisedBy([] { M::GUIUtility_EndGUI(1); }).substr(0, 22), "NullReferenceException");
    EXPECT_EQ(world->exits, exits + 1);
}

TEST_F(GUIApiTest, OnlyAnExactExitExceptionEndsThePassQuietly)
{
    // The object is created without running a constructor, so the inner exception is put into its
    // field directly.
    auto make = [](QuarnClass* klass, QuarnException* inner = nullptr) {
        auto* e = static_cast<QuarnException*>(quarn_object_new(klass));
        e->innerException = inner;
        return e;
    };
    QuarnClass* exit = QuarnClassOf<M::GUIExitException>;
    QuarnClass* other = quarn_corlib().invalidOperationExceptionClass;
    // An exit exception counts both when it is passed itself and when it is wrapped in another.
    // The derived class counts in neither place, and null is not an exit either.
    const struct
    {
        QuarnException* exception;
        bool quiet;
    } cases[] = {
        {nullptr, false},
        {make(exit), true},
        {make(other, make(exit)), true},
        {make(QuarnClassOf<DerivedExit>), false},
        {make(other, make(QuarnClassOf<DerivedExit>)), false},
        {make(other), false},
    };
    for (const auto& c : cases)
    {
        const int32_t exits = world->exits;
        EXPECT_EQ(M::GUIUtility_EndGUIFromException(c.exception), c.quiet);
        // Only a quiet end leaves the pass. For other exceptions the function returns false and
        // the exit count stays the same, so ending the pass is left to the caller.
        EXPECT_EQ(world->exits, exits + (c.quiet ? 1 : 0));
    }
}

void ThrowingWindow(int32_t)
{
    quarn_raise_exception(quarn_not_supported_exception("window failed"));
}
// The window function is a plain function pointer and cannot capture, so what it sees goes out
// through this global.
M::GUISkin* g_SkinSeenByWindow = nullptr;
void RecordingWindow(int32_t) { g_SkinSeenByWindow = M::GUI_Statics()->s_Skin; }

TEST_F(GUIApiTest, AWindowCallRunsUnderTheWindowsSkinAndLeavesItWhenItThrows)
{
    M::GUISkin* windowSkin = NewSkin();
    // Setting null selects the default skin, which gives the call a known skin to return to.
    M::GUI_set_skin(nullptr);
    auto* recording = reinterpret_cast<M::GUIWindowFunction*>(
        quarn_delegate_new_native(QuarnClassOf<M::GUIWindowFunction>, reinterpret_cast<QuarnMethodPointer>(&RecordingWindow)));
    // The 1 asks for a forced rectangle of 50 by 60, which is why the layout afterwards is 50
    // wide. The skin is switched before the function runs and put back after it returns.
    M::GUI_CallWindowDelegate(recording, 3, windowSkin, 1, 50, 60, M::GUIStyle_get_none());
    EXPECT_EQ(g_SkinSeenByWindow, windowSkin);
    EXPECT_EQ(M::GUI_get_skin(), world->defaultSkin);
    EXPECT_EQ(M::GUILayoutUtility_get_current()->top->rect.m_Width, 50) << "the forced rectangle";

    auto* throwing = reinterpret_cast<M::GUIWindowFunction*>(
        quarn_delegate_new_native(QuarnClassOf<M::GUIWindowFunction>, reinterpret_cast<QuarnMethodPointer>(&ThrowingWindow)));
    EXPECT_EQ(RaisedBy([&] { M::GUI_CallWindowDelegate(throwing, 3, windowSkin, 0, 0, 0, M::GUIStyle_get_none()); }),
              "NotSupportedException: window failed");
    // The restoring step is not reached when the function throws, so the window's skin is still
    // current here. Code that runs next cannot count on the default skin unless it sets it.
    EXPECT_EQ(M::GUI_get_skin(), windowSkin);
}

TEST_F(GUIApiTest, GUICallsOutsideAPassRaise)
{
    // A depth of 0 means that no pass is running. Both reading and setting the skin are refused
    // then; the reset in SetUp gives later tests a running pass again.
    world->depth = 0;
    EXPECT_EQ(RaisedBy([] { M::GUI_get_skin(); }).substr(0, 17), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { M::GUI_set_skin(nullptr); }).substr(0, 17), "ArgumentException");
}

TEST_F(GUIApiTest, TheTargetDisplaysComeFromTheFirstTargetAttribute)
{
    QuarnObject* type = quarn_class_reflection_object(QuarnClassOf<TargetProbe>);
    // OnGUI carries masks 4 and 2, and the first one attached, 4, is returned.
    EXPECT_EQ(M::GUITargetAttribute_GetGUITargetAttrValue(type, quarn_string_new("OnGUI")), 4);
    // A method that the class does not have gives -1 instead of raising, as does a class without
    // any OnGUI.
    EXPECT_EQ(M::GUITargetAttribute_GetGUITargetAttrValue(type, quarn_string_new("Update")), -1);
    QuarnObject* plain = quarn_class_reflection_object(QuarnClassOf<M::GUIContent>);
    EXPECT_EQ(M::GUITargetAttribute_GetGUITargetAttrValue(plain, quarn_string_new("OnGUI")), -1);
}

TEST_F(GUIApiTest, TheNativeModuleFindsEveryEntryPointByName)
{
    for (const char* klass : {"GUISkin", "GUIStyle", "SliderState", "GUIUtility"})
        EXPECT_NE(FindScriptingClass("OrvexEngine.dll", "OrvexEngine", klass), nullptr) << klass;
    // These are names that native code asks for as strings, so renaming a method breaks the link
    // at run time, not at compile time.
    const std::pair<const char*, const char*> methods[] = {
        {"Event", "Internal_MakeMasterEventCurrent"}, {"GUI", "CallWindowDelegate"},
        {"GUITargetAttribute", "GetGUITargetAttrValue"}, {"GUIUtility", "EndGUIFromException"},
        {"GUIUtility", "BeginGUI"}, {"GUIUtility", "EndGUI"}};
    for (const auto& [klass, method] : methods)
        EXPECT_NE(FindScriptingMethod("OrvexEngine.dll", "OrvexEngine", klass, method).method, nullptr) << method;

    // Driven as the native module does: master event, begin, end.
    int32_t display = 1;
    // Arguments are passed as addresses, so the variables must stay alive until the invocation
    // returns.
    void* makeArgs[] = {&display};
    Invoke("Event", "Internal_MakeMasterEventCurrent", makeArgs);
    // The type can be set only once the master event exists, and BeginGUI reads it, so this has to
    // stand between the two calls.
    FakeEventOf(M::Event_get_current()).type = M::kEventLayout;
    int32_t mode = 0, id = 4242, layout = 1;
    void* beginArgs[] = {&mode, &id, &layout};
    Invoke("GUIUtility", "BeginGUI", beginArgs);
    void* endArgs[] = {&layout};
    const int32_t exits = world->exits;
    Invoke("GUIUtility", "EndGUI", endArgs);
    EXPECT_EQ(world->exits, exits + 1);
}

// ---- events ----

TEST_F(GUIApiTest, EventsCompareByTypeModifiersAndTheirKeyOrPosition)
{
    auto make = [](int32_t type, int32_t modifiers, int32_t key, M::Vector2 mouse = {}) {
        M::Event* e = M::Event_new();
        FakeEvent& f = FakeEventOf(e);
        f.type = type;
        f.modifiers = modifiers;
        f.keyCode = key;
        f.mouse = mouse;
        return e;
    };
    M::Event* a = make(M::kEventKeyDown, 1, 97);
    // Differs from the first event only in modifier bit 32, which the comparison ignores. The
    // hashes are compared with that bit masked out on both sides.
    M::Event* b = make(M::kEventKeyDown, 1 | 32, 97);
    EXPECT_TRUE(M::Event_Equals(a, b));
    EXPECT_EQ(M::Event_GetHashCode(a) & ~32, M::Event_GetHashCode(b) & ~32);
    EXPECT_FALSE(M::Event_Equals(a, make(M::kEventKeyDown, 2, 97)));
    EXPECT_FALSE(M::Event_Equals(a, make(M::kEventKeyDown, 1, 98)));
    EXPECT_FALSE(M::Event_Equals(a, nullptr));
    // Mouse events are equal when type, modifiers and position agree, here at (3, 4).
    EXPECT_TRUE(M::Event_Equals(make(M::kEventMouseDown, 0, 0, {3, 4}), make(M::kEventMouseDown, 0, 0, {3, 4})));
    // For an event that is neither key nor mouse, only the same object is equal: two separate
    // repaint events with identical values are not.
    M::Event* repaint = make(M::kEventRepaint, 0, 0);
    EXPECT_TRUE(M::Event_Equals(repaint, repaint));
    EXPECT_FALSE(M::Event_Equals(repaint, make(M::kEventRepaint, 0, 0)));
    EXPECT_FALSE(M::Event_Equals(a, M::GUIContent_get_none()));
    EXPECT_TRUE(M::Event_get_isKey(a));
    EXPECT_FALSE(M::Event_get_isMouse(a));
}

TEST_F(GUIApiTest, TheMasterEventIsMadeOnceAndRetargeted)
{
    // The second call for display 2 changes the existing event instead of making another, so a
    // reference to the master event stays valid across calls.
    M::Event_Internal_MakeMasterEventCurrent(1);
    M::Event* first = M::Event_get_current();
    M::Event_Internal_MakeMasterEventCurrent(2);
    EXPECT_EQ(M::Event_get_current(), first);
    EXPECT_EQ(FakeEventOf(first).displayIndex, 2);
    // The native side must be told to use the record of that same event.
    EXPECT_EQ(world->nativeEvent, first->m_Ptr.value);
}

TEST_F(GUIApiTest, AnEventCannotBeMarshalledByValue)
{
    const char* expected = "NotSupportedException: Cannot marshal field 's_Current' of type 'Event': Reference type "
                           "field marshaling is not supported.";
    // Both directions refuse before touching the destination, so passing null for it is enough
    // here.
    EXPECT_EQ(RaisedBy([] { M::Event_MarshalToNative(M::Event_get_current(), nullptr); }), expected);
    EXPECT_EQ(RaisedBy([] { M::Event_MarshalFromNative(nullptr, M::Event_get_current()); }), expected);
}

// ---- styles, states, offsets and contents ----

TEST_F(GUIApiTest, LineHeightRoundsHalvesToEven)
{
    M::GUIStyle* style = Style();
    // 12.5 goes to 12 and 13.5 to 14, both to the even neighbour; 12.4 shows an ordinary value
    // going down.
    for (const auto& [native, expected] : {std::pair{12.5f, 12.0f}, {13.5f, 14.0f}, {12.4f, 12.0f}})
    {
        FakeOf(style).lineHeight = native;
        EXPECT_EQ(M::GUIStyle_get_lineHeight(style), expected) << native;
    }
}

TEST_F(GUIApiTest, TheOuterSizeAddsPaddingAndRoundsUpUnlessFixed)
{
    M::GUIStyle* style = Style({}, {2, 2, 2, 2});
    // The width is 10.2 + 2 + 2 = 14.2, rounded up to 15; the height is 5 + 2 + 2 = 9, already
    // whole.
    M::Vector2 size = M::GUIStyle_CalcOuterSize(style, {10.2f, 5});
    EXPECT_EQ(size.x, 15);
    EXPECT_EQ(size.y, 9);
    // A fixed height replaces the computed 9. It also means that the height cannot depend on the
    // width, whereas word wrap without a fixed height makes it depend.
    FakeOf(style).fixedHeight = 30;
    EXPECT_EQ(M::GUIStyle_CalcOuterSize(style, {10.2f, 5}).y, 30);
    EXPECT_FALSE(M::GUIStyle_get_heightDependsOnWidth(style));
    FakeOf(style).fixedHeight = 0;
    FakeOf(style).wordWrap = true;
    EXPECT_TRUE(M::GUIStyle_get_heightDependsOnWidth(style));
}

TEST_F(GUIApiTest, TheCursorIsDrawnOnRepaintOnlyAndBlinks)
{
    M::GUI_set_skin(nullptr);
    M::GUISettings* settings = world->defaultSkin->m_Settings;
    M::GUIStyle* style = Style();
    SetEvent(M::kEventLayout);
    // On a layout event nothing may reach the native draw, so the list of colours stays empty.
    M::GUIStyle_DrawCursor(style, {}, M::GUIContent_get_none(), 0, 0);
    EXPECT_TRUE(world->cursorColors.empty());

    SetEvent(M::kEventRepaint);
    // Speed 0 turns blinking off, so the cursor is opaque at every one of the times tried.
    settings->m_CursorFlashSpeed = 0;
    for (float t : {0.0f, 0.3f, 0.9f})
    {
        world->time = t;
        M::GUIStyle_DrawCursor(style, {}, M::GUIContent_get_none(), 0, 0);
    }
    ASSERT_EQ(world->cursorColors.size(), 3u);
    for (const M::Color& c : world->cursorColors)
        EXPECT_EQ(c.a, 1);
    // A negative speed is the platform's: 0.5 s, dark in its second half.
    settings->m_CursorFlashSpeed = -1;
    // With a period of 0.5 s, 0.3 s is at 0.6 of the blink, in the dark second half, so alpha is
    // 0. With the speed of 1 set below, the same time is at 0.3 of the blink and the cursor shows
    // again.
    world->time = 0.3f;
    M::GUIStyle_DrawCursor(style, {}, M::GUIContent_get_none(), 0, 0);
    EXPECT_EQ(world->cursorColors.back().a, 0);
    settings->m_CursorFlashSpeed = 1;
    M::GUIStyle_DrawCursor(style, {}, M::GUIContent_get_none(), 0, 0);
    EXPECT_EQ(world->cursorColors.back().a, 1);
}

TEST_F(GUIApiTest, ASelectionDrawFillsTheRecordAtItsOffsets)
{
    M::GUI_set_skin(nullptr);
    // Without blinking the cursor colour has alpha 1 whatever the time, which the check of that
    // colour relies on.
    world->defaultSkin->m_Settings->m_CursorFlashSpeed = 0;
    // Control 7 is both hot and focused, so the cases with ID 7 can be active and focused, and the
    // one with ID 8 neither.
    world->hotControl = 7;
    world->keyboardControl = 7;
    M::Event* e = M::Event_get_current();
    FakeEventOf(e).mouse = {10, 20};
    M::GUIStyle* style = Style();
    // With the mouse at (10, 20), the first rectangle starts there and counts as hovered, while
    // the second ends there and does not. The second is still active, because that follows the hot
    // control and not the mouse. Focus needs both the keyboard control and the showKeyboardFocus
    // flag, so it is 0 in the second case.
    const struct
    {
        M::Rect position;
        int32_t controlID;
        bool showFocus, composition;
        int32_t hover, active, focus;
    } cases[] = {
        {{10, 20, 5, 5}, 7, true, true, 1, 1, 1},  // the left and top edges are inside
        {{5, 15, 5, 5}, 7, false, false, 0, 1, 0}, // the right and bottom edges are not
        {{0, 0, 50, 50}, 8, true, false, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        M::GUIStyle_Statics()->showKeyboardFocus = c.showFocus;
        M::GUIStyle_DrawWithTextSelection(style, c.position, M::GUIContent_get_none(), c.controlID, 2, 5, c.composition);
        ASSERT_FALSE(world->selectionDraws.empty());
        // The record was kept as raw bytes, so each field is checked by its offset; moving a field
        // in the managed struct breaks agreement with the native reader.
        const unsigned char* r = world->selectionDraws.back().data();
        auto at = [r](size_t offset) {
            // Copying the bytes out avoids reading through a pointer of the wrong type or
            // alignment.
            int32_t v;
            std::memcpy(&v, r + offset, sizeof v);
            return v;
        };
        auto colour = [r](size_t offset) {
            M::Color v;
            std::memcpy(&v, r + offset, sizeof v);
            return v;
        };
        void* target;
        std::memcpy(&target, r, sizeof target);
        EXPECT_EQ(target, style->m_Ptr.value);
        EXPECT_EQ(at(24), 2);
        EXPECT_EQ(at(28), 5);
        EXPECT_EQ(colour(32).a, 1) << "the cursor colour";
        EXPECT_EQ(colour(48).r, 0.5f) << "the selection colour";
        // The flags are four-byte integers that follow two colours of 16 bytes each, at 32 and 48.
        EXPECT_EQ(at(64), c.hover);
        EXPECT_EQ(at(68), c.active);
        EXPECT_EQ(at(72), 0);
        EXPECT_EQ(at(76), c.focus);
        EXPECT_EQ(at(80), c.composition ? 1 : 0);
    }
    // The flag is a class static that other tests share, so the value true is put back.
    M::GUIStyle_Statics()->showKeyboardFocus = true;

    ScriptingLogCapture log;
    M::GUIStyle_Draw(style, M::Rect{}, nullptr, 1, false);
    EXPECT_EQ(log.Get().size(), 1u) << "a null content is refused before the native draw";
}

TEST_F(GUIApiTest, StateAndOffsetWrappersAreMadeOncePerSlot)
{
    M::GUIStyle* style = Style({1, 2, 3, 4});
    M::GUIStyleState* hover = M::GUIStyle_GetState(style, M::kStateHover);
    EXPECT_EQ(M::GUIStyle_GetState(style, M::kStateHover), hover);
    // Two requests for the same slot cause one background read, because the read happens when the
    // wrapper is made.
    EXPECT_EQ(world->backgroundReads, 1);
    EXPECT_EQ(hover->m_SourceStyle, style);
    EXPECT_NE(M::GUIStyle_GetState(style, M::kStateOnHover), hover);
    M::RectOffset* margin = M::GUIStyle_GetOffset(style, M::kOffsetMargin);
    EXPECT_EQ(M::GUIStyle_GetOffset(style, M::kOffsetMargin), margin);
    EXPECT_EQ(M::RectOffset_get_right(margin), 2);

    // Assigning copies into the style's record; the wrapper stays.
    M::GUIStyle* other = Style({9, 9, 9, 9});
    // The wrapper points at the style's own record, so after the copy the margin obtained earlier
    // reads 9 without being fetched again.
    M::GUIStyle_SetOffset(style, M::kOffsetMargin, M::GUIStyle_GetOffset(other, M::kOffsetMargin));
    EXPECT_EQ(M::GUIStyle_GetOffset(style, M::kOffsetMargin), margin);
    EXPECT_EQ(M::RectOffset_get_left(margin), 9);
    EXPECT_EQ(RaisedBy([&] { M::GUIStyle_SetState(style, 0, nullptr); }).substr(0, 22), "NullReferenceException");

    // Deserialising replaces the state wrappers, so one obtained before it is no longer the
    // style's. The backgrounds are read through the loading variant, eight times in all.
    M::GUIStyle_InternalOnAfterDeserialize(style);
    EXPECT_NE(M::GUIStyle_GetState(style, M::kStateHover), hover);
    EXPECT_EQ(world->loadingBackgroundReads, 8);
}

TEST_F(GUIApiTest, OnlyOffsetsAndStatesThatOwnTheirRecordFreeIt)
{
    M::GUIStyle* style = Style();
    // These wrappers point into the style's record. Releasing it from their finalisers would free
    // memory that the style still uses, so both counts stay at 0.
    M::RectOffset_Finalize(M::GUIStyle_GetOffset(style, M::kOffsetPadding));
    M::GUIStyleState_Finalize(M::GUIStyle_GetState(style, M::kStateNormal));
    EXPECT_EQ(world->offsetCleanups, 0);
    EXPECT_EQ(world->stateCleanups, 0);

    // Made on its own, this offset has its own record: finalising it releases that once and then
    // nulls the pointer.
    M::RectOffset* own = M::RectOffset_new();
    M::RectOffset_Finalize(own);
    EXPECT_EQ(world->offsetCleanups, 1);
    EXPECT_EQ(own->m_Ptr.value, nullptr);
    M::GUIStyleState_Finalize(M::GUIStyleState_new());
    EXPECT_EQ(world->stateCleanups, 1);
    M::GUIStyle_Finalize(style);
    EXPECT_EQ(world->styleCleanups, 1);

    // Objects whose Init never made a record release nothing: the finaliser calls no native.
    auto* unmade = static_cast<M::GUIStyle*>(quarn_object_new(QuarnClassOf<M::GUIStyle>));
    auto* unmadeEvent = static_cast<M::Event*>(quarn_object_new(QuarnClassOf<M::Event>));
    const int32_t styleCleanups = world->styleCleanups;
    EXPECT_EQ(RaisedBy([&] {
                  M::GUIStyle_Finalize(unmade);
                  M::Event_Finalize(unmadeEvent);
              }),
              "");
    EXPECT_EQ(world->styleCleanups, styleCleanups);
}

TEST_F(GUIApiTest, ClearingTheTemporaryContentsEmptiesTheirTextAndImages)
{
    M::GUIContent* text = M::GUIContent_TempText(quarn_string_new("a"));
    // The tooltip is set by hand to check that clearing removes it along with the text. The text
    // becomes null, while the tooltip reads as empty.
    text->m_Tooltip = quarn_string_new("tip");
    M::GUIContent_ClearTemporaryContents();
    EXPECT_EQ(text->m_Text, nullptr);
    EXPECT_EQ(ManagedText(text->m_Tooltip), "");
    EXPECT_EQ(ManagedText(M::GUIContent_get_none()->m_Text), "");
}

// ---- skins and settings ----

TEST_F(GUIApiTest, StylesAreFoundByNameRegardlessOfCase)
{
    M::GUISkin* skin = NewSkin();
    // A new skin starts with one custom slot holding null, so code that walks the custom styles
    // has to expect empty entries.
    ASSERT_EQ(skin->m_CustomStyles->length, 1);
    EXPECT_EQ(skin->m_CustomStyles->Data<M::GUIStyle*>()[0], nullptr);
    M::GUIStyle* custom = Style();
    M::GUIStyle_set_name(custom, quarn_string_new("fancy"));
    M::GUIStyle* shadow = Style();
    M::GUIStyle_set_name(shadow, quarn_string_new("Button"));
    // Slot 1 is left null on purpose; building the lookup must pass over it.
    QuarnArray* styles = quarn_array_new(QuarnClassOf<M::GUIStyle>, 3);
    styles->Data<M::GUIStyle*>()[0] = custom;
    styles->Data<M::GUIStyle*>()[2] = shadow;
    M::GUISkin_set_customStyles(skin, styles);

    EXPECT_EQ(M::GUISkin_GetStyle(skin, quarn_string_new("FANCY")), custom);
    // Custom styles are found ahead of built-in ones of the same name, so the custom "Button"
    // hides the built-in "button" without replacing it in its slot.
    EXPECT_EQ(M::GUISkin_FindStyle(skin, quarn_string_new("button")), shadow);
    EXPECT_NE(skin->m_Builtin[1], shadow) << "the slot keeps its own style";
    EXPECT_EQ(FakeOf(skin->m_Builtin[1]).name, "button");
    // Only "fancy" adds a name. "Button" shares its key with a built-in style when case is
    // ignored, so the count grows by one and not by two.
    EXPECT_EQ(quarn_array_length(M::GUISkin_Styles(skin)), M::kGUISkinBuiltinStyleCount + 1);

    int walked = 0;
    // Walks the skin through the virtual slots, as a managed foreach would, and must see the same
    // number of styles.
    QuarnObject* enumerator = quarn_call_virtual<QuarnObject*>(
        quarn_virtual_slot(QuarnClassOf<M::GUISkin>, "GetEnumerator", 0), skin);
    const int32_t moveNext = quarn_virtual_slot(quarn_object_class(enumerator), "MoveNext", 0);
    while (quarn_call_virtual<bool>(moveNext, enumerator))
        ++walked;
    EXPECT_EQ(walked, M::kGUISkinBuiltinStyleCount + 1);

    ScriptingLogCapture log;
    // An unknown name yields the shared error style and one log message that contains the name, so
    // callers get something drawable instead of null.
    M::GUIStyle* error = M::GUISkin_GetStyle(skin, quarn_string_new("missing"));
    EXPECT_EQ(error, M::GUISkin_get_error());
    EXPECT_TRUE(FakeOf(error).stretchHeight);
    EXPECT_EQ(FakeOf(error).states[M::kStateNormal].textColor.r, 1);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_NE(log.Get()[0].message.find("missing"), std::string::npos);

    // A destroyed skin finds nothing.
    skin->m_CachedPtr.value = nullptr;
    // The null cached pointer set above marks the skin as destroyed, so even a name found earlier
    // gives null, and a second message is logged.
    EXPECT_EQ(M::GUISkin_FindStyle(skin, quarn_string_new("fancy")), nullptr);
    EXPECT_EQ(log.Get().size(), 2u);
}

TEST_F(GUIApiTest, OnlyTheCurrentSkinsFontBecomesTheDefaultFont)
{
    M::GUI_set_skin(nullptr);
    // A plain engine object stands in for a font, as only the reference is passed on and compared.
    auto* font = static_cast<QuarnObject*>(quarn_object_new(QuarnClassOf<M::Object>));
    // This skin is not the current one, so its font is stored without reaching the native default;
    // the single entry comes from activating the default skin.
    M::GUISkin_set_font(NewSkin(), reinterpret_cast<M::Font*>(font));
    EXPECT_EQ(world->defaultFonts.size(), 1u) << "only the activation's";
    M::GUISkin_set_font(world->defaultSkin, reinterpret_cast<M::Font*>(font));
    ASSERT_EQ(world->defaultFonts.size(), 2u);
    EXPECT_EQ(world->defaultFonts.back(), font);
    // The default skin is kept for later tests, so its font is taken off again.
    M::GUISkin_set_font(world->defaultSkin, nullptr);
}

TEST_F(GUIApiTest, ANamedStyleWithoutASkinIsTheErrorStyle)
{
    // With no current skin a name cannot be looked up, so the conversion logs once and returns the
    // error style instead of raising.
    M::GUISkin_Statics()->current = nullptr;
    ScriptingLogCapture log;
    EXPECT_EQ(M::GUIStyle_op_Implicit(quarn_string_new("box")), M::GUISkin_get_error());
    EXPECT_EQ(log.Get().size(), 1u);
    M::GUI_set_skin(nullptr);
    // Once the default skin is active, the same name resolves to its first built-in slot.
    EXPECT_EQ(M::GUIStyle_op_Implicit(quarn_string_new("box")), world->defaultSkin->m_Builtin[0]);
}
} // namespace
