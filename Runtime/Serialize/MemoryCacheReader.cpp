/*
 * Hands out pointers straight into the caller's array for block access and copies only for
 * uncached reads, where bytes past the end become zeros.
 */
#include "Runtime/Serialize/MemoryCacheReader.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"

MemoryCacheReader::~MemoryCacheReader()
{
    Assert(m_LockCount == 0);
}

void MemoryCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    // The cursor checks ranges first; this keeps a direct caller inside the array too.
    const size_t available = position < m_Size ? m_Size - position : 0;
    const size_t n = size < available ? size : available;
    if (n)
        std::memcpy(destination, m_Data + position, n);
    if (n < size)
        std::memset(static_cast<uint8_t*>(destination) + n, 0, size - n);
}

void MemoryCacheReader::AcquireBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    // Counted even when the block lies past the end, so each acquire needs a release before
    // destruction.
    m_LockCount++;
    const size_t start = block * kBlockSize;
    if (start >= m_Size)
    {
        *begin = *end = nullptr;
        return;
    }
    // For 600 bytes, block 2 starts at 512 and holds 88.
    const size_t n = m_Size - start < kBlockSize ? m_Size - start : kBlockSize;
    *begin = const_cast<uint8_t*>(m_Data) + start;
    *end = *begin + n;
}
