#include "Runtime/Objects/Random.h"

#include <bit>
#include <ctime>

void GlobalRandom::SetSeed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
}

uint32_t GlobalRandom::Get()
{
    uint32_t s = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ s ^ (s >> 8);
    return w;
}

float GlobalRandom::Range(float a, float b)
{
    // One unit above 2^-23, so the largest 23-bit value rounds to exactly 1.
    const float kScale = std::bit_cast<float>(0x34000001u);
    float f = static_cast<float>(Get() & 0x7FFFFFu) * kScale;
    float fa = f * a;
    float fb = (1.0f - f) * b;
    return fa + fb;
}

int GlobalRandom::RangeInt(int a, int b)
{
    if (a == b)
        return a;
    uint32_t ua = static_cast<uint32_t>(a);
    uint32_t ub = static_cast<uint32_t>(b);
    if (a < b)
        return static_cast<int>(ua + Get() % (ub - ua));
    return static_cast<int>(ua - Get() % (ua - ub));
}

namespace
{
GlobalRandom s_GlobalRandom = {0, 0, 0, 0};

// Seeds before main(). Any static constructor that draws earlier would see a zero state,
// which yields only zeros, so GetGlobalRandom also seeds a state that is still all zero.
struct GlobalRandomSeeder
{
    GlobalRandomSeeder() { InitializeGlobalRandomFromClock(); }
} s_Seeder;
} // namespace

GlobalRandom& GetGlobalRandom()
{
    GlobalRandom& r = s_GlobalRandom;
    if ((r.x | r.y | r.z | r.w) == 0)
        InitializeGlobalRandomFromClock();
    return r;
}

void InitializeGlobalRandomFromClock()
{
    s_GlobalRandom.SetSeed(static_cast<uint32_t>(std::time(nullptr)));
}
