/*
 * Serves reads over separately allocated blocks: AcquireBlock exposes the valid bytes of one
 * block, and ReadUncached copies a byte range through it, block by block.
 */
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"

#include <cstring>

void MemoryCacherReadBlocks::AcquireBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    const size_t start = block * m_BlockSize;
    if (!m_Blocks || start >= m_Length)
    {
        *begin = *end = nullptr;
        return;
    }
    const size_t n = m_Length - start < m_BlockSize ? m_Length - start : m_BlockSize;
    *begin = m_Blocks[block];
    *end = *begin + n;
}

void MemoryCacherReadBlocks::ReadUncached(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (size > 0)
    {
        uint8_t* begin;
        uint8_t* end;
        const size_t block = position / m_BlockSize;
        AcquireBlock(block, &begin, &end);
        const size_t offset = position - block * m_BlockSize;
        // With 256-byte blocks and a length of 300, position 290 is offset 34 of block 1, which
        // holds 44 bytes, so 10 are available.
        const size_t available = begin && size_t(end - begin) > offset ? size_t(end - begin) - offset : 0;
        if (available == 0)
        {
            // Past the end, the rest of the destination is zeroed.
            std::memset(out, 0, size);
            return;
        }
        const size_t n = available < size ? available : size;
        std::memcpy(out, begin + offset, n);
        out += n;
        position += n;
        size -= n;
    }
}
