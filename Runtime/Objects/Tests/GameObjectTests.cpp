/*
 * Exercises the activation, tag, layer and component-list rules of GameObject on small hierarchies
 * built by HierarchyTest. RecordingComponent writes an event for each awake and deactivation, and
 * LogRecorder catches complaints, so many checks compare lists of strings in order. Building a
 * hierarchy can record events too, so the tests that compare events clear RecordedEvents just
 * before the step they check. The consistency tests damage the component list by hand through
 * internal accessors and then let CheckConsistency repair it.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

typedef std::vector<std::string> Events;

// Root starts switched off, so Child is inactive once parented although its own switch is on,
// while Off has its own switch off. Activating Root therefore reaches Child and passes over Off.
// The last part of an awake event is the mode given to AwakeAfterLoad.
TEST_F(HierarchyTest, ActivationWalksChildrenFirstAndAwakesAfterTheWalk)
{
    GameObject& root = MakeGameObject("Root", false);
    GameObject& child = MakeGameObject("Child");
    GameObject& off = MakeGameObject("Off", false);
    TransformOf(child).SetParent(&TransformOf(root));
    TransformOf(off).SetParent(&TransformOf(root));
    AddRecorder(root);
    AddRecorder(child);
    AddRecorder(off);
    RecordedEvents().clear();

    root.Activate();
    // Scripts of the whole subtree wake together, in the queue's class order; the
    // child that stays switched off is not awakened.
    EXPECT_EQ(RecordedEvents(), (Events{"awake:Child:8", "awake:Root:8"}));
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(off.IsActive());

    RecordedEvents().clear();
    root.Deactivate(kNormalDeactivate);
    EXPECT_EQ(RecordedEvents(), (Events{"deactivate:Child", "deactivate:Root"}));
    EXPECT_FALSE(child.IsActive());
    // Deactivating the parent leaves the child's own switch on, so the child can come back with
    // its parent.
    EXPECT_TRUE(child.IsSelfActive());
}

TEST_F(HierarchyTest, SetActiveOnlyActsOnChangesOfTheHierarchyState)
{
    GameObject& parent = MakeGameObject("Parent", false);
    GameObject& child = MakeGameObject("Child");
    TransformOf(child).SetParent(&TransformOf(parent));
    AddRecorder(child);
    RecordedEvents().clear();

    child.SetActive(false); // parent inactive: only the own switch changes
    EXPECT_TRUE(RecordedEvents().empty());
    EXPECT_FALSE(child.IsSelfActive());

    // The opposite case: the switch is already on, so setting it again must not awake or
    // deactivate anything.
    GameObject& on = MakeGameObject("On");
    AddRecorder(on);
    RecordedEvents().clear();
    on.SetActive(true);
    EXPECT_TRUE(RecordedEvents().empty());
}

TEST_F(HierarchyTest, ParentChangeToAnInactiveParentDeactivates)
{
    GameObject& parent = MakeGameObject("Parent", false);
    GameObject& child = MakeGameObject("Child");
    AddRecorder(child);
    ASSERT_TRUE(child.IsActive());
    RecordedEvents().clear();
    // The child's own switch is not touched here, yet the child must stop being active because its
    // new parent is inactive.
    TransformOf(child).SetParent(&TransformOf(parent));
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(RecordedEvents(), (Events{"deactivate:Child"}));
}

TEST_F(HierarchyTest, ReactivatingFromInsideDeactivationIsRefused)
{
    GameObject& gameObject = MakeGameObject("Busy");
    RecordingComponent& recorder = AddRecorder(gameObject);
    // The hook runs while SetActive(false) is still in progress, so its SetActive(true) must be
    // turned down with one log line. The outer call then completes and the object ends up
    // inactive.
    recorder.m_OnDeactivate = [](RecordingComponent& self) { self.GetGameObject().SetActive(true); };
    LogRecorder log;
    gameObject.SetActive(false);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0], "GameObject is already being activated or deactivated.");
    EXPECT_FALSE(gameObject.IsActive());
}

TEST_F(HierarchyTest, LayerOutOfRangeIsRefused)
{
    GameObject& gameObject = MakeGameObject("Layered");
    LogRecorder log;
    gameObject.SetLayer(31);
    EXPECT_EQ(gameObject.GetLayer(), 31u);
    // 32 is the first value past the range; the layer keeps the 31 set before.
    gameObject.SetLayer(32);
    EXPECT_EQ(gameObject.GetLayer(), 31u);
    EXPECT_EQ(log.Get(),
              (Events{"A game object can only be in one layer. The layer needs to be in the range [0...31]"}));
}

// Walks a circular list in which the sentinel is the end marker, so the search stops on coming
// back to it. An empty list, where the sentinel points to itself, gives false.
static bool InList(GameObject& gameObject, GameObject::ActiveListNode& sentinel)
{
    for (auto* node = sentinel.next; node != &sentinel; node = node->next)
        if (node->owner == &gameObject)
            return true;
    return false;
}

// An active object moves from the untagged to the tagged list when it is given tag 5. An inactive
// object stores its tag without entering the tagged list, and switching an object off takes it out
// of the list it was in.
TEST_F(HierarchyTest, TagMovesActiveObjectsBetweenTheTwoLists)
{
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    GameObject& active = MakeGameObject("Active");
    GameObject& inactive = MakeGameObject("Inactive", false);
    EXPECT_TRUE(InList(active, lists.untagged));
    active.SetTag(5);
    EXPECT_TRUE(InList(active, lists.tagged));
    EXPECT_FALSE(InList(active, lists.untagged));
    inactive.SetTag(5);
    EXPECT_EQ(inactive.GetTag(), 5);
    EXPECT_FALSE(InList(inactive, lists.tagged));
    active.SetActive(false);
    EXPECT_FALSE(InList(active, lists.tagged));
}

TEST_F(HierarchyTest, RemovingAComponentTellsTheOthers)
{
    GameObject& gameObject = MakeGameObject("Owner");
    RecordingComponent& removed = AddRecorder(gameObject);
    gameObject.RemoveComponentAtIndex(1);
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
    EXPECT_FALSE(removed.IsAttached());
    // RemoveComponentAtIndex detaches the component without freeing it. It is no longer in the
    // GameObject's list, which is what DestroyAll walks, so the test has to delete it itself.
    DeleteObject(&removed);
}

TEST_F(HierarchyTest, ConsistencyMergesDuplicateTransforms)
{
    GameObject& gameObject = MakeGameObject("Twice");
    GameObject& a = MakeGameObject("A");
    GameObject& b = MakeGameObject("B");
    auto* second = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    RecordingComponent& recorder = AddRecorder(gameObject);
    gameObject.AddComponentInternal(second);
    TransformOf(a).SetParent(&TransformOf(gameObject));
    // One child hangs on each Transform, so the merge has to move children over and not merely
    // drop the surplus Transform.
    TransformOf(b).SetParent(second);
    // Move the recorder in front so the kept Transform is not at index 0.
    auto& list = gameObject.GetComponentContainerInternal();
    // The list now reads recorder, Transform, second Transform. The repair must leave the kept
    // Transform at index 0 and the recorder at index 1.
    std::swap(list[0], list[1]);

    LogRecorder log;
    gameObject.CheckConsistency();
    EXPECT_EQ(log.Get(), (Events{"GameObject has multiple Transform components! Merged into single one."}));
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(gameObject.GetComponentClassIDAtIndex(0), ClassID(Transform));
    EXPECT_EQ(&gameObject.GetComponentAtIndex(1), &recorder);
    Transform& kept = gameObject.GetTransform();
    ASSERT_EQ(kept.GetChildrenCount(), 2);
    EXPECT_EQ(a.GetTransform().GetParent(), &kept);
    EXPECT_EQ(b.GetTransform().GetParent(), &kept);
}

TEST_F(HierarchyTest, ConsistencyRepairsComponentLists)
{
    GameObject& gameObject = MakeGameObject("Broken");
    RecordingComponent& recorder = AddRecorder(gameObject);
    // The list becomes Transform, recorder, recorder, null. Together with the recorder's cleared
    // back reference that makes three faults, and the repair logs one line for each and leaves two
    // components.
    auto& list = gameObject.GetComponentContainerInternal();
    list.push_back(list[1]); // the same component twice
    // With no object to ask, the message can take the name RecordingComponent only from the class
    // ID 33 in the pair.
    list.push_back(GameObject::ComponentPair{33, nullptr}); // could not be loaded
    recorder.SetGameObjectInternal(nullptr);

    LogRecorder log;
    gameObject.CheckConsistency();
    EXPECT_EQ(log.Get(), (Events{"Object GameObject (named 'Broken') has multiple entries of the same "
                                 "RecordingComponent component. Removing it!",
                                 "Component RecordingComponent could not be loaded when loading game object. "
                                 "Cleaning up!",
                                 "Component (RecordingComponent) has a broken GameObject reference. Fixing!"}));
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(recorder.GetGameObjectPtr(), &gameObject);
}

TEST_F(HierarchyTest, ConsistencyAddsAMissingTransform)
{
    GameObject& gameObject = MakeGameObject("Bare");
    // Kept so that it can be deleted once the list is cleared; freeing it first would leave a
    // dangling pointer in the list.
    Component* transform = &gameObject.GetComponentAtIndex(0);
    gameObject.GetComponentContainerInternal().clear();
    DeleteObject(transform);
    AddRecorder(gameObject);

    LogRecorder log;
    gameObject.CheckConsistency();
    EXPECT_EQ(log.Get(), (Events{"Transform component could not be found on game object. Adding one!"}));
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    // The recorder was alone at index 0, so the new Transform has to be put in front of it and not
    // appended.
    EXPECT_EQ(gameObject.GetComponentClassIDAtIndex(0), ClassID(Transform));
}
