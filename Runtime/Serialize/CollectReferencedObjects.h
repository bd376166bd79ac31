#pragma once
// Collecting every object reachable from one object through references flagged
// kMetaFlagFollowReference (a component's game object, for example).
#include <set>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;

typedef std::set<int, std::less<int>, stl_allocator<int, kMemSerialization>> InstanceIDSet;

/// Follows flagged references, loading their objects when needed, and records each
/// reached object once. Answers every ID unchanged.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& collected) : m_Collected(collected) {}
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override;
    /// Scans the objects reached so far whose references were not visited yet.
    void ScanPending();

private:
    InstanceIDSet& m_Collected;
    std::vector<Object*, stl_allocator<Object*, kMemSerialization>> m_Pending;
};

/// Puts the object itself and everything reachable from it into the set.
void CollectReferencedObjects(Object* object, InstanceIDSet& collected);
