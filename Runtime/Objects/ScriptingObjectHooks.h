#pragma once
// What the object model asks of the scripting bridge: pinned GC handles for the managed
// wrapper of a native object, and the two wrapper fields it clears on unregistration.
#include <cstddef>
#include <cstdint>

class Object;

/// Start of every managed wrapper of a native object: the 16-byte managed header, then the
/// instance ID, then the native object pointer. The managed layer fixes the same layout.
struct ScriptingWrapperHeader
{
    void* klass;
    void* monitor;
    int32_t instanceID;
    Object* cachedPtr;
};
static_assert(offsetof(ScriptingWrapperHeader, instanceID) == 16, "wrapper instance ID at +16");
static_assert(offsetof(ScriptingWrapperHeader, cachedPtr) == 24, "wrapper native pointer at +24");

struct ObjectScriptingHooks
{
    /// Strong pinned handle that keeps the wrapper alive and in place until freed.
    uint32_t (*newGCHandle)(void* wrapper) = nullptr;
    void (*freeGCHandle)(uint32_t handle) = nullptr;
};

/// Installed by the scripting bridge when its runtime starts (null restores the empty set).
void SetObjectScriptingHooks(const ObjectScriptingHooks* hooks);
const ObjectScriptingHooks& GetObjectScriptingHooks();
