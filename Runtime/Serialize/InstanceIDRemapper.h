#pragma once
// The two-way map between objects on disk and the positive even instance IDs that name
// them in memory. IDs are handed out on first request (2, 4, 6, ...). A file loaded fresh
// may take one contiguous block instead: local ID n is then first + 2n, with no map entry.
// No lock of its own: callers hold the persistent manager's mutex.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Serialize/SerializedObjectIdentifier.h"

/// True for the negative IDs of objects made at run time, which never belong to a file.
inline bool IsRuntimeInstanceID(int instanceID)
{
    return instanceID < 0;
}

class InstanceIDRemapper
{
public:
    /// Inside the reserved block: arithmetic; else the ID map. Unmapped: {-1, 0}, false.
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    /// File -1 gives 0; the block's file gives first + 2n; new pairs get counter + 2.
    int SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);

    /// Removes every pair of the file; their IDs are appended in local-ID order.
    void RemoveFile(int fileIndex, std::vector<int>& removedIDs);
    void RemoveInstanceID(int instanceID);
    /// The mapped IDs of the file whose objects are in the ID table.
    void GetLoadedInstanceIDsOfFile(int fileIndex, std::set<int>& result) const;

    /// Hands the file the block for local IDs 0..highestLocalID. Refused (false, nothing
    /// changed) when the block would not fit below the largest instance ID: the IDs of the
    /// file are then handed out through the maps instead.
    bool ReserveBlock(int fileIndex, int64_t highestLocalID);
    void ClearReservedBlock();

    int GetIDCounter() const { return m_IDCounter; }
    /// Raises the counter (never lowers it).
    void RaiseIDCounter(int atLeast);

    int GetReservedBlockFirst() const { return m_ReservedFirst; }
    int GetReservedBlockLast() const { return m_ReservedLast; }
    int GetReservedBlockFile() const { return m_ReservedFile; }
    size_t GetMappedCount() const { return m_IDToIdentifier.size(); }

private:
    bool IsInReservedBlock(int instanceID) const;
    bool BlockCovers(const SerializedObjectIdentifier& identifier) const;

    std::map<SerializedObjectIdentifier, int> m_IdentifierToID;
    std::map<int, SerializedObjectIdentifier> m_IDToIdentifier;
    int m_IDCounter = 0;
    int m_ReservedFirst = 0;
    int m_ReservedLast = 0;
    int m_ReservedFile = -1;
};
