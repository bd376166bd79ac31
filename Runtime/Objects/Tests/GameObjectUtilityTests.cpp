/*
 * Checks the free functions that create GameObjects from component class names, find them by tag
 * and describe them in text. The objects come from the functions under test and not from
 * MakeGameObject, so Track files them in m_Made, from where the base fixture's TearDown frees
 * them.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

class GameObjectUtilityTest : public HierarchyTest
{
protected:
    GameObject& Track(GameObject& gameObject)
    {
        m_Made.push_back(&gameObject);
        return gameObject;
    }
};

TEST_F(GameObjectUtilityTest, CreationFromScriptAndWithHideFlags)
{
    GameObject& scripted = Track(CreateGameObjectFromScript(nullptr));
    EXPECT_STREQ(scripted.GetName(), "New Game Object");
    ASSERT_EQ(scripted.GetComponentCount(), 1);
    EXPECT_EQ(scripted.GetComponentClassIDAtIndex(0), ClassID(Transform));
    EXPECT_TRUE(scripted.IsActive());

    RecordedEvents().clear();
    // The component names after the hide flags run up to the closing null pointer. The flags must
    // reach the added component as well, which is why 61 is read back from index 1.
    GameObject& hidden = Track(CreateGameObjectWithHideFlags("Hidden", false, 61, "Transform", "RecordingComponent", nullptr));
    EXPECT_FALSE(hidden.IsActive());
    EXPECT_EQ(hidden.GetComponentCount(), 2);
    EXPECT_EQ(hidden.GetComponentAtIndex(1).GetHideFlags(), 61);
    // Linked while inactive, then awoken as created at run time.
    EXPECT_EQ(RecordedEvents(), (std::vector<std::string>{"awake:Hidden:0", "awake:Hidden:4"}));

    LogRecorder log;
    // Each name is handled on its own: the qualified Transform is added, the two bad names cost a
    // log line apiece, and one component is the result.
    GameObject& odd = Track(CreateGameObject("Odd", "OrvexEngine.Transform", "NoSuchClass", "GameObject", nullptr));
    EXPECT_EQ(odd.GetComponentCount(), 1);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Can't add component because class 'NoSuchClass' doesn't exist!",
                                                   "Can't add component because 'GameObject' is not derived from "
                                                   "Component."}));
}

TEST_F(GameObjectUtilityTest, TagLookupsSeeOnlyActiveObjects)
{
    GameObject& off = Track(CreateGameObject("Off", "Transform", nullptr));
    GameObject& on = Track(CreateGameObject("On", "Transform", nullptr));
    off.SetTag(5);
    on.SetTag(5);
    // Off keeps tag 5 but drops out of the lookup, so the single result must be On.
    off.SetActive(false);
    EXPECT_EQ(FindGameObjectWithTag(5), &on);
    EXPECT_EQ(FindGameObjectWithTag(6), nullptr);
    dynamic_array<GameObject*> found;
    FindGameObjectsWithTag(5, found);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(GameObjectUtilityTest, TextsAndPaths)
{
    GameObject& root = Track(CreateGameObject("Root", "Transform", nullptr));
    GameObject& child = Track(CreateGameObject("Child", "Transform", "RecordingComponent", nullptr));
    child.GetTransform().SetParent(&root.GetTransform());
    Component& recorder = child.GetComponentAtIndex(1);
    EXPECT_EQ(GetHierarchyPath(&recorder), "Root/Child");
    EXPECT_EQ(GetHierarchyPathMessage(&child), "Scene hierarchy path \"Root/Child\"");
    EXPECT_EQ(GetHierarchyPath(nullptr), "");
    EXPECT_EQ(GetHierarchyPathMessage(nullptr), "");
    EXPECT_EQ(ObjectToString(&root.GetTransform()), "Root (OrvexEngine.Transform)");
    EXPECT_EQ(ObjectToString(nullptr), "null");
    // The search begins at the object itself, so the child's own Transform wins over Root's. It
    // goes upwards: Root does not find the recorder, class 33, that sits on its child.
    EXPECT_EQ(FindComponentInParentsExact(child, ClassID(Transform)), &child.GetTransform());
    EXPECT_EQ(FindComponentInParentsExact(root, 33), nullptr);
}
