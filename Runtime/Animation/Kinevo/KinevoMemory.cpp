/*
 * Backs the blob allocators with the engine heap. The chained allocator's inline path bumps a
 * pointer through the tail block and comes here when there is no block, the piece does not fit, or
 * the size is huge. A new block becomes the tail and the only one served from, so room left in
 * earlier blocks stays unused until Reset frees the chain.
 */
#include "Runtime/Animation/Kinevo/KinevoMemory.h"

#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace kinevo
{
namespace memory
{
namespace
{
// Alignment must be a power of two for the mask to work; 0 leaves p unchanged.
uint8_t* AlignUp(uint8_t* p, size_t alignment)
{
    const uintptr_t mask = alignment ? alignment - 1 : 0;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + mask) & ~mask);
}
} // namespace

void* KinevoAllocator::Allocate(size_t size, size_t alignment)
{
    return MallocWithLabel(size, alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void KinevoAllocator::Deallocate(void* p)
{
    if (p)
        FreeWithLabel(p, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    void* memory = MallocWithLabel(BlockAllocationSize(capacity), 16, kMemAnimation,
                                   kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!memory)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // From a 16-byte boundary, the 24-byte header moves data to offset 32, using 8 of the 15 slack
    // bytes.
    block->data = AlignUp(static_cast<uint8_t*>(memory) + sizeof(Block), 16);
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::Append(Block* block)
{
    if (m_Tail)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Current = block->data;
}

void* ChainedAllocator::AllocateInNewBlock(size_t size, size_t alignment)
{
    if (!m_Head)
    {
        Block* first = NewBlock(m_BlockSize);
        if (!first)
            return nullptr;
        Append(first);
    }
    const size_t slack = (alignment ? alignment : 1) - 1;
    // Sizes come from data: a room that would wrap is no room.
    if (size > SIZE_MAX - slack - sizeof(Block) - 15)
        return nullptr;
    const size_t need = size + slack;
    uint8_t* aligned = AlignUp(m_Current, alignment);
    uint8_t* end = m_Tail->data + m_Tail->capacity;
    if (aligned > end || size > size_t(end - aligned))
    {
        // Block data is only 16-aligned, so need includes the worst padding: 5000 bytes at
        // alignment 64 ask for 5063.
        Block* block = NewBlock(need > m_BlockSize ? need : m_BlockSize);
        if (!block)
            return nullptr;
        Append(block);
    }
    uint8_t* p = AlignUp(m_Current, alignment);
    m_Current = p + size;
    return p;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0 || size > SIZE_MAX - sizeof(Block) - 15)
        return;
    // A first block takes the exact size, later ones at least m_BlockSize; on failure the chain
    // stays as it was.
    if (Block* block = NewBlock(m_Head ? (size > m_BlockSize ? size : m_BlockSize) : size))
        Append(block);
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_Head; block;)
    {
        // Read before the free, since the link lives inside the block.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    m_Current = nullptr;
}
} // namespace memory
} // namespace kinevo
