/*
 * Hands out system heap blocks and records each address in a sharded registry, which then decides
 * whether a pointer may be released or measured. A new block is registered before the caller sees
 * it. On release the registration is cleared before the memory goes back, since the heap may give
 * the same address to another thread at once. Each registry step runs under the spin lock of the
 * address's shard.
 */
#include "Runtime/Core/Allocator/NewDeleteLabelAllocator.h"

#include <malloc.h>

#include <cstring>

#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Log/LogAssert.h"

// Takes charge of p: on failure p has been freed, so the caller must not touch it again. The
// result starts as kOutOfNodes, so an address without a shard is refused like one without a node.
bool NewDeleteLabelAllocator::Register(void* p)
{
    AllocationRegistry::Result r = AllocationRegistry::kOutOfNodes;
    if (ShardedAllocationRegistry::Shard* s = m_Registry.ShardFor(p))
    {
        AllocatorSpinLockScope lock(s->lock);
        r = m_Registry.RegisterLocked(*s, p);
    }
    if (r == AllocationRegistry::kRegistered)
        return true;
    std::free(p);
    if (r == AllocationRegistry::kOutOfRoots)
        LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    return false;
}

void* NewDeleteLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = LowLevelAllocator::AlignedMalloc(size, alignment);
    if (!p || !Register(p))
        return nullptr;
    return p;
}

void* NewDeleteLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    ShardedAllocationRegistry::Shard* s = m_Registry.ShardFor(p);
    // realloc keeps only malloc's own alignment, so a request for 64, say, has to move to a fresh
    // block.
    if (alignment > alignof(std::max_align_t) || !s)
    {
        const size_t old = GetAllocationSize(p);
        return MoveToFreshBlock(p, old < size ? old : size, size, alignment);
    }
    // The old address's shard is held across realloc so that the address cannot be
    // registered again by another thread before its bit is cleared.
    void* fresh;
    {
        AllocatorSpinLockScope lock(s->lock);
        uintptr_t old = reinterpret_cast<uintptr_t>(p); // only its bit is cleared after the call
        fresh = std::realloc(p, size);
        if (!fresh)
            return nullptr;
        m_Registry.UnregisterLocked(*s, reinterpret_cast<const void*>(old));
    }
    return Register(fresh) ? fresh : nullptr;
}

void NewDeleteLabelAllocator::Deallocate(void* p)
{
    DeallocateIfOwned(p);
}

bool NewDeleteLabelAllocator::DeallocateIfOwned(void* p)
{
    ShardedAllocationRegistry::Shard* s = p ? m_Registry.ShardFor(p) : nullptr;
    if (!s)
        return false;
    {
        AllocatorSpinLockScope lock(s->lock);
        // The cleared bit decides who frees: of two threads releasing the same p, one finds it set
        // and the other returns false.
        if (!m_Registry.UnregisterLocked(*s, p))
            return false;
    }
    std::free(p);
    return true;
}

bool NewDeleteLabelAllocator::OwnsPointer(const void* p)
{
    ShardedAllocationRegistry::Shard* s = p ? m_Registry.ShardFor(p) : nullptr;
    if (!s)
        return false;
    AllocatorSpinLockScope lock(s->lock);
    return m_Registry.ContainsLocked(*s, p);
}

size_t NewDeleteLabelAllocator::GetAllocationSize(const void* p)
{
    return OwnsPointer(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

size_t NewDeleteLabelAllocator::GetOverheadBytes() const
{
    size_t total = 0;
    for (int i = 0; i < ShardedAllocationRegistry::kShardCount; i++)
        if (const ShardedAllocationRegistry::Shard* s = m_Registry.GetShard(i))
            total += s->overhead.load(std::memory_order_relaxed);
    return total;
}
