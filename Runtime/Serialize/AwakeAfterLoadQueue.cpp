/*
 * Sorts a batch of objects into ten buckets by class and awakens them bucket by bucket. Both awake
 * passes look each item up by instance ID, so objects that are not yet in the ID table must go
 * through RegisterObjectsInTable after Add and before the pass. Neither pass empties the buckets,
 * so Clear has to run before the queue takes another batch. The script order comes from one
 * function pointer shared by all queues.
 */
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
constexpr int kAwakeFromDisk = 3;
ScriptExecutionOrderFunction s_ExecutionOrder = nullptr;
} // namespace

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    s_ExecutionOrder = function;
}

int GetScriptExecutionOrder(Object& object)
{
    // The class test comes first, so the installed function is called for script components alone.
    if (!s_ExecutionOrder || !object.IsDerivedFrom(ClassID(MonoBehaviour)))
        return 0;
    return s_ExecutionOrder(object);
}

AwakeAfterLoadQueue::AwakeAfterLoadQueue(MemLabelIdentifier label)
{
    for (auto& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

int AwakeAfterLoadQueue::DetermineQueueIndex(ClassIDType classID)
{
    // Classes 50 and 156 are not registered here; their rows keep the bucket layout.
    if (classID == ClassID(Animator))
        return 8;
    if (classID == ClassID(MonoBehaviour))
        return 9;
    if (classID == 156)
        return 1;
    if (classID == 50 || classID == ClassID(Rigidbody))
        return 5;
    if (Object::IsDerivedFromClassID(classID, ClassID(Collider2D)))
        return 6;
    if (classID == ClassID(GameObject))
        return 7;
    if (classID == ClassID(Canvas))
        return 3;
    if (classID == ClassID(RectTransform))
        return 4;
    // Has to follow the exact tests above, because it would also claim those of their classes that
    // derive from Component.
    if (Object::IsDerivedFromClassID(classID, ClassID(Component)))
        return 7;
    if (Object::IsDerivedFromClassID(classID, ClassID(GameManager)))
        return 0;
    return 2;
}

void AwakeAfterLoadQueue::Reserve(size_t count)
{
    for (auto& bucket : m_Buckets)
        bucket.reserve(count);
}

void AwakeAfterLoadQueue::Add(Object& object)
{
    // The class ID comes from the class itself: a freshly produced object may not have it
    // stamped in its flag word yet.
    const ClassIDType classID = object.GetClassID();
    m_Buckets[DetermineQueueIndex(classID)].push_back(Item{&object, object.GetInstanceID(), classID});
}

void AwakeAfterLoadQueue::RegisterObjectsInTable()
{
    // Held across all buckets, because the call in the loop takes no lock itself.
    ObjectTableLock lock;
    for (auto& bucket : m_Buckets)
        for (const Item& item : bucket)
            Object::StampClassIDAndRegisterInstanceIDNoLock(item.object);
}

void AwakeAfterLoadQueue::AwakeAll()
{
    for (auto& bucket : m_Buckets)
    {
        // Sorts in place, so the insertion order is gone for a later pass over the same queue.
        std::sort(bucket.begin(), bucket.end(),
                  [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
        // An index and a fresh size() each round stay valid even if an awake call changes the
        // bucket.
        for (size_t i = 0; i < bucket.size(); i++)
            if (Object* object = Object::IDToPointer(bucket[i].instanceID))
                object->AwakeAfterLoad(kAwakeFromDisk);
    }
}

void AwakeAfterLoadQueue::AwakeAllInExecutionOrder(int awakeMode, bool checkConsistency)
{
    for (int b = 0; b < kBucketCount; b++)
    {
        dynamic_array<Item>& bucket = m_Buckets[b];
        if (b == 9)
        {
            struct Keyed
            {
                int order;
                Item item;
            };
            // Orders are fetched once per item before sorting, so the comparator works on fixed
            // keys. An item whose object is gone sorts as 0 and is skipped below.
            dynamic_array<Keyed> keyed(kMemTempAlloc);
            keyed.reserve(bucket.size());
            for (const Item& item : bucket)
            {
                Object* object = Object::IDToPointer(item.instanceID);
                keyed.push_back(Keyed{object ? GetScriptExecutionOrder(*object) : 0, item});
            }
            std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                if (a.order != b.order)
                    return a.order < b.order;
                // Order and ID pairs (0, 12), (-5, 40), (0, 30) come out as IDs 40, 30, 12.
                return a.item.instanceID > b.item.instanceID;
            });
            for (size_t i = 0; i < bucket.size(); i++)
                bucket[i] = keyed[i].item;
        }
        if (checkConsistency)
            for (size_t i = 0; i < bucket.size(); i++)
                if (Object* object = Object::IDToPointer(bucket[i].instanceID))
                    object->CheckConsistency();
        // Looks each object up again, since a consistency check or an earlier awake may have
        // destroyed it.
        for (size_t i = 0; i < bucket.size(); i++)
            if (Object* object = Object::IDToPointer(bucket[i].instanceID))
                object->AwakeAfterLoad(awakeMode);
    }
}

void AwakeAfterLoadQueue::Clear()
{
    for (auto& bucket : m_Buckets)
    {
        // The replacement gets the bucket's own label, so later additions are still allocated
        // under it.
        bucket = dynamic_array<Item>(bucket.get_memory_label());
    }
}

// Counts entries, including repeated ones and those whose object no longer exists.
size_t AwakeAfterLoadQueue::GetItemCount() const
{
    size_t count = 0;
    for (const auto& bucket : m_Buckets)
        count += bucket.size();
    return count;
}
