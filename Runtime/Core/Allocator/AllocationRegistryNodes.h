#pragma once
// The radix-tree pieces both allocation registries build on: the leaf bitmap, the inner
// nodes below the root level, how a pointer's low 32 bits index them, and freeing a
// subtree. Each registry keeps its own level-1 node (the sharded one counts atomically).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Allocator/AllocationRegistry.h"

namespace AllocationRegistryNodes
{
struct Leaf
{
    size_t count; // set bits
    uint64_t words[16]; // 32 bits used per word
};
template <int N>
struct Node
{
    size_t count; // non-empty children
    void* child[N];
};
typedef Node<128> Level2;
typedef Node<32> Level3;

static_assert(sizeof(Level2) == AllocationRegistry::kLevel2Bytes);
static_assert(sizeof(Level3) == AllocationRegistry::kLevel3Bytes);
static_assert(sizeof(Leaf) == AllocationRegistry::kLeafBytes);

inline uint32_t Index1(uint32_t low) { return low >> 25; }
inline uint32_t Index2(uint32_t low) { return (low >> 18) & 127; }
inline uint32_t Index3(uint32_t low) { return (low >> 13) & 31; }
inline uint32_t WordIndex(uint32_t low) { return (low >> 9) & 15; }
inline uint32_t BitIndex(uint32_t low) { return (low >> 4) & 31; }

inline void FreeLevel3(Level3* n)
{
    for (void* c : n->child)
        std::free(c);
    std::free(n);
}
inline void FreeLevel2(Level2* n)
{
    for (void* c : n->child)
        if (c)
            FreeLevel3(static_cast<Level3*>(c));
    std::free(n);
}
} // namespace AllocationRegistryNodes
