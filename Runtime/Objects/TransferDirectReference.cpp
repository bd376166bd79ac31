#include "Runtime/Objects/TransferDirectReference.h"

#include "Runtime/Serialize/PersistentManager.h"

Object* ResolveDirectReference(int instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    if (transferFlags & kResolvePendingReferences)
    {
        // On the loading thread: never start a nested read. Turning the stored reference
        // into an ID has already produced the pending object when it was not in memory.
        if (Object* object = Object::IDToPointerThreadSafe(instanceID, true))
            return object;
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager ? manager->GetPendingObject(instanceID) : nullptr;
    }
    return InstanceIDToObjectOrLoad(instanceID);
}
