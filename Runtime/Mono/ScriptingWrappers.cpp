/*
 * Gives each native object its managed wrapper, creating it on first request. An instance ID is
 * first resolved to an object, whose cached wrapper is returned if present; otherwise a class is
 * looked up for its class ID or nearest base, an instance is made, and the two are bound under the
 * object-table lock. The class lookup is a function installed from outside, and until it is set no
 * new wrapper can be made. The hooks installed at the end let the object model hold wrappers
 * through GC handles.
 */
#include "Runtime/Mono/ScriptingWrappers.h"

#include <atomic>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// Stored with release and loaded with acquire, so a thread that sees the function also sees what
// was set up before it was stored.
std::atomic<ScriptingClassForClassIDFunction> g_ClassForClassID{nullptr};

ScriptingWrapperHeader* Header(ScriptingObjectPtr wrapper)
{
    return reinterpret_cast<ScriptingWrapperHeader*>(wrapper);
}
} // namespace

ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(PPtr<Object>::FromInstanceID(instanceID));
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID, uint32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    if (!(flags & kScriptingWrapperLoadingThread))
        return GetScriptingWrapperForInstanceID(instanceID);
    Object* object;
    {
        ObjectTableLock lock;
        object = Object::IDToPointer(instanceID);
    }
    // The table lock is already released here, so the persistent manager is not called under it.
    // An object still null after this gives a null wrapper.
    if (!object)
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->GetOrProducePendingObject(instanceID);
    return GetOrCreateScriptingWrapper(object);
}

ScriptingObjectPtr CreateScriptingWrapperOf(Object* object)
{
    if (object->GetCachedClassID() == ClassID(MonoBehaviour))
        return nullptr;
    // Made before BindScriptingWrapper takes the lock, so two threads may both get this far; the
    // later one's wrapper stays unbound and the earlier one is returned.
    ScriptingObjectPtr wrapper = NewScriptingWrapperForClassID(object->GetCachedClassID());
    if (!wrapper)
        return nullptr;
    return BindScriptingWrapper(wrapper, object);
}

ScriptingObjectPtr NewScriptingWrapperForClassID(ClassIDType classID)
{
    const ScriptingClassForClassIDFunction lookup = g_ClassForClassID.load(std::memory_order_acquire);
    if (!lookup)
        return nullptr;
    // The root class ID is never looked up: Object alone has no wrapper class of its own.
    for (ClassIDType id = classID; id != ClassID(Object); id = Object::GetSuperClassID(id))
    {
        if (ScriptingClassPtr klass = lookup(int32_t(id)))
            return NewScriptingObject(klass);
    }
    return nullptr;
}

ScriptingObjectPtr BindScriptingWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    ObjectTableLock lock;
    if (void* existing = object->GetCachedScriptingObject())
        return static_cast<ScriptingObjectPtr>(existing);
    // Both directions are set under the one lock. The instance ID is kept beside the pointer so
    // that the wrapper can still name its object once the pointer is cleared.
    Header(wrapper)->cachedPtr = object;
    Header(wrapper)->instanceID = object->GetInstanceID();
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
}

ScriptingClassPtr ScriptingClassForClassID(ClassIDType classID)
{
    const ScriptingClassForClassIDFunction lookup = g_ClassForClassID.load(std::memory_order_acquire);
    return lookup ? lookup(int32_t(classID)) : nullptr;
}

void SetScriptingClassForClassIDFunction(ScriptingClassForClassIDFunction function)
{
    g_ClassForClassID.store(function, std::memory_order_release);
}

void InstallScriptingObjectHooks()
{
    ObjectScriptingHooks hooks;
    hooks.newGCHandle = [](void* wrapper)
    { return NewScriptingGCHandle(static_cast<ScriptingObjectPtr>(wrapper)); };
    hooks.freeGCHandle = [](uint32_t handle) { FreeScriptingGCHandle(handle); };
    SetObjectScriptingHooks(&hooks);
}
