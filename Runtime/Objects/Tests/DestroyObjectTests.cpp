/*
 * Checks what immediate destruction does to GameObjects, their components and their children. A
 * listener installed by the fixture copies each batch of doomed objects, with the name of the
 * thread that delivers it, into s_Seen, and the tests compare those records with the hierarchy
 * they built. Tests that start the batch delete thread stop it again before reading s_Seen, so
 * that the last batch has arrived. RuleComponent's static counters show which callbacks ran, and
 * LogRecorder holds the messages of refused calls.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <mutex>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

namespace
{
struct SeenBatch
{
    std::string thread;
    std::vector<std::string> objects; ///< class name, and the GameObject's name for GameObjects
};

// RecordBatch can run on the delete thread, so the push takes this lock. The tests read s_Seen
// without it, which works because by then the delete thread has been stopped or was never started.
std::mutex s_SeenLock;
std::vector<SeenBatch> s_Seen;

// Turns the batch into strings at once, because the tests compare the records after the objects
// are destroyed and the pointers can no longer be followed. Null slots are kept as "null", so an
// index in the record equals the slot in the batch.
void RecordBatch(Object* const* objects, uint32_t count)
{
    SeenBatch batch;
    // On Linux the buffer must hold at least 16 bytes, terminator included, or the call below
    // fails; the zero fill then leaves the name empty.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    batch.thread = name;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!objects[i])
            batch.objects.push_back("null");
        else if (objects[i]->GetCachedClassID() == ClassID(GameObject))
            batch.objects.push_back(std::string("GameObject:") + objects[i]->GetName());
        else
            batch.objects.push_back(objects[i]->GetClassName());
    }
    std::lock_guard<std::mutex> lock(s_SeenLock);
    s_Seen.push_back(batch);
}

class DestroyTest : public ComponentRuleTest
{
protected:
    void SetUp() override
    {
        ComponentRuleTest::SetUp();
        s_Seen.clear();
        SetDeleteBatchListener(RecordBatch);
    }
    void TearDown() override
    {
        // Stopped first, so that no batch is still being delivered when the listener goes and the
        // base fixture is taken down. It also runs for tests that never started the thread.
        StopBatchDeleteThread();
        SetDeleteBatchListener(nullptr);
        ComponentRuleTest::TearDown();
    }
    GameObject& Child(const char* name, GameObject& parent)
    {
        GameObject& child = Make(name);
        child.GetTransform().SetParent(&parent.GetTransform());
        return child;
    }
};

TEST_F(DestroyTest, HierarchyGoesToTheThreadInOneBatchChildrenFirst)
{
    GameObject& root = Make("Root");
    AddUnchecked(root, 108);
    for (const char* name : {"A", "B", "C"})
        AddUnchecked(Child(name, root), 108);
    const int rootID = root.GetInstanceID();
    const size_t loadedBefore = GetLoadedObjectCount();

    StartBatchDeleteThread();
    DestroyObjectImmediate(&root);
    // Unreachable at once, before the thread has freed anything.
    EXPECT_EQ(Object::IDToPointer(rootID), nullptr);
    // Twelve is four GameObjects with a Transform and a Light each.
    EXPECT_EQ(GetLoadedObjectCount(), loadedBefore - 12);
    StopBatchDeleteThread();

    ASSERT_EQ(s_Seen.size(), 1u);
    EXPECT_EQ(s_Seen[0].thread, "BatchDeleteObje"); // the platform keeps 15 characters
    EXPECT_EQ(s_Seen[0].objects,
              (std::vector<std::string>{"Transform", "Light", "GameObject:A", "Transform", "Light", "GameObject:B",
                                        "Transform", "Light", "GameObject:C", "Transform", "Light",
                                        "GameObject:Root"}));
    EXPECT_EQ(RuleComponent::s_Destructed, 4);
    EXPECT_EQ(RuleComponent::s_BeforeDestroy, 4);
    EXPECT_EQ(RuleComponent::s_Deactivated, 4); // the whole hierarchy was switched off first
}

// Root and its 150 leaves have a Transform each, which makes 151 x 2 = 302 objects: 256 in the
// first batch and 46 in the second. The root's own GameObject comes last, at index 45.
TEST_F(DestroyTest, LargeHierarchiesAreSplitIntoBatchesOf256)
{
    GameObject& root = Make("Root");
    for (int i = 0; i < 150; ++i)
        Child("Leaf", root);
    StartBatchDeleteThread();
    DestroyObjectImmediate(&root);
    StopBatchDeleteThread();
    // 302 objects: a full batch, then one whose unused slots are null.
    ASSERT_EQ(s_Seen.size(), 2u);
    auto live = [](const SeenBatch& b) { return std::count_if(b.objects.begin(), b.objects.end(), [](auto& o) { return o != "null"; }); };
    EXPECT_EQ(live(s_Seen[0]), 256);
    // The 210 slots after the 46 objects are reported too, hence the live count that leaves out
    // nulls.
    EXPECT_EQ(s_Seen[1].objects.size(), 256u);
    EXPECT_EQ(live(s_Seen[1]), 46);
    EXPECT_EQ(s_Seen[1].objects[45], "GameObject:Root");
}

// No stop is needed before reading s_Seen, as the batch is delivered before DestroyObjectImmediate
// returns. The four objects are two GameObjects and their Transforms.
TEST_F(DestroyTest, WithoutTheThreadBatchesAreFreedInline)
{
    GameObject& root = Make("Root");
    Child("Kid", root);
    DestroyObjectImmediate(&root);
    ASSERT_EQ(s_Seen.size(), 1u);
    EXPECT_EQ(s_Seen[0].objects.size(), 4u);
}

TEST_F(DestroyTest, ChildIsDetachedFromASurvivingParent)
{
    GameObject& root = Make("Root");
    GameObject& kid = Child("Kid", root);
    Child("Grandchild", kid);
    DestroyObjectImmediate(&kid);
    // The kid's Transform has to leave root's child list, or root would keep a pointer to a freed
    // object. The batch holds the kid, the grandchild and their two Transforms, and nothing of
    // root.
    EXPECT_EQ(root.GetTransform().GetChildrenCount(), 0);
    ASSERT_EQ(s_Seen.size(), 1u);
    EXPECT_EQ(s_Seen[0].objects.size(), 4u);
}

// The 600 IDs alternate between a live object and one that was never loaded, so they fill batches
// of 256, 256 and 88. A missing object keeps its slot as null, as index 1 shows, and the 300 live
// ones are still destroyed.
TEST_F(DestroyTest, DeleteObjectsBatchedSkipsObjectsNotInMemory)
{
    std::vector<int> ids;
    for (int i = 0; i < 300; ++i)
    {
        ids.push_back(Object::Produce(108, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
        ids.push_back(123456 + 2 * i); // never loaded
    }
    StartBatchDeleteThread();
    DeleteObjectsBatched(ids.data(), ids.size());
    StopBatchDeleteThread();
    ASSERT_EQ(s_Seen.size(), 3u);
    EXPECT_EQ(s_Seen[0].objects.size(), 256u);
    EXPECT_EQ(s_Seen[2].objects.size(), 600u - 512u);
    EXPECT_EQ(s_Seen[0].objects[1], "null");
    EXPECT_EQ(RuleComponent::s_Destructed, 300);
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(DestroyTest, ComponentsAreDeactivatedOnlyOnActiveGameObjects)
{
    GameObject& on = Make("On");
    Component& lit = AddUnchecked(on, 108);
    DestroyObjectImmediate(&lit);
    EXPECT_EQ(RuleComponent::s_Deactivated, 1);
    EXPECT_EQ(on.GetComponentCount(), 1);

    GameObject& off = Make("Off");
    Component& dark = AddUnchecked(off, 108);
    off.SetActive(false);
    // Read after SetActive(false), which can itself deactivate the component; the comparison then
    // covers the destroy call alone.
    const int deactivated = RuleComponent::s_Deactivated;
    DestroyObjectImmediate(&dark);
    EXPECT_EQ(RuleComponent::s_Deactivated, deactivated);
    EXPECT_EQ(off.GetComponentCount(), 1);
    // Both components count here: sitting on an inactive GameObject spares a component the
    // deactivation, not the before-destroy call or the destructor.
    EXPECT_EQ(RuleComponent::s_Destructed, 2);
    EXPECT_EQ(RuleComponent::s_BeforeDestroy, 2);
}

TEST_F(DestroyTest, ComponentThatDestroysItselfWhileDisabledIsNotRemovedTwice)
{
    GameObject& go = Make("Self");
    Component& script = AddUnchecked(go, 108);
    // Destroying the script deactivates it, and this hook then destroys it again from inside.
    // Whichever call finishes the job, the other must not remove or free the component a second
    // time, so one destructor run is expected and the Transform stays listed.
    RuleComponent::s_OnDeactivate = [](RuleComponent& self) {
        // Cleared before the nested call, which could otherwise deactivate the component again and
        // recurse.
        RuleComponent::s_OnDeactivate = nullptr;
        DestroyObjectImmediate(&self);
    };
    DestroyObjectImmediate(&script);
    EXPECT_EQ(RuleComponent::s_Destructed, 1);
    EXPECT_EQ(go.GetComponentCount(), 1);
}

// Five calls are refused, each with its own message, and the component count must not move. Class
// 59 is the HingeJoint; adding it also brought in the Rigidbody at index 1 that the log names.
TEST_F(DestroyTest, Refusals)
{
    GameObject& go = Make("Thing");
    ASSERT_NE(AddComponentWithRequirements(go, 59, nullptr, nullptr), nullptr);
    auto* script = static_cast<RuleScript*>(AddComponentWithRequirements(go, 114, nullptr, nullptr));
    ASSERT_NE(script, nullptr);
    const int components = go.GetComponentCount();
    LogRecorder log;

    DestroyObjectImmediate(&go.GetComponentAtIndex(0));
    DestroyObjectImmediate(&go.GetComponentAtIndex(1)); // the body the joint needs
    // Set by hand to put the script in the state of a destruction already under way, then cleared
    // so that the next refusal comes from the forbidden switch.
    script->m_Destroying = true;
    DestroyObjectImmediate(script);
    script->m_Destroying = false;
    // This switch is not tied to one object, so it goes back to false before the skip-flag call
    // below, which would otherwise be refused too.
    SetDestroyImmediateForbidden(true);
    DestroyObjectImmediate(script);
    DestroyObjectImmediate(&go);
    SetDestroyImmediateForbidden(false);
    EXPECT_EQ(log.Get(),
              (std::vector<std::string>{
                  "Can't destroy Transform component of 'Thing'. If you want to destroy the game object, please call "
                  "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                  "Can't remove Rigidbody because HingeJoint depends on it",
                  "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or "
                  "OnDestroy.",
                  "Destroying components immediately is not permitted during physics trigger/contact, animation event "
                  "callbacks or OnValidate. You must use Destroy instead.",
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead."}));
    EXPECT_EQ(go.GetComponentCount(), components);

    // The skip flag lets the body go regardless of the joint.
    DestroyObjectImmediate(&go.GetComponentAtIndex(1), true);
    EXPECT_EQ(go.GetComponentCount(), components - 1);
    DestroyObjectImmediate(nullptr);
}

TEST_F(DestroyTest, GameObjectBeingDestroyedRefusesFurtherDestruction)
{
    GameObject& go = Make("Twice");
    Component& lit = AddUnchecked(go, 108);
    // Marks the GameObject as being destroyed without freeing it. The two later calls log one line
    // each and change nothing, so the Transform and the Light are still listed.
    go.PrepareForDestroy();
    LogRecorder log;
    DestroyObjectImmediate(&lit);
    DestroyObjectImmediate(&go);
    EXPECT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(go.GetComponentCount(), 2);
}
} // namespace
