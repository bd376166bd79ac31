/*
 * Hands each thread a small index from a bitmap and takes it back when the thread exits. The first
 * use on a thread runs Assign, which claims the lowest free bit under the spin lock and stores
 * index + 1 under a pthread key. That key's destructor later runs the exit hooks and clears the
 * bit. A thread for which a step fails is marked kNone and does not try again.
 */
#include "Runtime/Core/Allocator/AllocatorThreadIndex.h"

#include <pthread.h>

#include <atomic>

#include "Runtime/Core/Allocator/AllocatorSpinLock.h"

namespace AllocatorThreadIndex
{
namespace
{
// Constant-initialised: indices are handed out from the first allocation on, before any
// static constructor has run. Nothing here allocates.
AllocatorSpinLock s_Lock;
uint64_t s_Used[kCount / 64];
std::atomic<ExitHook> s_Hooks[4];
pthread_key_t s_Key;
std::atomic<int> s_KeyState{0}; // 0 none, 1 creating, 2 ready, 3 failed
std::atomic<uint32_t> s_HighWater{0};

void ReleaseIndex(void* value)
{
    uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(value)) - 1;
    for (std::atomic<ExitHook>& h : s_Hooks)
        if (ExitHook hook = h.load(std::memory_order_acquire))
            hook(index);
    // Whatever this thread frees from now on goes through the shared paths.
    Detail::t_Index = kNone;
    // The bit is cleared only after the hooks have run, so no new thread gets this index while a
    // hook still works on its state.
    AllocatorSpinLockScope lock(s_Lock);
    s_Used[index / 64] &= ~(uint64_t(1) << (index % 64));
}

bool KeyReady()
{
    int state = s_KeyState.load(std::memory_order_acquire);
    // One thread wins the step from 0 to 1 and creates the key; the failed exchange gives the
    // others the current state, and they spin while it is 1.
    if (state == 0 && s_KeyState.compare_exchange_strong(state, 1, std::memory_order_acq_rel))
    {
        state = pthread_key_create(&s_Key, &ReleaseIndex) == 0 ? 2 : 3;
        s_KeyState.store(state, std::memory_order_release);
    }
    while (state == 1)
        state = s_KeyState.load(std::memory_order_acquire);
    return state == 2;
}
} // namespace

uint32_t Detail::Assign()
{
    // Without a key the index could never come back: such a thread goes without.
    if (!KeyReady())
    {
        t_Index = kNone;
        return kNone;
    }
    uint32_t index = kNone;
    {
        AllocatorSpinLockScope lock(s_Lock);
        for (uint32_t w = 0; w < kCount / 64 && index == kNone; w++)
            if (~s_Used[w])
            {
                // With the low 5 bits of word 1 taken, bit is 5 and the index 64 + 5 = 69.
                uint32_t bit = uint32_t(__builtin_ctzll(~s_Used[w]));
                s_Used[w] |= uint64_t(1) << bit;
                index = w * 64 + bit;
            }
    }
    // Stored as index + 1 because pthread runs no destructor for a null value, so index 0 would
    // never come back.
    if (index == kNone || pthread_setspecific(s_Key, reinterpret_cast<void*>(uintptr_t(index) + 1)) != 0)
    {
        if (index != kNone)
        {
            AllocatorSpinLockScope lock(s_Lock);
            s_Used[index / 64] &= ~(uint64_t(1) << (index % 64));
        }
        t_Index = kNone;
        return kNone;
    }
    uint32_t high = s_HighWater.load(std::memory_order_relaxed);
    while (high < index + 1 && !s_HighWater.compare_exchange_weak(high, index + 1, std::memory_order_acq_rel))
    {
    }
    t_Index = index + 1;
    return index;
}

uint32_t HighWater()
{
    return s_HighWater.load(std::memory_order_acquire);
}

void AddExitHook(ExitHook hook)
{
    for (std::atomic<ExitHook>& h : s_Hooks)
    {
        ExitHook expected = nullptr;
        if (h.load(std::memory_order_acquire) == hook ||
            h.compare_exchange_strong(expected, hook, std::memory_order_acq_rel))
            return;
    }
}
} // namespace AllocatorThreadIndex
