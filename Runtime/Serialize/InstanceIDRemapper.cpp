/*
 * Translates between file objects and instance IDs by two routes: arithmetic for the one reserved
 * block, and a pair of mirrored maps for the rest. Both directions try the block first. Block IDs
 * and mapped IDs come from the same rising counter, so they do not collide, and the two maps must
 * change together.
 */
#include "Runtime/Serialize/InstanceIDRemapper.h"

#include <limits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/Object.h"

namespace
{
constexpr int64_t kLargestInstanceID = std::numeric_limits<int32_t>::max() - 1; // even
} // namespace

// Odd distances from the first ID are refused, since the block owns only every second number.
bool InstanceIDRemapper::IsInReservedBlock(int instanceID) const
{
    return m_ReservedFile != -1 && instanceID >= m_ReservedFirst && instanceID <= m_ReservedLast &&
           ((instanceID - m_ReservedFirst) & 1) == 0;
}

bool InstanceIDRemapper::BlockCovers(const SerializedObjectIdentifier& identifier) const
{
    // Only local IDs inside the block translate arithmetically: a reference to a missing
    // or negative local ID would otherwise land on an ID owned by some other object.
    if (m_ReservedFile == -1 || identifier.serializedFileIndex != m_ReservedFile)
        return false;
    const int64_t n = identifier.localIdentifierInFile;
    // A block from 12 to 18 covers local IDs 0 to 3.
    return n >= 0 && n <= (int64_t(m_ReservedLast) - m_ReservedFirst) / 2;
}

bool InstanceIDRemapper::InstanceIDToSerializedObjectIdentifier(int instanceID,
                                                                SerializedObjectIdentifier& identifier) const
{
    if (IsInReservedBlock(instanceID))
    {
        identifier = SerializedObjectIdentifier(m_ReservedFile, (int64_t(instanceID) - m_ReservedFirst) / 2);
        return true;
    }
    auto it = m_IDToIdentifier.find(instanceID);
    if (it == m_IDToIdentifier.end())
    {
        identifier = SerializedObjectIdentifier(-1, 0);
        return false;
    }
    identifier = it->second;
    return true;
}

int InstanceIDRemapper::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (BlockCovers(identifier))
        return int(m_ReservedFirst + 2 * identifier.localIdentifierInFile);
    auto it = m_IdentifierToID.find(identifier);
    if (it != m_IdentifierToID.end())
        return it->second;
    // Tested before adding, so the counter cannot overflow; 0 is the answer for "no object" here
    // as well.
    if (m_IDCounter > kLargestInstanceID - 2)
    {
        ErrorString("Out of instance IDs for objects of serialized files");
        return 0;
    }
    m_IDCounter += 2;
    m_IdentifierToID.emplace(identifier, m_IDCounter);
    m_IDToIdentifier.emplace(m_IDCounter, identifier);
    return m_IDCounter;
}

void InstanceIDRemapper::RemoveFile(int fileIndex, std::vector<int>& removedIDs)
{
    // The map is ordered by file, then local ID, so the file's pairs lie between its smallest
    // possible key and that of the next file. IDs from the reserved block have no pairs and are
    // not reported.
    auto first = m_IdentifierToID.lower_bound(SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    auto last = m_IdentifierToID.lower_bound(SerializedObjectIdentifier(fileIndex + 1, std::numeric_limits<int64_t>::min()));
    for (auto i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != fileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        removedIDs.push_back(i->second);
        // The reverse entries go first, while the forward pairs still supply their IDs.
        m_IDToIdentifier.erase(i->second);
    }
    m_IdentifierToID.erase(first, last);
}

void InstanceIDRemapper::RemoveInstanceID(int instanceID)
{
    auto it = m_IDToIdentifier.find(instanceID);
    if (it == m_IDToIdentifier.end())
        return;
    // The identifier is stored in the entry that it points to, so that entry is erased last.
    m_IdentifierToID.erase(it->second);
    m_IDToIdentifier.erase(it);
}

void InstanceIDRemapper::GetLoadedInstanceIDsOfFile(int fileIndex, std::set<int>& result) const
{
    auto first = m_IdentifierToID.lower_bound(SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    for (auto i = first; i != m_IdentifierToID.end() && i->first.serializedFileIndex == fileIndex; ++i)
        if (Object::IDToPointer(i->second))
            result.insert(i->second);
}

bool InstanceIDRemapper::ReserveBlock(int fileIndex, int64_t highestLocalID)
{
    if (highestLocalID < 0)
        highestLocalID = 0;
    // first + 2 × highest must stay a valid positive ID, or the block would wrap into IDs
    // that are already handed out.
    const int64_t first = int64_t(m_IDCounter) + 2;
    // Dividing the remaining room by 2 avoids overflow from doubling a huge highestLocalID.
    if (first > kLargestInstanceID || highestLocalID > (kLargestInstanceID - first) / 2)
        return false;
    m_ReservedFirst = int(first);
    m_ReservedLast = int(first + 2 * highestLocalID);
    m_ReservedFile = fileIndex;
    // Moves the counter past the block. From counter 10 with highest local ID 3, the block is 12
    // to 18 and the next mapped ID is 20. A previous block is replaced, as there is room for one
    // only.
    m_IDCounter = m_ReservedLast;
    return true;
}

void InstanceIDRemapper::ClearReservedBlock()
{
    m_ReservedFirst = 0;
    m_ReservedLast = 0;
    // File -1 switches off both block tests; the counter stays, so the block's IDs are not handed
    // out again.
    m_ReservedFile = -1;
}

void InstanceIDRemapper::RaiseIDCounter(int atLeast)
{
    // IDs continue in steps of 2 from here, so an even atLeast keeps them even.
    if (m_IDCounter < atLeast)
        m_IDCounter = atLeast;
}
