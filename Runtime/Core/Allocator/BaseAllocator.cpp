#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <atomic>

namespace
{
std::atomic<int> s_NextAllocatorIdentifier{0};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::DeallocateIfOwned(void* p)
{
    if (!OwnsPointer(p))
        return false;
    Deallocate(p);
    return true;
}

void BaseAllocator::CountAllocation(size_t size, size_t overhead)
{
    m_TotalUsedBytes += size;
    m_BookKeepingMemoryUsage += overhead;
    m_NumAllocations++;
    if (m_TotalUsedBytes > m_PeakUsedBytes)
        m_PeakUsedBytes = m_TotalUsedBytes;
}

void BaseAllocator::CountDeallocation(size_t size, size_t overhead)
{
    m_TotalUsedBytes -= size;
    m_BookKeepingMemoryUsage -= overhead;
    m_NumAllocations--;
}
