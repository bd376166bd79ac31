#pragma once
// The allocator behind plain new/delete: the system heap as it is, no header.
//
// The system's block-size query (malloc_usable_size on glibc) is undefined for a pointer
// the system heap did not hand out, so it cannot answer "is this mine". Ownership is kept
// in the same registry the default allocator uses; the size query is asked only for
// blocks the registry knows. The registry is sharded by address like the default
// allocator's, so threads allocating in their own heaps do not meet on one lock.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/ShardedAllocationRegistry.h"

class NewDeleteLabelAllocator : public BaseAllocator
{
public:
    explicit NewDeleteLabelAllocator(const char* name) : BaseAllocator(name) {}
    ~NewDeleteLabelAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    /// The registry's node bytes.
    size_t GetOverheadBytes() const override;

private:
    bool Register(void* p);

    ShardedAllocationRegistry m_Registry;
};
