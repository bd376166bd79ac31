#pragma once
// Monotonic time: ticks of CLOCK_MONOTONIC and their conversion, seconds since start-up.
#include <cstdint>

/// The platform tick counter (monotonic; never goes back).
uint64_t GetPlatformTicks();
/// Ticks to nanoseconds through the platform timebase, queried once and cached.
uint64_t AbsoluteTimeToNanoseconds(uint64_t ticks);
/// ticks × numerator ÷ denominator without intermediate overflow; 0 when the denominator is 0.
uint64_t ConvertTicksToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator);
double TicksToSeconds(uint64_t ticks);
/// Monotonic seconds since the first call.
double GetSecondsSinceStartup();
/// Wall-clock seconds since the epoch (the asset cache's clock).
int64_t GetCurrentTimeSeconds();
