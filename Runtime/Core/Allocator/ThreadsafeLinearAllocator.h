#pragma once
// Job-temporary memory for any thread: a bump pointer over a few large blocks, lock-free
// on the hot path (an atomic add on the fill offset, atomic user counts). A block is reused
// once every allocation in it is gone; when all blocks are busy, requests overflow to
// TempOverflow until one drains.
#include <atomic>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class ThreadsafeLinearAllocator final : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    /// Releases only what this allocator really handed out.
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlock() const { return m_Current.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    /// Block index of a block allocation, -1 for an overflow allocation.
    static int BlockIndexOf(const void* p);

    static constexpr uint32_t kLiveMarker = 0xCACEF00D;
    static constexpr uint32_t kFreedMarker = 0xCDCDCDCD;

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> offset;
        std::atomic<uint32_t> users;
    };
    struct Header
    {
        uint64_t size;
        uint32_t info; // (distance from raw start) << 9 | (overflow ? 1 : index << 1)
        uint32_t marker;
    };
    static_assert(sizeof(Header) == 16);
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }

    bool SwitchBlockLocked(int tried);
    bool InBlocks(const void* p) const;
    bool IsOverflowAllocation(const void* p);
    void ReleaseFromBlock(int index);
    void* AllocateOverflow(size_t size, size_t alignment, size_t needed);

    Block* m_Blocks;
    std::atomic<int> m_Current{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    uint32_t m_BlockSize;
    int m_MaxBlockCount;
    Mutex m_Mutex;
    AllocationRegistry m_OverflowRegistry; // guarded by m_Mutex
};
