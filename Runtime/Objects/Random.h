#pragma once
// The process-wide Xorshift128 generator behind the scripting API's random numbers,
// seeded from the calendar clock at process start. Main thread only; no lock.
#include <bit>
#include <cstdint>

struct GlobalRandom
{
    uint32_t x, y, z, w;

    /// x = seed, and each further word is the previous one * 1812433253 + 1.
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    /// One Xorshift128 step; the result is the new w. Inline: particle steps draw per particle.
    uint32_t Get()
    {
        const uint32_t s = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ s ^ (s >> 8);
        return w;
    }
    /// The low 23 bits of a draw times one unit above 2^-23: [0, 1], both ends included.
    float GetFloat() { return static_cast<float>(Get() & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u); }
    /// f * a + (1 - f) * b with f from GetFloat: b for f 0, a for f 1.
    float Range(float a, float b)
    {
        const float f = GetFloat();
        return f * a + (1.0f - f) * b;
    }
    /// [a, b) when a < b, (b, a] when a > b, a (without a draw) when equal.
    int RangeInt(int a, int b);
};

/// The one shared state.
GlobalRandom& GetGlobalRandom();
/// Seeds the shared state from time() again (start-up does this once by itself).
void InitializeGlobalRandomFromClock();
