/*
 * Records which addresses are live allocations as bits in the leaves of a sparse tree. A lookup
 * takes the upper 32 address bits through a hash table of roots to a level-1 node, then goes down
 * two more levels to a leaf. Registering builds the missing nodes on the way, and unregistering
 * removes emptied ones from the bottom up. Shards share the root table and the level-1 nodes,
 * while everything below belongs to one shard, so the tree methods need that shard's lock held.
 */
#include "Runtime/Core/Allocator/ShardedAllocationRegistry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/AllocationRegistryNodes.h"

namespace
{
using namespace AllocationRegistryNodes;
// Shared by the shards of a region. Each writes only the child slots that hash to it, so count is
// the one field they contend for and has to be atomic.
struct Level1
{
    std::atomic<size_t> count; // non-empty children, changed by every shard of the region
    void* child[128];
};

static_assert(sizeof(Level1) == AllocationRegistry::kLevel1Bytes);

// The values index freeNodes, kCachedNodes and the kBytes table in ReleaseNode, so all of them
// must keep the same order.
enum NodeKind
{
    kKindLevel2,
    kKindLevel3,
    kKindLeaf
};
// Emptied nodes kept per shard: enough for a batch to come back without the system.
const uint32_t kCachedNodes[3] = {2, 4, 8};

// The shift keeps the top 10 bits of the product, 0 to 1023, to match the 1024 slots: upper 0
// starts at slot 0, upper 1 at slot 632.
inline size_t RootSlot(uint32_t upper)
{
    return size_t((uint64_t(upper) * 0x9E3779B97F4A7C15ull) >> 54) & (ShardedAllocationRegistry::kRootSlots - 1);
}

// A separate load and store instead of an atomic add: no update is lost as long as the caller
// holds the shard's lock, which admits one writer.
inline void Add(std::atomic<size_t>& v, size_t d) { v.store(v.load(std::memory_order_relaxed) + d, std::memory_order_relaxed); }
inline void Sub(std::atomic<size_t>& v, size_t d) { v.store(v.load(std::memory_order_relaxed) - d, std::memory_order_relaxed); }

} // namespace

ShardedAllocationRegistry::ShardedAllocationRegistry()
{
    m_Shards = static_cast<Shard*>(std::aligned_alloc(alignof(Shard), sizeof(Shard) * kShardCount));
    m_Roots = static_cast<Root*>(std::malloc(sizeof(Root) * kRootSlots));
    // Both tables or neither: with m_Shards null, ShardFor returns null and the destructor has
    // nothing to do.
    if (!m_Shards || !m_Roots)
    {
        std::free(m_Shards);
        std::free(m_Roots);
        m_Shards = nullptr;
        m_Roots = nullptr;
        return;
    }
    for (int i = 0; i < kShardCount; i++)
        new (&m_Shards[i]) Shard();
    for (size_t i = 0; i < kRootSlots; i++)
        new (&m_Roots[i]) Root();
}

ShardedAllocationRegistry::~ShardedAllocationRegistry()
{
    if (!m_Shards)
        return;
    for (size_t i = 0; i < kRootSlots; i++)
        if (Level1* n1 = static_cast<Level1*>(m_Roots[i].node))
        {
            for (void* c : n1->child)
                if (c)
                    FreeLevel2(static_cast<Level2*>(c));
            std::free(n1);
        }
    // Cached nodes hang on no root, so the walk above does not reach them. The link is read before
    // its node is freed.
    for (int i = 0; i < kShardCount; i++)
        for (void* n : m_Shards[i].freeNodes)
            while (n)
            {
                void* next = *static_cast<void**>(n);
                std::free(n);
                n = next;
            }
    std::free(m_Shards);
    std::free(m_Roots);
}

void* ShardedAllocationRegistry::FindRoot(uint32_t upper) const
{
    // Adding one in 64 bits tells region 0 from an empty slot and keeps 0xFFFFFFFF from wrapping
    // to zero.
    uint64_t key = uint64_t(upper) + 1;
    for (size_t i = RootSlot(upper), n = 0; n < kRootSlots; i = (i + 1) & (kRootSlots - 1), n++)
    {
        // Acquire pairs with the release store in FindOrAddRoot, so a thread that sees the key
        // also sees the node.
        uint64_t k = m_Roots[i].key.load(std::memory_order_acquire);
        if (k == key)
            return m_Roots[i].node;
        // Roots are never removed, so the first empty slot proves that the region is not further
        // along the probe chain.
        if (k == 0)
            return nullptr;
    }
    return nullptr;
}

void* ShardedAllocationRegistry::FindOrAddRoot(uint32_t upper, AllocationRegistry::Result& result)
{
    if (void* n = FindRoot(upper))
        return n;
    AllocatorSpinLockScope lock(m_RootLock);
    uint64_t key = uint64_t(upper) + 1;
    // Probes again from the start, because another thread may have added the region between the
    // lock-free search and taking the lock.
    for (size_t i = RootSlot(upper), n = 0; n < kRootSlots; i = (i + 1) & (kRootSlots - 1), n++)
    {
        uint64_t k = m_Roots[i].key.load(std::memory_order_relaxed);
        if (k == key)
            return m_Roots[i].node;
        if (k != 0)
            continue;
        void* node = std::calloc(1, sizeof(Level1));
        if (!node)
        {
            result = AllocationRegistry::kOutOfNodes;
            return nullptr;
        }
        // The node goes in before the key, since readers without the lock take a matching key as
        // proof that the node is set.
        m_Roots[i].node = node;
        m_Roots[i].key.store(key, std::memory_order_release);
        m_RootCount.fetch_add(1, std::memory_order_release);
        return node;
    }
    result = AllocationRegistry::kOutOfRoots;
    return nullptr;
}

void* ShardedAllocationRegistry::TakeNode(Shard& s, int kind, size_t bytes)
{
    void* n = s.freeNodes[kind];
    if (n)
    {
        // A cached node is all zero but for the link in its count word.
        s.freeNodes[kind] = *static_cast<void**>(n);
        s.freeNodeCount[kind]--;
        *static_cast<void**>(n) = nullptr;
    }
    else if (!(n = std::calloc(1, bytes)))
        return nullptr;
    // Overhead covers nodes in use only; ReleaseNode subtracts the bytes even when it keeps the
    // node for reuse.
    Add(s.overhead, bytes);
    return n;
}

// The caller must have cleared all children or bits of the node: TakeNode wipes only the link and
// hands out the rest as zeroed memory.
void ShardedAllocationRegistry::ReleaseNode(Shard& s, int kind, void* node)
{
    static const size_t kBytes[3] = {sizeof(Level2), sizeof(Level3), sizeof(Leaf)};
    Sub(s.overhead, kBytes[kind]);
    if (s.freeNodeCount[kind] < kCachedNodes[kind])
    {
        *static_cast<void**>(node) = s.freeNodes[kind];
        s.freeNodes[kind] = node;
        s.freeNodeCount[kind]++;
    }
    else
        std::free(node);
}

AllocationRegistry::Result ShardedAllocationRegistry::RegisterLocked(Shard& s, const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    AllocationRegistry::Result result = AllocationRegistry::kRegistered;
    uint32_t upper = uint32_t(uint64_t(a) >> 32);
    Level1* n1 = static_cast<Level1*>(FindRootCached(s, upper));
    if (!n1 && !(n1 = static_cast<Level1*>(FindOrAddRoot(upper, result))))
        return result;

    // Create the whole path first so that a failure leaves the counts untouched.
    Level2*& slot2 = reinterpret_cast<Level2*&>(n1->child[Index1(low)]);
    bool new2 = !slot2;
    if (new2 && !(slot2 = static_cast<Level2*>(TakeNode(s, kKindLevel2, sizeof(Level2)))))
        return AllocationRegistry::kOutOfNodes;
    Level3*& slot3 = reinterpret_cast<Level3*&>(slot2->child[Index2(low)]);
    bool new3 = !slot3;
    if (new3 && !(slot3 = static_cast<Level3*>(TakeNode(s, kKindLevel3, sizeof(Level3)))))
    {
        if (new2)
        {
            ReleaseNode(s, kKindLevel2, slot2);
            slot2 = nullptr;
        }
        return AllocationRegistry::kOutOfNodes;
    }
    Leaf*& leaf = reinterpret_cast<Leaf*&>(slot3->child[Index3(low)]);
    bool newLeaf = !leaf;
    if (newLeaf && !(leaf = static_cast<Leaf*>(TakeNode(s, kKindLeaf, sizeof(Leaf)))))
    {
        // Undone from the bottom up: slot3 lies inside the level-2 node, so it must be null before
        // that node may be cached.
        if (new3)
        {
            ReleaseNode(s, kKindLevel3, slot3);
            slot3 = nullptr;
        }
        if (new2)
        {
            ReleaseNode(s, kKindLevel2, slot2);
            slot2 = nullptr;
        }
        return AllocationRegistry::kOutOfNodes;
    }

    uint64_t bit = uint64_t(1) << BitIndex(low);
    uint64_t& word = leaf->words[WordIndex(low)];
    // A bit that is already set means the whole path existed, so no new node is left uncounted by
    // this return.
    if (word & bit)
        return AllocationRegistry::kRegistered;
    word |= bit;
    leaf->count++;
    if (newLeaf)
        slot3->count++;
    if (new3)
        slot2->count++;
    // Only a new level-2 node changes the region's count; the shard that raises it from 0 books
    // the level-1 bytes.
    if (new2 && n1->count.fetch_add(1, std::memory_order_relaxed) == 0)
        Add(s.overhead, sizeof(Level1));
    return AllocationRegistry::kRegistered;
}

bool ShardedAllocationRegistry::UnregisterLocked(Shard& s, const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    Level1* n1 = static_cast<Level1*>(FindRootCached(s, uint32_t(uint64_t(a) >> 32)));
    if (!n1)
        return false;
    Level2* n2 = static_cast<Level2*>(n1->child[Index1(low)]);
    if (!n2)
        return false;
    Level3* n3 = static_cast<Level3*>(n2->child[Index2(low)]);
    if (!n3)
        return false;
    Leaf* leaf = static_cast<Leaf*>(n3->child[Index3(low)]);
    if (!leaf)
        return false;
    uint64_t bit = uint64_t(1) << BitIndex(low);
    uint64_t& word = leaf->words[WordIndex(low)];
    // Tested before the count is touched, so unregistering an address twice cannot lower it twice.
    if (!(word & bit))
        return false;
    word &= ~bit;
    // Release climbs only while counts reach zero. With two bits in a leaf, the first unregister
    // stops here and the second frees the leaf, then its parents if they have no other child.
    if (--leaf->count != 0)
        return true;
    ReleaseNode(s, kKindLeaf, leaf);
    n3->child[Index3(low)] = nullptr;
    if (--n3->count != 0)
        return true;
    ReleaseNode(s, kKindLevel3, n3);
    n2->child[Index2(low)] = nullptr;
    if (--n2->count != 0)
        return true;
    ReleaseNode(s, kKindLevel2, n2);
    n1->child[Index1(low)] = nullptr;
    // The last child may go in a different shard from the one that booked these bytes. One shard's
    // overhead can then wrap around, and only the unsigned sum over all shards is meaningful.
    if (n1->count.fetch_sub(1, std::memory_order_relaxed) == 1)
        Sub(s.overhead, sizeof(Level1));
    return true;
}

// Creates nothing: a missing node at any level means that no address below it is registered. The
// shard is not const because the root lookup may refresh its cached root.
bool ShardedAllocationRegistry::ContainsLocked(Shard& s, const void* p) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    const Level1* n1 = static_cast<const Level1*>(FindRootCached(s, uint32_t(uint64_t(a) >> 32)));
    if (!n1)
        return false;
    const Level2* n2 = static_cast<const Level2*>(n1->child[Index1(low)]);
    if (!n2)
        return false;
    const Level3* n3 = static_cast<const Level3*>(n2->child[Index2(low)]);
    if (!n3)
        return false;
    const Leaf* leaf = static_cast<const Leaf*>(n3->child[Index3(low)]);
    if (!leaf)
        return false;
    return (leaf->words[WordIndex(low)] >> BitIndex(low)) & 1;
}
