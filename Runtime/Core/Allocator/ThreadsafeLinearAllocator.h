#pragma once
// Job-temporary memory for any thread: a bump pointer over a few large blocks, lock-free
// on the hot path. A block's fill offset and user count share one 64-bit word; a block
// is handed out in runs of chunks (an eighth of a block each), and its users are its
// live runs. Each thread bumps through a chunk of its own, so an allocation touches no
// shared cache line; the run's live count (its allocations, and one while a thread holds
// it) is the only atomic a release changes. A block is reused once every run in it is
// gone; when all blocks are busy, requests overflow to TempOverflow until one drains.
#include <atomic>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/AllocatorThreadIndex.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class ThreadsafeLinearAllocator final : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (alignment < 16)
            alignment = 16;
        size_t needed = size + alignment + 15;
        if (needed < size)
            return nullptr;
        uint32_t thread = AllocatorThreadIndex::Current();
        if (thread < AllocatorThreadIndex::kCount && m_Threads && needed <= m_ChunkSize)
        {
            ThreadChunk& t = m_Threads[thread];
            if (size_t(t.end - t.cur) >= needed)
            {
                char* raw = t.cur;
                t.cur += needed;
                t.pending++;
                return PlaceHeader(raw, size, alignment, t.where);
            }
            return AllocateInNewChunk(t, size, alignment, needed);
        }
        return AllocateRun(size, alignment, needed);
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override
    {
        if (!p)
            return;
        Header* h = HeaderOf(p);
        h->marker = kFreedMarker;
        if (h->info & 1)
        {
            DeallocateOverflow(p, h);
            return;
        }
        if (ReleaseInOwnChunk(p))
            return;
        int index = int((h->info >> 1) & 0xFF);
        RunCount& count = CountOf(index, static_cast<char*>(p) - (h->info >> 9));
        // A chunk another thread holds is left to it.
        if (count.live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            RunDrained(index, count);
    }
    /// Releases only what this allocator really handed out.
    bool DeallocateIfOwned(void* p) override
    {
        if (!p)
            return true;
        // The calling thread's own chunk is checked first: that is where most releases are.
        if (ReleaseInOwnChunk(p))
            return true;
        if (!InBlocks(p) && !IsOverflowAllocation(p))
            return false;
        Deallocate(p);
        return true;
    }
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlock() const { return m_Current.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    /// Block index of a block allocation, -1 for an overflow allocation.
    static int BlockIndexOf(const void* p);

    static constexpr uint32_t kLiveMarker = 0xCACEF00D;
    static constexpr uint32_t kFreedMarker = 0xCDCDCDCD;

private:
    // users << 32 | fill offset. Failed attempts leave the offset past the block end; it
    // is bounded by the block size times the threads racing on one block, which the block
    // size limit keeps far below a carry into the user count.
    static constexpr uint64_t kOneUser = uint64_t(1) << 32;
    static constexpr uint32_t kMaxBlockSize = 64u * 1024 * 1024;
    static uint32_t OffsetOf(uint64_t state) { return uint32_t(state); }
    static uint32_t UsersOf(uint64_t state) { return uint32_t(state >> 32); }

    // One cache line per block: threads hammering the current block's word must not
    // also invalidate its neighbours' or the allocator's read-mostly fields.
    struct alignas(64) Block
    {
        std::atomic<uint64_t> state;
        char* memory;
    };
    // Chunks are a power of two between a sixteenth and an eighth of a block.
    static constexpr uint32_t kChunksPerBlock = 16;
    // While a thread bumps through a chunk, its count holds this bias less the releases of
    // other threads; the thread counts its own allocations less its own releases, and adds
    // them when it lets the chunk go.
    static constexpr int64_t kHoldBias = int64_t(1) << 40;
    // The first chunk of a run counts the run's live allocations; one cache line each, as
    // different threads own neighbouring chunks.
    struct alignas(64) RunCount
    {
        std::atomic<int64_t> live;
        uint32_t chunks; // the run's length
    };
    // A thread's chunk: written only by its thread.
    struct alignas(64) ThreadChunk
    {
        char* cur;
        char* end;
        RunCount* count; // null while the thread holds none
        int64_t pending; // own allocations less own releases, not yet in the count
        uint32_t where;  // the header word's block part
        int block;
    };
    struct Header
    {
        uint64_t size;
        uint32_t info; // (distance from raw start) << 9 | (overflow ? 1 : index << 1)
        uint32_t marker;
    };
    static_assert(sizeof(Header) == 16);
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }

    /// A block of the calling thread's own chunk: marked freed, and only the thread's count
    /// goes down.
    bool ReleaseInOwnChunk(const void* p)
    {
        uint32_t thread = AllocatorThreadIndex::Current();
        if (thread >= AllocatorThreadIndex::kCount || !m_Threads)
            return false;
        ThreadChunk& t = m_Threads[thread];
        if (!t.count ||
            reinterpret_cast<uintptr_t>(p) - (reinterpret_cast<uintptr_t>(t.end) - m_ChunkSize) >= m_ChunkSize)
            return false;
        HeaderOf(p)->marker = kFreedMarker;
        if (--t.pending == kHoldBias - t.count->live.load(std::memory_order_acquire))
            OwnChunkEmptied(t);
        return true;
    }
    RunCount& CountOf(int index, const char* raw)
    {
        size_t chunk = size_t(raw - m_Blocks[index].memory) >> m_ChunkShift;
        return m_Counts[size_t(index) * kChunksPerBlock + chunk];
    }
    void* AllocateInNewChunk(ThreadChunk& t, size_t size, size_t alignment, size_t needed);
    void* AllocateRun(size_t size, size_t alignment, size_t needed);
    /// Reserves a run of chunks in the current block: its start, or null when no block has room.
    char* ReserveRun(uint32_t chunks, int& index);
    void RunDrained(int index, RunCount& count);
    void OwnChunkEmptied(ThreadChunk& t);
    void ReleaseThreadChunk(ThreadChunk& t);
    static void ThreadExited(uint32_t thread);
    bool SwitchBlockLocked(int tried);
    bool TryResetBlock(int index);
    bool InBlock(int index, const void* p) const
    {
        const char* m = m_Blocks[index].memory;
        return p >= m && p < m + m_BlockSize;
    }
    bool InBlocks(const void* p) const
    {
        // Most releases are of the current block's allocations.
        int current = m_Current.load(std::memory_order_acquire);
        return (current >= 0 && InBlock(current, p)) || InAnyBlock(p);
    }
    bool InAnyBlock(const void* p) const;
    bool IsOverflowAllocation(const void* p)
    {
        return m_OverflowCount.load(std::memory_order_acquire) != 0 && OverflowRegistryContains(p);
    }
    bool OverflowRegistryContains(const void* p);
    void ReleaseFromBlock(int index)
    {
        if (UsersOf(m_Blocks[index].state.fetch_sub(kOneUser, std::memory_order_acq_rel)) == 1)
            LastUserLeft(index);
    }
    void LastUserLeft(int index);
    void SwitchFullBlock(int index);
    void* AllocateOverflow(size_t size, size_t alignment, size_t needed);
    void DeallocateOverflow(void* p, Header* h);
    static void* PlaceHeader(char* raw, size_t size, size_t alignment, uint32_t where)
    {
        char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 15 + alignment) &
                                             ~static_cast<uintptr_t>(alignment - 1));
        Header* h = HeaderOf(user);
        h->size = size;
        h->info = (uint32_t(user - raw) << 9) | where;
        h->marker = kLiveMarker;
        return user;
    }

    Block* m_Blocks;
    RunCount* m_Counts;      // kChunksPerBlock per block
    ThreadChunk* m_Threads;  // one per thread index; null when the system had no memory
    ThreadsafeLinearAllocator* m_NextLive = nullptr; // the list the thread-exit hook walks
    size_t m_ChunkSize;
    uint32_t m_ChunkShift;
    std::atomic<int> m_Current{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    uint32_t m_BlockSize;
    int m_MaxBlockCount;
    Mutex m_Mutex;
    AllocationRegistry m_OverflowRegistry; // guarded by m_Mutex
};
