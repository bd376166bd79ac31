#pragma once
// Block sink of separately allocated 256-byte blocks: nothing is ever copied to grow, which
// suits the temporary streams of object cloning. Read back with MemoryCacherReadBlocks.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static const size_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemLabelIdentifier label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    /// Records the size and keeps size / 256 + 1 blocks.
    bool FinishWriting(size_t size) override;
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t block) override { m_LockCount--; }
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetSourceName() const override { return "MemoryStream"; }
    size_t GetLength() const override { return m_Size; }

    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    MemLabelIdentifier m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    size_t m_Size = 0;
    int m_LockCount = 0;
};
