/*
 * Walks the object graph by running a remapping pass over each reached object and using its ID
 * callback only to observe references. MapInstanceID queues newly found objects and ScanPending
 * serializes them, which calls MapInstanceID again until the queue is empty.
 */
#include "Runtime/Serialize/CollectReferencedObjects.h"

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TransferFlags.h"

int32_t IDCollectorFunctor::MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags)
{
    if (metaFlags & kMetaFlagFollowReference)
    {
        Object* object = InstanceIDToObjectOrLoad(oldInstanceID);
        // Only a first insertion queues the object, so reference cycles end; IDs already in the
        // caller's set are not scanned again.
        if (object && m_Collected.insert(oldInstanceID).second)
            m_Pending.push_back(object);
    }
    return oldInstanceID;
}

void IDCollectorFunctor::ScanPending()
{
    // A work list instead of recursion: long reference chains cannot exhaust the stack.
    while (!m_Pending.empty())
    {
        Object* object = m_Pending.back();
        // Popped before serializing, which may push onto the same vector.
        m_Pending.pop_back();
        PPtrRemapper remapper(0, false);
        remapper.SetGenerateIDFunctor(this);
        object->SerializeWith(remapper);
    }
}

void CollectReferencedObjects(Object* object, InstanceIDSet& collected)
{
    if (!object)
        return;
    IDCollectorFunctor functor(collected);
    functor.MapInstanceID(object->GetInstanceID(), kMetaFlagFollowReference);
    functor.ScanPending();
}
