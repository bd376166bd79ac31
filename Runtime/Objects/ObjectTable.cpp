// Instance IDs, the ID-to-object table, registration, lookup, unregistration and deletion.
#include "Runtime/Objects/ObjectTable.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"

namespace
{
// Lives from static construction to process exit, beyond the table itself.
Mutex& ObjectTableMutex()
{
    // A function-local static is built on the first call, so a static constructor in another
    // source file that takes the lock early still gets a constructed mutex.
    static Mutex s_Mutex;
    return s_Mutex;
}
// Forces that first call during static construction even when no other static constructor takes
// the lock.
struct ObjectTableMutexCreator
{
    ObjectTableMutexCreator() { ObjectTableMutex(); }
} s_ObjectTableMutexCreator;

constexpr int kFirstRuntimeInstanceIDCounter = -10;
constexpr int kReservedLowInstanceIDCounter = -10000;

int s_LowestRuntimeInstanceID = kFirstRuntimeInstanceIDCounter;
InstanceIDToObjectMap* s_IDToObject = nullptr;
bool s_DestroyImmediateForbidden = false;

// 0 is "no object"; -1 and -2 are the map's markers and would corrupt it.
inline bool IsStorableInstanceID(int instanceID)
{
    return instanceID != 0 && instanceID != kInstanceIDTableEmptyKey &&
           instanceID != kInstanceIDTableDeletedKey;
}

void InsertNoLock(Object* object)
{
    const int instanceID = object->GetInstanceID();
    Assert(IsStorableInstanceID(instanceID));
    // Tested again after the Assert, so that a bad ID or a table not yet created leaves the map
    // untouched; the caller is not told.
    if (!s_IDToObject || !IsStorableInstanceID(instanceID))
        return;
    // An ID already present keeps its entry.
    s_IDToObject->insert(InstanceIDToObjectMap::value_type(instanceID, object));
}

std::atomic<uint32_t> s_RemovalCount{0};

void EraseNoLock(int instanceID)
{
    // Counted before the checks, so an ID that is not stored moves the count too. Code comparing
    // counts then looks its IDs up once more than needed, but does not miss a removal. Relaxed
    // order is enough for the number itself; it publishes no other memory to the reading thread.
    s_RemovalCount.fetch_add(1, std::memory_order_relaxed);
    if (s_IDToObject && IsStorableInstanceID(instanceID))
        s_IDToObject->erase(instanceID);
}

Object* FindNoLock(int instanceID)
{
    if (!s_IDToObject)
        return nullptr;
    InstanceIDToObjectMap::const_iterator it = s_IDToObject->find(instanceID);
    return it == s_IDToObject->end() ? nullptr : it->second;
}

void DestroyNoLock(Object* object)
{
    // The caller holds the lock. Unregistering comes first because it still calls into the whole
    // object; the second step ends its lifetime.
    Object::UnregisterAndCleanup(object);
    DeleteObjectMemoryOnly(object);
}
} // namespace

InstanceIDToObjectMap* GetInstanceIDToObjectMap()
{
    return s_IDToObject;
}

void CreateInstanceIDToObjectMap()
{
    if (s_IDToObject)
        return;
    // The library sizes the table for twice the expected count: ask for just under half
    // of the wanted bucket count to get exactly that many buckets.
    s_IDToObject = ORVEX_NEW(InstanceIDToObjectMap, kMemBaseObject)(kInstanceIDTableInitialBuckets / 2 - 1);
    // Both marker keys must be in place before the table is used: the empty key before the first
    // insert, the deleted key before the first erase.
    s_IDToObject->set_empty_key(kInstanceIDTableEmptyKey);
    s_IDToObject->set_deleted_key(kInstanceIDTableDeletedKey);
}

void DestroyInstanceIDToObjectMap()
{
    // Every object leaves with the table, and a new table may give their IDs to others.
    s_RemovalCount.fetch_add(1, std::memory_order_relaxed);
    // The map holds plain pointers, so the objects themselves are not freed. With the pointer
    // null, later lookups find nothing and inserts are ignored.
    ORVEX_DELETE(s_IDToObject, kMemBaseObject);
    s_IDToObject = nullptr;
}

// ---- IDs and the lock ----

int AllocateRuntimeInstanceID()
{
    s_LowestRuntimeInstanceID -= 2;
    return s_LowestRuntimeInstanceID;
}

void ReserveLowInstanceIDs()
{
    // A counter at -9998 moves to -10000, and the next ID is -10002. A counter already at -10000
    // or lower stays, since raising it would hand out used IDs again. Both values are even, which
    // keeps the IDs even.
    if (s_LowestRuntimeInstanceID > kReservedLowInstanceIDCounter + 1)
        s_LowestRuntimeInstanceID = kReservedLowInstanceIDCounter;
}

void LockObjectTable()
{
    ObjectTableMutex().Lock();
}

void UnlockObjectTable()
{
    ObjectTableMutex().Unlock();
}

void SetDestroyImmediateForbidden(bool forbidden)
{
    s_DestroyImmediateForbidden = forbidden;
}

bool IsDestroyImmediateForbidden()
{
    return s_DestroyImmediateForbidden;
}

uint32_t GetObjectTableRemovalCount()
{
    return s_RemovalCount.load(std::memory_order_relaxed);
}

size_t GetLoadedObjectCount()
{
    ObjectTableLock lock;
    return s_IDToObject ? s_IDToObject->size() : 0;
}

// ---- registration ----

void Object::AllocateAndRegisterInstanceID(Object* object)
{
    // The lock covers the counter as well as the insert, because the counter is a plain int. The
    // class ID is stamped before the object enters the table, since the searches by type read it
    // from every entry they meet.
    ObjectTableLock lock;
    object->m_InstanceID = AllocateRuntimeInstanceID();
    object->StampClassID();
    InsertNoLock(object);
}

void Object::RegisterInstanceID(Object* object)
{
    ObjectTableLock lock;
    InsertNoLock(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    InsertNoLock(object);
}

void Object::StampClassIDAndRegisterInstanceIDNoLock(Object* object)
{
    object->StampClassID();
    InsertNoLock(object);
}

// ---- lookup ----

Object* Object::IDToPointer(int instanceID)
{
    return FindNoLock(instanceID);
}

Object* Object::IDToPointerThreadSafe(int instanceID, bool threadSafe)
{
    // Without threadSafe the caller is on the main thread or holds the lock, and a miss may read
    // the object from its file. With it, the lookup takes the lock and a miss only asks for an
    // already finished read, so no load starts here.
    if (!threadSafe)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindNoLock(instanceID);
        return object ? object : LoadPersistentObject(instanceID);
    }
    Object* object;
    {
        // The inner scope releases the lock before the hook is called.
        ObjectTableLock lock;
        object = FindNoLock(instanceID);
    }
    if (object || instanceID == 0)
        return object;
    const PersistentObjectHooks& hooks = GetPersistentObjectHooks();
    return hooks.getReadPendingObject ? hooks.getReadPendingObject(instanceID) : nullptr;
}

bool DoesObjectWithInstanceIDExist(int instanceID)
{
    if (instanceID == 0)
        return false;
    {
        ObjectTableLock lock;
        if (FindNoLock(instanceID))
            return true;
    }
    const PersistentObjectHooks& hooks = GetPersistentObjectHooks();
    return hooks.isObjectAvailable && hooks.isObjectAvailable(instanceID);
}

void Object::FindInstanceIDsOfType(ClassIDType classID, dynamic_array<int>& result, bool sorted)
{
    // Results are appended, and only the new part is sorted: a result holding 5 that gains 9 and
    // -12 ends as 5, -12, 9. Unsorted results come in hash order. Subclasses of classID match too.
    const size_t first = result.size();
    {
        ObjectTableLock lock;
        if (!s_IDToObject)
            return;
        for (const auto& entry : *s_IDToObject)
            if (IsDerivedFromClassID(entry.second->GetCachedClassID(), classID))
                result.push_back(entry.first);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end());
}

void Object::FindObjectsOfType(ClassIDType classID, dynamic_array<Object*>& result, bool sorted)
{
    const size_t first = result.size();
    {
        ObjectTableLock lock;
        if (!s_IDToObject)
            return;
        for (const auto& entry : *s_IDToObject)
            if (IsDerivedFromClassID(entry.second->GetCachedClassID(), classID))
                result.push_back(entry.second);
    }
    // Ordered by instance ID, not by address, so the order does not depend on where the objects
    // were allocated.
    if (sorted)
        std::sort(result.begin() + first, result.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::ClearLoadedIDs(int* instanceIDs, size_t count)
{
    // Zeroes the loaded IDs in place without closing the gaps: 4, 6, 8 with only 6 loaded becomes
    // 4, 0, 8.
    for (size_t i = 0; i < count; ++i)
        if (FindNoLock(instanceIDs[i]))
            instanceIDs[i] = 0;
}

// ---- unregistration and deletion ----

void Object::UnregisterAndCleanup(Object* object)
{
    // Handlers run while the object is still in the table under its ID, so they can look it up.
    if (object->m_EventIndex)
    {
        object->InvokeEvent(kObjectEventWillDestroy);
        object->ReleaseAllEvents();
    }
    // Erased before the cleanup, so lookups made from there no longer find the object. The ID is
    // cleared only afterwards, because the erase needs it and the cleanup may still read it.
    EraseNoLock(object->m_InstanceID);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject)
    {
        // The scripting wrapper can outlive the object; its ID is zeroed while the link to it
        // still exists.
        static_cast<ScriptingWrapperHeader*>(object->m_CachedScriptingObject)->instanceID = 0;
        object->SetCachedScriptingObject(nullptr);
    }
}

void DeleteObject(Object* object)
{
    if (!object)
        return;
    // Done before unregistering, which sets the ID to 0, and before this function takes the lock.
    if (object->IsPersistent())
    {
        const PersistentObjectHooks& hooks = GetPersistentObjectHooks();
        if (hooks.makeObjectUnpersistent)
            hooks.makeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    ObjectTableLock lock;
    DestroyNoLock(object);
}

void DestroyInstanceIDSilently(int instanceID)
{
    const PersistentObjectHooks& hooks = GetPersistentObjectHooks();
    if (hooks.makeObjectUnpersistent)
        hooks.makeObjectUnpersistent(instanceID, 0);
    ObjectTableLock lock;
    if (Object* object = FindNoLock(instanceID))
        DestroyNoLock(object);
}

void DeleteObjectMemoryOnly(Object* object)
{
    if (!object)
        return;
    // Read while the object is alive: after the destructor neither the label nor the dynamic type
    // may be used.
    const MemLabelIdentifier label = object->GetMemoryLabel();
    // The allocation starts at the most-derived object, which need not be this base.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    FreeWithLabel(memory, label);
}
