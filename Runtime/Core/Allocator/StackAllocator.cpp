#include "Runtime/Core/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(std::malloc(blockSize))), m_BlockSize(m_Block ? blockSize : 0)
{
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    std::free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    size_t headerSize = AlignSize(sizeof(Header), alignment);
    uintptr_t start = AlignPointerValue(reinterpret_cast<uintptr_t>(FreeStart()), alignment);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    // Sizes are kept in 31 bits; anything that large never fits the block anyway.
    if (size < m_BlockSize && start >= reinterpret_cast<uintptr_t>(m_Block) && start < end &&
        end - start >= headerSize && end - start - headerSize >= size)
    {
        char* user = reinterpret_cast<char*>(start + headerSize);
        Header* h = HeaderOf(user);
        h->previous = m_Top;
        h->sizeAndFreed = uint32_t(size) << 1;
        h->spare = 0;
        m_Top = user;
        CountAllocation(size, sizeof(Header));
        return user;
    }

    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow || overflow == this)
        return nullptr;
    void* p = overflow->Allocate(size, alignment < 16 ? 16 : alignment);
    if (!p)
        return nullptr;
    m_OverflowBytes += overflow->GetAllocationSize(p);
    if (m_OverflowBytes > m_OverflowPeak)
        m_OverflowPeak = m_OverflowBytes;
    return p;
}

void StackAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        size_t size = overflow->GetAllocationSize(p);
        m_OverflowBytes -= size < m_OverflowBytes ? size : m_OverflowBytes;
        overflow->Deallocate(p);
        return;
    }
    Header* h = HeaderOf(p);
    if (h->sizeAndFreed & 1)
        return; // already released
    CountDeallocation(h->sizeAndFreed >> 1, sizeof(Header));
    h->sizeAndFreed |= 1;
    if (p == m_Top)
        while (m_Top && (HeaderOf(m_Top)->sizeAndFreed & 1))
            m_Top = HeaderOf(m_Top)->previous;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        size_t oldSize = overflow->GetAllocationSize(p);
        void* fresh = overflow->Reallocate(p, size, alignment < 16 ? 16 : alignment);
        if (fresh)
        {
            m_OverflowBytes -= oldSize < m_OverflowBytes ? oldSize : m_OverflowBytes;
            m_OverflowBytes += overflow->GetAllocationSize(fresh);
            if (m_OverflowBytes > m_OverflowPeak)
                m_OverflowPeak = m_OverflowBytes;
        }
        return fresh;
    }
    size_t oldSize = SizeOf(p);
    size_t freeAfterTop = m_Block + m_BlockSize - FreeStart();
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    if ((p == m_Top || size <= oldSize) && aligned && size < oldSize + freeAfterTop)
    {
        Header* h = HeaderOf(p);
        h->sizeAndFreed = uint32_t(size) << 1;
        m_TotalUsedBytes = m_TotalUsedBytes - oldSize + size;
        if (m_TotalUsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_TotalUsedBytes;
        return p;
    }
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

bool StackAllocator::OwnsPointer(const void* p)
{
    if (p == m_Top && p)
        return true;
    if (InBlock(p))
        return m_Top != nullptr;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow && overflow != this && overflow->OwnsPointer(p);
}

size_t StackAllocator::GetAllocationSize(const void* p)
{
    if (InBlock(p))
        return SizeOf(p);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetAllocationSize(p) : 0;
}

size_t StackAllocator::GrownBlockSize(size_t required)
{
    const size_t kDoublingLimit = 2 * 1024 * 1024;
    const size_t kStep = 1024 * 1024;
    size_t size = 1;
    while (size < required && size < kDoublingLimit)
        size *= 2;
    while (size < required)
        size += kStep;
    return size;
}

void StackAllocator::PerFrameUpdate()
{
    if (m_Top || m_OverflowBytes || !m_OverflowPeak)
        return;
    size_t size = GrownBlockSize(m_BlockSize + m_OverflowPeak);
    // The new block is taken before the old one goes, so a failure keeps a working stack.
    char* block = static_cast<char*>(std::malloc(size));
    if (!block)
        return;
    std::free(m_Block);
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    m_OverflowBytes = 0;
    m_OverflowPeak = 0;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    if (m_Top || !size)
        return false;
    char* block = static_cast<char*>(std::realloc(m_Block, size));
    if (!block)
        return false;
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    return true;
}
