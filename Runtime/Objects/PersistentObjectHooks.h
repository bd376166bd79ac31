#pragma once
// What the object table asks of the persistent manager. The manager installs its entries
// when it is created and removes them when it is destroyed; with nothing installed every
// instance ID is treated as belonging to no file.
#include <cstdint>

class Object;

/// An object's place in the file being written or read: the file's external-reference
/// index (0 = the file itself) and the object's number inside that file.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

struct PersistentObjectHooks
{
    /// Reads the object of a file-backed ID; null when the ID belongs to no file or fails.
    Object* (*readObject)(int instanceID) = nullptr;
    /// The ID belongs to a file that holds it and the stored class is producible.
    bool (*isObjectAvailable)(int instanceID) = nullptr;
    /// The object of a finished pending read, never starting one.
    Object* (*getReadPendingObject)(int instanceID) = nullptr;
    /// Forgets the ID; mode 1 also records the object as destroyed.
    void (*makeObjectUnpersistent)(int instanceID, int mode) = nullptr;
    /// Relative to the file being written: {0, 0} for 0 and for IDs of no file.
    void (*instanceIDToLocalFileID)(int instanceID, LocalSerializedObjectIdentifier& result) = nullptr;
    /// Relative to the file being read: 0 for a null path ID.
    int (*localFileIDToInstanceID)(const LocalSerializedObjectIdentifier& identifier) = nullptr;
};

/// Installs the manager's entries (null restores the empty set).
void SetPersistentObjectHooks(const PersistentObjectHooks* hooks);
const PersistentObjectHooks& GetPersistentObjectHooks();

/// Null for an ID <= 0 (run-time objects are never reloaded); otherwise the manager's read.
Object* LoadPersistentObject(int instanceID);

void InstanceIDToFileIDAndPathID(int instanceID, LocalSerializedObjectIdentifier& result);
int FileIDAndPathIDToInstanceID(const LocalSerializedObjectIdentifier& identifier);
