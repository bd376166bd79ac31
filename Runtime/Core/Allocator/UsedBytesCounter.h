#pragma once
// Used bytes and their true peak for an allocator that many threads use at once, without a
// shared counter or a lock on the hot path.
//
// The peak is split: peak = used + the credit held in per-thread slots. A release adds its
// size to the releasing thread's credit; an allocation that finds enough credit in its own
// slot takes it there, so it cannot raise the peak. Only an allocation without enough
// credit takes the lock, gathers credit from the other slots and raises the peak by what is
// still missing when all of them are empty.
//
// A slot is written by its own thread with plain stores. To take credit from a slot, the
// gatherer claims it and waits for its owner to be outside its update; an owner announces
// its update before a full-barrier atomic operation of the allocator (the registry's bit)
// and looks at its slot's claim after it, so either the owner sees the claim and queues
// on the lock, or the gatherer sees the owner and waits (the two sides of Dekker's
// protocol). Moving credit between slots leaves the peak alone; before it raises the
// peak, the gatherer claims every slot at once, so the credit it finds lacking is a true
// snapshot and the peak the exact maximum.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Runtime/Core/Allocator/AllocatorSpinLock.h"
#include "Runtime/Core/Allocator/AllocatorThreadIndex.h"

class UsedBytesCounter
{
    struct alignas(64) Slot
    {
        std::atomic<uint64_t> credit{0};
        std::atomic<uint32_t> updating{0};
        std::atomic<uint32_t> claimed{0};
    };

public:
    UsedBytesCounter()
    {
        // The allocators live in the manager's small static arena: the slots come from the system.
        if (void* slots = std::aligned_alloc(alignof(Slot), sizeof(Slot) * (kThreadSlots + 1)))
        {
            m_Slots = static_cast<Slot*>(slots);
            for (uint32_t i = 0; i <= kThreadSlots; i++)
                new (&m_Slots[i]) Slot();
        }
    }
    ~UsedBytesCounter() { std::free(m_Slots); }
    UsedBytesCounter(const UsedBytesCounter&) = delete;
    UsedBytesCounter& operator=(const UsedBytesCounter&) = delete;

    /// One allocation or release on the calling thread. Construct it, then run a
    /// full-barrier atomic operation (the registry's), then call Allocated or Released
    /// once; nothing in between may allocate.
    class Update
    {
    public:
        explicit Update(UsedBytesCounter& c) : Update(c, AllocatorThreadIndex::Current()) {}
        /// thread: the caller's AllocatorThreadIndex, when it has it at hand.
        Update(UsedBytesCounter& c, uint32_t index) : m_Counter(c)
        {
            m_Slot = (index < kThreadSlots && c.m_Slots) ? &c.m_Slots[index] : nullptr;
            if (m_Slot)
                m_Slot->updating.store(1, std::memory_order_relaxed);
        }
        ~Update()
        {
            if (m_Slot)
                m_Slot->updating.store(0, std::memory_order_release);
        }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

        __attribute__((always_inline)) void Allocated(size_t size)
        {
            if (m_Slot && !ClaimedAfterBarrier())
            {
                uint64_t credit = m_Slot->credit.load(std::memory_order_relaxed);
                if (credit >= size)
                {
                    m_Slot->credit.store(credit - size, std::memory_order_relaxed);
                    return;
                }
            }
            AllocatedLocked(size);
        }
        __attribute__((always_inline)) void Released(size_t size)
        {
            if (m_Slot && !ClaimedAfterBarrier())
            {
                m_Slot->credit.store(m_Slot->credit.load(std::memory_order_relaxed) + size,
                                     std::memory_order_relaxed);
                return;
            }
            ReleasedLocked(size);
        }

    private:
        bool ClaimedAfterBarrier() const
        {
#if !defined(__x86_64__) && !defined(__i386__)
            // Elsewhere an atomic read-modify-write is not a full barrier by itself.
            std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
            return m_Slot->claimed.load(std::memory_order_acquire);
        }
        __attribute__((noinline)) void AllocatedLocked(size_t size)
        {
            Slot* mine = LeaveForLock();
            AllocatorSpinLockScope lock(m_Counter.m_Lock);
            // Sent here by a claim on its slot, with credit enough of its own.
            uint64_t credit = mine->credit.load(std::memory_order_relaxed);
            if (credit >= size)
                mine->credit.store(credit - size, std::memory_order_relaxed);
            else
                m_Counter.GatherLocked(*mine, size);
        }
        __attribute__((noinline)) void ReleasedLocked(size_t size)
        {
            Slot* mine = LeaveForLock();
            AllocatorSpinLockScope lock(m_Counter.m_Lock);
            mine->credit.store(mine->credit.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        }
        /// The slot to update under the lock: the thread's own, or the shared one.
        Slot* LeaveForLock()
        {
            Slot* mine = m_Slot ? m_Slot : m_Counter.SharedSlot();
            if (m_Slot)
                m_Slot->updating.store(0, std::memory_order_release);
            m_Slot = nullptr;
            return mine;
        }

        UsedBytesCounter& m_Counter;
        Slot* m_Slot;
    };

    size_t GetPeak() const { return m_Peak.load(std::memory_order_acquire); }
    /// Exact while no other thread allocates or releases.
    size_t GetUsed() const
    {
        uint64_t credit = m_OwnSlot.credit.load(std::memory_order_acquire);
        if (m_Slots)
            for (uint32_t i = 0; i <= kThreadSlots; i++)
                credit += m_Slots[i].credit.load(std::memory_order_acquire);
        size_t peak = GetPeak();
        return credit < peak ? size_t(peak - credit) : 0;
    }

private:
    static constexpr uint32_t kThreadSlots = AllocatorThreadIndex::kCount;

    Slot* SharedSlot() { return m_Slots ? &m_Slots[kThreadSlots] : &m_OwnSlot; }

    static void Claim(Slot& s)
    {
        s.claimed.store(1, std::memory_order_seq_cst);
        while (s.updating.load(std::memory_order_acquire))
            __builtin_ia32_pause();
    }
    static void Unclaim(Slot& s) { s.claimed.store(0, std::memory_order_release); }
    static uint64_t TakeFrom(Slot& s, uint64_t most)
    {
        uint64_t c = s.credit.load(std::memory_order_relaxed);
        uint64_t take = c < most ? c : most;
        s.credit.store(c - take, std::memory_order_relaxed);
        return take;
    }

    // Takes only what is missing, one slot at a time; only when that is not enough are all
    // slots claimed together, to see whether used bytes really reach a new maximum.
    void GatherLocked(Slot& mine, size_t size)
    {
        uint64_t credit = TakeFrom(mine, ~uint64_t(0));
        // Threads take the lowest free index: the slots in use are the first few and the shared one.
        const uint32_t used = AllocatorThreadIndex::HighWater();
        auto slotAt = [&](uint32_t n) -> Slot& { return m_Slots[n < used ? n : kThreadSlots]; };
        if (m_Slots)
        {
            for (uint32_t n = 0; n <= used && credit < size; n++)
            {
                Slot& s = slotAt(n);
                if (&s == &mine || s.credit.load(std::memory_order_relaxed) == 0)
                    continue;
                Claim(s);
                credit += TakeFrom(s, size - credit);
                Unclaim(s);
            }
            if (credit < size)
            {
                for (uint32_t n = 0; n <= used; n++)
                    if (&slotAt(n) != &mine)
                        Claim(slotAt(n));
                for (uint32_t n = 0; n <= used && credit < size; n++)
                    if (&slotAt(n) != &mine)
                        credit += TakeFrom(slotAt(n), size - credit);
            }
        }
        if (credit < size)
        {
            // Every slot is empty: used bytes reach a new maximum.
            m_Peak.store(m_Peak.load(std::memory_order_relaxed) + (size - credit), std::memory_order_release);
            credit = size;
        }
        mine.credit.store(credit - size, std::memory_order_relaxed);
        if (m_Slots)
            for (uint32_t n = 0; n <= used; n++)
                if (slotAt(n).claimed.load(std::memory_order_relaxed))
                    Unclaim(slotAt(n));
    }

    Slot m_OwnSlot; // the shared slot when the system had no memory for the slots
    Slot* m_Slots = nullptr;
    alignas(64) std::atomic<size_t> m_Peak{0};
    AllocatorSpinLock m_Lock;
};
