#pragma once
// A display link: calls its callback on the loop's thread at a whole number of ticks of a
// 60 Hz base clock. Base tick k falls at start + k / 60 s on the loop's clock, computed from
// k so that rounding never drifts. On a virtual clock the loop jumps from tick to tick (one
// frame per tick, no sleeping); on the monotonic clock its timer sleeps until the tick.
#include <cstdint>
#include <functional>

#include "Platform/Host/HostRunLoop.h"

class HostDisplayLink
{
public:
    static constexpr int kBaseRate = 60; ///< base ticks per second

    typedef std::function<void(HostDisplayLink&)> Callback;

    /// The link is created paused; Resume starts it. The loop must outlive the link unless
    /// the link was invalidated first.
    HostDisplayLink(HostRunLoop& loop, Callback callback);
    ~HostDisplayLink();
    HostDisplayLink(const HostDisplayLink&) = delete;
    HostDisplayLink& operator=(const HostDisplayLink&) = delete;

    /// Base ticks per callback; values below 1 become 1. Takes effect from the next callback.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_FrameInterval; }

    /// Paused links keep their interval but call nothing; resuming waits for the next base
    /// tick. Both may be called from inside the callback.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_Paused; }
    /// Stops the link for good; later Resume calls do nothing.
    void Invalidate();

    /// Time of the base tick that ran the current (or last) callback, in seconds of the
    /// loop's clock; 0 before the first.
    double GetTimestamp() const;
    /// Seconds between two callbacks at the current interval.
    double GetDuration() const { return double(m_FrameInterval) / kBaseRate; }
    uint64_t GetCallbackCount() const { return m_CallbackCount; }

private:
    int64_t TickTime(int64_t tick) const;
    /// The first base tick strictly after time.
    int64_t FirstTickAfter(int64_t time) const;
    void Schedule(int64_t tick);
    void Unschedule();
    void Fire();

    HostRunLoop& m_Loop;
    Callback m_Callback;
    int m_FrameInterval = 1;
    bool m_Paused = true;
    bool m_Invalid = false;
    bool m_InCallback = false;
    int64_t m_Origin;           ///< time of base tick 0
    int64_t m_ScheduledTick = -1;
    int64_t m_LastTick = -1;
    HostTimerID m_Timer = 0;
    uint64_t m_CallbackCount = 0;
};
