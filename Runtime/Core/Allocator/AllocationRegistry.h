#pragma once
// One bit per 16-byte granule of the address space for every live block: answers
// "is this one of mine" without walking lists. Not locked: the owner holds its mutex.
//
// Each 4 GiB region (upper 32 address bits) has a root; under it a three-level tree on
// the lower 32 bits (bits 31..25, 24..18, 17..13) ends in a leaf of 16 32-bit words
// (bits 12..9 pick the word, bits 8..4 the bit). Nodes count their non-empty children
// and are freed when the count falls to 0.
//
// The classic layout allows five roots. A 64-bit Linux process (and the sanitizer heaps)
// spread blocks over many more 4 GiB regions, so the root table grows from the system;
// only a table that cannot grow refuses the block.
#include <cstddef>
#include <cstdint>

class AllocationRegistry
{
public:
    enum Result
    {
        kRegistered,
        kOutOfRoots, ///< the root table could not grow
        kOutOfNodes, ///< a tree node could not be allocated
    };

    static constexpr size_t kInlineRoots = 5;

    AllocationRegistry() = default;
    ~AllocationRegistry();
    AllocationRegistry(const AllocationRegistry&) = delete;
    AllocationRegistry& operator=(const AllocationRegistry&) = delete;

    /// Sets the bit of p; node bytes created are added to overhead.
    Result Register(const void* p, size_t& overhead);
    /// Clears the bit of p; node bytes freed are subtracted from overhead.
    void Unregister(const void* p, size_t& overhead);
    bool Contains(const void* p) const;
    size_t GetRootCount() const { return m_RootCount; }

    /// Node sizes in bytes (counted into the owner's overhead).
    static constexpr size_t kLevel1Bytes = 129 * sizeof(void*);
    static constexpr size_t kLevel2Bytes = 129 * sizeof(void*);
    static constexpr size_t kLevel3Bytes = 33 * sizeof(void*);
    static constexpr size_t kLeafBytes = 17 * sizeof(void*);

private:
    struct Root
    {
        uint32_t upper;
        void* node;
    };
    Root* FindRoot(uint32_t upper) const;
    Root* FindOrAddRoot(uint32_t upper, Result& result);

    Root m_InlineRoots[kInlineRoots] = {};
    Root* m_Roots = m_InlineRoots; ///< sorted by upper word
    size_t m_RootCount = 0;
    size_t m_RootCapacity = kInlineRoots;
};
