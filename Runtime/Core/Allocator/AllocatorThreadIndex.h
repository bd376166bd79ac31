#pragma once
// A small index for each live thread, for allocators that keep per-thread state in
// arrays of their own: the hot paths then need no lock and no map. Indices are reused
// after their thread exits; a thread past the last index (or one already exiting) has
// none and takes the allocators' shared paths.
#include <cstdint>

namespace AllocatorThreadIndex
{
constexpr uint32_t kCount = 128;
constexpr uint32_t kNone = 0xFFFFFFFFu;

namespace Detail
{
// index + 1; 0 = not assigned yet, kNone = none to be had.
inline thread_local uint32_t t_Index = 0;
uint32_t Assign();
} // namespace Detail

/// The calling thread's index below kCount, or kNone.
inline uint32_t Current()
{
    uint32_t v = Detail::t_Index;
    if (__builtin_expect(v != 0 && v != kNone, 1))
        return v - 1;
    return v == kNone ? kNone : Detail::Assign();
}

/// The calling thread's index when it has one already, else kCount or more (no call):
/// for fast paths that leave the first use to a slow path calling Current.
inline uint32_t Peek() { return Detail::t_Index - 1; }

/// One more than the highest index handed out so far: per-thread arrays are used up to here.
uint32_t HighWater();

/// Called with the index of a thread that exits, before the index is handed out again.
typedef void (*ExitHook)(uint32_t index);
/// Hooks run at every thread exit (at most a few: one per allocator kind that needs it).
void AddExitHook(ExitHook hook);
} // namespace AllocatorThreadIndex
