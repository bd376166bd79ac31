#pragma once
// A sink of fixed-size blocks for CachedWriter.
#include <cstddef>
#include <cstdint>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    /// Called once with the number of bytes written.
    virtual bool FinishWriting(size_t size) = 0;
    /// Unused by every sink here; kept for the layout of the interface.
    virtual int GetQueryResult() const { return 0; }
    virtual void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual const char* GetSourceName() const = 0;
    virtual size_t GetLength() const = 0;
    /// Sinks without one contiguous buffer log an error and return null.
    virtual uint8_t* GetAddressOfMemory();
};
