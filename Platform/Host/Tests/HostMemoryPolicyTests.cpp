// The heap policy: applied once, and with glibc's allocator a freed block of a few MiB stays
// in the heap instead of going back to the kernel. (A sanitizer's allocator keeps its own
// settings: there only the first half holds.)
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Host/HostMemoryPolicy.h"

namespace
{
TEST(HostMemoryPolicy, AppliesOnceAndKeepsFreedBlocksInTheHeap)
{
    const bool taken = ApplyHostMemoryPolicy();
    EXPECT_TRUE(IsHostMemoryPolicyApplied());
    EXPECT_EQ(ApplyHostMemoryPolicy(), taken) << "a second call changes nothing";
    if (!taken)
        return;
    // Larger than glibc's default trim and mmap thresholds, below the policy's.
    constexpr size_t kBlock = size_t(4) << 20;
    static_assert(kBlock < kHostMemoryPolicy.mmapThreshold && kBlock < kHostMemoryPolicy.trimThreshold);
    const size_t mappings = mallinfo2().hblks;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    EXPECT_EQ(mallinfo2().hblks, mappings) << "the block comes from the heap, not a mapping of its own";
    const size_t heap = mallinfo2().arena;
    std::free(block);
    EXPECT_EQ(mallinfo2().arena, heap) << "the freed block stays with the process";
}
} // namespace
