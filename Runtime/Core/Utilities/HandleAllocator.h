#pragma once
// Versioned handles: index in bits 0..23, version in bits 24..31. A freed index is handed
// out again with the next version, so stale handles stop being valid. Entry 0 is reserved,
// so handle 0 is never valid. Not thread-safe.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"

class HandleAllocator
{
public:
    typedef uint32_t Handle;
    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr uint32_t kVersionShift = 24;
    /// The largest index; allocation fails (returns 0) past it.
    static constexpr uint32_t kMaxIndex = kIndexMask - 1;

    explicit HandleAllocator(MemLabelIdentifier label = kMemUtility);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    /// index | version << 24; 0 when every index is in use.
    Handle Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    /// Takes a handle or a bare index; indices out of range or not in use are ignored.
    void Free(uint32_t handleOrIndex);
    bool IsValid(Handle handle) const;
    /// Frees every index in use, from 1 upward.
    void FreeAll();
    /// Releases the entry array. The allocator starts over on the next Allocate.
    void Clear();

    static uint32_t GetIndex(Handle handle) { return handle & kIndexMask; }
    static uint32_t GetVersion(Handle handle) { return handle >> kVersionShift; }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }

private:
    // Label chosen at run time, so the storage goes through the labelled allocator by hand.
    struct LabelledAllocator
    {
        typedef uint32_t value_type;
        MemLabelIdentifier label;
        explicit LabelledAllocator(MemLabelIdentifier l) : label(l) {}
        template <typename U>
        struct rebind
        {
            typedef LabelledAllocator other;
        };
        uint32_t* allocate(size_t n)
        {
            return static_cast<uint32_t*>(MallocWithLabel(n * sizeof(uint32_t), 16, label, 0, "", __LINE__));
        }
        void deallocate(uint32_t* p, size_t) noexcept { FreeWithLabelNoThrow(p, label); }
        bool operator==(const LabelledAllocator& o) const { return label == o.label; }
        bool operator!=(const LabelledAllocator& o) const { return label != o.label; }
    };

    void InitReservedEntry();

    std::vector<uint32_t, LabelledAllocator> m_Entries;
    uint32_t m_FreeListHead = 1;
};
