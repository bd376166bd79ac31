/*
 * Forwards each allocator call to the instance that the calling thread has in its thread-local
 * slot. AttachThread fills that slot and also enters the instance in a table guarded by a mutex;
 * DetachThread undoes both and destroys the instance. The allocation path reads only the slot,
 * while the byte totals walk the table to cover all listed threads. A thread that is not attached
 * gets null, zero or false.
 */
#pragma once
// Gives every attached thread its own allocator (a StackAllocator for TempAlloc) through
// thread-local storage, so temporary allocations need no lock. Only one instance may
// exist: the thread-local slot is shared by all instances of a kind.
#include <atomic>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/ThreadAllocatorSlot.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"

template <class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    // Limits only the table: a thread attached when all 128 entries are taken can still allocate,
    // but its bytes are missing from the totals.
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name) : BaseAllocator(name)
    {
        // fetch_add returns the previous count, so anything but 0 means another instance is alive.
        // The error is logged and construction goes on.
        if (s_InstanceCount.fetch_add(1) != 0)
            LogMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "",
                       __LINE__, kError, 0);
    }
    ~TLSAllocator() override { s_InstanceCount.fetch_sub(1); }

    void* Allocate(size_t size, size_t alignment) override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        return a ? a->Allocate(size, alignment) : nullptr;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        return a ? a->Reallocate(p, size, alignment) : nullptr;
    }
    // The pointer goes to the calling thread's allocator, not to the one that issued it, so a
    // block must be released on the thread that took it.
    void Deallocate(void* p) override
    {
        if (UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current)
            a->Deallocate(p);
    }
    bool DeallocateIfOwned(void* p) override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        return a && a->DeallocateIfOwned(p);
    }
    bool OwnsPointer(const void* p) override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        return a && a->OwnsPointer(p);
    }
    size_t GetAllocationSize(const void* p) override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        return a ? a->GetAllocationSize(p) : 0;
    }
    bool IsUsableOnThread() override { return ThreadAllocatorSlot<UnderlyingAllocator>::s_Current != nullptr; }

    size_t GetUsedBytes() const override { return Sum(&BaseAllocator::GetUsedBytes); }
    size_t GetReservedBytes() const override { return Sum(&BaseAllocator::GetReservedBytes); }
    size_t GetOverheadBytes() const override { return Sum(&BaseAllocator::GetOverheadBytes); }

    // Hands ownership of the allocator to this object. It must really be an UnderlyingAllocator,
    // since the static_cast checks nothing, and the thread should have none yet because the slot
    // is simply overwritten.
    void AttachThread(BaseAllocator* threadAllocator) override
    {
        ThreadAllocatorSlot<UnderlyingAllocator>::s_Current = static_cast<UnderlyingAllocator*>(threadAllocator);
        AutoLock lock(m_TableMutex);
        for (BaseAllocator*& slot : m_Threads)
            if (!slot)
            {
                slot = threadAllocator;
                break;
            }
    }
    void DetachThread() override
    {
        UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current;
        if (!a)
            return;
        ThreadAllocatorSlot<UnderlyingAllocator>::s_Current = nullptr;
        {
            // The entry leaves the table before the allocator is destroyed, so Sum, which holds
            // the same mutex, cannot call into a dead object.
            AutoLock lock(m_TableMutex);
            for (BaseAllocator*& slot : m_Threads)
                if (slot == a)
                    slot = nullptr;
        }
        // Destructor and release are separate steps, so the allocator must have been constructed
        // in place in kMemManager memory.
        a->~UnderlyingAllocator();
        FreeWithLabel(a, kMemManager);
    }
    // Reaches the calling thread's allocator only; other threads have to make this call
    // themselves.
    void PerFrameUpdate() override
    {
        if (UnderlyingAllocator* a = ThreadAllocatorSlot<UnderlyingAllocator>::s_Current)
            a->PerFrameUpdate();
    }

    /// The calling thread's allocator, or null when the thread never attached.
    UnderlyingAllocator* GetThreadAllocator() const { return ThreadAllocatorSlot<UnderlyingAllocator>::s_Current; }

private:
    // The getters are virtual, so the call through the member pointer runs each allocator's own
    // override.
    size_t Sum(size_t (BaseAllocator::*get)() const) const
    {
        AutoLock lock(m_TableMutex);
        size_t total = 0;
        for (BaseAllocator* a : m_Threads)
            if (a)
                total += (a->*get)();
        return total;
    }

    static std::atomic<int> s_InstanceCount;
    mutable Mutex m_TableMutex;
    BaseAllocator* m_Threads[kMaxThreads] = {};
};

// As a static member of a template it may be defined in a header, and each UnderlyingAllocator
// type gets its own count.
template <class UnderlyingAllocator>
std::atomic<int> TLSAllocator<UnderlyingAllocator>::s_InstanceCount{0};
