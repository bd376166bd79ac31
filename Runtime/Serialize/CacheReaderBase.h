#pragma once
// A source of fixed-size blocks for CachedReader. Block i covers the bytes
// [i * block size, (i + 1) * block size) of the source, cut at its length.
#include <cstddef>
#include <cstdint>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    /// Reads bytes straight into the destination, bypassing the blocks.
    virtual void ReadUncached(void* destination, size_t position, size_t size) = 0;
    /// Makes a block available; an empty or null range when the source cannot supply it.
    virtual void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    /// A multiple of 4.
    virtual size_t GetBlockSize() const = 0;
    virtual const char* GetSourceName() const = 0;
    virtual size_t GetLength() const = 0;
    /// The whole content as one pointer; sources without one log an error and return null.
    virtual uint8_t* GetAddressOfMemory();
};

/// Copies a byte range block by block (lock, copy the overlap, unlock). The part that the
/// source cannot supply is zero-filled; false then.
bool CopyFromBlockSource(CacheReaderBase& source, void* destination, size_t position, size_t count);
