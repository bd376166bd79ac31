#pragma once
// The malloc-based general allocator: a small header before each block and an ownership
// registry, so that a block freed under the wrong label still finds its owner. Registry
// and statistics are sharded by address (ShardedAllocationRegistry): one short lock per
// call, and threads whose heaps lie apart never share it.
#include <cstring>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/AllocatorSpinLock.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/ShardedAllocationRegistry.h"
#include "Runtime/Core/Log/LogAssert.h"

template <class LLAlloc>
class OrvexDefaultAllocator : public BaseAllocator
{
public:
    explicit OrvexDefaultAllocator(const char* name) : BaseAllocator(name) {}
    ~OrvexDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override { return BlockHeader::GetSize(p); }

    // Sums over the shards. The peak is the sum of the shards' peaks: exact while one
    // shard is in use, an upper bound when several peaked at different times.
    size_t GetUsedBytes() const override { return Sum(&Shard::used); }
    size_t GetReservedBytes() const override { return Sum(&Shard::reserved); }
    size_t GetPeakUsedBytes() const override { return Sum(&Shard::peak); }
    size_t GetOverheadBytes() const override { return Sum(&Shard::overhead); }
    uint32_t GetAllocationCount() const override
    {
        uint32_t total = 0;
        for (int i = 0; i < ShardedAllocationRegistry::kShardCount; i++)
            if (const Shard* s = m_Registry.GetShard(i))
                total += s->count.load(std::memory_order_relaxed);
        return total;
    }

    size_t GetRegistryRootCount() const { return m_Registry.GetRootCount(); }

private:
    typedef ShardedAllocationRegistry::Shard Shard;
    static constexpr size_t kOverhead = 23; // the worst-case alignment slack plus the header

    size_t Sum(std::atomic<size_t> Shard::*field) const
    {
        size_t total = 0;
        for (int i = 0; i < ShardedAllocationRegistry::kShardCount; i++)
            if (const Shard* s = m_Registry.GetShard(i))
                total += (s->*field).load(std::memory_order_relaxed);
        return total;
    }
    // Statistics of a shard change only under its lock: plain loads and stores suffice.
    static void Add(std::atomic<size_t>& v, size_t d)
    {
        v.store(v.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
    }
    static void CountLocked(Shard& s, size_t size)
    {
        Add(s.used, size);
        Add(s.reserved, size + kOverhead);
        Add(s.overhead, kOverhead);
        s.count.store(s.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (s.used.load(std::memory_order_relaxed) > s.peak.load(std::memory_order_relaxed))
            s.peak.store(s.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    static void UncountLocked(Shard& s, size_t size)
    {
        Add(s.used, 0 - size);
        Add(s.reserved, 0 - (size + kOverhead));
        Add(s.overhead, 0 - kOverhead);
        s.count.store(s.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    /// Registers user and counts it; false (nothing counted) when the registry refused.
    bool RegisterAndCount(void* user, size_t size, AllocationRegistry::Result& failure);
    static void ReportRegistryFailure(AllocationRegistry::Result failure);

    ShardedAllocationRegistry m_Registry;
};

template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::RegisterAndCount(void* user, size_t size, AllocationRegistry::Result& failure)
{
    Shard* s = m_Registry.ShardFor(user);
    if (!s)
    {
        failure = AllocationRegistry::kOutOfNodes;
        return false;
    }
    AllocatorSpinLockScope lock(s->lock);
    failure = m_Registry.RegisterLocked(*s, user);
    if (failure != AllocationRegistry::kRegistered)
        return false;
    CountLocked(*s, size);
    return true;
}

template <class LLAlloc>
void OrvexDefaultAllocator<LLAlloc>::ReportRegistryFailure(AllocationRegistry::Result failure)
{
    // Logged outside the lock: the log allocates, maybe from this allocator.
    if (failure == AllocationRegistry::kOutOfRoots)
        LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    else
        LogMessage("Size overflow in allocator.", 0, "", __LINE__, kModeInternalError, 0);
}

template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    size_t systemSize = BlockHeader::SystemSize(size, alignment);
    if (systemSize < size)
        return nullptr;
    void* block = LLAlloc::Malloc(systemSize);
    if (!block)
        return nullptr;
    void* user = BlockHeader::Write(block, size, alignment);
    AllocationRegistry::Result failure;
    if (!RegisterAndCount(user, size, failure))
    {
        // An unregistered block could never be freed correctly: refuse it.
        LLAlloc::Free(block);
        ReportRegistryFailure(failure);
        return nullptr;
    }
    return user;
}

template <class LLAlloc>
void OrvexDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    DeallocateIfOwned(p);
}

// One lock for the ownership test and the release: a free is the hot path.
template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::DeallocateIfOwned(void* p)
{
    if (!p)
        return false;
    Shard* s = m_Registry.ShardFor(p);
    if (!s)
        return false;
    {
        AllocatorSpinLockScope lock(s->lock);
        if (!m_Registry.UnregisterLocked(*s, p))
            return false;
        UncountLocked(*s, BlockHeader::GetSize(p));
    }
    LLAlloc::Free(BlockHeader::SystemBlock(p));
    return true;
}

template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::OwnsPointer(const void* p)
{
    Shard* s = m_Registry.ShardFor(p);
    if (!s)
        return false;
    AllocatorSpinLockScope lock(s->lock);
    return m_Registry.ContainsLocked(*s, p);
}

template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t systemSize = BlockHeader::SystemSize(size, alignment);
    if (systemSize < size)
        return nullptr;
    size_t oldSize = BlockHeader::GetSize(p);
    size_t oldOffset = BlockHeader::UserOffset(p);
    size_t keep = oldSize < size ? oldSize : size;
    Shard* oldShard = m_Registry.ShardFor(p);
    if (oldOffset + keep > systemSize || !oldShard)
    {
        // The old alignment padding would not survive a shrinking realloc: move by hand.
        return MoveToFreshBlock(p, keep, size, alignment);
    }

    // The old shard stays locked across the system call so that no other thread can
    // register the old address (reused by malloc) before its bit is cleared here.
    void* block;
    {
        AllocatorSpinLockScope lock(oldShard->lock);
        block = LLAlloc::Realloc(BlockHeader::SystemBlock(p), systemSize);
        if (!block)
            return nullptr;
        m_Registry.UnregisterLocked(*oldShard, p);
        UncountLocked(*oldShard, oldSize);
    }
    size_t newOffset = BlockHeader::OffsetFor(block, alignment);
    if (newOffset != oldOffset)
        std::memmove(static_cast<char*>(block) + newOffset, static_cast<char*>(block) + oldOffset, keep);
    void* user = BlockHeader::Write(block, size, alignment);
    AllocationRegistry::Result failure;
    if (!RegisterAndCount(user, size, failure))
    {
        LLAlloc::Free(block);
        ReportRegistryFailure(failure);
        return nullptr;
    }
    return user;
}
