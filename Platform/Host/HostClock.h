#pragma once
// Time sources of a run loop, in nanoseconds. The monotonic clock follows CLOCK_MONOTONIC
// and the loop sleeps on it; the virtual clock only moves when the loop advances it, so
// headless runs and tests step through time without ever sleeping.
#include <atomic>
#include <cstdint>

constexpr int64_t kHostNanosecondsPerSecond = 1000000000;

class HostClock
{
public:
    virtual ~HostClock() = default;
    virtual int64_t NowNanoseconds() const = 0;
    /// True when waiting for a deadline means moving the time to it instead of sleeping.
    virtual bool IsVirtual() const = 0;
    /// A virtual clock jumps forward to time (never back); a real clock ignores it.
    virtual void AdvanceTo(int64_t time) {}

    double NowSeconds() const { return double(NowNanoseconds()) / double(kHostNanosecondsPerSecond); }
};

class HostMonotonicClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override;
    bool IsVirtual() const override { return false; }
};

class HostVirtualClock : public HostClock
{
public:
    explicit HostVirtualClock(int64_t start = 0) : m_Now(start) {}
    int64_t NowNanoseconds() const override { return m_Now.load(std::memory_order_acquire); }
    bool IsVirtual() const override { return true; }
    void AdvanceTo(int64_t time) override;
    void AdvanceBy(int64_t delta) { AdvanceTo(NowNanoseconds() + delta); }

private:
    std::atomic<int64_t> m_Now;
};

/// Seconds to nanoseconds, rounded to the nearest; negative and NaN give 0, huge values
/// saturate.
int64_t HostSecondsToNanoseconds(double seconds);
