#pragma once
// The malloc-based general allocator: a small header before each block and an ownership
// registry, so that a block freed under the wrong label still finds its owner.
//
// The hot paths take no lock: the registry sets and clears a block's bit with one atomic
// operation, and the used bytes and their peak are kept by UsedBytesCounter in per-thread
// slots, ordered by that same atomic operation. The allocation count, reserved and overhead bytes follow from the registry's
// census (each block costs 23 bytes of reserve and overhead beside its size).
#include <cstring>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/OwnershipRegistry.h"
#include "Runtime/Core/Allocator/UsedBytesCounter.h"
#include "Runtime/Core/Log/LogAssert.h"

template <class LLAlloc>
class OrvexDefaultAllocator : public BaseAllocator
{
public:
    /// rootLimit: the registry's 4 GiB regions before "more than 16GB" is reported.
    explicit OrvexDefaultAllocator(const char* name, size_t rootLimit = OwnershipRegistry::kDefaultRootLimit)
        : BaseAllocator(name), m_Registry(rootLimit, &LLAlloc::Calloc, &LLAlloc::Free)
    {
    }
    ~OrvexDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    /// Moves the block to a fresh one: the old block stays valid and registered until the
    /// new one is registered, so a failure leaves it untouched.
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        if (!p)
            return Allocate(size, alignment);
        size_t oldSize = BlockHeader::GetSize(p);
        return MoveToFreshBlock(p, oldSize < size ? oldSize : size, size, alignment);
    }
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    /// Clearing the bit is the ownership test: one atomic operation for both.
    bool DeallocateIfOwned(void* p) override
    {
        if (!p)
            return false;
        {
            UsedBytesCounter::Update update(m_Used);
            if (!m_Registry.Unregister(p))
                return false;
            update.Released(BlockHeader::GetSize(p));
        }
        LLAlloc::Free(BlockHeader::SystemBlock(p));
        return true;
    }
    bool OwnsPointer(const void* p) override { return p && m_Registry.Contains(p); }
    size_t GetAllocationSize(const void* p) override { return BlockHeader::GetSize(p); }

    size_t GetUsedBytes() const override { return m_Used.GetUsed(); }
    size_t GetPeakUsedBytes() const override { return m_Used.GetPeak(); }
    size_t GetReservedBytes() const override { return GetUsedBytes() + kOverhead * GetAllocationCount(); }
    size_t GetOverheadBytes() const override
    {
        OwnershipRegistry::Census c = m_Registry.TakeCensus();
        return kOverhead * c.blocks + c.nodeBytes;
    }
    uint32_t GetAllocationCount() const override { return uint32_t(m_Registry.TakeCensus().blocks); }

    size_t GetRegistryRootCount() const { return m_Registry.GetRootCount(); }

private:
    static constexpr size_t kOverhead = 23; // the worst-case alignment slack plus the header

    OwnershipRegistry m_Registry;
    UsedBytesCounter m_Used;
};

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
    OwnershipRegistry::Result r;
    {
        UsedBytesCounter::Update update(m_Used);
        r = m_Registry.Register(user);
        if (__builtin_expect(r == OwnershipRegistry::kRegistered, 1))
        {
            update.Allocated(size);
            return user;
        }
        if (r == OwnershipRegistry::kRegisteredPastTheRoots)
            update.Allocated(size);
    }
    if (r == OwnershipRegistry::kOutOfNodes)
    {
        // An unregistered block could never be freed correctly: refuse it.
        LLAlloc::Free(block);
        return nullptr;
    }
    // Logged once per region; the log may allocate, from this allocator too.
    LogMessage("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kError, 0);
    return user;
}
