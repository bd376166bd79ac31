#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name), m_BlockSize(uint32_t(blockSize)), m_MaxBlockCount(maxBlockCount < 256 ? maxBlockCount : 256)
{
    m_Blocks = static_cast<Block*>(std::malloc(sizeof(Block) * m_MaxBlockCount));
    if (!m_Blocks)
    {
        m_MaxBlockCount = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlockCount; i++)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    AutoLock lock(m_Mutex);
    SwitchBlockLocked(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    AutoLock lock(m_Mutex);
    for (int i = 0; i < m_BlockCount; i++)
        std::free(m_Blocks[i].memory);
    std::free(m_Blocks);
}

bool ThreadsafeLinearAllocator::SwitchBlockLocked(int tried)
{
    int count = m_BlockCount.load(std::memory_order_relaxed);
    int current = m_Current.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        if (i == current || m_Blocks[i].users.load(std::memory_order_acquire) != 0)
            continue;
        m_Blocks[i].offset.store(0, std::memory_order_release);
        m_Current.compare_exchange_strong(tried, i, std::memory_order_acq_rel);
        return true;
    }
    if (count < m_MaxBlockCount)
    {
        char* memory = static_cast<char*>(std::malloc(m_BlockSize));
        if (!memory)
            return false;
        m_Blocks[count].memory = memory;
        m_Blocks[count].offset.store(0, std::memory_order_relaxed);
        m_Blocks[count].users.store(0, std::memory_order_relaxed);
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
    char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 15 + alignment) & ~(uintptr_t)(alignment - 1));
    Header* h = HeaderOf(user);
    h->size = size;
    h->info = (uint32_t(user - raw) << 9) | 1;
    h->marker = kLiveMarker;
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
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    return user;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    size_t needed = size + alignment + 15;
    if (needed < size)
        return nullptr;
    if (needed >= m_BlockSize)
        return AllocateOverflow(size, alignment, needed);

    char* raw = nullptr;
    int index;
    for (;;)
    {
        index = m_Current.load(std::memory_order_acquire);
        if (index < 0)
            return AllocateOverflow(size, alignment, needed);
        Block& b = m_Blocks[index];
        b.users.fetch_add(1, std::memory_order_acq_rel);
        uint32_t end = b.offset.fetch_add(uint32_t(needed), std::memory_order_acq_rel) + uint32_t(needed);
        if (end <= m_BlockSize && end >= needed)
        {
            raw = b.memory + end - needed;
            break;
        }
        ReleaseFromBlock(index);
        AutoLock lock(m_Mutex);
        if (m_Current.load(std::memory_order_acquire) == index && !SwitchBlockLocked(index))
            m_Current.compare_exchange_strong(index, -1, std::memory_order_acq_rel);
    }
    char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 15 + alignment) & ~(uintptr_t)(alignment - 1));
    Header* h = HeaderOf(user);
    h->size = size;
    h->info = (uint32_t(user - raw) << 9) | (uint32_t(index) << 1);
    h->marker = kLiveMarker;
    return user;
}

void ThreadsafeLinearAllocator::ReleaseFromBlock(int index)
{
    if (m_Blocks[index].users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The last user of a block leaves while every block is full: make it current again.
    if (m_Current.load(std::memory_order_acquire) >= 0)
        return;
    AutoLock lock(m_Mutex);
    if (m_Current.load(std::memory_order_acquire) < 0 && m_Blocks[index].users.load(std::memory_order_acquire) == 0)
    {
        m_Blocks[index].offset.store(0, std::memory_order_release);
        m_Current.store(index, std::memory_order_release);
    }
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    Header* h = HeaderOf(p);
    h->marker = kFreedMarker;
    if (h->info & 1)
    {
        char* raw = static_cast<char*>(p) - (h->info >> 9);
        {
            AutoLock lock(m_Mutex);
            m_OverflowRegistry.Unregister(p, m_BookKeepingMemoryUsage);
        }
        FreeWithLabel(raw, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    ReleaseFromBlock(int((h->info >> 1) & 0xFF));
}

bool ThreadsafeLinearAllocator::InBlocks(const void* p) const
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

bool ThreadsafeLinearAllocator::IsOverflowAllocation(const void* p)
{
    if (m_OverflowCount.load(std::memory_order_acquire) == 0)
        return false;
    AutoLock lock(m_Mutex);
    return m_OverflowRegistry.Contains(p);
}

bool ThreadsafeLinearAllocator::DeallocateIfOwned(void* p)
{
    if (!p)
        return true;
    if (!InBlocks(p) && !IsOverflowAllocation(p))
        return false;
    Deallocate(p);
    return true;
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
    return (info & 1) ? -1 : int((info >> 1) & 0xFF);
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t oldSize = GetAllocationSize(p);
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

size_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    size_t used = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (m_Blocks[i].users.load(std::memory_order_acquire))
        {
            uint32_t offset = m_Blocks[i].offset.load(std::memory_order_acquire);
            used += offset < m_BlockSize ? offset : m_BlockSize;
        }
    return used;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return size_t(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}
