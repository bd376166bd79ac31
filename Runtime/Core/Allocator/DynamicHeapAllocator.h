/*
 * Allocate rounds a request to a size class, picks the small or large pool list by the result, and
 * tries the front pool, then the other pools, then a new pool, and at last a separate block from
 * LLAlloc; bigger requests skip some of these steps. A release finds the owner by address, first
 * among the pool ranges and then among the large block records. The lists and statistics are
 * shared state, which allocation and release change under m_Mutex when m_UseLocking is set.
 */
#pragma once
// A heap of TLSF pools, with a list of large blocks for requests no pool should hold.
// The pool that last served a request stays at the front of its list; an emptied pool
// goes back to the system at once.
#include <time.h>

#include <cstring>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/tlsf.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

// LLAlloc supplies static Malloc and Free, the source of pools, large blocks and their records.
// poolSize is the first size tried for a new pool, and smallRequestThreshold divides the two pool
// lists.
template <class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t smallRequestThreshold, bool useLocking, const char* name)
        : BaseAllocator(name), m_UseLocking(useLocking), m_SmallRequestThreshold(smallRequestThreshold),
          m_PoolSize(poolSize)
    {
    }
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    bool ValidateHeap() override;

    size_t GetPoolSize() const { return m_PoolSize; }
    size_t GetPoolCount() const { return CountPools(m_SmallPools) + CountPools(m_LargePools); }
    size_t GetLargeBlockCount() const
    {
        size_t n = 0;
        for (LargeBlock* b = m_LargeBlocks; b; b = b->next)
            n++;
        return n;
    }

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        tlsf_t tlsf;
        void* memory;
        size_t size;
        // Blocks handed out and not yet freed; when it falls to 0, ReleasePoolBlock gives the
        // whole pool back.
        size_t liveCount;
    };
    // Allocated apart from the block it describes. systemBlock is the address LLAlloc gets back,
    // while user lies behind the padding and header.
    struct LargeBlock
    {
        LargeBlock* next;
        void* systemBlock;
        void* user;
        size_t systemSize;
        size_t size;
    };
    // The record sits at the start of the pool's memory, TLSF after it.
    static constexpr size_t kPoolRecordSize = (sizeof(Pool) + 15) & ~size_t(15);

    class OptionalLock
    {
    public:
        OptionalLock(Mutex& m, bool lock) : m_Mutex(m), m_Locked(lock)
        {
            if (m_Locked)
                m_Mutex.Lock();
        }
        ~OptionalLock()
        {
            if (m_Locked)
                m_Mutex.Unlock();
        }

    private:
        Mutex& m_Mutex;
        bool m_Locked;
    };
    bool LockForQuery() const { return m_UseLocking || !CurrentThreadIsMainThread(); }

    static size_t CountPools(Pool* list)
    {
        size_t n = 0;
        for (; list; list = list->next)
            n++;
        return n;
    }
    // A pool without prev is taken for the head, so list must be the one that holds p.
    static void Unlink(Pool*& list, Pool* p)
    {
        if (p->prev)
            p->prev->next = p->next;
        else
            list = p->next;
        if (p->next)
            p->next->prev = p->prev;
        p->prev = p->next = nullptr;
    }
    static void PushFront(Pool*& list, Pool* p)
    {
        p->prev = nullptr;
        p->next = list;
        if (list)
            list->prev = p;
        list = p;
    }
    // Tests address ranges only: a hit means that p lies inside the pool's memory, not that it is
    // the start of a live block.
    Pool* FindPool(const void* p, Pool** list) const
    {
        for (Pool* l : {m_SmallPools, m_LargePools})
            for (Pool* pool = l; pool; pool = pool->next)
                if (p >= pool->memory && p < static_cast<char*>(pool->memory) + pool->size)
                {
                    if (list)
                        *list = l == m_SmallPools ? m_SmallPools : m_LargePools;
                    return pool;
                }
        return nullptr;
    }
    // Returns a reference so that Unlink can change the head itself. A pool not found among the
    // small ones is taken to be a large one, so it must belong to this heap.
    Pool*& ListOf(const Pool* pool)
    {
        for (Pool* p = m_SmallPools; p; p = p->next)
            if (p == pool)
                return m_SmallPools;
        return m_LargePools;
    }
    // Matches the exact user pointer, not an address inside the block. prev receives null when the
    // record is the first, which tells ReleaseLarge to move the head.
    LargeBlock* FindLarge(const void* p, LargeBlock** prev) const
    {
        LargeBlock* before = nullptr;
        for (LargeBlock* b = m_LargeBlocks; b; before = b, b = b->next)
            if (b->user == p)
            {
                if (prev)
                    *prev = before;
                return b;
            }
        return nullptr;
    }

    // Counts the size TLSF reports for the block, which can exceed rounded; ReleasePoolBlock
    // subtracts the same measure. The allocation count and the peak are left to Allocate.
    void* AllocateFromPool(Pool* pool, size_t rounded, size_t alignment)
    {
        void* p = tlsf_memalign(pool->tlsf, alignment, rounded);
        if (p)
        {
            pool->liveCount++;
            m_TotalUsedBytes += tlsf_block_size(p);
        }
        return p;
    }
    Pool* CreatePool(size_t size);
    void* AllocateLarge(size_t size, size_t alignment);
    void ReleasePoolBlock(Pool* pool, void* p);
    void ReleaseLarge(LargeBlock* b, LargeBlock* prev);

    Pool* m_SmallPools = nullptr;
    Pool* m_LargePools = nullptr;
    LargeBlock* m_LargeBlocks = nullptr;
    Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_SmallRequestThreshold;
    size_t m_PoolSize;
};

template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    // Large blocks still alive belong to their users: they are not freed here.
    for (Pool* l : {m_SmallPools, m_LargePools})
        while (l)
        {
            // The record lies in the memory being freed, so next is read first.
            Pool* next = l->next;
            LLAlloc::Free(l->memory);
            l = next;
        }
}

template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::Pool* DynamicHeapAllocator<LLAlloc>::CreatePool(size_t size)
{
    void* memory = nullptr;
    size_t bytes = m_PoolSize;
    // Halves the pool while the system refuses, but keeps it above twice the request. With a 16
    // MiB pool size and a 3 MiB request it tries 16 and 8 MiB, then gives up because 4 is not
    // above 6.
    while (!(memory = LLAlloc::Malloc(bytes)))
    {
        bytes /= 2;
        if (bytes <= 2 * size)
            return nullptr;
    }
    tlsf_t tlsf = tlsf_create_with_pool(static_cast<char*>(memory) + kPoolRecordSize, bytes - kPoolRecordSize);
    if (!tlsf)
    {
        LLAlloc::Free(memory);
        return nullptr;
    }
    m_TotalReservedBytes += bytes;
    Pool* pool = static_cast<Pool*>(memory);
    pool->prev = pool->next = nullptr;
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = bytes;
    pool->liveCount = 0;
    return pool;
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, size_t alignment)
{
    size_t systemSize = BlockHeader::SystemSize(size, alignment);
    // A sum that wrapped round is smaller than size. Without wrapping, 100 bytes at alignment 16
    // need 100 + 15 + 8 = 123.
    if (systemSize < size)
        return nullptr;
    void* block = nullptr;
    // Each failed try is followed by a sleep of 50, 100, 150 and then 200 ms, so a request that
    // fails for good takes about half a second, with the mutex held when locking is on.
    for (int attempt = 1; attempt <= 4; attempt++)
    {
        block = LLAlloc::Malloc(systemSize);
        if (block)
            break;
        PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                     attempt, (unsigned long long)size);
        struct timespec ts = {0, long(attempt) * 50000000L};
        nanosleep(&ts, nullptr);
    }
    // The record is requested only once the block exists; if the record fails, the block is given
    // back and no list or statistic has changed.
    LargeBlock* record = block ? static_cast<LargeBlock*>(LLAlloc::Malloc(sizeof(LargeBlock))) : nullptr;
    if (!record)
    {
        LLAlloc::Free(block);
        PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                     (unsigned long long)size);
        return nullptr;
    }
    record->systemBlock = block;
    record->systemSize = systemSize;
    record->size = size;
    record->user = BlockHeader::Write(block, size, alignment);
    record->next = m_LargeBlocks;
    m_LargeBlocks = record;
    // Only the requested bytes count as reserved and used; the rest is overhead. For 100 bytes at
    // alignment 16 that is 100, 100 and 23, which ReleaseLarge takes off again.
    m_TotalReservedBytes += size;
    m_TotalUsedBytes += size;
    m_BookKeepingMemoryUsage += systemSize - size;
    return record->user;
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t rounded = AlignSize(size, alignment);
    if (rounded < size)
    {
        LogMessage("Size overflow in allocator.", 0, "", __LINE__, kModeInternalError, 0);
        return nullptr;
    }
    // Below 32 the shift count would be negative. From 33 to 63 the granule is 1 and nothing
    // changes; for 1000 the top bit is 9, the granule 1 << 4 = 16 and the class 1008.
    if (rounded > 32)
    {
        // Round to the TLSF size class so that the first list searched always fits.
        size_t granule = size_t(1) << ((63 - __builtin_clzll(rounded)) - 5);
        size_t classed = AlignSize(rounded, granule);
        if (classed < rounded)
        {
            LogMessage("Size overflow in allocator.", 0, "", __LINE__, kModeInternalError, 0);
            return nullptr;
        }
        rounded = classed;
    }
    // A reference to the member, so that the relinking below changes the real head.
    Pool*& list = rounded < m_SmallRequestThreshold ? m_SmallPools : m_LargePools;

    void* p = nullptr;
    // With a 16 MiB pool size, a 3 MiB request may search all pools of its list and create one, a
    // 5 MiB request tries only the front pool before it becomes a large block, and a 20 MiB
    // request goes straight there.
    if (size < m_PoolSize && list)
        p = AllocateFromPool(list, rounded, alignment);
    if (!p && size < m_PoolSize / 4)
    {
        for (Pool* pool = list ? list->next : nullptr; pool && !p; pool = pool->next)
        {
            p = AllocateFromPool(pool, rounded, alignment);
            if (p)
            {
                // Relinking inside the loop is harmless: p is set now, so the search stops before
                // another pool is tried.
                Unlink(list, pool);
                PushFront(list, pool);
            }
        }
        if (!p && 2 * size < m_PoolSize)
        {
            if (Pool* pool = CreatePool(size))
            {
                PushFront(list, pool);
                p = AllocateFromPool(pool, rounded, alignment);
            }
        }
    }
    // Takes the original size, since TLSF size classes mean nothing for a block of its own.
    if (!p)
        p = AllocateLarge(size, alignment);
    if (!p)
        return nullptr;
    m_NumAllocations++;
    if (m_TotalUsedBytes > m_PeakUsedBytes)
        m_PeakUsedBytes = m_TotalUsedBytes;
    return p;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePoolBlock(Pool* pool, void* p)
{
    // The size must be read before tlsf_free, while p is still a live block.
    m_TotalUsedBytes -= tlsf_block_size(p);
    m_NumAllocations--;
    tlsf_free(pool->tlsf, p);
    if (--pool->liveCount == 0)
    {
        // Unlinking and the statistics come before the free, because the pool record goes away
        // with its memory.
        Unlink(ListOf(pool), pool);
        m_TotalReservedBytes -= pool->size;
        LLAlloc::Free(pool->memory);
    }
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleaseLarge(LargeBlock* b, LargeBlock* prev)
{
    m_TotalUsedBytes -= b->size;
    m_BookKeepingMemoryUsage -= b->systemSize - b->size;
    m_NumAllocations--;
    m_TotalReservedBytes -= b->size;
    (prev ? prev->next : m_LargeBlocks) = b->next;
    // The record goes last, as it holds the address of the system block.
    LLAlloc::Free(b->systemBlock);
    LLAlloc::Free(b);
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::DeallocateIfOwned(void* p)
{
    // Null counts as handled. For a foreign pointer the answer is false and nothing is touched;
    // Deallocate drops that answer.
    if (!p)
        return true;
    OptionalLock lock(m_Mutex, m_UseLocking);
    if (Pool* pool = FindPool(p, nullptr))
    {
        ReleasePoolBlock(pool, p);
        return true;
    }
    LargeBlock* prev = nullptr;
    if (LargeBlock* b = FindLarge(p, &prev))
    {
        ReleaseLarge(b, prev);
        return true;
    }
    return false;
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (!size)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t oldSize;
    {
        OptionalLock lock(m_Mutex, m_UseLocking);
        Pool* pool = FindPool(p, nullptr);
        if (pool)
        {
            oldSize = tlsf_block_size(p);
            size_t rounded = AlignSize(size, alignment);
            // Staying in place needs a rounded size that did not wrap and an address that already
            // meets the new alignment. Otherwise the block moves, as large blocks do even when
            // they shrink.
            if (rounded >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0 &&
                tlsf_realloc_in_place(pool->tlsf, p, rounded))
            {
                size_t newSize = tlsf_block_size(p);
                if (m_TotalUsedBytes + newSize > m_PeakUsedBytes)
                    m_PeakUsedBytes = m_TotalUsedBytes + newSize;
                m_TotalUsedBytes = m_TotalUsedBytes + newSize - oldSize;
                return p;
            }
        }
        else if (FindLarge(p, nullptr))
            oldSize = BlockHeader::GetSize(p);
        else
            return nullptr; // not ours: never touch it
    }
    // The lock scope has ended here, since Allocate and Deallocate take the mutex themselves.
    // Going from 100 to 40 bytes copies 40, from 40 to 100 also 40.
    return MoveToFreshBlock(p, oldSize < size ? oldSize : size, size, alignment);
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::OwnsPointer(const void* p)
{
    OptionalLock lock(m_Mutex, LockForQuery());
    return FindPool(p, nullptr) || FindLarge(p, nullptr);
}

// For a pool block this is the TLSF size, which can exceed the request; for a large block it is
// the requested size, and for a pointer not owned 0.
template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetAllocationSize(const void* p)
{
    OptionalLock lock(m_Mutex, LockForQuery());
    if (FindPool(p, nullptr))
        return tlsf_block_size(p);
    return FindLarge(p, nullptr) ? BlockHeader::GetSize(p) : 0;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::ValidateHeap()
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    for (Pool* l : {m_SmallPools, m_LargePools})
        for (Pool* pool = l; pool; pool = pool->next)
        {
            // A damaged pool is reported through the log and the walk goes on to the next one; the
            // result does not depend on it.
            if (tlsf_check(pool->tlsf) != 0)
                LogMessage("DynamicHeapAllocator: pool is corrupted", 0, "", __LINE__, kError, 0);
            tlsf_walk_pool(pool->tlsf, nullptr, nullptr);
        }
    return true;
}
