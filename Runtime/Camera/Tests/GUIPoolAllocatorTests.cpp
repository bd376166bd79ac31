/*
 * Checks that the GUI pool is made once even when four threads ask for it together, that it joins
 * the global pool list at most once, and that its 32-byte blocks are aligned to 16.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Camera/GUIPoolAllocator.h"
#include "Runtime/Core/Utilities/MemoryPool.h"

TEST(GUIPoolAllocator, OnePoolOfThirtyTwoByteBlocksMadeOnceAndListed)
{
    const size_t listedBefore = GetRegisteredMemoryPoolCount();
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    std::vector<MemoryPool*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); i++)
        threads.emplace_back([&seen, i] { seen[i] = &GetGUIPoolAllocator(); });
    for (std::thread& t : threads)
        t.join();
    for (MemoryPool* pool : seen)
        EXPECT_EQ(pool, seen[0]);
    // Other tests of the process may have made it already (the render-texture pool uses it).
    const size_t listedAfter = GetRegisteredMemoryPoolCount();
    EXPECT_LE(listedAfter, listedBefore + 1) << "entered in the global pool list once";
    MemoryPool& pool = GetGUIPoolAllocator();
    EXPECT_EQ(GetRegisteredMemoryPoolCount(), listedAfter) << "and never again";
    EXPECT_EQ(pool.GetBlockSize(), 32);
    EXPECT_EQ(pool.GetBubbleSize(), 32768);
    void* block = pool.Allocate();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    pool.Deallocate(block);
}
