#pragma once
// Instance IDs and the global ID-to-object table with its recursive lock.
// Run-time objects get negative even IDs from one counter (-12, -14, ...); objects of
// serialized files get positive IDs from the persistent manager. 0 means no object.
#include <cstddef>
#include <cstdint>

class Object;

/// Next run-time ID (the counter minus 2); no lock: main thread or lock held.
int AllocateRuntimeInstanceID();
/// Moves the counter to -10000 unless it is already below -9999.
void ReserveLowInstanceIDs();

void LockObjectTable();
void UnlockObjectTable();

/// Scoped hold of the object-table lock.
class ObjectTableLock
{
public:
    ObjectTableLock() { LockObjectTable(); }
    ~ObjectTableLock() { UnlockObjectTable(); }
    ObjectTableLock(const ObjectTableLock&) = delete;
    ObjectTableLock& operator=(const ObjectTableLock&) = delete;
};

/// In the table, else available from its file.
bool DoesObjectWithInstanceIDExist(int instanceID);

/// Null is ignored. A persistent object is first forgotten by its file (recorded as
/// destroyed); then, under the lock, unregistered, destructed and freed.
void DeleteObject(Object* object);
/// The file forgets the ID without recording a destruction; a loaded object is deleted.
void DestroyInstanceIDSilently(int instanceID);
/// Destructs and frees an object that was unregistered before.
void DeleteObjectMemoryOnly(Object* object);

void SetDestroyImmediateForbidden(bool forbidden);
bool IsDestroyImmediateForbidden();

/// How many objects have left the table so far. Code that keeps object pointers across calls
/// that may destroy objects compares it instead of looking every ID up again.
uint32_t GetObjectTableRemovalCount();

/// Number of objects in the table.
size_t GetLoadedObjectCount();
