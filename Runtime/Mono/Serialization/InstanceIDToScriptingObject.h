#pragma once
// Turning a stored reference back into the managed object a script field holds.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// The managed wrapper of the object with the instance ID, or null (0, no such object, a
/// script component without instance). Without transfer flag 0x800000 the object is loaded
/// from its file when needed; with it (loading thread) nothing is read: the object table,
/// else an object the persistent manager has read or produced for a later read. The class
/// plays no part in the lookup; callers test the result against it.
ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags);

/// The object, or null when it is not an instance of klass.
ScriptingObjectPtr ScriptingObjectIfInstanceOf(ScriptingObjectPtr obj, ScriptingClassPtr klass);
