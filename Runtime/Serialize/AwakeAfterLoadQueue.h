#pragma once
// The objects of one batch (a load, an activation, a clone), awoken only once all of them
// exist, bucket by bucket in an order that lets dependants find what they depend on:
// managers, other assets, canvases, rect transforms, rigid bodies, 2D colliders, game
// objects and components, animators, scripts.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Objects/ClassIDs.h"

class Object;

class AwakeAfterLoadQueue
{
public:
    static constexpr int kBucketCount = 10;

    struct Item
    {
        Object* object;
        int32_t instanceID;
        ClassIDType classID;
    };
    static_assert(sizeof(Item) == 16, "queue entries are 16 bytes");

    explicit AwakeAfterLoadQueue(MemLabelIdentifier label);

    /// Capacity hint for every bucket.
    void Reserve(size_t count);
    void Add(Object& object);
    /// Stamps the class IDs and enters every object in the ID table, under its lock, so
    /// that references between the new objects resolve.
    void RegisterObjectsInTable();
    /// Each bucket by ascending instance ID; objects no longer in the table are skipped.
    void AwakeAll();
    /// Buckets in insertion order except scripts (by execution order, ties by descending
    /// instance ID). With checkConsistency, every object of a bucket is checked before the
    /// first of that bucket is awoken.
    void AwakeAllInExecutionOrder(int awakeMode, bool checkConsistency);
    void Clear();

    size_t GetItemCount() const;
    const dynamic_array<Item>& GetBucket(int index) const { return m_Buckets[index]; }

    static int DetermineQueueIndex(ClassIDType classID);

private:
    dynamic_array<Item> m_Buckets[kBucketCount];
};

/// The execution order of a script component (0 when it has no resolvable script). The
/// scripting layer installs it; without it every script orders as 0.
typedef int (*ScriptExecutionOrderFunction)(Object& scriptComponent);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
int GetScriptExecutionOrder(Object& object);
