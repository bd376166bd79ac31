#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/PersistentManager.h"

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ScriptingClassPtr, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveDirectReference(instanceID, transferFlags);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    // In a load, a script component stored later in the file has no instance until its own
    // read: the object being read takes the reference on a second read, once the load has
    // read it.
    if (!wrapper && (transferFlags & kResolvePendingReferences) && object &&
        object->GetCachedClassID() == ClassID(MonoBehaviour))
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReadAgainAfterLoad();
    return wrapper;
}

ScriptingObjectPtr ScriptingObjectIfInstanceOf(ScriptingObjectPtr obj, ScriptingClassPtr klass)
{
    if (!obj || !klass)
        return nullptr;
    return IsScriptingClassSubclassOf(GetScriptingObjectClass(obj), klass) ? obj : nullptr;
}
