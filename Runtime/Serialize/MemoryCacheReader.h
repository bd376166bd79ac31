/*
 * Adapts an in-memory array to the block interface without copying it, counting outstanding blocks
 * to check that they are all released.
 */
#pragma once
// Block source over one contiguous byte array (not owned), in 256-byte blocks.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static const size_t kBlockSize = 256;

    // Pointer and size are taken once, so the array must stay alive and must not be resized while
    // the reader is used.
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data) : m_Data(data.data()), m_Size(data.size()) {}
    MemoryCacheReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    ~MemoryCacheReader() override;

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    // The block number is ignored: only the balance of acquires and releases matters.
    void ReleaseBlock(size_t block) override { m_LockCount--; }
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetSourceName() const override { return "MemoryStream"; }
    size_t GetLength() const override { return m_Size; }
    uint8_t* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Data); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_LockCount = 0;
};
