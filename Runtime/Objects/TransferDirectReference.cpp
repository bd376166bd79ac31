#include "Runtime/Objects/TransferDirectReference.h"

#include "Runtime/Serialize/PersistentManager.h"

Object* ResolveDirectReference(int instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    if (transferFlags & kResolvePendingReferences)
    {
        // On the loading thread: never start a nested read. A target that is neither in
        // memory nor pending is produced now and read after the current object.
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager ? manager->GetOrProducePendingObject(instanceID) : Object::IDToPointerThreadSafe(instanceID, true);
    }
    return InstanceIDToObjectOrLoad(instanceID);
}
