#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/TransferDirectReference.h"

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ScriptingClassPtr, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(ResolveDirectReference(instanceID, transferFlags));
}

ScriptingObjectPtr ScriptingObjectIfInstanceOf(ScriptingObjectPtr obj, ScriptingClassPtr klass)
{
    if (!obj || !klass)
        return nullptr;
    return IsScriptingClassSubclassOf(GetScriptingObjectClass(obj), klass) ? obj : nullptr;
}
