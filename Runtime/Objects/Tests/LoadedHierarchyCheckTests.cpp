/*
 * Checks that RefuseBrokenHierarchyLinks finds damaged parent, child and component links and
 * leaves consistent ones behind. The tests build the same small scene with Build, damage it where
 * the case asks for it, and pass it on as records with local IDs. They compare the returned count
 * and the logged lines with what is expected, and ExpectConsistent then goes over the links that
 * remain. The objects are linked through internal accessors so that faulty links can be made at
 * all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/LoadedHierarchyCheck.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
/// Objects as a level file would hand them over, linked by hand and never awoken: A (1) with
/// Transform 2 and a recorder 3; B (4) with Transform 5 under A; C (6) with Transform 7
/// under B. Each case damages the links as a changed byte can.
class LoadedHierarchyCheckTest : public HierarchyTest
{
protected:
    struct Scene
    {
        GameObject *a, *b, *c;
        Transform *ta, *tb, *tc;
        RecordingComponent* recorder;
        Transform* foreign; // read from another file
    };

    // Notes the object in m_Objects, which TearDown frees. These objects are not in m_Made, so
    // DestroyAll of the base fixture does not see them.
    template <class T>
    T* Produce(ClassIDType classID)
    {
        T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // Writes both directions of the link, list entry and back reference, so that an undamaged
    // scene is sound. The Transform comes back through the parameter.
    GameObject* Add(Transform*& transform)
    {
        auto* gameObject = Produce<GameObject>(ClassID(GameObject));
        transform = Produce<Transform>(ClassID(Transform));
        gameObject->GetComponentContainerInternal().push_back({ClassID(Transform), transform});
        transform->SetGameObjectInternal(gameObject);
        return gameObject;
    }
    // Sets the two halves of a parent link with no check, which is what lets the circle case hang
    // Transform 2 under Transform 7.
    static void Link(Transform* parent, Transform* child)
    {
        child->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(child);
    }
    Scene Build()
    {
        Scene s;
        s.a = Add(s.ta);
        s.recorder = Produce<RecordingComponent>(33);
        s.a->GetComponentContainerInternal().push_back({33, s.recorder});
        s.recorder->SetGameObjectInternal(s.a);
        s.b = Add(s.tb);
        s.c = Add(s.tc);
        Link(s.ta, s.tb);
        Link(s.tb, s.tc);
        // Has no GameObject and is left out of Records, which is what makes it count as belonging
        // to another file.
        s.foreign = Produce<Transform>(ClassID(Transform));
        return s;
    }
    dynamic_array<LoadedObjectRecord> Records(const Scene& s)
    {
        dynamic_array<LoadedObjectRecord> records;
        // The position sets the local ID: index 0 is A with 1, index 2 the recorder with 3, index
        // 6 C's Transform with 7. The expected log lines rely on this order.
        Object* inFile[] = {s.a, s.ta, s.recorder, s.b, s.tb, s.c, s.tc};
        for (int i = 0; i < 7; ++i)
            records.push_back({inFile[i], i + 1});
        return records;
    }
    /// What the object model takes for granted.
    static void ExpectConsistent(const Scene& s)
    {
        // Parent links and child lists must mirror each other: a Transform is listed exactly once
        // by its parent, and a listed child names that Transform as its parent.
        for (Transform* t : {s.ta, s.tb, s.tc})
        {
            if (Transform* parent = t->GetParent())
            {
                const auto& siblings = parent->GetChildrenInternal();
                EXPECT_EQ(std::count(siblings.begin(), siblings.end(), t), 1);
            }
            for (Transform* child : t->GetChildrenInternal())
                EXPECT_EQ(child->GetParent(), t);
            // On a circle through t the walk comes back to t, and the ASSERT leaves the function
            // there instead of going round forever.
            for (Transform* up = t->GetParent(); up; up = up->GetParent())
                ASSERT_NE(up, t);
        }
        for (GameObject* g : {s.a, s.b, s.c})
        {
            const auto& list = g->GetComponentContainerInternal();
            for (const GameObject::ComponentPair& pair : list)
            {
                ASSERT_NE(pair.component, nullptr);
                EXPECT_EQ(pair.component->GetGameObjectPtr(), g);
                EXPECT_EQ(pair.classID, pair.component->GetCachedClassID());
            }
            // An empty list is accepted, because a GameObject without a Transform has its
            // components refused. Otherwise the Transform must be present and stand first.
            if (!list.empty())
            {
                ASSERT_NE(g->GetTransformPtr(), nullptr);
                EXPECT_EQ(list[0].component, g->GetTransformPtr());
            }
        }
        // A component without a game object passes, since a refused link leaves it so. One that
        // names an owner must be in that owner's list.
        for (Component* c : {static_cast<Component*>(s.ta), static_cast<Component*>(s.tb),
                             static_cast<Component*>(s.tc), static_cast<Component*>(s.recorder)})
            if (GameObject* owner = c->GetGameObjectPtr())
            {
                EXPECT_NE(owner->GetComponentIndex(c), -1);
            }
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
        {
            // Emptied before the delete, since m_Objects holds the components too and they are
            // freed from there; deleting the GameObject must not reach them through its list.
            if (object->IsDerivedFrom(ClassID(GameObject)))
                static_cast<GameObject*>(object)->GetComponentContainerInternal().clear();
            DeleteObject(object);
        }
        // Runs last, so the objects are freed while the fixture's classes are still set up.
        HierarchyTest::TearDown();
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(LoadedHierarchyCheckTest, SoundLinksPassWithoutAWord)
{
    const Scene s = Build();
    LogCapture log;
    // The return value matches the number of logged lines, so sound links give 0 and an empty log.
    EXPECT_EQ(RefuseBrokenHierarchyLinks("level0", Records(s)), 0);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(s.tc->GetParent(), s.tb);
    EXPECT_EQ(s.a->GetComponentCount(), 2);
    ExpectConsistent(s);
}

TEST_F(LoadedHierarchyCheckTest, EveryBrokenLinkIsRefusedWithALineNamingTheFileAndTheObject)
{
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> damage;
        std::vector<std::string> lines; // in order, after "Damaged file 'level0': the "
    };
    // Where a parent link and a child list disagree, the parent link decides. In the first case
    // Transform 5 names itself and loses that link, then Transform 2's entry for it is refused as
    // well, which gives two lines. A child missing from its parent's list is added instead.
    // Following parents, the circle runs 2, 7, 5, 2; it is cut at Transform 2, the first record on
    // it, and Transform 7's entry for 2 goes too, which restores the original chain.
    const Case cases[] = {
        {"parent is itself",
         [](Scene& s) { s.tb->SetParentInternal(s.tb); },
         {"Transform with local ID 5 names itself as its parent; the link is refused.",
          "Transform with local ID 2 lists a child whose parent is another; the entry is refused."}},
        {"parent from another file",
         [](Scene& s) { s.tc->SetParentInternal(s.foreign); },
         {"Transform with local ID 7 names a parent that is not a Transform of this file; the link is refused.",
          "Transform with local ID 5 lists a child whose parent is another; the entry is refused."}},
        {"parents in a circle",
         [](Scene& s) { Link(s.tc, s.ta); },
         {"Transform with local ID 2 is its own ancestor; the link to its parent is refused.",
          "Transform with local ID 7 lists a child whose parent is another; the entry is refused."}},
        {"child twice",
         [](Scene& s) { s.ta->GetChildrenInternal().push_back(s.tb); },
         {"Transform with local ID 2 lists a child more than once; the repeated entry is refused."}},
        {"child itself",
         [](Scene& s) { s.ta->GetChildrenInternal().push_back(s.ta); },
         {"Transform with local ID 2 lists itself as a child; the entry is refused."}},
        {"child not loaded",
         [](Scene& s) { s.ta->GetChildrenInternal().push_back(nullptr); },
         {"Transform with local ID 2 lists a child that is not a Transform of this file; the entry is refused."}},
        {"child not listed by its parent",
         [](Scene& s) { s.tb->GetChildrenInternal().clear(); },
         {"Transform with local ID 7 is missing from its parent's children; it is added to them."}},
        {"component twice",
         [](Scene& s) { s.a->GetComponentContainerInternal().push_back({33, s.recorder}); },
         {"GameObject with local ID 1 lists a component more than once; the repeated entry is refused."}},
        {"component not loaded",
         [](Scene& s) { s.a->GetComponentContainerInternal().push_back({33, nullptr}); },
         {"GameObject with local ID 1 lists a component that could not be loaded; the entry is refused."}},
        {"component from another file",
         [](Scene& s) { s.b->GetComponentContainerInternal().push_back({4, s.foreign}); },
         {"GameObject with local ID 4 lists a component that is not one of this file's; the entry is refused."}},
        {"component of another game object",
         [](Scene& s) { s.b->GetComponentContainerInternal().push_back({33, s.recorder}); },
         {"GameObject with local ID 4 lists a component of another game object; the entry is refused."}},
        {"game object that does not list the component",
         [](Scene& s) { s.recorder->SetGameObjectInternal(s.c); },
         {"GameObject with local ID 1 lists a component of another game object; the entry is refused.",
          "RecordingComponent with local ID 3 names a game object that does not list it; the link is refused."}},
        {"listed component without a game object",
         [](Scene& s) { s.recorder->SetGameObjectInternal(nullptr); },
         {"RecordingComponent with local ID 3 has no game object but is listed by one; it is given that one."}},
        {"game object without a Transform",
         [](Scene& s) {
             // Drops the Transform at index 0 and leaves the recorder. The recorder is refused
             // along with the rest of the list and gets no line of its own; Transform 2, which
             // still names A, gets the second line.
             auto& list = s.a->GetComponentContainerInternal();
             list.erase(list.begin(), list.begin() + 1);
         },
         {"GameObject with local ID 1 lists no Transform; its components are refused.",
          "Transform with local ID 2 names a game object that does not list it; the link is refused."}},
        {"Transform listed after another component",
         [](Scene& s) {
             // No line is expected and the count is 0, yet ExpectConsistent wants the Transform at
             // index 0, so the check has to put the order right silently.
             auto& list = s.a->GetComponentContainerInternal();
             std::swap(list[0], list[1]);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        // Adds the case name to failure messages, as the cases share the assertions below.
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps damage from carrying over. The local IDs stay the same
        // because Records numbers by position, and earlier scenes live on until TearDown.
        Scene s = Build();
        c.damage(s);
        // Started after the damage, so that it holds the lines of the check alone.
        LogCapture log;
        // Repairs count as well as refusals: the child added to its parent's list gives 1.
        EXPECT_EQ(RefuseBrokenHierarchyLinks("level0", Records(s)), int(c.lines.size()));
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
            expected.push_back("Damaged file 'level0': the " + line);
        EXPECT_EQ(log.Get(), expected);
        ExpectConsistent(s);
    }
}
