#pragma once
// Block source over an array of separately allocated blocks (what BlockMemoryCacheWriter
// wrote). Neither the array nor the blocks are owned.
#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
    {
    }

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t block) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetSourceName() const override { return "none"; }
    size_t GetLength() const override { return m_Length; }
    uint8_t* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
