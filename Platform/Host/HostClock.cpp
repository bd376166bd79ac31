/*
 * Reads the system's monotonic time, moves virtual time forward and turns delays in seconds into
 * the nanoseconds that both clocks count in.
 */
#include "Platform/Host/HostClock.h"

#include <cmath>
#include <ctime>

int64_t HostMonotonicClock::NowNanoseconds() const
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kHostNanosecondsPerSecond + ts.tv_nsec;
}

void HostVirtualClock::AdvanceTo(int64_t time)
{
    // A failed exchange reloads now, so the loop ends once another thread has moved the clock to
    // time or past it.
    int64_t now = m_Now.load(std::memory_order_relaxed);
    while (time > now && !m_Now.compare_exchange_weak(now, time, std::memory_order_acq_rel))
    {
    }
}

int64_t HostSecondsToNanoseconds(double seconds)
{
    // Negated so that NaN, for which > is false, gives 0 too.
    if (!(seconds > 0.0))
        return 0;
    // Far beyond any useful delay, and safely inside int64 after adding a current time.
    constexpr double kMaxSeconds = 1.0e9;
    if (seconds >= kMaxSeconds)
        return int64_t(kMaxSeconds) * kHostNanosecondsPerSecond;
    return int64_t(std::llround(seconds * double(kHostNanosecondsPerSecond)));
}
