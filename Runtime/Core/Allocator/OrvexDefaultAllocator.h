#pragma once
// The malloc-based general allocator: a small header before each block and an ownership
// registry, so that a block freed under the wrong label still finds its owner.
//
// The hot paths take no lock: the registry sets and clears a block's bit with one atomic
// operation, and the used bytes and their peak are kept by UsedBytesCounter in per-thread
// slots, ordered by that same atomic operation. The allocation count, reserved and overhead bytes follow from the registry's
// census (each block costs 23 bytes of reserve and overhead beside its size).
//
// Released blocks of up to 32 KiB are kept per thread and size class (ThreadBlockCache):
// a block requested at alignment 16 comes from the calling thread's list when it has one,
// and a block is taken from the system with room for its whole class, so that it can go
// back to that list. A block with the standard padding (8 bytes) is one of its class; any
// other goes straight back to the system. The statistics count live blocks only.
#include <cstring>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/BlockHeader.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/OwnershipRegistry.h"
#include "Runtime/Core/Allocator/ThreadBlockCache.h"
#include "Runtime/Core/Allocator/UsedBytesCounter.h"
#include "Runtime/Core/Log/LogAssert.h"

template <class LLAlloc>
class OrvexDefaultAllocator : public BaseAllocator
{
public:
    /// rootLimit: the registry's 4 GiB regions before "more than 16GB" is reported.
    explicit OrvexDefaultAllocator(const char* name, size_t rootLimit = OwnershipRegistry::kDefaultRootLimit)
        : BaseAllocator(name), m_Registry(rootLimit, &LLAlloc::Calloc, &LLAlloc::Free), m_Cache(&LLAlloc::Free)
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
    /// Clearing the bit is the ownership test: one atomic operation for both. The common
    /// case (a thread with a slot, a leaf it touched lately, a block for its cache) makes
    /// no call; every other case leaves through one.
    bool DeallocateIfOwned(void* p) override
    {
        if (!p)
            return false;
        uint32_t thread = AllocatorThreadIndex::Peek();
        UsedBytesCounter::Slot* slot = m_Used.ThreadSlot(thread);
        OwnershipRegistry::Word word = m_Registry.CachedWordOf(p);
        if (__builtin_expect(!slot || !word, 0))
            return DeallocateSlow(p);
        UsedBytesCounter::Begin(*slot);
        if (__builtin_expect(!OwnershipRegistry::ClearBit(word, p), 0))
        {
            UsedBytesCounter::End(*slot);
            return false;
        }
        // Only a block of ours has a header to read.
        uint64_t header = BlockHeader::Word(p);
        if (__builtin_expect(!UsedBytesCounter::TryReleased(*slot, size_t(header >> 1)), 0))
            return ReleasedSlow(slot, p, header, word, thread);
        UsedBytesCounter::End(*slot);
        return Recycle(p, header, word, thread);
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
    __attribute__((noinline)) void* AllocateSlow(size_t size, size_t alignment, uint32_t c, void* block);
    __attribute__((noinline)) void* AllocatedSlow(UsedBytesCounter::Slot* slot, size_t size, void* user)
    {
        m_Used.AllocatedSlow(slot, size);
        return user;
    }
    __attribute__((noinline)) bool DeallocateSlow(void* p)
    {
        uint32_t thread = AllocatorThreadIndex::Current();
        uint64_t header;
        OwnershipRegistry::Word word;
        {
            UsedBytesCounter::Update update(m_Used, thread);
            if (!m_Registry.Unregister(p, word))
                return false;
            header = BlockHeader::Word(p);
            update.Released(size_t(header >> 1));
        }
        return Recycle(p, header, word, thread);
    }
    __attribute__((noinline)) bool ReleasedSlow(UsedBytesCounter::Slot* slot, void* p, uint64_t header,
                                                OwnershipRegistry::Word word, uint32_t thread)
    {
        m_Used.ReleasedSlow(slot, size_t(header >> 1));
        return Recycle(p, header, word, thread);
    }
    /// The released block p (its bit cleared, its bytes counted) goes to the thread's
    /// cache when it is one of a class, else to the system.
    bool Recycle(void* p, uint64_t header, OwnershipRegistry::Word word, uint32_t thread)
    {
        uint32_t c = ThreadBlockCache::ClassOf(size_t(header >> 1));
        if (__builtin_expect(c != ThreadBlockCache::kNoClass && BlockHeader::IsStandard(p, header), 1) &&
            m_Cache.TryPush(thread, c, static_cast<char*>(p) - ThreadBlockCache::kLeadBytes, word))
            return true;
        return RecycleSlow(p, header, word, thread, c);
    }
    __attribute__((noinline)) bool RecycleSlow(void* p, uint64_t header, OwnershipRegistry::Word word,
                                               uint32_t thread, uint32_t c)
    {
        void* block = BlockHeader::SystemBlock(p);
        if (c == ThreadBlockCache::kNoClass || !BlockHeader::IsStandard(p, header) ||
            !m_Cache.Push(thread, c, block, word))
            LLAlloc::Free(block);
        return true;
    }

    static constexpr size_t kOverhead = 23; // the worst-case alignment slack plus the header

    OwnershipRegistry m_Registry;
    UsedBytesCounter m_Used;
    ThreadBlockCache m_Cache;
};

// A block of the thread's cache with its registry word at hand is the common case, with
// no call; the rest (a system block, a word from the side registry, a thread with no slot
// yet) is AllocateSlow's.
template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    uint32_t c = ThreadBlockCache::ClassOf(size);
    void* block = nullptr;
    if (__builtin_expect(c != ThreadBlockCache::kNoClass && alignment == 16, 1))
    {
        uint32_t thread = AllocatorThreadIndex::Peek();
        UsedBytesCounter::Slot* slot = m_Used.ThreadSlot(thread);
        void* word = nullptr; // the registry word of the block's last stay, at the same address
        if (__builtin_expect(slot != nullptr, 1) && (block = m_Cache.Pop(thread, c, word)))
        {
            ThreadBlockCache::Unpoison(static_cast<char*>(block) + ThreadBlockCache::kLeadBytes, size);
            if (__builtin_expect(word != nullptr, 1))
            {
                // Cached blocks are the system's (16-byte aligned) with the standard padding.
                void* user = BlockHeader::WriteStandard(block, size);
                UsedBytesCounter::Begin(*slot);
                m_Registry.RegisterAt(static_cast<OwnershipRegistry::Word>(word), user);
                if (__builtin_expect(!UsedBytesCounter::TryAllocated(*slot, size), 0))
                    return AllocatedSlow(slot, size, user);
                UsedBytesCounter::End(*slot);
                return user;
            }
        }
    }
    return AllocateSlow(size, alignment, c, block);
}

template <class LLAlloc>
void* OrvexDefaultAllocator<LLAlloc>::AllocateSlow(size_t size, size_t alignment, uint32_t c, void* block)
{
    uint32_t thread = AllocatorThreadIndex::Current();
    if (!block)
    {
        // Room for the whole class, so that the block can go back to its list.
        size_t systemSize = BlockHeader::SystemSize(c != ThreadBlockCache::kNoClass ? ThreadBlockCache::ClassBytes(c) : size,
                                                    alignment);
        if (systemSize < size || !(block = LLAlloc::Malloc(systemSize)))
            return nullptr;
    }
    void* user = BlockHeader::Write(block, size, alignment);
    OwnershipRegistry::Result r;
    {
        UsedBytesCounter::Update update(m_Used, thread);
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
