/*
 * Keeps one process-wide copy of the manager's function pointers and guards three of them, so that
 * callers of the wrappers get null, 0 or an empty identifier when an entry is not installed.
 */
#include "Runtime/Objects/PersistentObjectHooks.h"

#include "Runtime/Objects/Object.h"

static PersistentObjectHooks s_PersistentObjectHooks;

void SetPersistentObjectHooks(const PersistentObjectHooks* hooks)
{
    // Copied by value, so the caller's struct need not outlive the call.
    s_PersistentObjectHooks = hooks ? *hooks : PersistentObjectHooks();
}

const PersistentObjectHooks& GetPersistentObjectHooks()
{
    return s_PersistentObjectHooks;
}

Object* LoadPersistentObject(int instanceID)
{
    if (instanceID <= 0 || !s_PersistentObjectHooks.readObject)
        return nullptr;
    return s_PersistentObjectHooks.readObject(instanceID);
}

void InstanceIDToFileIDAndPathID(int instanceID, LocalSerializedObjectIdentifier& result)
{
    // Cleared first, so ID 0 or an absent entry yields {0, 0}, not old contents.
    result = LocalSerializedObjectIdentifier();
    if (instanceID != 0 && s_PersistentObjectHooks.instanceIDToLocalFileID)
        s_PersistentObjectHooks.instanceIDToLocalFileID(instanceID, result);
}

int FileIDAndPathIDToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    if (identifier.localIdentifierInFile == 0 || !s_PersistentObjectHooks.localFileIDToInstanceID)
        return 0;
    return s_PersistentObjectHooks.localFileIDToInstanceID(identifier);
}
