// The event system over a game object with test modules, fake raycasters answering fixed
// hits and receivers that record what reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/InputModule.h"
#include "Managed/OrvexEngine.UI/Events/RaycasterRegistry.h"
#include "Managed/OrvexEngine.UI/Tests/EventSystemWorld.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Calls = std::vector<std::string>;

// Adds native cameras to the event system world. They are produced directly instead of being added
// to a game object, so this fixture has to delete them itself.
class EventSystemTest : public EventSystemWorldTest
{
protected:
    void TearDown() override
    {
        // The cameras are deleted first, while the world set up by the base fixture still exists.
        for (Camera* camera : m_Cameras)
            DeleteObject(camera);
        EventSystemWorldTest::TearDown();
    }
    // Filled by the camera builder of the depth test and emptied of its objects in TearDown.
    std::vector<Camera*> m_Cameras;
};

TEST_F(EventSystemTest, TheFirstEnabledEventSystemIsCurrentAndASecondOneDoesNothing)
{
    GameObject& first = MakeObject("First");
    UI::EventSystem* system = AddEventSystem(first);
    TestModule* module = AddModule(first, 1, true);
    GameObject& second = MakeObject("Second");
    UI::EventSystem* other = AddEventSystem(second);
    // This module wants activation too, so the silence checked below comes from its event system
    // not being the current one, not from a lack of candidates.
    AddModule(second, 2, true);
    EXPECT_EQ(UI::EventSystem_get_current(), system);
    EXPECT_EQ(system->dragThreshold, 5);
    EXPECT_TRUE(system->navigationEventsEnabled);

    ReceiverCalls().clear();
    UI::EventSystem_Update(other);
    EXPECT_EQ(ReceiverCalls(), Calls{});

    // The first update chooses and activates the module but does not process it, so no "process 1"
    // follows in this frame.
    UI::EventSystem_Update(system);
    EXPECT_EQ(ReceiverCalls(), (Calls{"update 1", "activate 1"}));
    EXPECT_EQ(system->currentModule, module);

    // Disabling gives up current and deactivates the module.
    ReceiverCalls().clear();
    // The calls are checked with no update in between: disabling must deactivate the module at
    // once.
    M::Behaviour_set_enabled(system, false);
    EXPECT_EQ(ReceiverCalls(), Calls{"deactivate 1"});
    EXPECT_EQ(system->currentModule, nullptr);
    EXPECT_EQ(UI::EventSystem_get_current(), nullptr);
}

TEST_F(EventSystemTest, ModuleChoiceAndTheSwitchFrameWithoutProcessing)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    TestModule* first = AddModule(go, 1, false);
    TestModule* second = AddModule(go, 2, true);
    ASSERT_EQ(system->inputModules->size, 2);

    // Each frame's calls after the updates.
    auto frame = [&]
    {
        // Every frame starts from an empty record. Both modules are updated first, in component
        // order and whether current or not, so those two entries are checked and cut off, leaving
        // only the choice and processing calls.
        ReceiverCalls().clear();
        UI::EventSystem_Update(system);
        Calls calls = ReceiverCalls();
        EXPECT_EQ(calls[0], "update 1");
        EXPECT_EQ(calls[1], "update 2");
        return Calls(calls.begin() + 2, calls.end());
    };
    // Only module 2 wants activation, so it is chosen over the earlier module 1. Processing starts
    // one frame later.
    EXPECT_EQ(frame(), Calls{"activate 2"});
    EXPECT_EQ(frame(), Calls{"process 2"});
    // Both want it: the earlier wins, and the switch frame processes nothing.
    first->wants = true;
    EXPECT_EQ(frame(), (Calls{"deactivate 2", "activate 1"}));
    EXPECT_EQ(system->currentModule, first);
    EXPECT_EQ(frame(), Calls{"process 1"});
    // None wants it but one is current: it keeps processing.
    first->wants = false;
    second->wants = false;
    EXPECT_EQ(frame(), Calls{"process 1"});
}

TEST_F(EventSystemTest, WithNoModuleWantingActivationTheFirstSupportedBecomesCurrent)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    // This module comes first but is unsupported, so the fallback has to pass over it and take
    // module 2. It still receives its update call.
    AddModule(go, 1, false, false);
    TestModule* supported = AddModule(go, 2, false);
    ReceiverCalls().clear();
    UI::EventSystem_Update(system);
    EXPECT_EQ(ReceiverCalls(), (Calls{"update 1", "update 2", "activate 2"}));
    EXPECT_EQ(system->currentModule, supported);
    ReceiverCalls().clear();
    // Module 2 still does not want activation. Being current is enough for it to be processed in
    // the second frame.
    UI::EventSystem_Update(system);
    EXPECT_EQ(ReceiverCalls(), (Calls{"update 1", "update 2", "process 2"}));
}

TEST_F(EventSystemTest, ADestroyedCurrentModuleIsReplacedAndNeverProcessed)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    TestModule* first = AddModule(go, 1, true);
    TestModule* second = AddModule(go, 2, false);
    UI::EventSystem_Update(system);
    ASSERT_EQ(system->currentModule, first);
    // Destroying happens between two updates, so the event system is left with a current module
    // whose object is gone.
    M::Object_DestroyImmediate(first);
    ReceiverCalls().clear();
    UI::EventSystem_Update(system);
    // There is no "update 1" and no "deactivate 1", since no call may reach the destroyed module.
    // Module 2 does not ask for activation and becomes current through the fallback to a supported
    // module.
    EXPECT_EQ(ReceiverCalls(), (Calls{"update 2", "activate 2"}));
    EXPECT_EQ(system->currentModule, second);
}

TEST_F(EventSystemTest, RefreshModulesKeepsTheActiveModulesInComponentOrder)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    TestModule* a = AddModule(go, 1, true);
    TestModule* b = AddModule(go, 2, true);
    TestModule* c = AddModule(go, 3, true);
    // Disabling the middle module shows both rules at once: it drops out, and the two around it
    // keep their order. No update runs before the check, so the list has to follow the disabling
    // itself.
    M::Behaviour_set_enabled(b, false);
    ASSERT_EQ(system->inputModules->size, 2);
    EXPECT_EQ(system->inputModules->items->Data<UI::InputModule*>()[0], a);
    EXPECT_EQ(system->inputModules->items->Data<UI::InputModule*>()[1], c);
    EXPECT_EQ(UI::InputModule_get_eventSystem(a), system);
}

TEST_F(EventSystemTest, AModuleWithoutAnEventSystemFailsWithTheNullReferenceError)
{
    GameObject& go = MakeObject("NoEvents");
    // The capture must exist before the module is added. The error is raised while the component
    // is being enabled and ends up in the log instead of reaching the test as an exception.
    LogCapture log;
    TestModule* module = AddModule(go, 1, true);
    EXPECT_TRUE(log.Contains("Object reference not set to an instance of an object.")) << log.Count();
    EXPECT_EQ(UI::InputModule_get_eventSystem(module), nullptr);
    // Its pointer work raises instead of touching a missing event system.
    M::Touch touch{};
    bool pressed = false, released = false;
    EXPECT_THROW(UI::PointerModule_GetTouchRecord(module, touch, &pressed, &released), QuarnExceptionWrapper);
    EXPECT_THROW(UI::PointerModule_ResetPointers(module), QuarnExceptionWrapper);
}

TEST_F(EventSystemTest, SelectionSendsDeselectThenSelectToTheObjectsThemselves)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    GameObject& parent = MakeObject("Parent");
    // The parent gets a probe only to prove that selection calls do not travel upwards: it would
    // record an entry if selecting B were passed on to it.
    AddProbe(parent);
    GameObject& a = MakeObject("A", &parent);
    AddProbe(a);
    GameObject& b = MakeObject("B", &parent);
    GameObject& c = MakeObject("C");
    HoverProbe* cProbe = AddProbe(c);
    // Makes C's select handler try to select A while the selection of C is still running.
    cProbe->reselect = Managed(a);

    UI::SystemEventRecord* own = UI::EventSystem_get_selectionRecord(system);
    // Asking twice must give the same instance: the event system keeps one selection record
    // instead of making a new one for each request.
    EXPECT_EQ(UI::EventSystem_get_selectionRecord(system), own);
    EXPECT_EQ(own->m_EventSystem, system);

    ReceiverCalls().clear();
    UI::EventSystem_SelectObject(system, Managed(a));
    EXPECT_EQ(ReceiverCalls(), Calls{"select A"});
    // The same object again sends nothing.
    UI::EventSystem_SelectObject(system, Managed(a));
    EXPECT_EQ(ReceiverCalls(), Calls{"select A"});
    // B has no receiver; its parent's is not asked.
    UI::EventSystem_SelectObject(system, Managed(b));
    EXPECT_EQ(ReceiverCalls(), (Calls{"select A", "deselect A"}));
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), Managed(b));

    // C selects A from inside its select call: refused with an error naming A.
    ReceiverCalls().clear();
    LogCapture log;
    UI::EventSystem_SelectObject(system, Managed(c));
    // B was selected before but has no receiver, so no deselect entry appears. The missing "select
    // A" shows that the nested request was refused before A was called.
    EXPECT_EQ(ReceiverCalls(), Calls{"select C"});
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Get()[0].find("Cannot select A"), std::string::npos) << log.Get()[0];
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), Managed(c));
    // The flag must be down again once the outer call ends, even though a nested call was refused
    // meanwhile. If it stayed up, it would still report a selection in progress.
    EXPECT_FALSE(system->isSelecting);
    EXPECT_EQ(UI::EventSystem_get_lastSelectedGameObject(system), nullptr);
}

TEST_F(EventSystemTest, ARecordSelectsThroughItsEventSystem)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    TestModule* module = AddModule(go, 1, true);
    // The current module is chosen during an update, so this has to run before the record is asked
    // for it.
    UI::EventSystem_Update(system);
    GameObject& a = MakeObject("A");
    AddProbe(a);
    UI::SystemEventRecord* record = UI::NewSystemEventRecord(system);
    EXPECT_EQ(UI::SystemEventRecord_get_currentModule(record), module);
    ReceiverCalls().clear();
    UI::SystemEventRecord_set_selection(record, Managed(a));
    EXPECT_EQ(ReceiverCalls(), Calls{"select A"});
    // The record holds no selection of its own. Reading and writing both go to its event system,
    // which is why a record without one raises below.
    EXPECT_EQ(UI::SystemEventRecord_get_selection(record), Managed(a));
    EXPECT_THROW(UI::SystemEventRecord_get_selection(UI::NewSystemEventRecord(nullptr)),
                 QuarnExceptionWrapper);
}

// Depth is compared first, so Deep with depth 4 leads in spite of its distance of 50. Near and Far
// share depth 1, and distance 2 comes before 9. The hits are added in the order Far, Near, Deep,
// so the expected order cannot come from insertion.
TEST_F(EventSystemTest, RaycastOrdersHitsByDepthThenDistanceWithinOneRaycaster)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    GameObject& canvas = MakeObject("Canvas");
    FakeRaycaster* raycaster = AddRaycaster(canvas);
    GameObject& far = MakeObject("Far");
    GameObject& near = MakeObject("Near");
    GameObject& deep = MakeObject("Deep");
    AddHit(raycaster, far, 1, 9.0f);
    AddHit(raycaster, near, 1, 2.0f);
    AddHit(raycaster, deep, 4, 50.0f);
    // The list starts empty and is reused for both passes; without clearing, the second pass would
    // leave six hits.
    QuarnList* hits = NewHitList();
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), (Calls{"Deep", "Near", "Far"}));
    // The list is cleared before each pass.
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(hits->size, 3);
}

// The nearer hit belongs to the raycaster with the lower priority: distance 1 at priority 0
// against distance 100 at priority 5. HighTarget can lead only if priority is compared before
// distance.
TEST_F(EventSystemTest, RaycasterPriorityComesBeforeDistanceAndInactiveRaycastersAreSkipped)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    GameObject& low = MakeObject("LowCanvas");
    FakeRaycaster* zero = AddRaycaster(low, 0);
    GameObject& high = MakeObject("HighCanvas");
    FakeRaycaster* five = AddRaycaster(high, 5);
    GameObject& lowTarget = MakeObject("LowTarget");
    GameObject& highTarget = MakeObject("HighTarget");
    AddHit(zero, lowTarget, 0, 1.0f);
    AddHit(five, highTarget, 0, 100.0f);
    QuarnList* hits = NewHitList();
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), (Calls{"HighTarget", "LowTarget"}));
    EXPECT_EQ(hits->items->Data<UI::UIRaycastHit>()[0].raycaster, five);

    M::Behaviour_set_enabled(five, false);
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), Calls{"LowTarget"});
    // The object is deactivated before the component is enabled again, so the second check depends
    // on the object's state alone: an enabled raycaster on an inactive object must be skipped as
    // well.
    high.SetActive(false);
    M::Behaviour_set_enabled(five, true);
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), Calls{"LowTarget"});
}

// A camera's depth as a loaded file sets it.
struct StoredDepth
{
    float m_Depth = 0.0f;
    // The depth is stored under its field name, which lets the camera pick it up through its
    // normal loading path.
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Depth, "m_Depth"); }
};

TEST_F(EventSystemTest, CameraDepthsDecideBeforeRaycasterPriorityOnlyWhenTheyDiffer)
{
    // Builds a native camera, keeps it for TearDown, loads the depth into it and returns the
    // managed wrapper, which is what a raycaster's camera field holds.
    auto camera = [this](float depth)
    {
        auto* native =
            static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kCreateObjectDefault));
        m_Cameras.push_back(native);
        StoredDepth stored;
        stored.m_Depth = depth;
        EXPECT_TRUE(transfertest::SafeReadFrom(stored, "Camera", *native));
        return Wrapper<M::Camera>(*native);
    };
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    GameObject& low = MakeObject("LowCanvas");
    FakeRaycaster* zero = AddRaycaster(low, 0);
    GameObject& high = MakeObject("HighCanvas");
    FakeRaycaster* five = AddRaycaster(high, 5);
    GameObject& lowTarget = MakeObject("LowTarget");
    GameObject& highTarget = MakeObject("HighTarget");
    // Both hits have depth 0 and distance 1, so neither key can decide the order. Only the camera
    // depths and the raycaster priorities differ in the passes below.
    AddHit(zero, lowTarget, 0, 1.0f);
    AddHit(five, highTarget, 0, 1.0f);
    QuarnList* hits = NewHitList();

    // Two separate cameras of equal depth: the comparison must look at the depths and not at
    // whether the cameras are the same object.
    zero->camera = camera(0.0f);
    five->camera = camera(0.0f);
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), (Calls{"HighTarget", "LowTarget"})) << "equal depths: the priority";
    // Depth 2 against 0 now outweighs priority 0 against 5, which reverses the order.
    zero->camera = camera(2.0f);
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), (Calls{"LowTarget", "HighTarget"})) << "the deeper camera first";
    // The other camera still has depth 2, but camera depths count only when both raycasters have a
    // camera, so priority 5 leads again.
    five->camera = nullptr;
    UI::EventSystem_RaycastAllRaycasters(system, Pointer(), hits);
    EXPECT_EQ(HitNames(hits), (Calls{"HighTarget", "LowTarget"})) << "one camera missing: the priority";
}

TEST_F(EventSystemTest, RaycastersRegisterInTheOrderTheyAreEnabled)
{
    QuarnList* registry = UI::RaycasterRegistry_get_Raycasters();
    // The registry is shared and may already hold entries, so sizes and positions are measured
    // from its size before this test adds any.
    const int32_t before = registry->size;
    GameObject& go = MakeObject("Canvases");
    FakeRaycaster* a = AddRaycaster(go);
    FakeRaycaster* b = AddRaycaster(go);
    // Disabling removes a and enabling appends it again, so the new entries go from a, b to b, a.
    // A raycaster does not get its old place back.
    M::Behaviour_set_enabled(a, false);
    M::Behaviour_set_enabled(a, true);
    ASSERT_EQ(registry->size, before + 2);
    EXPECT_EQ(registry->items->Data<UI::UIRaycaster*>()[before], b);
    EXPECT_EQ(registry->items->Data<UI::UIRaycaster*>()[before + 1], a);
    // Adding a raycaster that is already registered must change nothing, or it would be cast twice
    // in each pass.
    UI::RaycasterRegistry_Add(a);
    EXPECT_EQ(registry->size, before + 2);
}

// One row of the comparison table: two hits and whether a sorts before b (-1), after it (1) or
// level with it (0).
struct CompareCase
{
    const char* name;
    UI::UIRaycastHit a, b;
    int sign; ///< of CompareRaycastHits(a, b)
};

TEST_F(EventSystemTest, HitKeysOfOneRaycasterDecideInOrder)
{
    GameObject& go = MakeObject("Canvas");
    FakeRaycaster* r = AddRaycaster(go);
    // All hits share one raycaster, so camera depth and raycaster priority cannot differ and only
    // the keys of the hit itself are left to decide.
    auto hit = [r](int32_t order, int32_t depth, float distance, float index)
    {
        UI::UIRaycastHit h{};
        h.raycaster = r;
        h.sortingOrder = order;
        h.depth = depth;
        h.distance = distance;
        h.index = index;
        return h;
    };
    // In the first three rows the later keys favour the other hit. Row one compares order 2, depth
    // 0, distance 9, index 1 with order 1, depth 5, distance 1, index 0: the first hit wins on
    // sorting order although it loses on every other key.
    const std::vector<CompareCase> cases = {
        {"greater sorting order first", hit(2, 0, 9, 1), hit(1, 5, 1, 0), -1},
        {"then greater depth", hit(1, 5, 9, 1), hit(1, 4, 1, 0), -1},
        {"then smaller distance", hit(1, 4, 1, 1), hit(1, 4, 2, 0), -1},
        {"then smaller index", hit(1, 4, 1, 3), hit(1, 4, 1, 2), 1},
        {"negative orders compare signed", hit(-1, 0, 0, 0), hit(-2, 0, 0, 1), -1},
        {"all equal", hit(0, 0, 0, 0), hit(0, 0, 0, 0), 0},
    };
    for (const CompareCase& c : cases)
    {
        const int result = UI::EventSystem_CompareRaycastHits(c.a, c.b);
        // Reduces the result to its sign, since a comparison may return any positive or negative
        // number: 7 becomes 1 - 0 = 1, and -3 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
    }
}

TEST_F(EventSystemTest, WithoutACurrentModuleNoPointerIsOverAnything)
{
    GameObject& go = MakeObject("Events");
    UI::EventSystem* system = AddEventSystem(go);
    // No module was added, so there is none to ask about pointers. Both the default form and the
    // one with an explicit pointer id must answer false instead of raising.
    EXPECT_FALSE(UI::EventSystem_IsPointerOverObject(system));
    EXPECT_FALSE(UI::EventSystem_IsPointerOverObject(system, 3));
    EXPECT_NE(TextOf(UI::EventSystem_ToString(system)).find("No input module"), std::string::npos);
}

TEST_F(EventSystemTest, ThePlayersUpdatePassRunsTheCurrentEventSystem)
{
    GameObject& go = MakeObject("Events");
    AddEventSystem(go);
    AddModule(go, 1, true);
    ReceiverCalls().clear();
    // The update is reached through the behaviour manager instead of being called directly, which
    // checks that the event system takes part in the player's pass. Two passes are needed because
    // the first only activates the module and the second processes it.
    GetBehaviourManager().Update();
    GetBehaviourManager().Update();
    EXPECT_EQ(ReceiverCalls(), (Calls{"update 1", "activate 1", "update 1", "process 1"}));
}
} // namespace
