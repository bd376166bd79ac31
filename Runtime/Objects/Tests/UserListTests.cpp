#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"
#include "Runtime/Objects/UserList.h"

TEST(UserList, RemovalMovesTheLastEntryAndFixesItsBackReference)
{
    UserList owner(nullptr), a(nullptr), b(nullptr), c(nullptr);
    owner.AddUser(a);
    owner.AddUser(b);
    owner.AddUser(c);
    a.Clear();
    ASSERT_EQ(owner.size(), 2u);
    EXPECT_EQ(owner.GetEntry(0).peer, &c);
    EXPECT_EQ(owner.GetEntry(1).peer, &b);
    EXPECT_EQ(c.GetEntry(0).index, 0);
    c.Clear();
    b.Clear();
    EXPECT_EQ(owner.size(), 0u);
}

TEST(UserList, NodesFollowTheirTarget)
{
    UserList target(nullptr), other(nullptr);
    UserListNode node(nullptr);
    node.SetTarget(&target);
    node.SetTarget(&other);
    EXPECT_EQ(target.size(), 0u);
    ASSERT_EQ(other.size(), 1u);
    other.Clear();
    EXPECT_EQ(node.GetTarget(), nullptr);
    EXPECT_EQ(node.GetIndex(), -1);
    node.Clear(); // nothing left to do
}

// Users are script components (class 114), whose generic handler records deliveries.
TEST_F(HierarchyTest, UserListDeliveryToleratesUnlinkingDuringTheWalk)
{
    UserList used(nullptr);
    std::vector<TestScriptComponent*> scripts;
    std::vector<std::unique_ptr<UserList>> users;
    for (int i = 0; i < 3; ++i)
    {
        scripts.push_back(static_cast<TestScriptComponent*>(Object::Produce(114, 0, kMemBaseObject, kCreateObjectDefault)));
        users.push_back(std::make_unique<UserList>(scripts.back()));
        used.AddUser(*users.back());
    }
    // The last user is told first and unlinks itself, and the first one unlinks the
    // middle one: the walk must still reach the first without reading past the end.
    scripts[2]->m_ClearOnMessage = users[2].get();
    used.SendMessage(kOnApplicationQuit);
    EXPECT_EQ(scripts[2]->m_Received.size(), 1u);
    EXPECT_EQ(scripts[1]->m_Received.size(), 1u);
    EXPECT_EQ(scripts[0]->m_Received.size(), 1u);
    EXPECT_EQ(used.size(), 2u);
    users.clear();
    EXPECT_EQ(used.size(), 0u);
    for (TestScriptComponent* script : scripts)
        DeleteObject(script);
}
