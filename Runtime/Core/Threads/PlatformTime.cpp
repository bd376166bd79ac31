/*
 * Reads the system clocks and converts ticks to nanoseconds and seconds.
 */
#include "Runtime/Core/Threads/PlatformTime.h"

#include <ctime>

namespace
{
// CLOCK_MONOTONIC already counts nanoseconds: the timebase is 1/1.
const uint32_t kTimebaseNumerator = 1;
const uint32_t kTimebaseDenominator = 1;
} // namespace

uint64_t GetPlatformTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t ConvertTicksToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator)
{
    if (denominator == 0)
        return 0;
    // The product needs up to 96 bits: 2^63 ticks times 2 would wrap to 0 in 64 bits, while here a
    // denominator of 2 gives 2^63 back.
    unsigned __int128 product = static_cast<unsigned __int128>(ticks) * numerator;
    return static_cast<uint64_t>(product / denominator);
}

uint64_t AbsoluteTimeToNanoseconds(uint64_t ticks)
{
    return ConvertTicksToNanoseconds(ticks, kTimebaseNumerator, kTimebaseDenominator);
}

double TicksToSeconds(uint64_t ticks)
{
    return static_cast<double>(AbsoluteTimeToNanoseconds(ticks)) * 1e-9;
}

double GetSecondsSinceStartup()
{
    // Set before the second clock read below, so the unsigned difference cannot wrap below zero.
    static const uint64_t s_Start = GetPlatformTicks();
    return TicksToSeconds(GetPlatformTicks() - s_Start);
}

int64_t GetCurrentTimeSeconds()
{
    return int64_t(std::time(nullptr));
}
