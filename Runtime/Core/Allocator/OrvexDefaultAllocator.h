#pragma once
// The malloc-based general allocator: a small header before each block and an ownership
// registry, so that a block freed under the wrong label still finds its owner.
#include <cstring>

#include "Runtime/Core/Allocator/AllocationRegistry.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Allocator/AllocatorSpinLock.h"

template <class LLAlloc>
class OrvexDefaultAllocator : public BaseAllocator
{
public:
    explicit OrvexDefaultAllocator(const char* name) : BaseAllocator(name) {}
    ~OrvexDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override { return BlockHeader::GetSize(p); }

    size_t GetRegistryRootCount()
    {
        AllocatorSpinLockScope lock(m_Lock);
        return m_Registry.GetRootCount();
    }

private:
    static constexpr size_t kOverhead = 23; // the worst-case alignment slack plus the header
    bool RegisterLocked(void* user);
    void ReportRegistryFailure();
    void ReleaseLocked(void* p);

    AllocatorSpinLock m_Lock;
    AllocationRegistry m_Registry;
    AllocationRegistry::Result m_LastFailure = AllocationRegistry::kRegistered;
};

template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::RegisterLocked(void* user)
{
    AllocationRegistry::Result r = m_Registry.Register(user, m_BookKeepingMemoryUsage);
    m_LastFailure = r;
    return r == AllocationRegistry::kRegistered;
}

template <class LLAlloc>
void OrvexDefaultAllocator<LLAlloc>::ReportRegistryFailure()
{
    // Logged outside the lock: the log allocates, maybe from this allocator.
    if (m_LastFailure == AllocationRegistry::kOutOfRoots)
        LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    else
        LogMessage("Size overflow in allocator.", 0, "", __LINE__, kModeInternalError, 0);
}

template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    size_t systemSize = BlockHeader::SystemSize(size, alignment);
    if (systemSize < size)
        return nullptr;
    void* block = LLAlloc::Malloc(systemSize);
    if (!block)
        return nullptr;
    void* user = BlockHeader::Write(block, size, alignment);
    bool registered;
    {
        AllocatorSpinLockScope lock(m_Lock);
        registered = RegisterLocked(user);
        if (registered)
        {
            m_TotalReservedBytes += size + kOverhead;
            CountAllocation(size, kOverhead);
        }
    }
    if (!registered)
    {
        // An unregistered block could never be freed correctly: refuse it.
        LLAlloc::Free(block);
        ReportRegistryFailure();
        return nullptr;
    }
    return user;
}

template <class LLAlloc>
void OrvexDefaultAllocator<LLAlloc>::ReleaseLocked(void* p)
{
    size_t size = BlockHeader::GetSize(p);
    m_Registry.Unregister(p, m_BookKeepingMemoryUsage);
    m_TotalReservedBytes -= size + kOverhead;
    CountDeallocation(size, kOverhead);
}

template <class LLAlloc>
void OrvexDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (!p)
        return;
    {
        AllocatorSpinLockScope lock(m_Lock);
        ReleaseLocked(p);
    }
    LLAlloc::Free(BlockHeader::SystemBlock(p));
}

// One lock for the ownership test and the release: a free is the hot path.
template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::DeallocateIfOwned(void* p)
{
    {
        AllocatorSpinLockScope lock(m_Lock);
        if (!m_Registry.Contains(p))
            return false;
        ReleaseLocked(p);
    }
    LLAlloc::Free(BlockHeader::SystemBlock(p));
    return true;
}

template <class LLAlloc>
bool OrvexDefaultAllocator<LLAlloc>::OwnsPointer(const void* p)
{
    AllocatorSpinLockScope lock(m_Lock);
    return m_Registry.Contains(p);
}

template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t systemSize = BlockHeader::SystemSize(size, alignment);
    if (systemSize < size)
        return nullptr;
    size_t oldSize = BlockHeader::GetSize(p);
    size_t oldOffset = BlockHeader::UserOffset(p);
    size_t keep = oldSize < size ? oldSize : size;
    if (oldOffset + keep > systemSize)
    {
        // The old alignment padding would not survive a shrinking realloc: move by hand.
        void* fresh = Allocate(size, alignment);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, p, keep);
        Deallocate(p);
        return fresh;
    }

    // Held across the system call so that no other thread can register the old
    // address (reused by malloc) before its bit is cleared here.
    bool registered;
    void* user;
    {
        AllocatorSpinLockScope lock(m_Lock);
        void* block = LLAlloc::Realloc(BlockHeader::SystemBlock(p), systemSize);
        if (!block)
            return nullptr;
        m_Registry.Unregister(p, m_BookKeepingMemoryUsage);
        m_TotalReservedBytes -= oldSize + kOverhead;
        CountDeallocation(oldSize, kOverhead);

        size_t newOffset = BlockHeader::OffsetFor(block, alignment);
        if (newOffset != oldOffset)
            std::memmove(static_cast<char*>(block) + newOffset, static_cast<char*>(block) + oldOffset, keep);
        user = BlockHeader::Write(block, size, alignment);
        registered = RegisterLocked(user);
        if (registered)
        {
            m_TotalReservedBytes += size + kOverhead;
            CountAllocation(size, kOverhead);
        }
        else
        {
            LLAlloc::Free(block);
        }
    }
    if (!registered)
    {
        ReportRegistryFailure();
        return nullptr;
    }
    return user;
}
