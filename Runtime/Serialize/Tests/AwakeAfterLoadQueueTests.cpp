/*
 * Checks the order in which queued objects are awakened. Each class maps to a numbered bucket;
 * buckets run from low to high, and inside one the instance IDs ascend, while the execution-order
 * variant sorts scripts by a registered callback. The fixture registers a small class table, and
 * its probe objects leave check and awake events in a shared list that the tests compare with the
 * expected sequence.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"

using namespace persisttest;

namespace
{
class AwakeAfterLoadQueueTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        // Bases are registered before the classes that derive from them; the base is the second
        // argument of RegisterAbstract and the first of RegisterProbe.
        RegisterClass_Object();
        RegisterAbstract(9, 0, "GameManager");
        RegisterProbe<5>(9, "TimeManager");
        RegisterProbe<28>(0, "Texture2D");
        RegisterAbstract(2, 0, "Component");
        RegisterProbe<4>(2, "Transform");
        RegisterProbe<223>(2, "Canvas");
        RegisterProbe<54>(2, "Rigidbody");
        RegisterAbstract(53, 2, "Collider2D");
        RegisterProbe<1>(0, "GameObject");
        RegisterAbstract(8, 2, "Behaviour");
        RegisterProbe<95>(8, "Animator");
        RegisterProbe<114>(8, "MonoBehaviour");
        // Has to follow the last registration, so that the table covers every class above.
        Object::BuildDerivationTable();
        SetScriptExecutionOrderFunction(&OrderOf);
    }
    void TearDown() override
    {
        // The callback is global state; left set, it would still point at OrderOf when tests of
        // other fixtures run.
        SetScriptExecutionOrderFunction(nullptr);
        FreshRegistryTest::TearDown();
    }

    // The cast holds only for objects of class 114, so nothing else may be queued where this
    // callback is used.
    static int OrderOf(Object& object) { return static_cast<Probe<114>&>(object).value; }

    static std::vector<int> AwokenIDs()
    {
        std::vector<int> ids;
        for (const Event& e : Events())
            if (e.what == 'A')
                ids.push_back(e.instanceID);
        return ids;
    }
};
} // namespace

TEST_F(AwakeAfterLoadQueueTest, BucketsFollowTheClassTable)
{
    struct Case
    {
        ClassIDType classID;
        int bucket;
    };
    // Some buckets come from a base class: 5 derives from 9 and shares its bucket 0. Others are
    // set per class: 4, 54 and 223 all derive from 2, yet go to 7, 5 and 3. The IDs 130 and -1,
    // which SetUp doesn't register, land in bucket 2 together with 28.
    const Case cases[] = {{95, 8}, {114, 9}, {156, 1}, {50, 5},  {54, 5}, {1, 7},   {223, 3},
                          {224, 4}, {4, 7},  {5, 0},   {28, 2}, {9, 0},  {130, 2}, {-1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(AwakeAfterLoadQueue::DetermineQueueIndex(c.classID), c.bucket) << "class " << c.classID;
}

TEST_F(AwakeAfterLoadQueueTest, AwakeAllRunsBucketsInOrderAndSortsByInstanceID)
{
    // Inserted in reverse of the awake order, with IDs that are out of order inside a bucket.
    Object* script = Make<114>();
    Object* animator = Make<95>();
    Object* transform = Make<4>();
    Object* gameObject = Make<1>();
    Object* body = Make<54>();
    Object* canvas = Make<223>();
    Object* texture = Make<28>();
    Object* manager = Make<5>();

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* o : {script, animator, transform, gameObject, body, canvas, texture, manager})
        queue.Add(*o);
    EXPECT_EQ(queue.GetItemCount(), 8u);
    queue.AwakeAll();

    // Run-time IDs count down: the game object, made after the transform, sorts first.
    const std::vector<int> expected = {manager->GetInstanceID(),    texture->GetInstanceID(),
                                       canvas->GetInstanceID(),     body->GetInstanceID(),
                                       gameObject->GetInstanceID(), transform->GetInstanceID(),
                                       animator->GetInstanceID(),  script->GetInstanceID()};
    EXPECT_EQ(AwokenIDs(), expected);
    for (const Event& e : Events())
        EXPECT_EQ(e.mode, 3);
}

TEST_F(AwakeAfterLoadQueueTest, ExecutionOrderSortsScriptsAndChecksBucketBeforeAwaking)
{
    auto* late = Make<114>();
    late->value = 100;
    auto* early = Make<114>();
    early->value = -50;
    auto* tieLow = Make<114>();
    auto* tieHigh = Make<114>();
    tieLow->value = tieHigh->value = 7;

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* o : std::initializer_list<Object*>{late, early, tieLow, tieHigh})
        queue.Add(*o);
    // The 8 is the awake mode, which comes back in the events; it is not a bucket, since class 114
    // sits in bucket 9.
    queue.AwakeAllInExecutionOrder(8, true);

    // Four objects give four checks, then four awakes, so index 4 below is the first awake.
    ASSERT_EQ(Events().size(), 8u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Events()[i].what, 'C') << "every object of the bucket is checked first";
    // The orders are -50, 7, 7 and 100. The tie is broken by the larger instance ID, the reverse
    // of AwakeAll's ascending sort; as run-time IDs count down, that is the object made first.
    const int larger = std::max(tieLow->GetInstanceID(), tieHigh->GetInstanceID());
    const int smaller = std::min(tieLow->GetInstanceID(), tieHigh->GetInstanceID());
    EXPECT_EQ(AwokenIDs(), (std::vector<int>{early->GetInstanceID(), larger, smaller, late->GetInstanceID()}));
    EXPECT_EQ(Events()[4].mode, 8);
}

TEST_F(AwakeAfterLoadQueueTest, ObjectDestroyedAfterQueuingIsSkipped)
{
    Object* kept = Make<28>();
    Object* gone = Make<28>();
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(*kept);
    queue.Add(*gone);
    const int goneID = gone->GetInstanceID();
    DeleteObject(gone);
    // The deleted object was made last, so the last entry is its own; kept there, it would leave
    // the fixture with a dangling pointer.
    m_Owned.pop_back();
    queue.AwakeAll();
    EXPECT_EQ(AwokenIDs(), std::vector<int>{kept->GetInstanceID()});
    (void)goneID;

    queue.Clear();
    EXPECT_EQ(queue.GetItemCount(), 0u);
}

TEST_F(AwakeAfterLoadQueueTest, RegisterObjectsInTableEntersUnregisteredObjects)
{
    // With this creation flag the object exists but can't be found by its ID until the queue
    // registers it.
    Object* object = Object::Produce(28, 4000, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Object::IDToPointer(4000), nullptr);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(*object);
    queue.RegisterObjectsInTable();
    EXPECT_EQ(Object::IDToPointer(4000), object);
    EXPECT_EQ(object->GetCachedClassID(), 28);
    // Produced directly rather than through Make, so the test deletes it itself.
    DeleteObject(object);
}
