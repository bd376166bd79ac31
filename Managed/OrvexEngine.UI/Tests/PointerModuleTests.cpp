// The input module base and the pointer module: direction rule, the enter/exit walk, drags,
// touch and mouse records, pointer reset, and a steady frame that allocates nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/InputModule.h"
#include "Managed/OrvexEngine.UI/Events/PointerModule.h"
#include "Managed/OrvexEngine.UI/Tests/EventSystemWorld.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Calls = std::vector<std::string>;

class PointerModuleTest : public EventSystemWorldTest
{
protected:
    // The base set-up comes first because the objects made here live in the world it prepares. The
    // module is not yet the system's current one; a test that depends on that runs
    // EventSystem_Update itself.
    void SetUp() override
    {
        EventSystemWorldTest::SetUp();
        GameObject& go = MakeObject("Events");
        system = AddEventSystem(go);
        module = AddModule(go, 1, true);
    }
    UI::PointerEventRecord* NewRecord() { return UI::NewPointerEventRecord(system); }
    static std::vector<M::GameObject*> Hovered(UI::PointerEventRecord* record)
    {
        // Reads the managed list's backing array up to its size, as the array may be longer than
        // the part in use. Order matters to the callers, because exits into empty space follow it.
        QuarnList* list = record->hoveredObjects;
        return std::vector<M::GameObject*>(list->items->Data<M::GameObject*>(),
                                           list->items->Data<M::GameObject*>() + list->size);
    }
    // Phases are passed as raw numbers. In the tests below 0 reads as a press, 3 and 4 as a
    // release, and 1 as neither once the finger is known.
    static M::Touch TouchAt(int32_t finger, float x, float y, int32_t phase)
    {
        M::Touch touch{};
        touch.m_FingerId = finger;
        touch.m_Position = M::Vector2{x, y};
        touch.m_Phase = phase;
        return touch;
    }

    /// Root over P over A and Q over B, a probe on each but Root; the pointer of record on
    /// A, moved to B and back, so that both moves have been made once.
    struct TwoBranches
    {
        GameObject *root, *p, *q, *a, *b;
        HoverProbe *pProbe, *qProbe, *aProbe, *bProbe;
        UI::PointerEventRecord* record;
    };
    TwoBranches MakeTwoBranches()
    {
        TwoBranches t{};
        t.root = &MakeObject("Root");
        t.p = &MakeObject("P", t.root);
        t.pProbe = AddProbe(*t.p);
        t.q = &MakeObject("Q", t.root);
        t.qProbe = AddProbe(*t.q);
        t.a = &MakeObject("A", t.p);
        t.aProbe = AddProbe(*t.a);
        t.b = &MakeObject("B", t.q);
        t.bProbe = AddProbe(*t.b);
        t.record = NewRecord();
        // After these three moves the hover list is Root, A, P: Root is shared by both branches,
        // so it stays at the front while the lower levels are taken out and appended anew.
        for (GameObject* go : {t.a, t.b, t.a})
            UI::InputModule_UpdateHover(module, t.record, Managed(*go));
        return t;
    }

    UI::EventSystem* system = nullptr;
    TestModule* module = nullptr;
};

// The dead zone is tested first, then the axis with the larger magnitude wins and its sign picks
// the direction. For (-0.7, 0.2) that is x, so Left; for (0.5, 0.5) the tie goes to y, so Up.
TEST(MoveDirectionOf, DeadZoneThenTheLongerAxisWithDiagonalsVertical)
{
    struct Case
    {
        float x, y;
        UI::MoveDirection expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, UI::MoveDirection::Up},     {0.3f, 0.3f, UI::MoveDirection::None},
        {-0.7f, 0.2f, UI::MoveDirection::Left},  {0.9f, -0.1f, UI::MoveDirection::Right},
        {-0.5f, -0.5f, UI::MoveDirection::Down}, {0.0f, 0.6f, UI::MoveDirection::Up},
        {0.0f, 0.0f, UI::MoveDirection::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI::InputModule_MoveDirectionOf(c.x, c.y), c.expected) << c.x << ", " << c.y;
    // The same input that gave None above leaves the dead zone once that is narrowed to 0.1, and
    // the tie again goes to the vertical axis.
    EXPECT_EQ(UI::InputModule_MoveDirectionOf(0.3f, 0.3f, 0.1f), UI::MoveDirection::Up);
}

// The module hands out one move record and one system record and rewrites them on each request. A
// caller that keeps the pointer sees its contents change: the direction read as Left here is None
// after the next request.
TEST_F(PointerModuleTest, MoveAndSystemRecordsAreReusedAndReset)
{
    UI::MoveEventRecord* move = UI::InputModule_GetMoveRecord(module, -0.7f, 0.2f, UI::kMoveDeadZone);
    EXPECT_EQ(move->direction, UI::MoveDirection::Left);
    EXPECT_EQ(move->m_EventSystem, system);
    // Marks the record used so that the next request has something to clear; a leftover mark would
    // make a new event look already handled.
    UI::EventRecord_Use(move);
    EXPECT_EQ(UI::InputModule_GetMoveRecord(module, 0.0f, 0.0f, UI::kMoveDeadZone), move);
    EXPECT_FALSE(move->m_Used);
    EXPECT_EQ(move->direction, UI::MoveDirection::None);
    UI::SystemEventRecord* plain = UI::InputModule_GetSystemRecord(module);
    UI::EventRecord_Use(plain);
    EXPECT_EQ(UI::InputModule_GetSystemRecord(module), plain);
    EXPECT_FALSE(plain->m_Used);
}

TEST_F(PointerModuleTest, NearestSharedAncestor)
{
    GameObject& root = MakeObject("Root");
    GameObject& p = MakeObject("P", &root);
    GameObject& a = MakeObject("A", &p);
    GameObject& b = MakeObject("B", &p);
    GameObject& alone = MakeObject("Alone");
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(b)), Managed(p));
    // An object counts as its own ancestor, so asking for A and its parent P gives P, and asking
    // for A twice gives A.
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(p)), Managed(p));
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(a)), Managed(a));
    // Separate roots share nothing, and a null on the first side gives null too.
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(alone)), nullptr);
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(nullptr, Managed(a)), nullptr);
    // Chains deeper than the engine holds in place still meet where they should.
    GameObject* deep = &b;
    // Builds 40 levels under B. The long chain is then passed on either side, since the two chains
    // have very different lengths and the answer must not depend on which is given first.
    for (int i = 0; i < 40; ++i)
        deep = &MakeObject("Deep", deep);
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(*deep)), Managed(p));
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(*deep), Managed(a)), Managed(p));
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(*deep), Managed(b)), Managed(b));
    // The same pair asked again after a move meets where the chains meet now.
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(b)), Managed(p));
    // Moves A out of the tree right after the pair was asked for, so an answer remembered from the
    // previous line would show up as P instead of null.
    M::Transform_SetParent(M::GameObject_get_transform(Managed(a)), M::GameObject_get_transform(Managed(alone)));
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(b)), nullptr);
    EXPECT_EQ(UI::InputModule_NearestSharedAncestor(Managed(a), Managed(alone)), Managed(alone));
}

// A move exits from the old object up to the shared ancestor, then enters from the new object up
// to it. The ancestor itself gets neither call, and the record's list holds what is currently
// entered.
TEST_F(PointerModuleTest, HoverWalksEnterAndExitThroughTheSharedAncestor)
{
    GameObject& root = MakeObject("Root"); // no receivers: still entered and exited
    GameObject& p = MakeObject("P", &root);
    AddProbe(p);
    GameObject& a = MakeObject("A", &p);
    AddProbe(a);
    GameObject& b = MakeObject("B", &p);
    AddProbe(b);
    UI::PointerEventRecord* record = NewRecord();

    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, Managed(a));
    // Root says nothing because it has no probe, yet it is in the list: membership follows the
    // hierarchy, not the handlers.
    EXPECT_EQ(ReceiverCalls(), (Calls{"enter A", "enter P"}));
    EXPECT_EQ(Hovered(record), (std::vector<M::GameObject*>{Managed(a), Managed(p), Managed(root)}));

    ReceiverCalls().clear();
    // Asking for the object already entered is a no-op, so a pointer at rest sends no repeated
    // enters.
    UI::InputModule_UpdateHover(module, record, Managed(a));
    EXPECT_EQ(ReceiverCalls(), Calls{});

    UI::InputModule_UpdateHover(module, record, Managed(b));
    // P is the shared ancestor and stays entered. A leaves the list and B is appended, which makes
    // it P, Root, B.
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit A", "enter B"}));
    EXPECT_EQ(record->enteredObject, Managed(b));

    // Into empty space: every hovered object, in list order.
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, nullptr);
    // The exits run through the list P, Root, B from the front, so P hears before B even though B
    // is the deeper object. Root is silent.
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit P", "exit B"}));
    EXPECT_TRUE(Hovered(record).empty());
    EXPECT_EQ(record->enteredObject, nullptr);
}

TEST_F(PointerModuleTest, HoverLeavingADestroyedObjectExitsWhatRemainsAndEntersAnew)
{
    GameObject& p = MakeObject("P");
    AddProbe(p);
    // A has no probe, so the calls below can come from P and B alone.
    GameObject& a = MakeObject("A", &p);
    GameObject& b = MakeObject("B", &p);
    AddProbe(b);
    UI::PointerEventRecord* record = NewRecord();
    UI::InputModule_UpdateHover(module, record, Managed(a));
    // Destroyed while it is the record's entered object, so the next move has no live starting
    // point from which to find a shared ancestor.
    M::Object_DestroyImmediate(Managed(a));
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, Managed(b));
    // P is a parent of both objects, but with A gone the move is handled as leaving everything and
    // starting over: P is exited from the list and then entered again on the way up from B.
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit P", "enter B", "enter P"}));
    EXPECT_EQ(Hovered(record), (std::vector<M::GameObject*>{Managed(b), Managed(p)}));
}

TEST_F(PointerModuleTest, HoverReadsEachParentAndItsHandlersAfterTheLevelBelow)
{
    // A's enter moves A from under P to under Q and disables Q's probe: the walk goes on to Q,
    // whose handlers are taken after that, and so says nothing there.
    GameObject& root = MakeObject("Root");
    GameObject& p = MakeObject("P", &root);
    AddProbe(p);
    GameObject& q = MakeObject("Q", &root);
    HoverProbe* qProbe = AddProbe(q);
    GameObject& a = MakeObject("A", &p);
    HoverProbe* aProbe = AddProbe(a);
    // Both changes take effect inside A's enter call, between A's level and the next one. Reading
    // the whole chain and its handlers up front would give "enter P".
    aProbe->moveUnder = M::GameObject_get_transform(Managed(q));
    aProbe->disable = qProbe;
    UI::PointerEventRecord* record = NewRecord();

    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, Managed(a));
    EXPECT_EQ(ReceiverCalls(), Calls{"enter A"});
    // P was no longer A's parent when the walk went on, so it is absent. Q is present although its
    // disabled probe heard nothing.
    EXPECT_EQ(Hovered(record), (std::vector<M::GameObject*>{Managed(a), Managed(q), Managed(root)}));
}

TEST_F(PointerModuleTest, HoverAskedTheSameWalkAgainFollowsEachChangeBetweenMoves)
{
    GameObject& root = MakeObject("Root");
    GameObject& p = MakeObject("P", &root);
    HoverProbe* pProbe = AddProbe(p);
    GameObject& q = MakeObject("Q", &root);
    AddProbe(q);
    GameObject& a = MakeObject("A", &p);
    AddProbe(a);
    UI::PointerEventRecord* record = NewRecord();
    // Goes to empty space first, which empties the hover list, so that the second move walks A's
    // whole chain. The calls are cleared in between to leave the enters alone.
    auto enterA = [&] {
        UI::InputModule_UpdateHover(module, record, nullptr);
        ReceiverCalls().clear();
        UI::InputModule_UpdateHover(module, record, Managed(a));
        return ReceiverCalls();
    };
    EXPECT_EQ(enterA(), (Calls{"enter A", "enter P"}));
    // Repeats the walk with nothing changed, so each change that follows comes after an identical
    // walk and a stale result would show.
    EXPECT_EQ(enterA(), (Calls{"enter A", "enter P"}));
    M::Behaviour_set_enabled(pProbe, false);
    EXPECT_EQ(enterA(), Calls{"enter A"});
    M::Transform_SetParent(M::GameObject_get_transform(Managed(a)), M::GameObject_get_transform(Managed(q)));
    EXPECT_EQ(enterA(), (Calls{"enter A", "enter Q"}));
    // Root was silent until now. A component added to an object already walked must be found on
    // the next move.
    AddProbe(root);
    EXPECT_EQ(enterA(), (Calls{"enter A", "enter Q", "enter Root"}));
    M::GameObject_SetActive(Managed(q), false); // A with it
    // Inactive objects get no calls, but the walk still passes through them to Root, and they
    // still enter the list below.
    EXPECT_EQ(enterA(), Calls{"enter Root"});
    EXPECT_EQ(Hovered(record), (std::vector<M::GameObject*>{Managed(a), Managed(q), Managed(root)}));
}

TEST_F(PointerModuleTest, HoverMovedBackAndForthFollowsEachChangeBetweenMoves)
{
    TwoBranches t = MakeTwoBranches();
    // The pointer is brought back to A first and those calls are thrown away, so that each result
    // is the A to B half alone. On the first use it is already on A and that move does nothing.
    auto aToB = [&] {
        UI::InputModule_UpdateHover(module, t.record, Managed(*t.a));
        ReceiverCalls().clear();
        UI::InputModule_UpdateHover(module, t.record, Managed(*t.b));
        return ReceiverCalls();
    };
    EXPECT_EQ(aToB(), (Calls{"exit A", "exit P", "enter B", "enter Q"}));
    EXPECT_EQ(aToB(), (Calls{"exit A", "exit P", "enter B", "enter Q"}));
    M::Behaviour_set_enabled(t.pProbe, false);
    EXPECT_EQ(aToB(), (Calls{"exit A", "enter B", "enter Q"}));
    AddProbe(*t.b);
    // B now has two probes and both are called, hence the repeated entry; this is not B being
    // entered twice.
    EXPECT_EQ(aToB(), (Calls{"exit A", "enter B", "enter B", "enter Q"}));
    M::Transform_SetParent(M::GameObject_get_transform(Managed(*t.b)),
                           M::GameObject_get_transform(Managed(*t.p)));
    // With B under P the shared ancestor is P instead of Root, so neither P nor Q is part of the
    // walk and B's two probes are the only ones entered.
    EXPECT_EQ(aToB(), (Calls{"exit A", "enter B", "enter B"}));
    // Q was entered on B's way up before the move and is left as it is.
    EXPECT_EQ(Hovered(t.record),
              (std::vector<M::GameObject*>{Managed(*t.root), Managed(*t.q), Managed(*t.b)}));
    M::GameObject_SetActive(Managed(*t.a), false);
    // A's probe is silent now that its object is inactive, but the move itself still takes place
    // and B is entered as before.
    EXPECT_EQ(aToB(), (Calls{"enter B", "enter B"}));
}

TEST_F(PointerModuleTest, HoverEntersWhatTheExitsLeft)
{
    // A's exit disables B's probe: the enter walk, read by the engine before the exits, takes
    // B's handlers again after them and says nothing at B.
    TwoBranches t = MakeTwoBranches();
    // Makes the probe do its work on exit, so B's probe goes off after the move has begun and
    // before B is reached.
    t.aProbe->actOnExit = true;
    t.aProbe->disable = t.bProbe;
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, t.record, Managed(*t.b));
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit A", "exit P", "enter Q"}));
    // B is listed although its probe was disabled before its turn: being hovered does not depend
    // on a handler having run.
    EXPECT_EQ(Hovered(t.record),
              (std::vector<M::GameObject*>{Managed(*t.root), Managed(*t.b), Managed(*t.q)}));
}

TEST_F(PointerModuleTest, HoverMovesMadeByAHandlerLeaveTheOuterMoveItsOwnWalks)
{
    // B's enter moves a second pointer C1 → C2 → C3 → C4 → C1, as many new moves as are
    // kept, in the middle of the first pointer's A → B, which goes on up to Q as it would
    // without them.
    TwoBranches t = MakeTwoBranches();
    std::vector<M::GameObject*> others;
    // Each C sits under an R of its own, and all the R objects are under Root. A move between two
    // of them therefore exits C and R and enters C and R, four calls with Root left alone.
    for (const char* name : {"1", "2", "3", "4"})
    {
        GameObject& r = MakeObject((std::string("R") + name).c_str(), t.root);
        AddProbe(r);
        GameObject& c = MakeObject((std::string("C") + name).c_str(), &r);
        AddProbe(c);
        others.push_back(Managed(c));
    }
    UI::PointerEventRecord* second = NewRecord();
    bool moved = false;
    // The hook runs for each probe's enter, including those that the nested moves cause, so it
    // acts for B's probe alone and once.
    HoverProbeEnterHook() = [&](HoverProbe* probe) {
        if (probe != t.bProbe || moved)
            return;
        moved = true;
        // Five calls: the first enters C1 from empty space and the other four are moves from one C
        // to the next, ending where they began. The module argument is null here, and the walks
        // are expected to run just the same.
        for (M::GameObject* c : {others[0], others[1], others[2], others[3], others[0]})
            UI::InputModule_UpdateHover(nullptr, second, c);
    };
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, t.record, Managed(*t.b));
    // The lambda holds references to this test's locals, so it has to be removed before they go
    // out of scope.
    HoverProbeEnterHook() = nullptr;
    // The nested calls appear right after "enter B" because they run inside it. The first
    // pointer's remaining step, "enter Q", is appended last.
    Calls expected{"exit A", "exit P", "enter B", "enter C1", "enter R1"};
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "1"}})
        expected.insert(expected.end(), {"exit C" + from, "exit R" + from, "enter C" + to, "enter R" + to});
    expected.push_back("enter Q");
    EXPECT_EQ(ReceiverCalls(), expected);
    EXPECT_EQ(Hovered(t.record),
              (std::vector<M::GameObject*>{Managed(*t.root), Managed(*t.b), Managed(*t.q)}));
}

TEST_F(PointerModuleTest, HoverWalksChainsLongerOrFullerThanOneEngineCallHolds)
{
    struct Case
    {
        int levels, probesEach;
    };
    GameObject& elsewhere = MakeObject("Elsewhere");
    // The first case is long, 20 levels with one probe each. The second is short but full, 6
    // levels with 7 probes each, or 42 handlers.
    for (const Case c : {Case{20, 1}, Case{6, 7}})
    {
        std::vector<GameObject*> chain; // leaf first
        GameObject* parent = nullptr;
        for (int i = 0; i < c.levels; ++i)
        {
            // Each new object becomes the child of the one before, so L0 is the root and the
            // highest number is the leaf. Inserting at the front turns the chain round to leaf
            // first, the order in which the walk and the hover list go.
            parent = &MakeObject(("L" + std::to_string(i)).c_str(), parent);
            for (int k = 0; k < c.probesEach; ++k)
                AddProbe(*parent);
            chain.insert(chain.begin(), parent);
        }
        auto expected = [&](const std::string& kind) {
            Calls calls;
            // Counts down from the leaf and names each level once per probe: for 6 levels of 7
            // that is seven times L5, then seven times L4, and so on to L0.
            for (int i = c.levels - 1; i >= 0; --i)
                calls.insert(calls.end(), size_t(c.probesEach), kind + " L" + std::to_string(i));
            return calls;
        };
        std::vector<M::GameObject*> hovered;
        for (GameObject* go : chain)
            hovered.push_back(Managed(*go));
        UI::PointerEventRecord* record = NewRecord();

        ReceiverCalls().clear();
        UI::InputModule_UpdateHover(module, record, Managed(*chain.front()));
        EXPECT_EQ(ReceiverCalls(), expected("enter")) << c.levels;
        EXPECT_EQ(Hovered(record), hovered) << c.levels;
        ReceiverCalls().clear();
        // This object shares no ancestor with the chain, so every level is exited. It has no probe
        // and adds no call, but it becomes the single entry in the list.
        UI::InputModule_UpdateHover(module, record, Managed(elsewhere));
        EXPECT_EQ(ReceiverCalls(), expected("exit")) << c.levels;
        EXPECT_EQ(Hovered(record), std::vector<M::GameObject*>{Managed(elsewhere)}) << c.levels;
    }
}

TEST_F(PointerModuleTest, HoverReachesEveryHandlerOfALevelWithMoreThanTheStackHolds)
{
    GameObject& p = MakeObject("P");
    for (int i = 0; i < 10; ++i)
        AddProbe(p);
    GameObject& a = MakeObject("A", &p);
    AddProbe(a);
    GameObject& elsewhere = MakeObject("Elsewhere");
    UI::PointerEventRecord* record = NewRecord();
    auto aThenTenP = [](const std::string& kind) {
        // Eleven entries are filled with P and the first is then overwritten with A, leaving one
        // call for A and ten for P.
        Calls calls(11, kind + " P");
        calls[0] = kind + " A";
        return calls;
    };
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, Managed(a));
    EXPECT_EQ(ReceiverCalls(), aThenTenP("enter"));
    ReceiverCalls().clear();
    UI::InputModule_UpdateHover(module, record, Managed(elsewhere));
    EXPECT_EQ(ReceiverCalls(), aThenTenP("exit"));
}

TEST_F(PointerModuleTest, DragStartsOnlyOnMovingFramesAndTakesThePressFromTheButton)
{
    GameObject& scroll = MakeObject("Scroll");
    AddProbe(scroll);
    GameObject& button = MakeObject("Button", &scroll);
    AddProbe(button);
    UI::PointerEventRecord* record = NewRecord();
    UI::PointerEventRecord_set_pressedObject(record, Managed(button));
    record->rawPressedObject = Managed(button);
    // The press landed on the button while the drag belongs to its parent. That difference is what
    // makes the drag take the press away.
    record->dragObject = Managed(scroll);
    record->clickEligible = true;

    ReceiverCalls().clear();
    record->position = M::Vector2{100.0f, 0.0f};
    // The pointer is 100 pixels along but did not move in this frame, and a zero delta is enough
    // to keep the drag from starting.
    record->delta = M::Vector2{0.0f, 0.0f};
    UI::PointerModule_ProcessPointerDrag(module, record);
    EXPECT_EQ(ReceiverCalls(), Calls{});
    EXPECT_FALSE(record->isDragging);

    record->delta = M::Vector2{1.0f, 0.0f};
    UI::PointerModule_ProcessPointerDrag(module, record);
    // The drag begins first, then the button is told the press is over, and the first drag call
    // follows in the same frame.
    EXPECT_EQ(ReceiverCalls(), (Calls{"dragBegin Scroll", "up Button", "drag Scroll"}));
    EXPECT_TRUE(record->isDragging);
    // With the click ruled out and the pressed object cleared, letting go over the button later
    // does not count as a click on it. The button remains readable as the last pressed object.
    EXPECT_FALSE(record->clickEligible);
    EXPECT_EQ(UI::PointerEventRecord_get_pressedObject(record), nullptr);
    EXPECT_EQ(record->lastPressedObject, Managed(button));
    EXPECT_EQ(record->rawPressedObject, nullptr);

    ReceiverCalls().clear();
    UI::PointerModule_ProcessPointerDrag(module, record);
    // Once dragging, a frame sends the drag call alone; beginning the drag and releasing the
    // button do not repeat.
    EXPECT_EQ(ReceiverCalls(), Calls{"drag Scroll"});
}

TEST_F(PointerModuleTest, TheDragThresholdAppliesUnlessTheRecordSaysOtherwise)
{
    GameObject& slider = MakeObject("Slider");
    AddProbe(slider);
    for (bool applies : {true, false})
    {
        // A fresh record each round, because a drag started in one round would otherwise carry
        // over into the next.
        UI::PointerEventRecord* record = NewRecord();
        UI::PointerEventRecord_set_pressedObject(record, Managed(slider));
        record->dragObject = Managed(slider);
        record->dragThresholdApplies = applies;
        record->position = record->delta = M::Vector2{3.0f, 0.0f}; // within 5 pixels of the press
        ReceiverCalls().clear();
        UI::PointerModule_ProcessPointerDrag(module, record);
        // There is no "up" call here, unlike in the test above, because the pressed object and the
        // dragged object are the same slider.
        EXPECT_EQ(ReceiverCalls(), applies ? Calls{} : (Calls{"dragBegin Slider", "drag Slider"})) << applies;
    }
    // The bound is inclusive: (3, 4) is exactly 5 away and passes, while (3, 3.9) has a squared
    // length of 24.21, below 25, and does not.
    EXPECT_TRUE(UI::PointerModule_PassesDragThreshold({0, 0}, {3, 4}, 5.0f, true));
    EXPECT_FALSE(UI::PointerModule_PassesDragThreshold({0, 0}, {3, 3.9f}, 5.0f, true));
}

TEST_F(PointerModuleTest, PointerRecordsAreCreatedOnlyWhenAsked)
{
    UI::PointerEventRecord* record = nullptr;
    // The last argument permits creation. Without it an unknown key leaves the pointer null.
    EXPECT_FALSE(UI::PointerModule_GetPointerRecord(module, 5, &record, false));
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(UI::InputModule_IsPointerOverObject(module, 5));
    EXPECT_FALSE(UI::EventSystem_IsPointerOverObject(system, 5));
    EXPECT_EQ(UI::PointerModule_GetLastPointerRecord(module, 5), nullptr);
    // None of the queries above may add a record as a side effect, or merely asking about a
    // pointer would make it exist.
    EXPECT_EQ(quarn_dictionary_count(module->pointerRecords), 0);

    EXPECT_TRUE(UI::PointerModule_GetPointerRecord(module, 5, &record, true));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pointerKey, 5);
    EXPECT_EQ(record->m_EventSystem, system);
    UI::PointerEventRecord* again = nullptr;
    // The return value says whether a record was created, not whether one was found: an existing
    // record is delivered through the pointer with a result of false.
    EXPECT_FALSE(UI::PointerModule_GetPointerRecord(module, 5, &again, true));
    EXPECT_EQ(again, record);
    UI::PointerModule_RemovePointerRecord(module, record);
    EXPECT_EQ(UI::PointerModule_GetLastPointerRecord(module, 5), nullptr);
}

TEST_F(PointerModuleTest, TouchRecordsFollowTheFingerWithTheirRaycast)
{
    GameObject& canvas = MakeObject("Canvas");
    FakeRaycaster* raycaster = AddRaycaster(canvas);
    GameObject& target = MakeObject("Target");
    AddHit(raycaster, target, 1, 0.0f);
    bool pressed = false, released = false;

    UI::PointerEventRecord* record =
        UI::PointerModule_GetTouchRecord(module, TouchAt(3, 10, 20, 1), &pressed, &released);
    EXPECT_TRUE(pressed); // first seen counts as a press whatever the phase
    EXPECT_FALSE(released);
    EXPECT_EQ(record->pointerKey, 3);
    // There is no earlier position to compare with, so a new record starts with no movement
    // instead of a jump from the origin.
    EXPECT_EQ(record->delta.x, 0.0f);
    EXPECT_EQ(record->position.y, 20.0f);
    EXPECT_EQ(record->pointerCurrentRaycast.m_GameObject, Managed(target));
    // The shared hit list is emptied once the nearest hit has been copied to the record, so hits
    // do not carry over to the next raycast.
    EXPECT_EQ(module->hitCache->size, 0);

    UI::EventRecord_Use(record);
    // The same finger gets the same record, cleared of its used mark. The delta is the new
    // position minus the stored one: 14 - 10 = 4 and 17 - 20 = -3.
    EXPECT_EQ(UI::PointerModule_GetTouchRecord(module, TouchAt(3, 14, 17, 1), &pressed, &released), record);
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(record->m_Used);
    EXPECT_EQ(record->delta.x, 4.0f);
    EXPECT_EQ(record->delta.y, -3.0f);

    for (int32_t phase : {3, 4})
    {
        UI::PointerModule_GetTouchRecord(module, TouchAt(3, 14, 17, phase), &pressed, &released);
        EXPECT_TRUE(released) << phase;
    }
    // A known finger can press again: phase 0 counts as a press even though the record already
    // exists.
    UI::PointerModule_GetTouchRecord(module, TouchAt(3, 14, 17, 0), &pressed, &released);
    EXPECT_TRUE(pressed);

    // Over an object once a move has entered it.
    UI::EventSystem_Update(system); // the module becomes current
    // The raycast already names the target, but being over an object is judged by what was
    // entered, and no hover move has been made for this record yet.
    EXPECT_FALSE(UI::EventSystem_IsPointerOverObject(system, 3));
    UI::PointerModule_ProcessPointerMove(module, record);
    EXPECT_TRUE(UI::EventSystem_IsPointerOverObject(system, 3));
}

TEST_F(PointerModuleTest, MouseStateHasThreeButtonRecordsSharingTheLeftOnesState)
{
    GameObject& canvas = MakeObject("Canvas");
    FakeRaycaster* raycaster = AddRaycaster(canvas);
    GameObject& target = MakeObject("Target");
    AddHit(raycaster, target, 1, 0.0f);

    UI::MouseFrameState* state = UI::PointerModule_GetMouseState(module);
    // One state object is reused across calls, whatever the second argument, so a caller must read
    // it before asking again.
    EXPECT_EQ(UI::PointerModule_GetMouseState(module, 7), state);
    ASSERT_EQ(state->slots->size, 3);
    const struct
    {
        int32_t key;
        UI::PointerButton button;
    } expected[] = {{UI::kMouseLeftKey, UI::PointerButton::Left},
                    {UI::kMouseRightKey, UI::PointerButton::Right},
                    {UI::kMouseMiddleKey, UI::PointerButton::Middle}};
    for (const auto& e : expected)
    {
        UI::MouseButtonSlot* slot = UI::MouseFrameState_GetSlot(state, e.button);
        UI::PointerEventRecord* record = slot->frame->record;
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->pointerKey, e.key);
        EXPECT_EQ(record->button, e.button);
        // The right and middle records carry the same raycast result as the left one.
        EXPECT_EQ(record->pointerCurrentRaycast.m_GameObject, Managed(target));
        // No input manager: no button changed.
        EXPECT_EQ(slot->frame->state, UI::ButtonFrameState::NotChanged);
    }
    EXPECT_FALSE(UI::MouseFrameState_AnyPressed(state));
    EXPECT_FALSE(UI::MouseFrameState_AnyReleased(state));
    // Replaces the contents of the existing right slot, which is why the count stays at 3.
    // PressedAndReleased satisfies both queries below.
    UI::MouseFrameState_SetSlot(state, UI::PointerButton::Right, UI::ButtonFrameState::PressedAndReleased,
                                nullptr);
    EXPECT_TRUE(UI::MouseFrameState_AnyPressed(state));
    EXPECT_TRUE(UI::MouseFrameState_AnyReleased(state));
    EXPECT_EQ(state->slots->size, 3);
}

TEST_F(PointerModuleTest, MouseStateFollowsTheInputManagersPositionScrollAndButtons)
{
    auto* input = static_cast<InputManager*>(
        Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The module reads the mouse through the manager context, so the manager has to be registered
    // there before the state is requested.
    SetManagerByIndex(ManagerContext::kInputManager, input);
    input->SetMousePosition(Vector2f(30, 40));
    input->SetKeyState(kKeyMouse0, true);
    // The middle button goes down and up within one frame, which must be reported as both instead
    // of cancelling out to no change.
    input->SetKeyState(kKeyMouse0 + 2, true);
    input->SetKeyState(kKeyMouse0 + 2, false);

    UI::MouseFrameState* state = UI::PointerModule_GetMouseState(module);
    UI::PointerEventRecord* left = UI::MouseFrameState_GetSlot(state, UI::PointerButton::Left)->frame->record;
    EXPECT_EQ(left->position.x, 30.0f);
    EXPECT_EQ(left->delta.x, 0.0f); // a new record starts where the mouse is
    EXPECT_EQ(UI::MouseFrameState_GetSlot(state, UI::PointerButton::Left)->frame->state,
              UI::ButtonFrameState::Pressed);
    EXPECT_EQ(UI::MouseFrameState_GetSlot(state, UI::PointerButton::Right)->frame->state,
              UI::ButtonFrameState::NotChanged);
    EXPECT_EQ(UI::MouseFrameState_GetSlot(state, UI::PointerButton::Middle)->frame->state,
              UI::ButtonFrameState::PressedAndReleased);

    // Ends the input frame. Otherwise the left button's press from before would still count, and
    // letting go would read as PressedAndReleased, as it does for the middle button above.
    input->ResetInputFrame();
    input->SetKeyState(kKeyMouse0, false);
    input->SetMousePosition(Vector2f(35, 38));
    input->SetMouseScrollDelta(Vector2f(0, 2));
    // The result is not needed: the state and the left record are the same objects as before and
    // are updated in place. The deltas follow from the positions, 35 - 30 = 5 and 38 - 40 = -2.
    UI::PointerModule_GetMouseState(module);
    EXPECT_EQ(left->delta.x, 5.0f);
    EXPECT_EQ(left->delta.y, -2.0f);
    EXPECT_EQ(left->scrollAmount.y, 2.0f);
    EXPECT_EQ(UI::MouseFrameState_GetSlot(state, UI::PointerButton::Left)->frame->state,
              UI::ButtonFrameState::Released);
    UI::PointerEventRecord* right =
        UI::MouseFrameState_GetSlot(state, UI::PointerButton::Right)->frame->record;
    // Movement and scroll are copied from the left record, so a handler for any button sees the
    // same motion.
    EXPECT_EQ(right->delta.x, 5.0f);
    EXPECT_EQ(right->scrollAmount.y, 2.0f);

    // Taken out of the context before it is deleted, so that no pointer to a dead manager is left
    // for later tests.
    SetManagerByIndex(ManagerContext::kInputManager, nullptr);
    DeleteObject(input);
}

TEST_F(PointerModuleTest, ResetPointersSendsEveryExitForgetsTheRecordsAndClearsTheSelection)
{
    GameObject& a = MakeObject("A");
    AddProbe(a);
    GameObject& b = MakeObject("B");
    AddProbe(b);
    UI::PointerEventRecord* first = nullptr;
    UI::PointerEventRecord* second = nullptr;
    UI::PointerModule_GetPointerRecord(module, 0, &first, true);
    UI::PointerModule_GetPointerRecord(module, 1, &second, true);
    // Each record hovers a different object, so the exits show that the reset goes through both
    // records and not just one.
    UI::InputModule_UpdateHover(module, first, Managed(a));
    UI::InputModule_UpdateHover(module, second, Managed(b));
    UI::EventSystem_SelectObject(system, Managed(a));

    ReceiverCalls().clear();
    UI::PointerModule_ResetPointers(module);
    // The exits are sent while the records still exist, and the selection is cleared afterwards,
    // so "deselect A" comes last.
    EXPECT_EQ(ReceiverCalls(), (Calls{"exit A", "exit B", "deselect A"}));
    EXPECT_EQ(quarn_dictionary_count(module->pointerRecords), 0);
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), nullptr);
}

TEST_F(PointerModuleTest, APressElsewhereDeselectsButNotUnderTheSelectedObject)
{
    GameObject& field = MakeObject("Field");
    AddProbe(field);
    GameObject& caret = MakeObject("Caret", &field); // no receivers of its own
    GameObject& other = MakeObject("Other");
    UI::EventSystem_SelectObject(system, Managed(field));
    UI::PointerEventRecord* record = NewRecord();

    ReceiverCalls().clear();
    // The caret has no receivers, so the comparison has to look up its parents and arrives at the
    // field, which is the selected object. The selection is kept.
    UI::PointerModule_DeselectIfElsewhere(module, Managed(caret), record);
    EXPECT_EQ(ReceiverCalls(), Calls{});
    UI::PointerModule_DeselectIfElsewhere(module, Managed(other), record);
    // Nothing above this object leads to the field, so the selection is dropped and not replaced
    // by the pressed object.
    EXPECT_EQ(ReceiverCalls(), Calls{"deselect Field"});
    EXPECT_EQ(UI::EventSystem_get_currentSelection(system), nullptr);
}

TEST_F(PointerModuleTest, TheDescriptionListsEachPointerByKey)
{
    UI::PointerEventRecord* record = nullptr;
    UI::PointerModule_GetPointerRecord(module, 4, &record, true);
    // The checks look for fragments and not the full text, so the layout of the description can
    // change without breaking them.
    const std::string text = TextOf(UI::PointerModule_ToString(module));
    EXPECT_NE(text.find("TestModule"), std::string::npos) << text;
    EXPECT_NE(text.find("Pointer: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("Position"), std::string::npos) << text;
    EXPECT_NE(TextOf(UI::EventSystem_ToString(system)).find("Selected: Null"), std::string::npos);
}

TEST_F(PointerModuleTest, ASteadyPointerFrameAllocatesNothing)
{
    GameObject& root = MakeObject("Root");
    HoverProbe* rootProbe = AddProbe(root);
    GameObject& left = MakeObject("Left", &root);
    HoverProbe* leftProbe = AddProbe(left);
    GameObject& right = MakeObject("Right", &root);
    HoverProbe* rightProbe = AddProbe(right);
    for (HoverProbe* probe : {rootProbe, leftProbe, rightProbe})
        probe->quiet = true;
    GameObject& canvas = MakeObject("Canvas");
    FakeRaycaster* leftHalf = AddRaycaster(canvas);
    // The two raycasters divide the canvas at x = 50, so the finger's x alone decides which object
    // is hit.
    leftHalf->maxX = 50.0f;
    AddHit(leftHalf, left, 1, 0.0f);
    FakeRaycaster* rightHalf = AddRaycaster(canvas);
    rightHalf->minX = 50.0f;
    AddHit(rightHalf, right, 1, 0.0f);
    module->touching = true;
    module->quiet = true;

    auto frame = [&](int i)
    {
        // Alternates between x = 25 over Left and x = 75 over Right, so each frame is a full hover
        // move and not an idle one.
        module->fingerPosition = M::Vector2{i % 2 ? 75.0f : 25.0f, 10.0f};
        UI::EventSystem_Update(system);
    };
    for (int i = 0; i < 4; ++i) // activation, then the first record and list growth
        frame(i);
    // The warm-up ended on frame 3, over Right, and the measured loop starts at 0, over Left. Its
    // first frame is therefore a move like the others, and 1000 frames give 1000 exits and 1000
    // enters.
    const int32_t callsBefore = leftProbe->calls + rightProbe->calls;
    const size_t before = quarn_gc_allocated_bytes();
    for (int i = 0; i < 1000; ++i)
        frame(i);
    // Compares the managed heap's running total, so garbage created and dropped within a frame
    // would be noticed as well.
    EXPECT_EQ(quarn_gc_allocated_bytes() - before, 0u);
    EXPECT_EQ(leftProbe->calls + rightProbe->calls - callsBefore, 2000); // an exit and an enter each frame
    // Root is the shared ancestor of Left and Right, so the moves between them leave it entered.
    // Its single call dates from the warm-up.
    EXPECT_EQ(rootProbe->calls, 1);                                      // entered once, never left
}
} // namespace
