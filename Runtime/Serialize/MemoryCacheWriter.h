#pragma once
// Block sink that grows one byte array (owned by the caller) in 256-byte blocks; completing
// trims the array to the bytes written.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static const size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data) {}

    bool FinishWriting(size_t size) override;
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t block) override {}
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetSourceName() const override { return "MemoryStream"; }
    size_t GetLength() const override { return m_Data.size(); }

private:
    dynamic_array<uint8_t>& m_Data;
};
