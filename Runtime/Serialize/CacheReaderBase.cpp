/*
 * Supplies the fallbacks for sources and sinks without contiguous memory, and copies byte ranges
 * out of a block source without a cursor.
 */
#include "Runtime/Serialize/CacheReaderBase.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/CacheWriterBase.h"

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

bool CopyFromBlockSource(CacheReaderBase& source, void* destination, size_t position, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t blockSize = source.GetBlockSize();
    while (count > 0)
    {
        const size_t block = position / blockSize;
        const size_t offset = position - block * blockSize;
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        source.AcquireBlock(block, &begin, &end);
        // The size test guards the unsigned subtraction. With 256-byte blocks, position 250 and
        // count 10 take 6 bytes from block 0, then 4 from block 1.
        const size_t available = begin && size_t(end - begin) > offset ? size_t(end - begin) - offset : 0;
        const size_t n = available < count ? available : count;
        if (n)
            std::memcpy(out, begin + offset, n);
        // Runs even after an acquire that gave nothing, so sources must accept that pairing.
        source.ReleaseBlock(block);
        if (n == 0)
        {
            // Here count is what remains; bytes copied earlier stay.
            std::memset(out, 0, count);
            return false;
        }
        out += n;
        position += n;
        count -= n;
    }
    return true;
}
