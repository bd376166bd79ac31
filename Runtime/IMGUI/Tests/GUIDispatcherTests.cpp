// The OnGUI dispatch over real script components: which behaviours see an event and in what
// order, the layout pass, the input and repaint passes over the GUI event queue, keyboard
// control and focus cycling, exceptions out of an OnGUI and nesting past the display stack.
#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/IMGUI/Tests/GUITestWorld.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Testing/LogCapture.h"

using namespace guitest;

namespace
{
// The calls seen by a test, in order. A script's entry is its name and the event type it saw, so
// "a:8" is a layout call of behaviour a and "a:0" its mouse down.
typedef std::vector<std::string> Records;
// These numbers show up in the expected records, where 8 marks the layout pass that comes before
// the event itself.
constexpr int kMouseDown = 0, kMouseUp = 1, kMouseMove = 2, kMouseDrag = 3, kKeyDown = 4, kRepaint = 7,
              kLayout = 8, kUsed = 12;


TEST_F(GUIDispatchTest, WithoutOnGUIBehavioursAnEventIsLeftAloneAndTheMouseIsFree)
{
    MonoBehaviour& taker = AddGUIScript("a");
    OnGUIHook() = [](MonoBehaviour&, DisplayGUIState& state) {
        if (state.currentEvent->type == kMouseDown)
            state.currentEvent->type = kUsed;
    };
    InputEvent down = Event(kMouseDown);
    dispatcher().DoGUIEvent(down, true);
    EXPECT_EQ(down.type, kUsed);
    EXPECT_TRUE(dispatcher().IsMouseUsed()) << "a used mouse down holds the mouse";
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "SetMouseMoved"), Calls().end());

    // Destroying the object takes away the only behaviour with an OnGUI. The hook is still set but
    // nothing calls it, so the second mouse down keeps its type and the mouse is released.
    DestroyObjectImmediate(&taker.GetGameObject());
    InputEvent next = Event(kMouseDown);
    dispatcher().DoGUIEvent(next, true);
    EXPECT_EQ(next.type, kMouseDown);
    EXPECT_FALSE(dispatcher().IsMouseUsed());
}

TEST_F(GUIDispatchTest, OneOnGUICallIsBracketedByTheGUILayer)
{
    AddGUIScript("a");
    InputEvent down = Event(kMouseDown);
    dispatcher().DoGUIEvent(down, true);
    // One event makes two OnGUI calls, the layout pass and then the mouse down, and each has its
    // own begin and end.
    EXPECT_EQ(Calls(), (Records{"BeginGUI 0 1 1", "a:8", "EndGUI 1", "BeginGUI 0 1 1", "a:0", "EndGUI 1"}));
}

TEST_F(GUIDispatchTest, AGUILayerMethodOfAnotherParameterCountIsNotCalled)
{
    // BeginGUI swapped for the one-int EndGUI: skipped, and called again once swapped back.
    AddGUIScript("a");
    // The table is edited in place and its generation stays the same, so the changed method
    // pointer alone must trigger the new parameter count check.
    auto& classes = const_cast<GUIScriptingClasses&>(GetGUIScriptingClasses());
    const ScriptingMethodPtr begin = classes.beginGUI;
    // BeginGUI is called with three ints and EndGUI takes one, so the swapped entry fails the
    // count check.
    classes.beginGUI = classes.endGUI;
    InputEvent down = Event(kMouseDown);
    dispatcher().DoGUIEvent(down, true);
    classes.beginGUI = begin;
    // Only the mismatched call is left out: the script still runs, and the real EndGUI is still
    // called with its single int.
    EXPECT_EQ(Calls(), (Records{"a:8", "EndGUI 1", "a:0", "EndGUI 1"}));
    Calls().clear();
    InputEvent again = Event(kMouseDown);
    dispatcher().DoGUIEvent(again, true);
    EXPECT_EQ(Calls(), (Records{"BeginGUI 0 1 1", "a:8", "EndGUI 1", "BeginGUI 0 1 1", "a:0", "EndGUI 1"}));
}

TEST_F(GUIDispatchTest, ADisplayMaskWithoutTheBitKeepsTheBehaviourOutOfThatDisplay)
{
    // The mask is set before the behaviour is added, so that the layout setting read below already
    // reflects it. Bit 2 gives 4, which stands for display 2 alone.
    DisplayMasks()[GetGUIClasses().secondOnly] = 1 << 2;
    MonoBehaviour& second = AddGUIScript("second", GetGUIClasses().secondOnly);
    AddGUIScript("first");
    EXPECT_EQ(second.GetGUILayoutSetting(), 4);
    InputEvent onFirst = Event(kMouseDown, 0);
    dispatcher().DoGUIEvent(onFirst, true);
    // Display 0 reaches only the behaviour with the default mask, and the masked one gets neither
    // a layout call nor the event.
    EXPECT_EQ(TakeScriptRecords(), (Records{"first:8", "first:0"}));
    InputEvent onThird = Event(kMouseDown, 2);
    dispatcher().DoGUIEvent(onThird, true);
    EXPECT_EQ(TakeScriptRecords(), (Records{"second:8", "second:0"}));
}

TEST_F(GUIDispatchTest, BehavioursWithoutLayoutGoFirstAndTheDepthOrdersTheRest)
{
    AddGUIScript("a");
    AddGUIScript("b");
    AddGUIScript("c");
    // The false turns layout off for this behaviour, so it has no "plain:8" record and gets the
    // event directly.
    AddGUIScript("plain", nullptr, false);
    // c moves in front (depth 0); a and b keep the depth every OnGUI starts with.
    std::vector<int> depths;
    // The depth is recorded before c changes it, so the list shows what each call started with
    // rather than what c left behind.
    OnGUIHook() = [&](MonoBehaviour& behaviour, DisplayGUIState& state) {
        depths.push_back(state.depth);
        if (std::string(behaviour.GetName()) == "c")
            state.depth = 0;
    };
    InputEvent down = Event(kMouseDown);
    dispatcher().DoGUIEvent(down, true);
    // Input goes to the lowest depth first: c at 0, then a and b at 1 in the order they were laid
    // out.
    EXPECT_EQ(TakeScriptRecords(), (Records{"plain:0", "a:8", "b:8", "c:8", "c:0", "a:0", "b:0"}));
    // The seven calls are one for plain and two each for a, b and c.
    EXPECT_EQ(depths, std::vector<int>(7, 1)) << "every OnGUI starts at depth 1";

    InputEvent repaint = Event(kRepaint);
    dispatcher().DoGUIEvent(repaint, false);
    // Repaint walks the laid-out behaviours in the opposite order, b, a and then c, so the one in
    // front is drawn last and ends up on top.
    EXPECT_EQ(TakeScriptRecords(), (Records{"plain:7", "a:8", "b:8", "c:8", "b:7", "a:7", "c:7"}));
}

TEST_F(GUIDispatchTest, TheFirstBehaviourToUseAnInputEventEndsTheWalk)
{
    AddGUIScript("a");
    AddGUIScript("b");
    OnGUIHook() = [](MonoBehaviour&, DisplayGUIState& state) {
        // Layout events are left alone, so the layout pass reaches both behaviours before the
        // mouse up is offered to anyone.
        if (state.currentEvent->type == kMouseUp)
            state.currentEvent->type = kUsed;
    };
    InputEvent up = Event(kMouseUp);
    dispatcher().DoGUIEvent(up, true);
    // Once a has used the mouse up, b gets no "b:1" call.
    EXPECT_EQ(TakeScriptRecords(), (Records{"a:8", "b:8", "a:1"}));
    EXPECT_EQ(up.type, kUsed);
}

/// The named behaviour's OnGUI destroys the object of objectID in events of eventType.
void DestroyFromOnGUI(std::string by, int eventType, int objectID)
{
    // The values are captured by copy because the hook runs after this function has returned. Once
    // the object is gone its ID resolves to null, so later matching events do nothing.
    OnGUIHook() = [by, eventType, objectID](MonoBehaviour& behaviour, DisplayGUIState& state) {
        if (behaviour.GetName() == by && state.currentEvent->type == eventType)
            if (Object* gameObject = Object::IDToPointer(objectID))
                DestroyObjectImmediate(gameObject);
    };
}

TEST_F(GUIDispatchTest, ABehaviourDestroyedByAnotherOnGUIIsNotCalledAgain)
{
    AddGUIScript("a");
    MonoBehaviour& b = AddGUIScript("b");
    AddGUIScript("c");
    // The ID is taken while b is alive, because the reference must not be used once the hook has
    // destroyed its object.
    const int bObject = b.GetGameObject().GetInstanceID();
    // a destroys b in the input pass, after b's layout call: b's entry is skipped.
    DestroyFromOnGUI("a", kMouseDrag, bObject);
    InputEvent drag = Event(kMouseDrag);
    dispatcher().DoGUIEvent(drag, true);
    // b has its layout call but no "b:3": the input walk has to notice that a target from the
    // layout pass is gone, and still go on to c.
    EXPECT_EQ(TakeScriptRecords(), (Records{"a:8", "b:8", "c:8", "a:3", "c:3"}));
    InputEvent repaint = Event(kRepaint);
    dispatcher().DoGUIEvent(repaint, false);
    // The following dispatch no longer lists b in the layout pass either.
    EXPECT_EQ(TakeScriptRecords(), (Records{"a:8", "c:8", "c:7", "a:7"}));
}

TEST_F(GUIDispatchTest, ABehaviourDestroyedInTheLayoutPassIsNotCalledAtAll)
{
    AddGUIScript("a");
    MonoBehaviour& b = AddGUIScript("b");
    AddGUIScript("c");
    const int bObject = b.GetGameObject().GetInstanceID();
    // A full dispatch first, so that every behaviour has been looked up once.
    InputEvent first = Event(kRepaint);
    dispatcher().DoGUIEvent(first, false);
    EXPECT_EQ(TakeScriptRecords(), (Records{"a:8", "b:8", "c:8", "c:7", "b:7", "a:7"}));
    DestroyFromOnGUI("a", kLayout, bObject);
    InputEvent repaint = Event(kRepaint);
    dispatcher().DoGUIEvent(repaint, false);
    // Here a destroys b during its own layout call, so b is missing from the layout pass as well
    // as from the repaint.
    EXPECT_EQ(TakeScriptRecords(), (Records{"a:8", "c:8", "c:7", "a:7"}));
}

TEST_F(GUIDispatchTest, TheInputPassLeavesMouseMovesQueuedAndRemovesUsedEvents)
{
    GUIEventManager& queue = *GetGUIEventManager();
    // The queue is shared and may hold events from elsewhere, which would upset the count and
    // positions checked below.
    queue.Clear();
    AddGUIScript("a");
    // Events with button 1 are used.
    OnGUIHook() = [](MonoBehaviour&, DisplayGUIState& state) {
        // Layout events are excluded, so only the queued event itself can be marked used.
        if (state.currentEvent->type != kLayout && state.currentEvent->button == 1)
            state.currentEvent->type = kUsed;
    };
    // Events 1 and 3 have button 1 and are dispatched, so they are used and removed. Event 2 also
    // has button 1 but is a mouse move: it stays because it is not dispatched.
    const int types[5] = {kMouseDown, kKeyDown, kMouseMove, kMouseUp, kMouseDrag};
    const int buttons[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
    {
        InputEvent event = Event(types[i]);
        event.button = buttons[i];
        // The position serves as a tag, so the events left in the queue can be told apart by their
        // original index.
        event.mousePositionX = float(i);
        queue.QueueEvent(event);
    }
    dispatcher().ProcessInputEvents();
    const Records records = TakeScriptRecords();
    EXPECT_EQ(std::count(records.begin(), records.end(), "a:2"), 0) << "mouse moves are never dispatched";
    ASSERT_EQ(queue.GetEventCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.GetEvent(i).mousePositionX, float(i * 2)) << "positions 0, 2 and 4 stay";
    // The newest event overall counts, here the drag at position 4.
    EXPECT_EQ(dispatcher().GetLastEvent(0).mousePositionX, 4.0f) << "the newest event is the repaint's template";
    queue.Clear();
}

TEST_F(GUIDispatchTest, ADisplayWithoutEventsRepaintsAtTheOrigin)
{
    DisplayMasks()[GetGUIClasses().secondOnly] = 1 << 3;
    AddGUIScript("third", GetGUIClasses().secondOnly);
    // Starting at -1 shows that the zeros checked below came from the event and not from an
    // untouched variable.
    float x = -1, y = -1;
    OnGUIHook() = [&](MonoBehaviour&, DisplayGUIState& state) {
        x = state.currentEvent->mousePositionX;
        y = state.currentEvent->mousePositionY;
    };
    dispatcher().RepaintDisplay(3);
    // A repaint without any queued event still runs the layout pass first.
    EXPECT_EQ(TakeScriptRecords(), (Records{"third:8", "third:7"}));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(GUIDispatchTest, AnUnusedMouseDownTakesTheKeyboardControlAway)
{
    AddGUIScript("a");
    // The key event below goes unused and must leave control 5 in place; only the unused mouse
    // down resets it to 0.
    dispatcher().GetPersistentState(0).keyboardControl = 5;
    InputEvent key = Event(kKeyDown);
    key.character = 'x';
    dispatcher().DoGUIEvent(key, true);
    EXPECT_EQ(dispatcher().GetPersistentState(0).keyboardControl, 5);
    InputEvent down = Event(kMouseDown);
    dispatcher().DoGUIEvent(down, true);
    EXPECT_EQ(dispatcher().GetPersistentState(0).keyboardControl, 0);
}

TEST_F(GUIDispatchTest, TabCyclesTheKeyboardControlThroughTheFocusChains)
{
    AddGUIScript("a");
    AddGUIScript("b");
    // One set of focus chains and the expected result. Each list gives its first and last control,
    // the ones before and after the focused control (-1 for none), and whether it holds the focus.
    struct Case
    {
        ControlIDList a, b;
        uint16_t character;
        int modifiers;
        int expected;
    };
    const ControlIDList none;
    const ControlIDList first{10, 11, -1, -1, false};
    // With the focus in this list, Tab moves to 12 and backwards Tab to 9.
    const ControlIDList focused{10, 11, 9, 12, true};
    // The focused control has no neighbour on either side, so the search has to leave this list.
    const ControlIDList focusedAtEnds{10, 11, -1, -1, true};
    const ControlIDList second{20, 21, -1, -1, false};
    // Characters 9 and 25 both act as Tab. The direction comes from the modifiers, so 25 without a
    // modifier still moves forward, while modifier 1 goes backwards.
    const Case cases[] = {
        {first, second, 9, 0, 10},          // nothing focused: the first list's first
        {focused, second, 9, 0, 12},        // the focused list's next
        {focusedAtEnds, second, 25, 0, 20}, // past its end: the next list's first
        {first, second, 9, 1, 21},          // backwards, nothing focused: the last list's last
        {focused, second, 9, 1, 9},         // the focused list's previous
        {focusedAtEnds, second, 9, 1, 21},  // before its start: the list below it, wrapping round
        {focusedAtEnds, none, 9, 1, 11},    // ... and the focused list itself last
        {none, none, 9, 0, 0},
        {none, none, 9, 1, 0},
    };
    for (const Case& c : cases)
    {
        // Each OnGUI writes its behaviour's list, in the layout pass and in the key event, so the
        // dispatcher finds the chains filled whichever call it reads them after.
        OnGUIHook() = [&](MonoBehaviour& behaviour, DisplayGUIState& state) {
            *state.currentIDList = std::string(behaviour.GetName()) == "a" ? c.a : c.b;
        };
        // Control 77 is in none of the lists, so an expected 0 proves that the control was cleared
        // and not merely left alone.
        dispatcher().GetPersistentState(0).keyboardControl = 77;
        InputEvent tab = Event(kKeyDown);
        tab.character = c.character;
        tab.modifiers = c.modifiers;
        dispatcher().DoGUIEvent(tab, true);
        EXPECT_EQ(dispatcher().GetPersistentState(0).keyboardControl, c.expected)
            << "case with expected " << c.expected;
    }
}

TEST_F(GUIDispatchTest, AnOnGUIExceptionIsLoggedOnlyWhenTheGUILayerDoesNotHandleIt)
{
    AddGUIScript("t", GetGUIClasses().thrower);
    ScriptingLogCapture log;
    InputEvent handled = Event(kMouseDown);
    dispatcher().DoGUIEvent(handled, true);
    EXPECT_TRUE(log.Get().empty());
    // The exception path calls EndGUIFromException in place of EndGUI, and the throw in the layout
    // pass does not keep the mouse down from being delivered.
    EXPECT_EQ(Calls(), (Records{"BeginGUI 0 1 1", "t:8", "EndGUIFromException", "BeginGUI 0 1 1", "t:0",
                                "EndGUIFromException"}));
    EXPECT_EQ(GetGUIState(0).clipStack.GetCount(), 0u) << "the clip stack is reset";
    // The nesting count returns to 0 because EndOnGUI runs on the exception path too.
    EXPECT_EQ(GetGUIState(0).onGUINesting, 0);

    // With the GUI layer now answering that it did not handle the exception, DoOnGUI logs it
    // itself.
    EndGUIFromExceptionAnswer() = false;
    InputEvent repaint = Event(kRepaint);
    dispatcher().DoGUIEvent(repaint, false);
    // The size is asserted before the entries are looked at, so that an empty log cannot pass the
    // loop below unnoticed.
    ASSERT_EQ(log.Get().size(), 2u) << "once in the layout pass, once in the repaint";
    for (const CapturedLogEntry& entry : log.Get())
    {
        EXPECT_EQ(entry.type, kLogTypeException);
        EXPECT_NE(entry.message.find("OnGUI failed"), std::string::npos) << entry.message;
    }
}

TEST_F(GUIDispatchTest, ADispatchNestedInALayoutPassLeavesTheOuterPassItsTargets)
{
    // The nested event goes to another display, whose targets are "c" and "d".
    DisplayMasks()[GetGUIClasses().secondOnly] = 1 << 2;
    AddGUIScript("c", GetGUIClasses().secondOnly);
    AddGUIScript("d", GetGUIClasses().secondOnly);
    AddGUIScript("a");
    AddGUIScript("b");
    bool nested = false;
    OnGUIHook() = [&](MonoBehaviour&, DisplayGUIState& state) {
        if (nested || state.currentEvent->type != kLayout)
            return;
        // The flag is set before the inner dispatch, because that dispatch makes layout calls of
        // its own that would otherwise nest again.
        nested = true;
        InputEvent inner = Event(kMouseDrag, 2);
        dispatcher().DoGUIEvent(inner, true);
    };
    InputEvent outer = Event(kMouseDrag);
    dispatcher().DoGUIEvent(outer, true);
    // The outer a's layout call, the nested event's two passes, then the outer pass's b.
    Records callers;
    // Only the names are kept, since the order of the callers is what matters here.
    for (const std::string& record : TakeScriptRecords())
        callers.push_back(record.substr(0, record.find(':')));
    ASSERT_GE(callers.size(), 6u);
    // After a's layout call come c and d twice, for the inner layout and the inner drag. The outer
    // layout pass then goes on to b, which shows that the inner dispatch did not overwrite its
    // targets.
    EXPECT_EQ(Records(callers.begin(), callers.begin() + 6), (Records{"a", "c", "d", "c", "d", "b"}));
}

TEST_F(GUIDispatchTest, DispatchesNestedPastTheDisplayStackAreRefused)
{
    AddGUIScript("a");
    int deepest = 0, nesting = 0;
    std::vector<int> nestedTypes;
    OnGUIHook() = [&](MonoBehaviour&, DisplayGUIState& state) {
        // Using the event outside the layout pass ends that level's walk, so each level starts
        // just one nested dispatch.
        if (state.currentEvent->type != kLayout)
        {
            state.currentEvent->type = kUsed;
            return;
        }
        // The counter rises before the nested dispatch and falls after it, so it equals the number
        // of layout calls open at once.
        deepest = std::max(deepest, ++nesting);
        InputEvent nested = Event(kMouseDrag);
        dispatcher().DoGUIEvent(nested, true);
        nestedTypes.push_back(nested.type);
        --nesting;
    };
    LogCapture log;
    InputEvent outer = Event(kMouseDrag);
    dispatcher().DoGUIEvent(outer, true);
    // Level 128 still gets its layout call, and the dispatch it attempts is the one refused.
    EXPECT_EQ(deepest, 128);
    ASSERT_FALSE(nestedTypes.empty());
    // Types are recorded as the dispatches return, innermost first, so the front is the refused
    // one and the back is the one started from the outer event's layout call.
    EXPECT_EQ(nestedTypes.front(), kMouseDrag) << "the refused dispatch leaves its event alone";
    EXPECT_EQ(nestedTypes.back(), kUsed);
    // A single message means that the refusal happened once, at the deepest level, and was not
    // repeated while the levels unwound.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("128"));
    // After all levels have returned, the current display is back at 0.
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
}
} // namespace
