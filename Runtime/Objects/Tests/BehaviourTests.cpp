/*
 * Tests how behaviours enter and leave the per-frame manager and in which order a pass calls them.
 * TestUpdater counts its adds and removes and writes its label to s_Calls on each update,
 * optionally running a callback that changes the lists in the middle of the pass. The fixture
 * creates updaters with Add, runs one frame with Pass, and the tests then compare s_Calls with the
 * expected labels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

namespace
{
std::vector<std::string> s_Calls;

/// Joins the per-frame manager under its key; records adds, removes and updates.
class TestUpdater : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestUpdater, Behaviour, 111, false)
    TestUpdater(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}

    void AddToManager() override
    {
        m_Adds++;
        // The key is read here, at the moment of joining, so a later change to m_Key has no effect
        // until the next add.
        GetBehaviourManager().InsertBehaviour(m_Node, m_Key);
    }
    void RemoveFromManager() override
    {
        m_Removes++;
        m_Node.RemoveFromList();
    }
    void Update() override
    {
        // The label is recorded before the callback because the callback may delete this object;
        // nothing in Update touches a member after it.
        s_Calls.push_back(m_Label);
        if (m_OnUpdate)
            m_OnUpdate(*this);
    }

    BehaviourListNode m_Node;
    int m_Key = 0;
    int m_Adds = 0;
    int m_Removes = 0;
    std::string m_Label;
    std::function<void(TestUpdater&)> m_OnUpdate;
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(TestUpdater, Behaviour)

namespace
{
class BehaviourTest : public HierarchyTest
{
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        RegisterClass_TestUpdater();
        Object::BuildDerivationTable();
        InitializeClass_Behaviour();
        // The list is shared by the tests in this file, so labels from an earlier one must go.
        s_Calls.clear();
    }
    void TearDown() override
    {
        // Behaviours are destroyed while their class is still set up; the class clean-up comes
        // after.
        DestroyAll();
        CleanupClass_Behaviour();
        HierarchyTest::TearDown();
    }

    TestUpdater& Add(GameObject& gameObject, const char* label, int key = 0, bool enabled = true)
    {
        // Label, key and switch are set before attaching, since attaching to an active GameObject
        // adds an enabled behaviour to the manager straight away, under whatever key it has then.
        auto* updater = static_cast<TestUpdater*>(Object::Produce(111, 0, kMemBaseObject, kCreateObjectDefault));
        updater->m_Label = label;
        updater->m_Key = key;
        if (!enabled)
            updater->SetEnabled(false);
        gameObject.AddComponentInternal(updater);
        return *updater;
    }
    static void Pass() { GetBehaviourManager().Update(); }
    typedef std::vector<std::string> Calls;
};
} // namespace

TEST_F(BehaviourTest, EnabledStateFollowsSwitchAndGameObject)
{
    GameObject& active = MakeGameObject("active");
    TestUpdater& b = Add(active, "b");
    EXPECT_TRUE(b.IsAddedToManager());
    EXPECT_EQ(b.m_Adds, 1);

    b.SetEnabled(true); // no change
    EXPECT_EQ(b.m_Adds, 1);
    b.SetEnabled(false);
    // The second call changes nothing, so the remove count below stays at 1.
    b.SetEnabled(false);
    EXPECT_EQ(b.m_Removes, 1);
    EXPECT_FALSE(b.IsAddedToManager());

    // On an inactive GameObject enabling only stores the switch; activation adds it.
    GameObject& inactive = MakeGameObject("inactive", false);
    TestUpdater& c = Add(inactive, "c", 0, false);
    c.SetEnabled(true);
    EXPECT_TRUE(c.GetEnabled());
    EXPECT_EQ(c.m_Adds, 0);
    inactive.Activate();
    EXPECT_EQ(c.m_Adds, 1);
    inactive.Deactivate(kNormalDeactivate);
    EXPECT_EQ(c.m_Removes, 1);
    EXPECT_FALSE(c.IsAddedToManager());

    // Without a GameObject a behaviour counts as inactive.
    auto* loose = static_cast<TestUpdater*>(Object::Produce(111, 0, kMemBaseObject, kCreateObjectDefault));
    loose->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // A new behaviour starts enabled, so it is switched off first to make the next call a real
    // change. Even then it is not added.
    loose->SetEnabled(false);
    loose->SetEnabled(true);
    EXPECT_EQ(loose->m_Adds, 0);
    DeleteObject(loose);
}

TEST_F(BehaviourTest, PassesRunKeysAscendingThenInsertionOrder)
{
    GameObject& go = MakeGameObject("go");
    Add(go, "late", 50);
    Add(go, "first0", 0);
    Add(go, "early", -100);
    Add(go, "second0", 0);
    Pass();
    // Keys -100, 0, 0, 50: the two with key 0 keep the order in which they were added, although
    // "late" was added before both.
    EXPECT_EQ(s_Calls, (Calls{"early", "first0", "second0", "late"}));
    s_Calls.clear();
    Pass();
    EXPECT_EQ(s_Calls, (Calls{"early", "first0", "second0", "late"})) << "stable from pass to pass";

    // Empty managers call nothing.
    FixedBehaviourManager fixed;
    fixed.Update();
    GetLateBehaviourManager().Update();
}

TEST_F(BehaviourTest, ChangesDuringAPass)
{
    GameObject& go = MakeGameObject("go");
    TestUpdater& a = Add(go, "a");
    TestUpdater& b = Add(go, "b");
    TestUpdater& c = Add(go, "c");
    TestUpdater& d = Add(go, "d");
    TestUpdater& fresh = Add(go, "fresh", 0, false);
    TestUpdater& newGroup = Add(go, "newGroup", -5, false);

    // a disables c (later this pass) and enables a behaviour in its own and a new group;
    // b removes itself during its own call; d is removed and re-added before its turn.
    a.m_OnUpdate = [&](TestUpdater&) {
        c.SetEnabled(false);
        fresh.SetEnabled(true);
        newGroup.SetEnabled(true);
        d.SetEnabled(false);
        d.SetEnabled(true);
    };
    b.m_OnUpdate = [](TestUpdater& self) { self.SetEnabled(false); };
    Pass();
    // Only a and b run: c has left the list, and fresh, newGroup and the re-added d wait for the
    // next pass.
    EXPECT_EQ(s_Calls, (Calls{"a", "b"}));

    // Left in place, the callback would take d out and put it back again, and d would miss this
    // pass too.
    a.m_OnUpdate = nullptr;
    s_Calls.clear();
    Pass();
    // newGroup leads with key -5. fresh comes before d because a enabled it before re-adding d; b
    // and c stay disabled.
    EXPECT_EQ(s_Calls, (Calls{"newGroup", "a", "fresh", "d"}));
}

TEST_F(BehaviourTest, BehaviourDestroyingItselfFinishesItsCallAndIsGone)
{
    GameObject& go = MakeGameObject("go");
    TestUpdater& doomed = Add(go, "doomed");
    Add(go, "after");
    doomed.m_OnUpdate = [&go](TestUpdater& self) {
        // The GameObject must let go of the component before it is deleted, or it would keep a
        // dangling pointer.
        go.RemoveComponentAtIndex(go.GetComponentIndex(&self));
        DeleteObject(&self);
    };
    Pass();
    Pass();
    // "after" appears in both passes, so the first pass carried on beyond the deleted entry.
    EXPECT_EQ(s_Calls, (Calls{"doomed", "after", "after"}));
}
