/*
 * Stores a stream in fixed blocks added on demand, which keep their addresses while the pointer
 * list grows. FinishWriting trims the surplus, and acquires and releases must balance before
 * destruction.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"

#include "Runtime/Core/Log/LogAssert.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelIdentifier label) : m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    Assert(m_LockCount == 0);
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

void BlockMemoryCacheWriter::AcquireBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    while (m_Blocks.size() <= block)
    {
        const size_t before = m_Blocks.size();
        uint8_t* memory = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
        if (memory)
            m_Blocks.push_back(memory);
        // An unchanged size means the list could not take the pointer, so the block is freed here,
        // having no other owner.
        if (!memory || m_Blocks.size() == before)
        {
            if (memory)
                FreeWithLabel(memory, m_Label);
            *begin = *end = nullptr;
            return;
        }
    }
    m_LockCount++;
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
}

bool BlockMemoryCacheWriter::FinishWriting(size_t size)
{
    m_Size = size;
    // Size 255 keeps one block and size 256 keeps two.
    const size_t keep = size / kBlockSize + 1;
    while (m_Blocks.size() > keep)
    {
        FreeWithLabel(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    return true;
}
