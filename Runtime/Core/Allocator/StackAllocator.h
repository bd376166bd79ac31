#pragma once
// One thread's LIFO bump allocator for TempAlloc. Each block is preceded by a 16-byte
// header {previous allocation, (size << 1) | freed, spare}; freeing out of order only
// marks the block, and its space comes back when the top unwinds past it. Requests
// that don't fit go to the TempJobAlloc allocator, and the block grows at the next
// PerFrameUpdate after such an overflow.
#include "Runtime/Core/Allocator/BaseAllocator.h"

class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (void* p = TryAllocate(size, alignment))
            return p;
        return AllocateOverflow(size, alignment);
    }
    /// The bump alone: null when the request does not fit the block (no overflow).
    void* TryAllocate(size_t size, size_t alignment)
    {
        size_t headerSize = AlignSize(sizeof(Header), alignment);
        uintptr_t start = AlignPointerValue(reinterpret_cast<uintptr_t>(m_Free), alignment);
        uintptr_t end = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        // Sizes are kept in 31 bits; anything that large never fits the block anyway.
        if (size < m_BlockSize && start < end && end - start >= headerSize && end - start - headerSize >= size)
        {
            char* user = reinterpret_cast<char*>(start + headerSize);
            Header* h = HeaderOf(user);
            h->previous = m_Top;
            h->sizeAndFreed = uint32_t(size) << 1;
            h->spare = 0;
            m_Top = user;
            m_Free = user + size;
            CountAllocation(size, sizeof(Header));
            return user;
        }
        return nullptr;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override
    {
        if (!p)
            return;
        if (!InBlock(p))
        {
            DeallocateOverflow(p);
            return;
        }
        Header* h = HeaderOf(p);
        if (h->sizeAndFreed & 1)
            return; // already released
        CountDeallocation(h->sizeAndFreed >> 1, sizeof(Header));
        h->sizeAndFreed |= 1;
        if (p == m_Top)
        {
            char* top = h->previous;
            while (top && (HeaderOf(top)->sizeAndFreed & 1))
                top = HeaderOf(top)->previous;
            m_Top = top;
            m_Free = top ? top + SizeOf(top) : m_Block;
        }
    }
    bool DeallocateIfOwned(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    void PerFrameUpdate() override;

    /// Replaces the (empty) block by one of size bytes; false when the stack holds blocks.
    bool SetBlockSize(size_t size);
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetOverflowBytes() const { return m_OverflowBytes; }
    size_t GetOverflowPeak() const { return m_OverflowPeak; }
    bool IsEmpty() const { return m_Top == nullptr; }
    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }

    /// The block size the stack grows to after an overflow (1, 2, 4 ... 2 MiB, then 1 MiB steps).
    static size_t GrownBlockSize(size_t required);

private:
    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed;
        uint32_t spare;
    };
    static_assert(sizeof(Header) == 16);
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    BaseAllocator* OverflowAllocator() const;
    void* AllocateOverflow(size_t size, size_t alignment);
    void DeallocateOverflow(void* p);

    char* m_Block;
    size_t m_BlockSize;
    char* m_Top = nullptr;
    char* m_Free; // end of the top allocation, or the block start when empty
    size_t m_OverflowBytes = 0;
    size_t m_OverflowPeak = 0;
};
