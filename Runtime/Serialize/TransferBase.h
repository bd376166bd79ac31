#pragma once
// The head shared by every transfer kind: the flag word and the memory label under which
// the transferred object allocates its members, plus the protocol's version queries.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace kinevo
{
namespace memory
{
class Allocator;
}
} // namespace kinevo

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = 0, MemLabelIdentifier label = kMemDefault)
        : m_Flags(flags), m_MemLabel(label)
    {
    }

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    MemLabelIdentifier GetMemLabel() const { return m_MemLabel; }
    /// Where blob records read or written by this transfer are created; the blob's owner
    /// sets it before its blob fields.
    kinevo::memory::Allocator* GetBlobAllocator() const { return m_BlobAllocator; }
    void SetBlobAllocator(kinevo::memory::Allocator* allocator) { m_BlobAllocator = allocator; }
    void SetMemLabel(MemLabelIdentifier label) { m_MemLabel = label; }

    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    bool IsPerformingCopyInMemory() const { return (m_Flags & kPerformCopyInMemory) != 0; }

    // The streamed kinds and the remapper always see current data: no version is stored.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapping() const { return false; }

protected:
    uint32_t m_Flags;
    MemLabelIdentifier m_MemLabel;
    kinevo::memory::Allocator* m_BlobAllocator = nullptr;
};
