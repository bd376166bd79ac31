/*
 * Collects written blocks in one growing array, then trims it to the final length.
 */
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include <utility>

void MemoryCacheWriter::AcquireBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    const size_t needed = (block + 1) * kBlockSize;
    if (m_Data.size() < needed)
        m_Data.resize_initialized(needed, 0, true);
    // Still too small means that growing failed; null pointers tell the cursor to stop.
    if (m_Data.size() < needed)
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Data.data() + block * kBlockSize;
    *end = *begin + kBlockSize;
}

bool MemoryCacheWriter::FinishWriting(size_t size)
{
    if (size > m_Data.size())
        size = m_Data.size();
    // size is at most the array's size here, so equality with the capacity leaves nothing to trim.
    if (size == m_Data.capacity())
        return true;
    // Shrink the storage to the final size.
    dynamic_array<uint8_t> exact(m_Data.get_memory_label());
    exact.assign(m_Data.data(), m_Data.data() + size);
    m_Data = std::move(exact);
    return true;
}
