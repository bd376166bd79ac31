/*
 * Handles overflow, resizing, ownership queries and block growth for a stack allocator. Requests
 * the block cannot hold go to a second allocator, whose outstanding and peak bytes are counted
 * here. Once the stack and the overflow are both empty, PerFrameUpdate uses that peak to size a
 * larger block. Nothing here takes a lock, so calls on one instance must not overlap.
 */
#include "Runtime/Core/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

// If malloc fails the block size becomes 0, which makes TryAllocate refuse every request and sends
// it to the overflow allocator.
StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(std::malloc(blockSize))), m_BlockSize(m_Block ? blockSize : 0),
      m_Free(m_Block)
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

void* StackAllocator::AllocateOverflow(size_t size, size_t alignment)
{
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

void StackAllocator::DeallocateOverflow(void* p)
{
    BaseAllocator* overflow = OverflowAllocator();
    // The size is read while p is still allocated. The subtraction stops at zero, so the unsigned
    // counter cannot wrap.
    size_t size = overflow->GetAllocationSize(p);
    m_OverflowBytes -= size < m_OverflowBytes ? size : m_OverflowBytes;
    overflow->Deallocate(p);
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
    size_t freeAfterTop = m_Block + m_BlockSize - m_Free;
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    // Only the top can grow in place, as others have a neighbour behind them; shrinking works
    // anywhere. The bound is strict: a 100-byte top with 50 bytes free behind it grows to at most
    // 149, and 150 moves.
    if ((p == m_Top || size <= oldSize) && aligned && size < oldSize + freeAfterTop)
    {
        Header* h = HeaderOf(p);
        h->sizeAndFreed = uint32_t(size) << 1;
        if (p == m_Top)
            m_Free = static_cast<char*>(p) + size;
        m_TotalUsedBytes = m_TotalUsedBytes - oldSize + size;
        if (m_TotalUsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_TotalUsedBytes;
        return p;
    }
    return MoveToFreshBlock(p, oldSize < size ? oldSize : size, size, alignment);
}

bool StackAllocator::OwnsPointer(const void* p)
{
    if (p == m_Top && p)
        return true;
    // While the stack holds anything, every address in the block counts as owned, including freed
    // ones.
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

// Doubles from 1 up to 2 MiB, then adds 1 MiB at a time: 5000 gives 8192, and 3000000 gives 3 MiB
// (3145728).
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
    // The block may be replaced only when no allocation points into it. If malloc fails below, the
    // peak is kept and the next call tries again.
    if (m_Top || m_OverflowBytes || !m_OverflowPeak)
        return;
    size_t size = GrownBlockSize(m_BlockSize + m_OverflowPeak);
    // The new block is taken before the old one goes, so a failure keeps a working stack.
    char* block = static_cast<char*>(std::malloc(size));
    if (!block)
        return;
    std::free(m_Block);
    m_Block = block;
    m_Free = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    m_OverflowBytes = 0;
    m_OverflowPeak = 0;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    // realloc may move the block, which would leave live pointers dangling, so the stack must be
    // empty. On failure the old block stays in use.
    if (m_Top || !size)
        return false;
    char* block = static_cast<char*>(std::realloc(m_Block, size));
    if (!block)
        return false;
    m_Block = block;
    m_Free = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    return true;
}
