#include "Runtime/Animation/Kinevo/KinevoMemory.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace kinevo
{
namespace memory
{
namespace
{
constexpr size_t kHeaderSize = (sizeof(ChainedAllocator::Block) + 15) & ~size_t(15);

uint8_t* AlignUp(uint8_t* p, size_t alignment)
{
    const uintptr_t a = alignment ? alignment : 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) / a * a);
}
} // namespace

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    void* memory =
        MallocWithLabel(kHeaderSize + capacity, 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->data = static_cast<uint8_t*>(memory) + kHeaderSize;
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

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (!m_Head)
        Append(NewBlock(m_BlockSize));
    const size_t need = size + (alignment ? alignment : 1) - 1;
    if (m_Current + need > m_Tail->data + m_Tail->capacity)
        Append(NewBlock(need > m_BlockSize ? need : m_BlockSize));
    uint8_t* p = AlignUp(m_Current, alignment);
    m_Current = p + size;
    return p;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    Append(NewBlock(m_Head ? (size > m_BlockSize ? size : m_BlockSize) : size));
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_Head; block;)
    {
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    m_Current = nullptr;
}
} // namespace memory
} // namespace kinevo
