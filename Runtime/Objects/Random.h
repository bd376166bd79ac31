#pragma once
// The process-wide Xorshift128 generator behind the scripting API's random numbers,
// seeded from the calendar clock at process start. Main thread only; no lock.
#include <cstdint>

struct GlobalRandom
{
    uint32_t x, y, z, w;

    /// x = seed, and each further word is the previous one * 1812433253 + 1.
    void SetSeed(uint32_t seed);
    /// One Xorshift128 step; the result is the new w.
    uint32_t Get();
    /// f * a + (1 - f) * b with f in [0, 1] from 23 random bits: b for f 0, a for f 1.
    float Range(float a, float b);
    /// [a, b) when a < b, (b, a] when a > b, a (without a draw) when equal.
    int RangeInt(int a, int b);
};

/// The one shared state.
GlobalRandom& GetGlobalRandom();
/// Seeds the shared state from time() again (start-up does this once by itself).
void InitializeGlobalRandomFromClock();
