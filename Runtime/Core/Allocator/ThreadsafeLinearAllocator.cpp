/*
 * Carries the slower paths of a per-thread bump allocator: reserving and giving back chunks,
 * switching blocks, and falling back to labelled heap memory. Memory goes from block to run to
 * allocation and returns in reverse: a live count that reaches zero leads to RunDrained, which
 * takes a user off the block, and a block without users can be reset. Block reservations and
 * releases work on atomics; m_Mutex covers changes of the current block, new blocks and the
 * overflow registry. Where both locks are held, s_LiveLock is taken before m_Mutex.
 */
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/AllocatorSpinLock.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Every live linear allocator, for the thread-exit hook.
AllocatorSpinLock s_LiveLock;
// Linked through m_NextLive, newest first; s_LiveLock guards the head and the links.
ThreadsafeLinearAllocator* s_Live = nullptr;
} // namespace

// The block count is capped at 256 because a header keeps the block index in eight bits.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name), m_BlockSize(uint32_t(blockSize < kMaxBlockSize ? blockSize : kMaxBlockSize)),
      m_MaxBlockCount(maxBlockCount < 256 ? maxBlockCount : 256)
{
    if (m_MaxBlockCount < 0)
        m_MaxBlockCount = 0;
    m_ChunkShift = 0;
    // A power of two lets CountOf shift instead of divide. A block of 1000000 bytes has an eighth
    // of 125000, which gives chunks of 65536 bytes: 15 whole ones fit, within the 16 counters kept
    // per block.
    while ((size_t(2) << m_ChunkShift) <= m_BlockSize / 8)
        m_ChunkShift++;
    m_ChunkSize = size_t(1) << m_ChunkShift;
    // The extra element keeps the requested size above zero when no blocks are allowed.
    m_Blocks = static_cast<Block*>(std::aligned_alloc(alignof(Block), sizeof(Block) * (m_MaxBlockCount + 1)));
    m_Counts = static_cast<RunCount*>(
        std::aligned_alloc(alignof(RunCount), sizeof(RunCount) * kChunksPerBlock * (m_MaxBlockCount + 1)));
    m_Threads = static_cast<ThreadChunk*>(
        std::aligned_alloc(alignof(ThreadChunk), sizeof(ThreadChunk) * AllocatorThreadIndex::kCount));
    if (!m_Blocks || !m_Counts)
    {
        m_MaxBlockCount = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlockCount; i++)
        new (&m_Blocks[i]) Block{{0}, nullptr};
    for (int i = 0; i < m_MaxBlockCount * int(kChunksPerBlock); i++)
        new (&m_Counts[i]) RunCount{{0}, 0};
    if (m_Threads)
    {
        // With cur and end null there is no room, so a thread's first small request goes to
        // AllocateInNewChunk.
        for (uint32_t i = 0; i < AllocatorThreadIndex::kCount; i++)
            new (&m_Threads[i]) ThreadChunk{nullptr, nullptr, nullptr, 0, 0, 0};
        AllocatorThreadIndex::AddExitHook(&ThreadExited);
        AllocatorSpinLockScope lock(s_LiveLock);
        m_NextLive = s_Live;
        s_Live = this;
    }
    AutoLock lock(m_Mutex);
    SwitchBlockLocked(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    {
        AllocatorSpinLockScope lock(s_LiveLock);
        // An allocator that never linked itself is simply not found, and the list stays as it is.
        for (ThreadsafeLinearAllocator** a = &s_Live; *a; a = &(*a)->m_NextLive)
            if (*a == this)
            {
                *a = m_NextLive;
                break;
            }
    }
    AutoLock lock(m_Mutex);
    for (int i = 0; i < m_BlockCount; i++)
        std::free(m_Blocks[i].memory);
    std::free(m_Blocks);
    std::free(m_Counts);
    std::free(m_Threads);
}

// Only a block without users is reset; the compare-and-swap keeps a racing allocation
// (which raised the user count meanwhile) from being wiped.
bool ThreadsafeLinearAllocator::TryResetBlock(int index)
{
    std::atomic<uint64_t>& state = m_Blocks[index].state;
    uint64_t s = state.load(std::memory_order_acquire);
    while (UsersOf(s) == 0)
        if (state.compare_exchange_weak(s, 0, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    return false;
}

// Call with m_Mutex held. tried is the value m_Current is expected to have; idle blocks are taken
// before a new one is allocated.
bool ThreadsafeLinearAllocator::SwitchBlockLocked(int tried)
{
    int count = m_BlockCount.load(std::memory_order_relaxed);
    int current = m_Current.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        if (i == current || !TryResetBlock(i))
            continue;
        m_Current.compare_exchange_strong(tried, i, std::memory_order_acq_rel);
        return true;
    }
    if (count < m_MaxBlockCount)
    {
        char* memory = static_cast<char*>(std::malloc(m_BlockSize));
        if (!memory)
            return false;
        // The memory pointer and state must be in place before the release store of the count,
        // because InAnyBlock reads the blocks without the mutex.
        m_Blocks[count].memory = memory;
        m_Blocks[count].state.store(0, std::memory_order_relaxed);
        m_BlockCount.store(count + 1, std::memory_order_release);
        m_Current.compare_exchange_strong(tried, count, std::memory_order_acq_rel);
        return true;
    }
    return false;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, size_t alignment, size_t needed)
{
    char* raw = static_cast<char*>(MallocWithLabel(needed, 16, kMemTempOverflow, 0, "", __LINE__));
    if (!raw)
        return nullptr;
    void* user = PlaceHeader(raw, size, alignment, 1);
    AllocationRegistry::Result r;
    {
        AutoLock lock(m_Mutex);
        r = m_OverflowRegistry.Register(user, m_BookKeepingMemoryUsage);
    }
    if (r != AllocationRegistry::kRegistered)
    {
        FreeWithLabel(raw, kMemTempOverflow);
        return nullptr;
    }
    // Raised before the pointer is handed out: IsOverflowAllocation skips the registry while this
    // count is zero and would disown the pointer.
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    return user;
}

void ThreadsafeLinearAllocator::SwitchFullBlock(int index)
{
    AutoLock lock(m_Mutex);
    // Several threads can overrun the same block; checking again under the mutex keeps a later one
    // from replacing the block an earlier one just chose. An index of -1 sends requests to the
    // overflow path.
    if (m_Current.load(std::memory_order_acquire) == index && !SwitchBlockLocked(index))
        m_Current.compare_exchange_strong(index, -1, std::memory_order_acq_rel);
}

char* ThreadsafeLinearAllocator::ReserveRun(uint32_t chunks, int& index)
{
    uint64_t bytes = uint64_t(chunks) * m_ChunkSize;
    for (;;)
    {
        index = m_Current.load(std::memory_order_acquire);
        if (index < 0)
            return nullptr;
        Block& b = m_Blocks[index];
        // One atomic step claims the bytes and registers the user, so TryResetBlock cannot wipe
        // the block between the two.
        uint64_t before = b.state.fetch_add(kOneUser + bytes, std::memory_order_acq_rel);
        if (uint64_t(OffsetOf(before)) + bytes <= m_BlockSize)
            return b.memory + OffsetOf(before);
        // Only the user is given back; the offset stays past the end. The last run's end then no
        // longer matches the offset, so its bytes return only when the block is reset.
        ReleaseFromBlock(index);
        SwitchFullBlock(index);
    }
}

void* ThreadsafeLinearAllocator::AllocateRun(size_t size, size_t alignment, size_t needed)
{
    uint32_t chunks = uint32_t((needed + m_ChunkSize - 1) / m_ChunkSize);
    // The first test also catches sizes too large for the 32-bit chunk count. The second catches
    // rounding: in a block of 1000000 bytes with 65536-byte chunks, 990000 bytes need 16 chunks,
    // or 1048576 bytes.
    if (needed >= m_BlockSize || size_t(chunks) * m_ChunkSize > m_BlockSize)
        return AllocateOverflow(size, alignment, needed);
    int index;
    char* start = ReserveRun(chunks, index);
    if (!start)
        return AllocateOverflow(size, alignment, needed);
    RunCount& count = CountOf(index, start);
    count.chunks = chunks;
    // The run holds a single allocation, so its one release drains it.
    count.live.store(1, std::memory_order_relaxed);
    return PlaceHeader(start, size, alignment, uint32_t(index) << 1);
}

void* ThreadsafeLinearAllocator::AllocateInNewChunk(ThreadChunk& t, size_t size, size_t alignment, size_t needed)
{
    ReleaseThreadChunk(t);
    int index;
    char* start = ReserveRun(1, index);
    if (!start)
        return AllocateOverflow(size, alignment, needed);
    RunCount& count = CountOf(index, start);
    count.chunks = 1;
    count.live.store(kHoldBias, std::memory_order_relaxed);
    t.count = &count;
    t.pending = 1;
    t.where = uint32_t(index) << 1;
    t.block = index;
    t.cur = start + needed;
    t.end = start + m_ChunkSize;
    return PlaceHeader(start, size, alignment, t.where);
}

void ThreadsafeLinearAllocator::ReleaseThreadChunk(ThreadChunk& t)
{
    RunCount* count = t.count;
    if (!count)
        return;
    // Swaps the bias for the thread's own count. With pending at 5 and two releases by other
    // threads, live goes from kHoldBias - 2 to 3, the allocations still out.
    int64_t delta = t.pending - kHoldBias;
    t.count = nullptr;
    t.cur = t.end = nullptr;
    t.pending = 0;
    if (count->live.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        RunDrained(t.block, *count);
}

// A thread whose own chunk empties starts it over while its block is current: memory used
// and freed in turn is used again at once. Otherwise it gives the chunk back, so that a
// block whose allocations are all gone has no users left and can become current again.
void ThreadsafeLinearAllocator::OwnChunkEmptied(ThreadChunk& t)
{
    // The caller has seen pending equal the releases made by other threads. With three allocations
    // and two released elsewhere, the owner's release brings pending to 2, and nothing is left.
    if (m_Current.load(std::memory_order_relaxed) != t.block)
    {
        ReleaseThreadChunk(t);
        return;
    }
    t.count->live.store(kHoldBias, std::memory_order_relaxed); // nothing in it can be released now
    t.pending = 0;
    t.cur = t.end - m_ChunkSize;
}

void ThreadsafeLinearAllocator::RunDrained(int index, RunCount& count)
{
    // The run last reserved in its block gives its bytes back too: memory used and freed
    // in turn is used again at once, and the block does not fill.
    Block& b = m_Blocks[index];
    size_t chunk = size_t(&count - &m_Counts[size_t(index) * kChunksPerBlock]);
    // Read before the block's user is dropped: after that the run can be reserved again and its
    // chunks field overwritten.
    uint64_t runBytes = uint64_t(count.chunks) * m_ChunkSize;
    uint64_t runEnd = chunk * m_ChunkSize + runBytes;
    uint64_t s = b.state.load(std::memory_order_acquire);
    // With 131072-byte chunks, a one-chunk run at chunk 2 ends at 393216. If the offset is still
    // there, it goes back to 262144 in the same step that drops the user.
    while (OffsetOf(s) == runEnd)
        if (b.state.compare_exchange_weak(s, s - kOneUser - runBytes, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
        {
            if (UsersOf(s) == 1)
                LastUserLeft(index);
            return;
        }
    ReleaseFromBlock(index);
}

void ThreadsafeLinearAllocator::ThreadExited(uint32_t thread)
{
    // Held for the whole walk, so no allocator can unlink itself and be destroyed under it.
    // Releasing a chunk may take m_Mutex inside this lock, so never take s_LiveLock while holding
    // m_Mutex.
    AllocatorSpinLockScope lock(s_LiveLock);
    for (ThreadsafeLinearAllocator* a = s_Live; a; a = a->m_NextLive)
        a->ReleaseThreadChunk(a->m_Threads[thread]);
}

void ThreadsafeLinearAllocator::LastUserLeft(int index)
{
    // The last user of a block leaves while every block is full: make it current again.
    if (m_Current.load(std::memory_order_acquire) >= 0)
        return;
    AutoLock lock(m_Mutex);
    if (m_Current.load(std::memory_order_acquire) < 0 && TryResetBlock(index))
        m_Current.store(index, std::memory_order_release);
}

void ThreadsafeLinearAllocator::DeallocateOverflow(void* p, Header* h)
{
    // Worked out first, as the header lies inside the memory about to be freed.
    char* raw = static_cast<char*>(p) - (h->info >> 9);
    {
        AutoLock lock(m_Mutex);
        // Must come before the free: once freed, the address can be handed out and registered
        // again by another thread.
        m_OverflowRegistry.Unregister(p, m_BookKeepingMemoryUsage);
    }
    FreeWithLabel(raw, kMemTempOverflow);
    m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
}

bool ThreadsafeLinearAllocator::InAnyBlock(const void* p) const
{
    // No lock is needed: the count only grows, and block memory stays until the destructor.
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (InBlock(i, p))
            return true;
    return false;
}

bool ThreadsafeLinearAllocator::OverflowRegistryContains(const void* p)
{
    AutoLock lock(m_Mutex);
    return m_OverflowRegistry.Contains(p);
}

// Overflow blocks are known by their own registry: the header of a foreign pointer
// must never be read to find out.
bool ThreadsafeLinearAllocator::OwnsPointer(const void* p)
{
    return InBlocks(p) || IsOverflowAllocation(p);
}

size_t ThreadsafeLinearAllocator::GetAllocationSize(const void* p)
{
    return size_t(HeaderOf(p)->size);
}

int ThreadsafeLinearAllocator::BlockIndexOf(const void* p)
{
    uint32_t info = HeaderOf(p)->info;
    // A distance of 32 in block 3 is stored as 32 << 9 | 6 = 16390; shifted right once that is
    // 8195, and the mask leaves 3.
    return (info & 1) ? -1 : int((info >> 1) & 0xFF);
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t oldSize = GetAllocationSize(p);
    // The header keeps the old size. After shrinking 100 bytes to 40, a later request for 80 still
    // fits in place.
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    return MoveToFreshBlock(p, oldSize < size ? oldSize : size, size, alignment);
}

size_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    size_t used = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        // The offset is clamped because failed reservations push it past the end. Chunks count in
        // full, however little of them is used.
        if (UsersOf(state))
            used += OffsetOf(state) < m_BlockSize ? OffsetOf(state) : m_BlockSize;
    }
    return used;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return size_t(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}
