// Dispatch of UI events to the handlers on one object and up a hierarchy, over small
// hierarchies of PressProbe receivers made in code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Calls = std::vector<std::string>;

class EventDispatchTest : public UIWorldTest
{
public:
    // Public for the case table's builders.
    using UIWorldTest::AddToolkitComponent;
    using UIWorldTest::MakeObject;
    using UIWorldTest::TestClass;
    // Adds a receiver that records its presses under the given id. The action says what it does
    // besides; those that act on another object also need target set by the caller before the
    // dispatch.
    PressProbe* AddProbe(GameObject& go, int32_t id, bool enabled = true, PressAction action = PressAction::Record)
    {
        // AddToolkitComponent gives the native behaviour, while id, action and target are fields
        // of its managed object, hence the step through the wrapper.
        auto* probe = static_cast<PressProbe*>(ManagedWrapperOf(AddToolkitComponent(go, TestClass("PressProbe"), enabled)));
        probe->id = id;
        probe->action = int32_t(action);
        return probe;
    }
    M::GameObject* Managed(GameObject& go) { return Wrapper<M::GameObject>(go); }
    static UI::EventFunctor<UI::IPointerDownReceiver>* Press() { return UI::EventDispatch_get_pointerDownFunctor(); }
};

struct DispatchCase
{
    const char* name;
    /// Builds the target (null for none) and may change the record.
    std::function<M::GameObject*(EventDispatchTest&, UI::EventRecord*&)> build;
    // Whether a handler was found and attempted, not whether it succeeded: a handler that raises
    // still counts as handled.
    bool handled;
    Calls calls;
    size_t exceptionLines;
    const char* logged; ///< text every logged line holds, or null
};

TEST_F(EventDispatchTest, DispatchEventCallsTheCollectedHandlersAndLogsTheirErrors)
{
    const std::vector<DispatchCase> cases = {
        {"two handlers, in component order",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             GameObject& go = x.MakeObject("Two");
             x.AddProbe(go, 1);
             x.AddToolkitComponent(go, x.TestClass("ClickRecorder")); // no pointer-down handler
             x.AddProbe(go, 2);
             return x.Managed(go);
         },
         true, {"press 1", "press 2"}, 0, nullptr},
        {"a disabled behaviour beside an enabled one",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             // The disabled probe comes first, so the case also shows that skipping it does not
             // end the search.
             GameObject& go = x.MakeObject("Mixed");
             x.AddProbe(go, 1, false);
             x.AddProbe(go, 2);
             return x.Managed(go);
         },
         true, {"press 2"}, 0, nullptr},
        {"only a disabled behaviour",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             GameObject& go = x.MakeObject("Disabled");
             x.AddProbe(go, 1, false);
             return x.Managed(go);
         },
         false, {}, 0, nullptr},
        {"an inactive object",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             GameObject& go = x.MakeObject("Inactive");
             x.AddProbe(go, 1);
             // The probe itself stays enabled. The object's state alone is enough to keep it from
             // being called.
             go.SetActive(false);
             return x.Managed(go);
         },
         false, {}, 0, nullptr},
        {"no object", [](EventDispatchTest&, UI::EventRecord*&) { return static_cast<M::GameObject*>(nullptr); },
         false, {}, 0, nullptr},
        {"a handler that raises, then the next",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             GameObject& go = x.MakeObject("Raises");
             // The exception is caught and logged for each handler separately, so the second one
             // is still called and the dispatch returns true.
             x.AddProbe(go, 1, true, PressAction::Raise);
             x.AddProbe(go, 2);
             return x.Managed(go);
         },
         true, {"press 1", "press 2"}, 1, "probe failed"},
        {"a record of the wrong type",
         [](EventDispatchTest& x, UI::EventRecord*& record) {
             // The record is replaced through the reference parameter. Each of the two probes
             // fails when the record is converted to the pointer type, before its handler runs:
             // two logged lines, no recorded press, and still true.
             record = UI::NewSystemEventRecord(nullptr);
             GameObject& go = x.MakeObject("WrongRecord");
             x.AddProbe(go, 1);
             x.AddProbe(go, 2);
             return x.Managed(go);
         },
         true, {}, 2,
         "Invalid event data type OrvexEngine.UI.SystemEventRecord, expected OrvexEngine.UI.PointerEventRecord."},
        {"a handler that destroys its sibling",
         [](EventDispatchTest& x, UI::EventRecord*&) {
             GameObject& go = x.MakeObject("Destroys");
             // The handlers are collected before the first call, so destroying the second from
             // within the first does not take it out of this dispatch.
             PressProbe* first = x.AddProbe(go, 1, true, PressAction::Destroy);
             first->target = x.AddProbe(go, 2);
             return x.Managed(go);
         },
         true, {"press 1", "press 2"}, 0, nullptr},
    };
    for (const DispatchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record of calls is shared by all cases and has to start empty for each.
        ReceiverCalls().clear();
        UI::EventRecord* record = UI::NewPointerEventRecord(nullptr);
        M::GameObject* target = c.build(*this, record);
        // The capture begins after the build, so the count covers the dispatch alone.
        LogCapture log;
        EXPECT_EQ(UI::DispatchEvent<UI::IPointerDownReceiver>(target, record, Press()), c.handled);
        EXPECT_EQ(ReceiverCalls(), c.calls);
        EXPECT_EQ(log.Count(), c.exceptionLines) << ::testing::PrintToString(log.Get());
        for (const std::string& line : log.Get())
            EXPECT_NE(line.find(c.logged ? c.logged : ""), std::string::npos) << line;
    }
}

// Each object keeps its handlers between dispatches: every change of them since the last
// dispatch must show in the next one.
TEST_F(EventDispatchTest, DispatchFollowsEveryChangeOfTheHandlersSinceTheLastOne)
{
    GameObject& go = MakeObject("Changing");
    PressProbe* first = AddProbe(go, 1);
    PressProbe* second = AddProbe(go, 2);
    UI::EventRecord* record = UI::NewPointerEventRecord(nullptr);
    // Runs one dispatch and returns a copy of the presses it caused, as the shared record is
    // emptied by the next run. It also checks each time that the result is true exactly when
    // something was called.
    auto dispatch = [&] {
        ReceiverCalls().clear();
        const bool handled = UI::DispatchEvent<UI::IPointerDownReceiver>(Managed(go), record, Press());
        EXPECT_EQ(handled, !ReceiverCalls().empty());
        return ReceiverCalls();
    };
    // From a managed probe to its native behaviour, where enabling, the component index and the
    // script class are handled.
    auto native = [](QuarnObject* probe) { return static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingObject(probe)); };
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2"}));
    PressProbe* third = AddProbe(go, 3);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2", "press 3"})) << "added";
    native(second)->SetEnabled(false);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 3"})) << "disabled";
    native(second)->SetEnabled(true);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2", "press 3"})) << "enabled again";
    // The first disables the second during the dispatch: called still, left out of the next one.
    first->action = int32_t(PressAction::Disable);
    // The second probe is the target. The dispatch works through the handlers it collected at the
    // start, so the second is still called once, and the change counts from the next dispatch.
    first->target = second;
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2", "press 3"})) << "disabled during the call";
    // Back to plain recording, so that the dispatch below shows the effect of the earlier disable
    // and makes no new change.
    first->action = int32_t(PressAction::Record);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 3"})) << "after the disable";
    native(second)->SetEnabled(true);
    // Each receiver kind keeps its own handlers: a change shows in both.
    MonoBehaviour& clicks = AddToolkitComponent(go, TestClass("ClickRecorder"));
    // Asks about another receiver kind on the same object. Its answer must turn to false when the
    // click recorder is disabled, while the press handlers stay as they were.
    auto clicked = [&] { return UI::HandlesEventOf<UI::IPointerClickReceiver>(Managed(go)); };
    EXPECT_TRUE(clicked());
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2", "press 3"}));
    clicks.SetEnabled(false);
    EXPECT_FALSE(clicked()) << "the click handler disabled";
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2", "press 3"}));
    M::Object_DestroyImmediate(static_cast<M::Object*>(ManagedWrapperOf(clicks)));

    auto& list = go.GetComponentContainerInternal();
    // The two entries are exchanged directly in the component container, with nothing added,
    // removed, enabled or disabled. Dispatch must still follow the new order, so 2 and 3 change
    // places.
    std::swap(list[size_t(go.GetComponentIndex(native(second)))], list[size_t(go.GetComponentIndex(native(third)))]);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 3", "press 2"})) << "reordered";

    M::Object_DestroyImmediate(third);
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2"})) << "removed";

    // The first destroys the second during the dispatch: called still, gone from the next one.
    first->action = int32_t(PressAction::Destroy);
    // At this point only 1 and 2 are left. The second is destroyed while the first is being called
    // and still answers, since it was collected beforehand.
    first->target = second;
    EXPECT_EQ(dispatch(), (Calls{"press 1", "press 2"})) << "destroyed during the call";
    first->action = int32_t(PressAction::Record);
    EXPECT_EQ(dispatch(), (Calls{"press 1"})) << "after the destroy";

    // A script given another class: the old instance and its class no longer answer.
    native(first)->SetScriptFromClass(TestClass("ClickRecorder"));
    EXPECT_EQ(dispatch(), Calls{}) << "the class no longer handles the event";
    MonoBehaviour& recorder = AddToolkitComponent(go, TestClass("ClickRecorder"));
    EXPECT_EQ(dispatch(), Calls{});
    // The opposite change, on a component added as a click recorder. The class change makes a new
    // instance, so the id has to be set on the one fetched afterwards.
    recorder.SetScriptFromClass(TestClass("PressProbe"));
    static_cast<PressProbe*>(recorder.GetInstance())->id = 4;
    EXPECT_EQ(dispatch(), (Calls{"press 4"})) << "a class that handles it";
    EXPECT_TRUE(UI::HandlesEventOf<UI::IPointerDownReceiver>(Managed(go)));
    // The probe is still there and enabled; both the dispatch and the query have to take the
    // object's own state into account.
    go.SetActive(false);
    EXPECT_EQ(dispatch(), Calls{}) << "the object made inactive";
    EXPECT_FALSE(UI::HandlesEventOf<UI::IPointerDownReceiver>(Managed(go)));
}

// Past the handlers dispatch holds in place: all of them, in order, each called once.
TEST_F(EventDispatchTest, ManyHandlersOnOneObjectAreAllCalled)
{
    GameObject& go = MakeObject("Crowded");
    Calls expected;
    // Twelve probes with the fifth disabled leave eleven expected calls, 1 to 4 and 6 to 12. The
    // gap shows that skipping one neither shifts nor repeats the others.
    for (int32_t id = 1; id <= 12; ++id)
    {
        AddProbe(go, id, id != 5);
        if (id != 5)
            expected.push_back("press " + std::to_string(id));
    }
    ReceiverCalls().clear();
    EXPECT_TRUE(UI::DispatchEvent<UI::IPointerDownReceiver>(Managed(go), UI::NewPointerEventRecord(nullptr), Press()));
    EXPECT_EQ(ReceiverCalls(), expected);
}

TEST_F(EventDispatchTest, DispatchUpHierarchyStopsAtTheFirstObjectWithHandlers)
{
    GameObject& top = MakeObject("Top");
    AddProbe(top, 3);
    GameObject& parent = MakeObject("Parent", &top);
    AddProbe(parent, 2);
    GameObject& child = MakeObject("Child", &parent);
    // The child has a handler, but a disabled one, so it counts as having none and the search goes
    // on to the parent. The parent handles the press, and the probe on the top object is never
    // called.
    AddProbe(child, 1, false);
    UI::EventRecord* record = UI::NewPointerEventRecord(nullptr);
    // The return value is the object whose handlers were called, not the one the search started
    // from.
    EXPECT_EQ(UI::DispatchUpHierarchy<UI::IPointerDownReceiver>(Managed(child), record, Press()), Managed(parent));
    EXPECT_EQ(ReceiverCalls(), (Calls{"press 2"}));

    GameObject& bare = MakeObject("Bare", &MakeObject("BareParent"));
    EXPECT_EQ(UI::DispatchUpHierarchy<UI::IPointerDownReceiver>(Managed(bare), record, Press()), nullptr);
    EXPECT_EQ(UI::DispatchUpHierarchy<UI::IPointerDownReceiver>(nullptr, record, Press()), nullptr);
    // Neither the chain without handlers nor the null start called anything, so the single press
    // from the first dispatch is still the only one.
    EXPECT_EQ(ReceiverCalls().size(), 1u);
}

TEST_F(EventDispatchTest, AHierarchyDispatchFromAHandlerEndsTheOuterOne)
{
    GameObject& top = MakeObject("Top");
    AddProbe(top, 3); // above the handler whose call starts the inner dispatch: never reached
    GameObject& parent = MakeObject("Parent", &top);
    GameObject& child = MakeObject("Child", &parent);
    GameObject& other = MakeObject("Other", &MakeObject("OtherParent"));
    AddProbe(other, 9);
    // When pressed, this probe starts a second hierarchy dispatch from the other object while the
    // outer one is still running.
    AddProbe(parent, 2, true, PressAction::DispatchUp)->target = Managed(other);
    UI::EventRecord* record = UI::NewPointerEventRecord(nullptr);
    // The inner dispatch runs to its end inside the press of probe 2, which gives the order press
    // 2, press 9, then the note on the object that handled it. The outer one must still report its
    // own parent and not the inner result.
    EXPECT_EQ(UI::DispatchUpHierarchy<UI::IPointerDownReceiver>(Managed(child), record, Press()), Managed(parent));
    EXPECT_EQ(ReceiverCalls(), (Calls{"press 2", "press 9", "nested Other"}));
}

TEST_F(EventDispatchTest, FindEventHandlerSkipsInactiveObjectsAndDisabledHandlers)
{
    GameObject& root = MakeObject("Root");
    AddProbe(root, 1);
    GameObject& middle = MakeObject("Middle", &root);
    AddProbe(middle, 2);
    GameObject& leaf = MakeObject("Leaf", &middle);
    AddProbe(leaf, 3);
    EXPECT_EQ(UI::FindEventHandler<UI::IPointerDownReceiver>(Managed(leaf)), Managed(leaf));
    EXPECT_TRUE(UI::HandlesEventOf<UI::IPointerDownReceiver>(Managed(leaf)));
    EXPECT_FALSE(UI::HandlesEventOf<UI::IPointerClickReceiver>(Managed(leaf)));
    // The leaf's own flag stays on, but an inactive ancestor makes it inactive in the hierarchy.
    // Two levels drop out with one call, and the search passes both to reach the root.
    middle.SetActive(false);
    EXPECT_EQ(UI::FindEventHandler<UI::IPointerDownReceiver>(Managed(leaf)), Managed(root))
        << "the leaf and the middle are inactive in the hierarchy";
    EXPECT_FALSE(UI::HandlesEventOf<UI::IPointerDownReceiver>(Managed(leaf)));

    GameObject& lone = MakeObject("Lone", &MakeObject("LoneParent"));
    // A disabled handler is no better than none: the search goes past it, finds nothing above, and
    // ends with null.
    AddProbe(lone, 4, false);
    EXPECT_EQ(UI::FindEventHandler<UI::IPointerDownReceiver>(Managed(lone)), nullptr);
    EXPECT_EQ(UI::FindEventHandler<UI::IPointerDownReceiver>(nullptr), nullptr);
    EXPECT_TRUE(ReceiverCalls().empty()) << "finding calls nothing";
}

TEST_F(EventDispatchTest, CollectEventHandlersNeedsAResultList)
{
    GameObject& go = MakeObject("Go");
    PressProbe* probe = AddProbe(go, 1);
    // Stays null if nothing is raised, which the assertion after the block turns into a failure
    // before the exception is looked at.
    QuarnException* raised = nullptr;
    try
    {
        UI::CollectEventHandlers<UI::IPointerDownReceiver>(Managed(go), nullptr);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        raised = e.GetException();
    }
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(quarn_class_name(quarn_object_class(raised)), "ArgumentException");
    EXPECT_NE(TextOf(quarn_exception_message(raised)).find("CollectEventHandlers needs a result list"),
              std::string::npos);
    // The cast to the argument exception relies on the class name checked above; it gives access
    // to the name of the rejected parameter.
    EXPECT_EQ(TextOf(static_cast<QuarnArgumentException*>(raised)->paramName), "results");

    // The list is borrowed from a pool and has to be given back at the end of the test.
    QuarnList* results = UI::ListRecycler<M::Component>::Get();
    UI::CollectEventHandlers<UI::IPointerDownReceiver>(Managed(go), results);
    // The second call on the same list must leave the first entry in place: one probe collected
    // twice gives two entries. Callers who want a fresh result have to pass an empty list.
    UI::CollectEventHandlers<UI::IPointerDownReceiver>(Managed(go), results);
    ASSERT_EQ(results->size, 2) << "appended, not replaced";
    EXPECT_EQ(QuarnListGet<QuarnObject*>(results, 0), probe);
    // The transform sits on the same object as the probe but is no receiver itself. The question
    // is about the single component, not about its neighbours.
    EXPECT_FALSE(UI::AcceptsEvents<UI::IPointerDownReceiver>(M::GameObject_get_transform(Managed(go))));
    UI::ListRecycler<M::Component>::Release(results);
}

TEST_F(EventDispatchTest, GetOrAddComponentAddsOnceAndAgainAfterADestroy)
{
    GameObject& go = MakeObject("Holder");
    PressProbe* first = UI::GetOrAddComponent<PressProbe>(Managed(go));
    ASSERT_NE(first, nullptr);
    // The second request finds the existing component and must return the same managed object.
    EXPECT_EQ(UI::GetOrAddComponent<PressProbe>(Managed(go)), first);
    // The old managed object can outlive its native component, so the next request must not take
    // it for a live one. From here on the pointer serves only for comparison.
    M::Object_DestroyImmediate(first);
    PressProbe* fresh = UI::GetOrAddComponent<PressProbe>(Managed(go));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    // A reference that is not null may still stand for a destroyed object; this conversion is true
    // only while the native component exists.
    EXPECT_TRUE(M::Object_op_Implicit(fresh));
}
} // namespace
