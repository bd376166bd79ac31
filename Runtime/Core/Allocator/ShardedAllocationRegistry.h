#pragma once
// The default allocator's ownership registry, split into independently locked shards so
// that threads working in different parts of the address space never meet on a lock.
//
// The tree is the one of AllocationRegistry: a root per 4 GiB region, then levels on
// bits 31..25, 24..18 and 17..13, then a leaf of 16 32-bit words (bits 12..9 the word,
// bits 8..4 the bit). A shard owns every level-1 child slot whose (region, bits 31..25)
// hashes to it, and with it the whole subtree below: a 32 MiB range is touched only
// under its shard's lock. Roots are published lock-free and never removed while the
// registry lives; a level-1 node counts as released (its bytes leave the overhead) when
// its last child goes, and is kept for the region's return.
//
// Each shard carries its owner's statistics and a few emptied nodes for reuse, so that a
// batch freed and allocated again does not go back to the system for its nodes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/AllocatorSpinLock.h"

class ShardedAllocationRegistry
{
public:
    static constexpr int kShardCount = 64;
    static constexpr size_t kRootSlots = 1024;

    struct alignas(64) Shard
    {
        AllocatorSpinLock lock;
        // Written only under the lock; read without it by the statistics getters.
        std::atomic<size_t> used{0};
        std::atomic<size_t> reserved{0};
        std::atomic<size_t> peak{0};
        std::atomic<size_t> overhead{0};
        std::atomic<uint32_t> count{0};
        // The level-1 node of the region last seen by this shard (roots never go away).
        uint64_t cachedRootKey = 0;
        void* cachedRoot = nullptr;
        void* freeNodes[3] = {}; // emptied level-2, level-3 nodes and leaves
        uint32_t freeNodeCount[3] = {};
    };

    ShardedAllocationRegistry();
    ~ShardedAllocationRegistry();
    ShardedAllocationRegistry(const ShardedAllocationRegistry&) = delete;
    ShardedAllocationRegistry& operator=(const ShardedAllocationRegistry&) = delete;

    /// The shard that guards p; null only when the registry could not get its memory.
    Shard* ShardFor(const void* p) const
    {
        if (!m_Shards)
            return nullptr;
        uint64_t a = reinterpret_cast<uintptr_t>(p);
        uint64_t key = a >> 25; // region and level-1 index together
        return &m_Shards[(key * 0x9E3779B97F4A7C15ull) >> 58];
    }
    Shard* GetShard(int i) const { return m_Shards ? &m_Shards[i] : nullptr; }

    // All of these run under the lock of ShardFor(p).
    AllocationRegistry::Result RegisterLocked(Shard& s, const void* p);
    /// Clears the bit of p; false (and nothing changed) when p is not registered.
    bool UnregisterLocked(Shard& s, const void* p);
    bool ContainsLocked(Shard& s, const void* p) const;

    size_t GetRootCount() const { return m_RootCount.load(std::memory_order_acquire); }

private:
    struct Root
    {
        std::atomic<uint64_t> key{0}; // upper word + 1; 0 = empty
        void* node = nullptr;         // the region's level-1 node, set before key
    };
    void* FindRoot(uint32_t upper) const;
    void* FindRootCached(Shard& s, uint32_t upper) const
    {
        if (s.cachedRootKey == uint64_t(upper) + 1)
            return s.cachedRoot;
        void* n = FindRoot(upper);
        if (n)
        {
            s.cachedRootKey = uint64_t(upper) + 1;
            s.cachedRoot = n;
        }
        return n;
    }
    void* FindOrAddRoot(uint32_t upper, AllocationRegistry::Result& result);
    void* TakeNode(Shard& s, int kind, size_t bytes);
    void ReleaseNode(Shard& s, int kind, void* node);

    Shard* m_Shards;
    Root* m_Roots;
    AllocatorSpinLock m_RootLock;
    std::atomic<size_t> m_RootCount{0};
};
