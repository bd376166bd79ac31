/*
 * Hands out versioned indices from one array: an entry in use holds its own handle, a free one
 * holds the next free index under its last version. The free list runs through those entries and
 * ends at the array's size, which tells Allocate to append. Free and IsValid both rely on the rule
 * that only an entry in use carries its own index.
 */
#include "Runtime/Core/Utilities/HandleAllocator.h"

#include "Runtime/Core/Log/LogAssert.h"

HandleAllocator::HandleAllocator(MemLabelIdentifier label) : m_Entries(LabelledAllocator(label))
{
}

HandleAllocator::~HandleAllocator() = default;

void HandleAllocator::InitReservedEntry()
{
    m_Entries.push_back(kIndexMask);
    m_FreeListHead = 1;
}

HandleAllocator::Handle HandleAllocator::Allocate()
{
    // A fresh or cleared allocator has no entries; entry 0 is laid down first.
    if (m_Entries.empty())
        InitReservedEntry();
    if (m_FreeListHead == m_Entries.size())
    {
        if (m_FreeListHead > kMaxIndex)
        {
            ErrorString("HandleAllocator: all 16777214 handles are in use");
            return 0;
        }
        m_Entries.push_back(m_FreeListHead + 1);
    }
    uint32_t index = m_FreeListHead;
    uint32_t entry = m_Entries[index];
    m_FreeListHead = entry & kIndexMask;
    // Versions wrap from 255 to 0. Index 1 first gives 0x01000001 and, after a Free, 0x02000001.
    uint32_t version = ((entry >> kVersionShift) + 1) & 0xFF;
    Handle handle = index | (version << kVersionShift);
    m_Entries[index] = handle;
    return handle;
}

void HandleAllocator::Free(uint32_t handleOrIndex)
{
    uint32_t index = handleOrIndex & kIndexMask;
    // Freeing an index that is not handed out would put it on the free list twice.
    if (index == 0 || index >= m_Entries.size() || (m_Entries[index] & kIndexMask) != index)
    {
        Assert(!"HandleAllocator::Free of an index that is not in use");
        return;
    }
    // The version bits stay in the freed entry so that the next Allocate can step them.
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | m_FreeListHead;
    m_FreeListHead = index;
}

bool HandleAllocator::IsValid(Handle handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle;
}

void HandleAllocator::FreeAll()
{
    for (uint32_t i = 1; i < m_Entries.size(); ++i)
    {
        if ((m_Entries[i] & kIndexMask) == i)
            Free(i);
    }
}

void HandleAllocator::Clear()
{
    // The swap gives the storage back, which clear() would not. Versions are lost with it and
    // start over.
    std::vector<uint32_t, LabelledAllocator> empty(m_Entries.get_allocator());
    m_Entries.swap(empty);
    m_FreeListHead = static_cast<uint32_t>(-1);
}
