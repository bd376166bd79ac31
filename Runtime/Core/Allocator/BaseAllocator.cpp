/*
 * Supplies the shared parts over the virtual calls: identifiers counted up from 0, an ownership
 * test before a release, and a move that releases the old block only after the copy.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <atomic>
#include <cstring>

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

void* BaseAllocator::MoveToFreshBlock(void* p, size_t keep, size_t size, size_t alignment)
{
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    // keep must not exceed the size of either block.
    std::memcpy(fresh, p, keep);
    Deallocate(p);
    return fresh;
}
