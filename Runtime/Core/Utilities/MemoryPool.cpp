/*
 * Serves equal-sized blocks from a linked list threaded through the free blocks themselves, so a
 * free block costs no extra memory. Allocate pops the head and takes a new bubble only when the
 * list is empty; Deallocate pushes the block back, so the last one freed is the next handed out.
 * Bubbles go back to the memory manager only in Reset, which the destructor also runs. A separate
 * global list owns registered pools and deletes them at clean-up.
 */
#include "Runtime/Core/Utilities/MemoryPool.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// A free block's first word links to the next free block. Blocks need not be pointer
// aligned (block sizes such as 12 are allowed), so the link is copied bytewise.
void* NextFree(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextFree(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

// Needs a positive granularity and a value of at least 0: 5000 with 4096 gives 9095 / 4096 = 2, so
// 8192.
int RoundUp(int value, int granularity)
{
    return (value + granularity - 1) / granularity * granularity;
}
} // namespace

MemoryPool::MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize,
                       MemLabelIdentifier label, int alignment)
    : m_Label(label), m_Alignment(alignment)
{
    // The minimum leaves room in each free block for the link, a pointer of up to 8 bytes.
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    // A bubble smaller than one block would hold no block at all, and every Allocate would
    // then take a fresh, useless bubble.
    int bubble = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    m_BubbleSize = RoundUp(bubble, kBubbleGranularity);
    // Any remainder stays unused at the bubble's end: 8192 bytes in blocks of 12 give 682 blocks
    // and 8 spare bytes.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    Reset();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        ErrorString(FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
                                 static_cast<int>(size), m_BlockSize)
                        .c_str());
        return nullptr;
    }
    // If no bubble can be had, the head stays null and null is returned.
    if (!m_HeadOfFreeList)
        AllocateBubble();
    void* block = m_HeadOfFreeList;
    if (block)
        m_HeadOfFreeList = NextFree(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (!block)
        return;
    // The link overwrites the block's first bytes, so its contents are gone from here on. Nothing
    // checks that the block came from this pool or is still in use.
    SetNextFree(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::AllocateBubble()
{
    // Room in the array is secured before the bubble is allocated, so that a bubble never exists
    // without a slot that Reset can free it from. The array grows 8, 16, 32 and so on; if growing
    // fails, the old array stays in place.
    if (m_BubbleCount == m_BubbleCapacity)
    {
        size_t capacity = m_BubbleCapacity ? m_BubbleCapacity * 2 : 8;
        void* grown = ReallocWithLabel(m_Bubbles, capacity * sizeof(void*), 16, m_Label,
                                       kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
        if (!grown)
        {
            ErrorString("out of memory!");
            return;
        }
        m_Bubbles = static_cast<void**>(grown);
        m_BubbleCapacity = capacity;
    }
    char* bubble = static_cast<char*>(MallocWithLabel(static_cast<size_t>(m_BubbleSize), m_Alignment, m_Label,
                                                      kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (!bubble)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles[m_BubbleCount++] = bubble;
    // Linked in address order; the last block continues with whatever was free before.
    for (int i = 0; i + 1 < m_BlocksPerBubble; ++i)
        SetNextFree(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    SetNextFree(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

// Leaves the pool usable: with the head null, the next Allocate starts a new bubble.
void MemoryPool::Reset()
{
    for (size_t i = 0; i < m_BubbleCount; ++i)
        FreeWithLabel(m_Bubbles[i], m_Label);
    if (m_Bubbles)
        FreeWithLabel(m_Bubbles, m_Label);
    m_Bubbles = nullptr;
    m_BubbleCount = 0;
    m_BubbleCapacity = 0;
    m_HeadOfFreeList = nullptr;
}

namespace
{
typedef std::vector<MemoryPool*, stl_allocator<MemoryPool*, kMemPoolAlloc, 16>> MemoryPoolList;

MemoryPoolList* s_MemoryPools = nullptr;

void CreateMemoryPoolList(void*)
{
    if (!s_MemoryPools)
        s_MemoryPools = ORVEX_NEW(MemoryPoolList, kMemPoolAlloc)();
}

void DestroyMemoryPoolList(void*)
{
    MemoryPoolList* list = s_MemoryPools;
    if (!list)
        return;
    // Cleared before the deletes, so that code they run finds no list instead of one being torn
    // down.
    s_MemoryPools = nullptr;
    for (MemoryPool* pool : *list)
        ORVEX_DELETE(pool, kMemPoolAlloc);
    ORVEX_DELETE(list, kMemPoolAlloc);
}

InitCleanupRegistrar s_MemoryPoolListRegistrar(CreateMemoryPoolList, DestroyMemoryPoolList, 0);
} // namespace

// The list takes ownership, so a pool must be registered once only and not deleted elsewhere.
void RegisterMemoryPool(MemoryPool* pool)
{
    // A pool registered before the init pass must not be lost.
    CreateMemoryPoolList(nullptr);
    s_MemoryPools->push_back(pool);
}

size_t GetRegisteredMemoryPoolCount()
{
    return s_MemoryPools ? s_MemoryPools->size() : 0;
}
