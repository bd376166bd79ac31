/*
 * Does the work behind the header's inline paths: a thread whose leaf cache misses walks or grows
 * the tree here, and the leaf it finds is cached so that its next call in the same 8 KiB range
 * stays inline. Growth locks only to claim a root; lower nodes are linked by compare-and-swap.
 * Linked nodes are freed by the destructor alone, which is what lets readers and caches hold them
 * without a lock. Once the roots are used up, blocks of further regions go to the side registry,
 * and a lookup that finds no leaf falls through to it. Roots are never given up, so a region stays
 * on the side it began on.
 */
#include "Runtime/Core/Allocator/OwnershipRegistry.h"

#include <cstddef>
#include <new>

#include "Runtime/Core/Allocator/AllocationRegistryNodes.h"

namespace
{
using AllocationRegistryNodes::Index1;
using AllocationRegistryNodes::Index2;
using AllocationRegistryNodes::Index3;
using AllocationRegistryNodes::WordIndex;

// The layout's node sizes; the count word is kept for them, the census does the counting.
template <int N>
struct Node
{
    size_t spare;
    std::atomic<void*> child[N];
};
typedef Node<128> Level1;
typedef Node<128> Level2;
typedef Node<32> Level3;
struct Leaf
{
    size_t spare;
    std::atomic<uint64_t> words[16]; // 32 bits used per word
};
static_assert(sizeof(Level1) == AllocationRegistry::kLevel1Bytes);
static_assert(sizeof(Level2) == AllocationRegistry::kLevel2Bytes);
static_assert(sizeof(Level3) == AllocationRegistry::kLevel3Bytes);
static_assert(sizeof(Leaf) == AllocationRegistry::kLeafBytes);
// CachedWord steps one 8-byte word past the leaf's start to reach words[0], without seeing this
// type.
static_assert(offsetof(Leaf, words) == sizeof(std::atomic<uint64_t>)); // the inline word lookup

// Registry identities sit above the 35 bits of a 48-bit address's 8 KiB range number.
std::atomic<uint64_t> s_NextIdentity{1};

template <typename T>
T* Get(const std::atomic<void*>& slot)
{
    return static_cast<T*>(slot.load(std::memory_order_acquire));
}
} // namespace

// Identities start at 1 and are shifted by 36, clear of the range number, so no tag is 0, the
// value of an empty cache entry. If the larger root table cannot be had, the inline roots and
// their limit stay in use; a rootLimit below the inline count, such as 2, only lowers the limit.
OwnershipRegistry::OwnershipRegistry(size_t rootLimit, NodeCalloc nodeCalloc, NodeFree nodeFree)
    : m_Identity(s_NextIdentity.fetch_add(1, std::memory_order_relaxed) << 36), m_Calloc(nodeCalloc), m_Free(nodeFree), m_Roots(m_InlineRoots), m_RootLimit(AllocationRegistry::kInlineRoots)
{
    for (Root& r : m_InlineRoots)
        new (&r) Root{{0}, nullptr};
    if (rootLimit > AllocationRegistry::kInlineRoots)
        if (void* roots = m_Calloc(rootLimit, sizeof(Root)))
        {
            m_Roots = static_cast<Root*>(roots);
            for (size_t i = 0; i < rootLimit; i++)
                new (&m_Roots[i]) Root{{0}, nullptr};
            m_RootLimit = rootLimit;
        }
    if (rootLimit < m_RootLimit)
        m_RootLimit = rootLimit;
}

// Frees children before the node that points to them. No other thread may still be using the
// registry. Empty leaf slots are passed on as null, so the NodeFree given must accept null as
// std::free does.
OwnershipRegistry::~OwnershipRegistry()
{
    size_t n = m_RootCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; i++)
    {
        Level1* n1 = static_cast<Level1*>(m_Roots[i].node);
        for (std::atomic<void*>& c2 : n1->child)
            if (Level2* n2 = Get<Level2>(c2))
            {
                for (std::atomic<void*>& c3 : n2->child)
                    if (Level3* n3 = Get<Level3>(c3))
                    {
                        for (std::atomic<void*>& leaf : n3->child)
                            m_Free(leaf.load(std::memory_order_relaxed));
                        m_Free(n3);
                    }
                m_Free(n2);
            }
        m_Free(n1);
    }
    if (m_Roots != m_InlineRoots)
        m_Free(m_Roots);
}

void* OwnershipRegistry::ClaimRoot(uint32_t upper, bool& full)
{
    AllocatorSpinLockScope lock(m_Lock);
    full = false;
    // Another thread may have claimed this region between the caller's unlocked search and the
    // lock; a second root for it would split its blocks over two trees.
    if (void* n = FindRoot(upper))
        return n;
    size_t count = m_RootCount.load(std::memory_order_relaxed);
    if (count >= m_RootLimit)
    {
        // Tells a used-up root table, which sends the caller to the side registry, from a failed
        // node allocation, which also returns null.
        full = true;
        return nullptr;
    }
    void* node = m_Calloc(1, sizeof(Level1));
    if (!node)
        return nullptr;
    m_Roots[count].node = node;
    m_Roots[count].key.store(uint64_t(upper) + 1, std::memory_order_relaxed);
    // Published last: FindRoot reads the count with acquire and looks only at entries below it, so
    // it meets a root with its key and node already in place.
    m_RootCount.store(count + 1, std::memory_order_release);
    return node;
}

// Returns the node in slot, creating it if needed, or null when memory runs out. The zeroed memory
// is already a valid empty node: null children, or no bits set.
void* OwnershipRegistry::Child(std::atomic<void*>& slot, size_t bytes)
{
    void* n = slot.load(std::memory_order_acquire);
    if (n)
        return n;
    void* fresh = m_Calloc(1, bytes);
    if (!fresh)
        return nullptr;
    // On failure the exchange loads the winner's node into n, so both threads go on with the same
    // one. The loser's node was never visible to others and can be freed at once.
    if (slot.compare_exchange_strong(n, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    m_Free(fresh); // another thread linked one first
    return n;
}

// For address 0x7f1234567890 the region is 0x7f12 and the low half 0x34567890, which leads through
// children 26, 21 and 19 to word 12, bit 9 of the leaf.
OwnershipRegistry::Result OwnershipRegistry::RegisterSlow(const void* p)
{
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    uint64_t bit = Bit(a);
    uint32_t upper = uint32_t(a >> 32), low = uint32_t(a);
    Level1* n1 = static_cast<Level1*>(FindRoot(upper));
    if (!n1)
    {
        bool full;
        n1 = static_cast<Level1*>(ClaimRoot(upper, full));
        if (full)
            return RegisterPastTheRoots(p);
        if (!n1)
            return kOutOfNodes;
    }
    Level2* n2 = static_cast<Level2*>(Child(n1->child[Index1(low)], sizeof(Level2)));
    Level3* n3 = n2 ? static_cast<Level3*>(Child(n2->child[Index2(low)], sizeof(Level3))) : nullptr;
    Leaf* leaf = n3 ? static_cast<Leaf*>(Child(n3->child[Index3(low)], sizeof(Leaf))) : nullptr;
    if (!leaf)
        return kOutOfNodes; // nodes already linked stay for later blocks
    CacheLeaf(a, leaf);
    leaf->words[WordIndex(low)].fetch_or(bit, std::memory_order_acq_rel);
    return kRegistered;
}

void* OwnershipRegistry::FindLeaf(const void* p) const
{
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    uint32_t low = uint32_t(a);
    const Level1* n1 = static_cast<const Level1*>(FindRoot(uint32_t(a >> 32)));
    if (!n1)
        return nullptr;
    const Level2* n2 = Get<Level2>(n1->child[Index1(low)]);
    if (!n2)
        return nullptr;
    const Level3* n3 = Get<Level3>(n2->child[Index2(low)]);
    if (!n3)
        return nullptr;
    void* leaf = Get<Leaf>(n3->child[Index3(low)]);
    // A missing leaf is not remembered, because another thread may link one at any moment.
    if (leaf)
        CacheLeaf(a, leaf);
    return leaf;
}

// Null means that the tree has no leaf for p's range, and callers then ask the side registry. A
// word that is found settles the question, whether the bit is set or not.
std::atomic<uint64_t>* OwnershipRegistry::FindWord(const void* p) const
{
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    Leaf* leaf = static_cast<Leaf*>(CachedLeaf(a));
    if (!leaf && !(leaf = static_cast<Leaf*>(FindLeaf(p))))
        return nullptr;
    return &leaf->words[WordIndex(uint32_t(a))];
}

bool OwnershipRegistry::UnregisterSlow(const void* p, Word& word)
{
    uint64_t bit = Bit(reinterpret_cast<uintptr_t>(p));
    if ((word = FindWord(p)))
        return word->fetch_and(~bit, std::memory_order_acq_rel) & bit;
    return UnregisterPastTheRoots(p);
}

bool OwnershipRegistry::ContainsSlow(const void* p) const
{
    uint64_t bit = Bit(reinterpret_cast<uintptr_t>(p));
    if (std::atomic<uint64_t>* word = FindWord(p))
        return word->load(std::memory_order_acquire) & bit;
    return ContainsPastTheRoots(p);
}

// ---- regions past the roots -------------------------------------------------------------
OwnershipRegistry::Result OwnershipRegistry::RegisterPastTheRoots(const void* p)
{
    AllocatorSpinLockScope lock(m_Lock);
    size_t regions = m_Past.GetRootCount();
    // A block already present is not counted again, which keeps m_PastBlocks equal to the blocks
    // the side registry holds.
    if (m_Past.Contains(p))
        return kRegistered;
    // The side registry's other failures, running out of its own roots included, are reported as
    // kOutOfNodes too, so the caller refuses the block.
    if (m_Past.Register(p, m_PastOverhead) != AllocationRegistry::kRegistered)
        return kOutOfNodes;
    m_PastBlocks.fetch_add(1, std::memory_order_release);
    // The count taken before registering shows whether this block opened a region: going from 0 to
    // 1 gives kRegisteredPastTheRoots, and a second block there gives kRegistered.
    return m_Past.GetRootCount() > regions ? kRegisteredPastTheRoots : kRegistered;
}

bool OwnershipRegistry::UnregisterPastTheRoots(const void* p)
{
    // While the side registry is empty, a pointer the tree does not know is turned away without
    // taking the lock.
    if (m_PastBlocks.load(std::memory_order_acquire) == 0)
        return false;
    AllocatorSpinLockScope lock(m_Lock);
    if (!m_Past.Contains(p))
        return false;
    m_Past.Unregister(p, m_PastOverhead);
    m_PastBlocks.fetch_sub(1, std::memory_order_release);
    return true;
}

bool OwnershipRegistry::ContainsPastTheRoots(const void* p) const
{
    if (m_PastBlocks.load(std::memory_order_acquire) == 0)
        return false;
    AllocatorSpinLockScope lock(m_Lock);
    return m_Past.Contains(p);
}

size_t OwnershipRegistry::GetRegionsPastTheRoots() const
{
    AllocatorSpinLockScope lock(m_Lock);
    return m_Past.GetRootCount();
}

// ---- census -------------------------------------------------------------------------------
OwnershipRegistry::Census OwnershipRegistry::TakeCensus() const
{
    // A node's bytes are added only when something below it holds a set bit. With 8-byte pointers
    // a single live block gives 136 + 264 + 1032 + 1032 = 2464 node bytes; a second block in the
    // same leaf raises the block count to 2 and leaves the bytes alone.
    Census c{0, 0};
    size_t n = m_RootCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; i++)
    {
        size_t bytes1 = 0;
        for (const std::atomic<void*>& c2 : static_cast<const Level1*>(m_Roots[i].node)->child)
        {
            const Level2* n2 = Get<Level2>(c2);
            if (!n2)
                continue;
            size_t bytes2 = 0;
            for (const std::atomic<void*>& c3 : n2->child)
            {
                const Level3* n3 = Get<Level3>(c3);
                if (!n3)
                    continue;
                size_t bytes3 = 0;
                for (const std::atomic<void*>& cl : n3->child)
                {
                    const Leaf* leaf = Get<Leaf>(cl);
                    if (!leaf)
                        continue;
                    size_t bits = 0;
                    for (const std::atomic<uint64_t>& w : leaf->words)
                        bits += size_t(__builtin_popcountll(w.load(std::memory_order_relaxed)));
                    if (bits)
                    {
                        c.blocks += bits;
                        bytes3 += sizeof(Leaf);
                    }
                }
                if (bytes3)
                    bytes2 += bytes3 + sizeof(Level3);
            }
            if (bytes2)
                bytes1 += bytes2 + sizeof(Level2);
        }
        if (bytes1)
            c.nodeBytes += bytes1 + sizeof(Level1);
    }
    // m_PastOverhead is a plain integer that changes under this lock, so it must be read under it
    // as well.
    AllocatorSpinLockScope lock(m_Lock);
    c.blocks += m_PastBlocks.load(std::memory_order_relaxed);
    c.nodeBytes += m_PastOverhead;
    return c;
}
