#pragma once
// Used bytes and their true peak for an allocator that many threads use at once, without a
// shared counter or a lock on the hot path.
//
// The peak is split: peak = used + the credit held in per-thread slots. A release adds its
// size to the releasing thread's credit; an allocation that finds enough credit in its own
// slot takes it there, so it cannot raise the peak. Only an allocation without enough
// credit gathers credit from the other slots, and raises the peak by what is still missing
// when all of them are empty.
//
// A slot is written by its own thread with plain stores while nobody holds its claim. Any
// thread that touches a slot other than through that fast path (a gatherer taking credit
// from it, or its owner on the slow path) first takes the slot's claim by compare-and-swap
// and waits for the owner to be outside its fast-path update. An owner announces its update
// before a full-barrier atomic operation of the allocator (the registry's bit) and looks
// at the claim after it, so either the owner sees the claim and takes the slow path, or the
// claimer sees the owner and waits (the two sides of Dekker's protocol). Gatherers take
// credit one slot at a time and skip slots claimed by others, with no lock; moving credit
// leaves the peak alone. Only to raise the peak does a gatherer take the lock and claim
// every slot at once, so the credit it finds lacking is a true snapshot and the peak the
// exact maximum. The wait for a slot's owner is then the one wait on another thread's
// fast path; gathering passes over a busy slot instead.
//
// No thread waits for a claim while it holds one, except the one holder of the lock, and
// every other claim is held for a bounded stretch of work: nothing deadlocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Runtime/Core/Allocator/AllocatorSpinLock.h"
#include "Runtime/Core/Allocator/AllocatorThreadIndex.h"

class UsedBytesCounter
{
public:
    struct alignas(64) Slot
    {
        std::atomic<uint64_t> credit{0};
        std::atomic<uint32_t> updating{0};
        std::atomic<uint32_t> claimed{0};
    };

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

    // One allocation or release on the calling thread's own slot, step by step, for fast
    // paths that keep everything in registers: Begin, then a full-barrier atomic operation
    // of the allocator (the registry's), then TryAllocated or TryReleased; on true End, on
    // false AllocatedSlow or ReleasedSlow, which end the update themselves. Nothing in
    // between may allocate. Update does the same for a thread that may have no slot.
    Slot* ThreadSlot(uint32_t index) const { return index < kThreadSlots && m_Slots ? &m_Slots[index] : nullptr; }
    static void Begin(Slot& s) { s.updating.store(1, std::memory_order_relaxed); }
    static void End(Slot& s) { s.updating.store(0, std::memory_order_release); }
    __attribute__((always_inline)) static bool TryAllocated(Slot& s, size_t size)
    {
        if (ClaimedAfterBarrier(s))
            return false;
        uint64_t credit = s.credit.load(std::memory_order_relaxed);
        if (credit < size)
            return false;
        s.credit.store(credit - size, std::memory_order_relaxed);
        return true;
    }
    __attribute__((always_inline)) static bool TryReleased(Slot& s, size_t size)
    {
        if (ClaimedAfterBarrier(s))
            return false;
        s.credit.store(s.credit.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        return true;
    }
    /// slot: the thread's own inside its update, or null (then the shared slot is used).
    __attribute__((noinline)) void AllocatedSlow(Slot* slot, size_t size)
    {
        Slot& mine = LeaveForClaim(slot);
        uint64_t credit = mine.credit.load(std::memory_order_relaxed);
        if (credit >= size)
        {
            mine.credit.store(credit - size, std::memory_order_relaxed);
            Unclaim(mine);
        }
        else
            Gather(mine, size);
    }
    __attribute__((noinline)) void ReleasedSlow(Slot* slot, size_t size)
    {
        Slot& mine = LeaveForClaim(slot);
        mine.credit.store(mine.credit.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        Unclaim(mine);
    }

    /// The steps above for one allocation or release of the calling thread, slot or none.
    /// Construct it, then run the full-barrier atomic operation, then call Allocated or
    /// Released once.
    class Update
    {
    public:
        explicit Update(UsedBytesCounter& c) : Update(c, AllocatorThreadIndex::Current()) {}
        /// thread: the caller's AllocatorThreadIndex, when it has it at hand.
        Update(UsedBytesCounter& c, uint32_t index) : m_Counter(c), m_Slot(c.ThreadSlot(index))
        {
            if (m_Slot)
                Begin(*m_Slot);
        }
        ~Update()
        {
            if (m_Slot && !m_Ended)
                End(*m_Slot);
        }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

        void Allocated(size_t size)
        {
            if (m_Slot && TryAllocated(*m_Slot, size))
                return;
            m_Ended = true;
            m_Counter.AllocatedSlow(m_Slot, size);
        }
        void Released(size_t size)
        {
            if (m_Slot && TryReleased(*m_Slot, size))
                return;
            m_Ended = true;
            m_Counter.ReleasedSlow(m_Slot, size);
        }

    private:
        UsedBytesCounter& m_Counter;
        Slot* const m_Slot;
        bool m_Ended = false;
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
    static constexpr int kGatherPasses = 4;

    static bool ClaimedAfterBarrier(const Slot& s)
    {
#if !defined(__x86_64__) && !defined(__i386__)
        // Elsewhere an atomic read-modify-write is not a full barrier by itself.
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
        return s.claimed.load(std::memory_order_acquire);
    }
    /// Ends the fast-path update and claims the slot to update: the thread's own, or
    /// the shared one.
    Slot& LeaveForClaim(Slot* slot)
    {
        Slot& mine = slot ? *slot : SharedSlot();
        if (slot)
            End(*slot);
        Claim(mine);
        return mine;
    }

    Slot& SharedSlot() { return m_Slots ? m_Slots[kThreadSlots] : m_OwnSlot; }

    static bool TakeClaim(Slot& s)
    {
        uint32_t expected = 0;
        return s.claimed.compare_exchange_strong(expected, 1, std::memory_order_seq_cst, std::memory_order_relaxed);
    }
    /// The claim of a slot whose owner is not in its fast-path update, or false at once:
    /// a gatherer passes over a busy slot rather than wait for a thread that may not run.
    static bool TryClaimIdle(Slot& s)
    {
        if (!TakeClaim(s))
            return false;
        if (!s.updating.load(std::memory_order_acquire))
            return true;
        Unclaim(s);
        return false;
    }
    /// Waits for the claim, then for the owner's fast-path update to end.
    static void Claim(Slot& s)
    {
        int spins = 0;
        while (!TakeClaim(s))
            AllocatorWaitStep(spins);
        while (s.updating.load(std::memory_order_acquire))
            AllocatorWaitStep(spins);
    }
    static void Unclaim(Slot& s) { s.claimed.store(0, std::memory_order_release); }
    static uint64_t TakeFrom(Slot& s, uint64_t most)
    {
        uint64_t c = s.credit.load(std::memory_order_relaxed);
        uint64_t take = c < most ? c : most;
        s.credit.store(c - take, std::memory_order_relaxed);
        return take;
    }

    // Called with the claim of mine held; releases it. Takes only what is missing, one slot
    // at a time, passing over slots that are claimed or in use; only when that is not
    // enough are all slots claimed together under the lock, to see whether used bytes
    // really reach a new maximum.
    void Gather(Slot& mine, size_t size)
    {
        uint64_t credit = TakeFrom(mine, ~uint64_t(0));
        // Threads take the lowest free index: the slots in use are the first few and the shared one.
        const uint32_t used = AllocatorThreadIndex::HighWater();
        auto slotAt = [&](uint32_t n) -> Slot& { return m_Slots[n < used ? n : kThreadSlots]; };
        // A slot passed over is most likely in its owner's update of a few dozen
        // instructions: a few more passes after a short pause find it idle, where taking
        // the lock would hold up every thread's fast path until the gather ends.
        // Only a pass that passed over a slot with credit is repeated: with none passed over
        // the pass saw every slot, and pausing (tens of nanoseconds each on some machines)
        // would make every allocation that raises the peak wait for nothing.
        bool passedOver = true;
        for (int pass = 0; m_Slots && pass < kGatherPasses && credit < size && passedOver; pass++)
        {
            for (int i = 0; pass && i < 16; i++)
                AllocatorPause();
            passedOver = false;
            for (uint32_t n = 0; n <= used && credit < size; n++)
            {
                Slot& s = slotAt(n);
                if (&s == &mine || s.credit.load(std::memory_order_relaxed) == 0)
                    continue;
                if (!TryClaimIdle(s))
                {
                    passedOver = true;
                    continue;
                }
                credit += TakeFrom(s, size - credit);
                Unclaim(s);
            }
        }
        if (credit >= size)
        {
            mine.credit.store(credit - size, std::memory_order_relaxed);
            Unclaim(mine);
            return;
        }
        // Whoever holds a claim may be waiting for the lock: hold none while taking it.
        mine.credit.store(credit, std::memory_order_relaxed);
        Unclaim(mine);
        AllocatorSpinLockScope lock(m_Lock);
        Claim(mine);
        credit = TakeFrom(mine, ~uint64_t(0));
        if (m_Slots)
        {
            for (uint32_t n = 0; n <= used; n++)
                if (&slotAt(n) != &mine)
                    Claim(slotAt(n));
            for (uint32_t n = 0; n <= used && credit < size; n++)
                if (&slotAt(n) != &mine)
                    credit += TakeFrom(slotAt(n), size - credit);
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
                if (&slotAt(n) != &mine)
                    Unclaim(slotAt(n));
        Unclaim(mine);
    }

    Slot m_OwnSlot; // the shared slot when the system had no memory for the slots
    Slot* m_Slots = nullptr;
    alignas(64) std::atomic<size_t> m_Peak{0};
    AllocatorSpinLock m_Lock; // one gatherer at a time claims every slot
};
