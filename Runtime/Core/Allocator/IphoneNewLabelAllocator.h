#pragma once
// The allocator behind plain new/delete: the system heap as it is, no header, no statistics.
//
// The system's block-size query (malloc_usable_size on glibc) is undefined for a pointer
// the system heap did not hand out, so it cannot answer "is this mine". Ownership is kept
// in the ownership registry the default allocator uses; the size query is asked only for
// blocks the registry knows.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/OwnershipRegistry.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}
    ~IphoneNewLabelAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    /// A fresh block, the old one's bytes copied over, the old one released; a block that
    /// already holds size at that alignment stays. A failure leaves the old block untouched.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override { return p && m_Registry.Contains(p); }
    size_t GetAllocationSize(const void* p) override;
    /// The registry's node bytes.
    size_t GetOverheadBytes() const override { return m_Registry.TakeCensus().nodeBytes; }

private:
    OwnershipRegistry m_Registry;
};
