#pragma once
// A short non-recursive lock for the allocators' bookkeeping: every critical section is a
// few dozen instructions (statistics and a registry bit), where a recursive pthread mutex
// costs more than the work it guards. Never held across a call that could allocate.
#include <sched.h>

#include <atomic>

/// A processor pause in a short spin.
inline void AllocatorPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

/// One step of a wait for another thread: a pause, and after a while the processor given
/// away, since on a busy machine the thread waited for may not be running at all.
inline void AllocatorWaitStep(int& spins)
{
    if (++spins > 64)
    {
        sched_yield();
        spins = 0;
    }
    else
        AllocatorPause();
}

class AllocatorSpinLock
{
public:
    void Lock()
    {
        for (int spins = 0; m_Locked.exchange(true, std::memory_order_acquire); spins++)
            while (m_Locked.load(std::memory_order_relaxed))
                AllocatorWaitStep(spins);
    }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Locked{false};
};

class AllocatorSpinLockScope
{
public:
    explicit AllocatorSpinLockScope(AllocatorSpinLock& l) : m_Lock(l) { m_Lock.Lock(); }
    ~AllocatorSpinLockScope() { m_Lock.Unlock(); }
    AllocatorSpinLockScope(const AllocatorSpinLockScope&) = delete;
    AllocatorSpinLockScope& operator=(const AllocatorSpinLockScope&) = delete;

private:
    AllocatorSpinLock& m_Lock;
};
