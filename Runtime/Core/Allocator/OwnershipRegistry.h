#pragma once
// The ownership registry of the default and the new/delete allocators: one bit per
// 16-byte granule of the address space for every live block, so that "is this one of
// mine" is answered without walking lists, from any thread, without a lock.
//
// Each 4 GiB region (upper 32 address bits) has a root; under it a three-level tree on the
// lower 32 bits (bits 31..25, 24..18, 17..13) ends in a leaf of 16 words (bits 12..9 pick
// the word, bits 8..4 the bit). Registering and releasing are one atomic or/and on the
// leaf word. Nodes are created on first use by compare-and-swap and stay linked while the
// registry lives, so a reader never meets a node that is being freed; an emptied node
// counts as released (its bytes leave the overhead) and serves its range again when
// blocks come back there. Counts and node bytes are taken by a census of the tree.
//
// Five roots; a block in a sixth region is still served, from a locked side registry,
// and the caller is told so that it can report the region.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/AllocatorSpinLock.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_SANITIZER_HEAP 1
#endif
#endif

class OwnershipRegistry
{
public:
    typedef void* (*NodeCalloc)(size_t count, size_t size);
    typedef void (*NodeFree)(void* p);

    enum Result
    {
        kRegistered,
        kRegisteredPastTheRoots, ///< registered; the first block seen in a region past the roots
        kOutOfNodes,             ///< no memory for a node: nothing registered
    };

#ifdef ORVEX_SANITIZER_HEAP
    // The sanitizers' heaps give every size class a region of its own.
    static constexpr size_t kDefaultRootLimit = 4096;
#else
    static constexpr size_t kDefaultRootLimit = AllocationRegistry::kInlineRoots;
#endif

    explicit OwnershipRegistry(size_t rootLimit = kDefaultRootLimit, NodeCalloc nodeCalloc = &std::calloc,
                               NodeFree nodeFree = &std::free);
    ~OwnershipRegistry();
    OwnershipRegistry(const OwnershipRegistry&) = delete;
    OwnershipRegistry& operator=(const OwnershipRegistry&) = delete;

    // The leaf a thread touched last in a range answers inline; the rest walks the tree.
    Result Register(const void* p)
    {
        uint64_t a = reinterpret_cast<uintptr_t>(p);
        if (std::atomic<uint64_t>* word = CachedWord(a))
        {
            word->fetch_or(Bit(a), std::memory_order_acq_rel);
            return kRegistered;
        }
        return RegisterSlow(p);
    }
    /// The tree word that holds a block's bit. It stays valid while the registry lives, so a
    /// block that comes back at the same address registers through it without a lookup.
    typedef std::atomic<uint64_t>* Word;
    /// Clears the bit of p: true when it was set (the caller owned p and now releases it).
    bool Unregister(const void* p)
    {
        Word word;
        return Unregister(p, word);
    }
    /// Unregister, handing back the word that held the bit (null for the side registry).
    bool Unregister(const void* p, Word& word)
    {
        if ((word = CachedWordOf(p)))
            return ClearBit(word, p);
        return UnregisterSlow(p, word);
    }
    /// The word of p's bit when the calling thread's leaf cache knows it, else null.
    Word CachedWordOf(const void* p) const { return CachedWord(reinterpret_cast<uintptr_t>(p)); }
    /// Clears p's bit in its word: true when it was set.
    static bool ClearBit(Word word, const void* p)
    {
        uint64_t bit = Bit(reinterpret_cast<uintptr_t>(p));
        return word->fetch_and(~bit, std::memory_order_acq_rel) & bit;
    }
    /// Register through the word an earlier Unregister of the same address handed back.
    void RegisterAt(Word word, const void* p)
    {
        word->fetch_or(Bit(reinterpret_cast<uintptr_t>(p)), std::memory_order_acq_rel);
    }
    bool Contains(const void* p) const
    {
        uint64_t a = reinterpret_cast<uintptr_t>(p);
        if (std::atomic<uint64_t>* word = CachedWord(a))
            return word->load(std::memory_order_acquire) & Bit(a);
        return ContainsSlow(p);
    }

    struct Census
    {
        size_t blocks;    ///< set bits
        size_t nodeBytes; ///< bytes of the nodes that hold at least one set bit
    };
    /// Exact while no other thread changes the registry.
    Census TakeCensus() const;
    /// Roots in use, and regions past them.
    size_t GetRootCount() const { return m_RootCount.load(std::memory_order_acquire); }
    size_t GetRegionsPastTheRoots() const;

private:
    struct Root
    {
        std::atomic<uint64_t> key; // upper word + 1
        void* node;
    };
    void* FindRoot(uint32_t upper) const
    {
        uint64_t key = uint64_t(upper) + 1;
        size_t n = m_RootCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < n; i++)
            if (m_Roots[i].key.load(std::memory_order_relaxed) == key)
                return m_Roots[i].node;
        return nullptr;
    }
    void* ClaimRoot(uint32_t upper, bool& full);
    void* Child(std::atomic<void*>& slot, size_t bytes);
    // The leaves a thread touched last, by registry and 8 KiB range: nodes stay linked
    // while their registry lives and identities are never reused, so an entry can only
    // be stale by naming a registry that is gone, and then it never matches again.
    struct LeafCacheEntry
    {
        uint64_t tag;
        void* leaf;
    };
    static constexpr uint32_t kLeafCacheSize = 64;
    static inline thread_local LeafCacheEntry t_LeafCache[kLeafCacheSize] = {};
    uint64_t LeafTag(uint64_t a) const { return (a >> 13) ^ m_Identity; }
    static uint32_t LeafCacheIndex(uint64_t a) { return uint32_t(a >> 13) & (kLeafCacheSize - 1); }
    void* CachedLeaf(uint64_t a) const
    {
        const LeafCacheEntry& e = t_LeafCache[LeafCacheIndex(a)];
        return e.tag == LeafTag(a) ? e.leaf : nullptr;
    }
    // A leaf: a count word, then 16 words of which bits 12..9 pick one, bits 8..4 the bit.
    // Only a found leaf is cached, and an empty entry's tag 0 matches no address (the
    // identity's bits lie above every range number), so a matching tag has a leaf.
    std::atomic<uint64_t>* CachedWord(uint64_t a) const
    {
        const LeafCacheEntry& e = t_LeafCache[LeafCacheIndex(a)];
        if (e.tag != LeafTag(a))
            return nullptr;
        return static_cast<std::atomic<uint64_t>*>(e.leaf) + 1 + ((a >> 9) & 15);
    }
    static uint64_t Bit(uint64_t a) { return uint64_t(1) << ((a >> 4) & 31); }
    Result RegisterSlow(const void* p);
    bool UnregisterSlow(const void* p, Word& word);
    bool ContainsSlow(const void* p) const;
    void CacheLeaf(uint64_t a, void* leaf) const { t_LeafCache[LeafCacheIndex(a)] = {LeafTag(a), leaf}; }
    void* FindLeaf(const void* p) const;
    std::atomic<uint64_t>* FindWord(const void* p) const;
    Result RegisterPastTheRoots(const void* p);
    bool UnregisterPastTheRoots(const void* p);
    bool ContainsPastTheRoots(const void* p) const;

    uint64_t m_Identity; // unique per registry, in the bits above any 8 KiB range number
    NodeCalloc m_Calloc;
    NodeFree m_Free;
    Root* m_Roots;
    size_t m_RootLimit;
    std::atomic<size_t> m_RootCount{0};
    Root m_InlineRoots[AllocationRegistry::kInlineRoots];
    mutable AllocatorSpinLock m_Lock; // root claims and the side registry
    AllocationRegistry m_Past;        // regions past the roots, under m_Lock
    size_t m_PastOverhead = 0;
    std::atomic<size_t> m_PastBlocks{0};
};
