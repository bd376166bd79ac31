#pragma once
// Fixed-block pool: blocks are carved from large "bubbles" and kept on an intrusive free
// list. Not thread-safe: each pool is owned by one subsystem.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

class MemoryPool
{
public:
    static constexpr int kMinBlockSize = 8;
    static constexpr int kBubbleGranularity = 4096;

    /// name and threadCheck are accepted for the callers' sake and not kept. Blocks below
    /// 8 bytes become 8; the bubble size is rounded up to a multiple of 4096 (and never
    /// below one block).
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize,
               MemLabelIdentifier label = kMemPoolAlloc, int alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    /// One block; null (with an error in the log) when size exceeds the block size or no
    /// bubble can be had.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(static_cast<size_t>(m_BlockSize)); }
    /// Null is ignored.
    void Deallocate(void* block);
    /// Frees every bubble; every block handed out becomes invalid.
    void Reset();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_BubbleCount; }

private:
    void AllocateBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    void* m_HeadOfFreeList = nullptr;
    void** m_Bubbles = nullptr;
    size_t m_BubbleCount = 0;
    size_t m_BubbleCapacity = 0;
    MemLabelIdentifier m_Label;
    int m_Alignment;
};

/// Adds a pool (allocated under kMemPoolAlloc) to the global list; the list's cleanup at
/// shut-down deletes it.
void RegisterMemoryPool(MemoryPool* pool);
/// Number of pools in the global list (0 when it does not exist).
size_t GetRegisteredMemoryPoolCount();
