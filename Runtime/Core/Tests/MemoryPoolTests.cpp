/*
 * Checks block and bubble rounding, growth, reuse of freed blocks and registration for a
 * fixed-size block pool. Allocate takes blocks from a free list and adds a bubble when the list
 * runs dry; Deallocate puts a block back. The bubble count shows when memory was really obtained.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "Runtime/Core/Tests/CapturedConsole.h"
#include "Runtime/Core/Utilities/MemoryPool.h"

TEST(MemoryPool, BlockAndBubbleSizes)
{
    // Four bytes round up to 8 and 1000 up to 4096, so one bubble holds 4096 / 8 = 512 blocks.
    MemoryPool small(false, "test", 4, 1000);
    EXPECT_EQ(small.GetBlockSize(), 8);
    EXPECT_EQ(small.GetBubbleSize(), 4096);
    EXPECT_EQ(small.GetBlocksPerBubble(), 512);

    MemoryPool events(true, "EventManager", 24, 4096 * 2 + 1);
    EXPECT_EQ(events.GetBubbleSize(), 4096 * 3);
    EXPECT_EQ(events.GetBlocksPerBubble(), 4096 * 3 / 24);

    // A block larger than the requested bubble still gets a bubble that holds it.
    MemoryPool big(false, "big", 10000, 1024);
    EXPECT_EQ(big.GetBubbleSize(), 12288);
    void* p = big.Allocate();
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(big.GetBubbleCount(), 1u);
    big.Deallocate(p);
}

TEST(MemoryPool, HandsOutDistinctBlocksInAddressOrderAndGrows)
{
    MemoryPool pool(false, "test", 16, 4096);
    std::set<uintptr_t> seen;
    uintptr_t previous = 0;
    // 4096 / 16 = 256 blocks use up the first bubble exactly, so the next allocation has to add a
    // second.
    for (int i = 0; i < 256; ++i)
    {
        void* p = pool.Allocate(16);
        ASSERT_NE(p, nullptr);
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (i > 0)
        {
            EXPECT_EQ(a, previous + 16) << i; // one bubble, linked in address order
        }
        previous = a;
        seen.insert(a);
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    void* next = pool.Allocate();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(seen.count(reinterpret_cast<uintptr_t>(next)), 0u);

    // A freed block is the next one handed out.
    pool.Deallocate(next);
    EXPECT_EQ(pool.Allocate(), next);
    pool.Deallocate(nullptr);

    // Reset releases the bubbles even though blocks are still handed out, so older pointers must
    // not be used afterwards. The pool itself stays usable.
    pool.Reset();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST(MemoryPool, OddBlockSizesAreUsable)
{
    // 12-byte blocks put the free-list link at unaligned addresses.
    MemoryPool pool(false, "odd", 12, 4096);
    void* blocks[400];
    for (void*& b : blocks)
    {
        b = pool.Allocate();
        ASSERT_NE(b, nullptr);
        // Filling the whole block overwrites any link kept in it, so Deallocate must write a new
        // one.
        std::memset(b, 0xAB, 12);
    }
    for (void* b : blocks)
        pool.Deallocate(b);
    for (void*& b : blocks)
        EXPECT_NE(b = pool.Allocate(), nullptr);
    // A bubble holds 4096 / 12 = 341 blocks, so 400 need two. The second round reuses freed blocks
    // and adds no third.
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPool, RefusesRequestsLargerThanTheBlock)
{
    MemoryPool pool(false, "test", 24, 4096);
    CapturedConsole console;
    EXPECT_EQ(pool.Allocate(25), nullptr);
    EXPECT_TRUE(console.Contains("requested larger amount than block size! requested: 25, blocksize: 24"))
        << console.GetText();
    // The size is checked before any bubble is made, so a refused request costs no memory.
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(24), nullptr);
}

TEST(MemoryPool, RegisteredPoolsJoinTheGlobalList)
{
    // The list's cleanup at shut-down deletes the pool.
    size_t before = GetRegisteredMemoryPoolCount();
    MemoryPool* pool = ORVEX_NEW(MemoryPool, kMemPoolAlloc)(false, "registered", 32, 4096);
    RegisterMemoryPool(pool);
    EXPECT_EQ(GetRegisteredMemoryPoolCount(), before + 1);
    EXPECT_NE(pool->Allocate(), nullptr);
}
