#pragma once
// The common interface of every allocator the memory manager routes labels to.
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    /// Releases the block and answers true only when this allocator owns it.
    virtual bool DeallocateIfOwned(void* p);
    virtual bool OwnsPointer(const void* p) = 0;
    /// Usable size of a block this allocator owns.
    virtual size_t GetAllocationSize(const void* p) = 0;
    virtual bool IsUsableOnThread() { return true; }
    virtual bool ValidateHeap() { return true; }

    virtual size_t GetUsedBytes() const { return m_TotalUsedBytes; }
    virtual size_t GetReservedBytes() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakUsedBytes() const { return m_PeakUsedBytes; }
    virtual size_t GetOverheadBytes() const { return m_BookKeepingMemoryUsage; }
    virtual uint32_t GetAllocationCount() const { return m_NumAllocations; }

    virtual void AttachThread(BaseAllocator* threadAllocator) {}
    virtual void DetachThread() {}
    /// Called once a frame by the memory manager (flag 1 at shut-down).
    virtual void PerFrameUpdate() {}

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    /// The reallocation that cannot stay in place: a fresh block of size, the first keep
    /// bytes copied over, p released. Null (p untouched) when no block is left.
    void* MoveToFreshBlock(void* p, size_t keep, size_t size, size_t alignment);

    void CountAllocation(size_t size, size_t overhead)
    {
        m_TotalUsedBytes += size;
        m_BookKeepingMemoryUsage += overhead;
        m_NumAllocations++;
        if (m_TotalUsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_TotalUsedBytes;
    }
    void CountDeallocation(size_t size, size_t overhead)
    {
        m_TotalUsedBytes -= size;
        m_BookKeepingMemoryUsage -= overhead;
        m_NumAllocations--;
    }

    const char* m_Name;
    int m_AllocatorIdentifier;
    uint32_t m_NumAllocations = 0;
    size_t m_TotalUsedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakUsedBytes = 0;
    size_t m_BookKeepingMemoryUsage = 0;
};

/// Rounds up to a power-of-two alignment.
inline size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}
inline uintptr_t AlignPointerValue(uintptr_t p, size_t alignment)
{
    return (p + alignment - 1) & ~(uintptr_t)(alignment - 1);
}
