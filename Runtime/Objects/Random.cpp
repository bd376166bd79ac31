#include "Runtime/Objects/Random.h"

#include <bit>
#include <ctime>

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
