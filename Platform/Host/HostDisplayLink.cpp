/*
 * Turns run loop timers into a steady series of callbacks on a 60 Hz grid. Resume books the first
 * tick after now, the timer calls Fire, and Fire runs the callback and then books the next tick,
 * so one timer at most is pending. Times are computed from tick numbers counted from m_Origin, not
 * by adding up periods. While the callback runs, m_InCallback leaves the booking to Fire.
 */
#include "Platform/Host/HostDisplayLink.h"

HostDisplayLink::HostDisplayLink(HostRunLoop& loop, Callback callback)
    : m_Loop(loop), m_Callback(std::move(callback)), m_Origin(loop.GetClock().NowNanoseconds())
{
}

HostDisplayLink::~HostDisplayLink()
{
    Unschedule();
}

int64_t HostDisplayLink::TickTime(int64_t tick) const
{
    // Splitting into whole seconds keeps tick * 1e9 far from overflowing.
    const int64_t seconds = tick / kBaseRate;
    const int64_t rest = tick % kBaseRate;
    return m_Origin + seconds * kHostNanosecondsPerSecond + rest * kHostNanosecondsPerSecond / kBaseRate;
}

int64_t HostDisplayLink::FirstTickAfter(int64_t time) const
{
    if (time < m_Origin)
        return 0;
    // Estimate, then correct for the rounding of TickTime.
    const int64_t elapsed = time - m_Origin;
    // Both this estimate and TickTime round down. At 16666666 ns, where tick 1 lands, the estimate
    // is 0, and the second loop steps on to 2, the first tick strictly later.
    int64_t tick = (elapsed / kHostNanosecondsPerSecond) * kBaseRate +
                   (elapsed % kHostNanosecondsPerSecond) * kBaseRate / kHostNanosecondsPerSecond;
    while (tick > 0 && TickTime(tick - 1) > time)
        --tick;
    while (TickTime(tick) <= time)
        ++tick;
    return tick;
}

void HostDisplayLink::Schedule(int64_t tick)
{
    Unschedule();
    m_ScheduledTick = tick;
    m_Timer = m_Loop.AddTimerAt(TickTime(tick), 0, [this] {
        // The timer has fired, so its id is dropped first; otherwise Fire would take it for a
        // pending one and book nothing.
        m_Timer = 0;
        Fire();
    });
}

void HostDisplayLink::Unschedule()
{
    if (m_Timer)
        m_Loop.CancelTimer(m_Timer);
    m_Timer = 0;
    m_ScheduledTick = -1;
}

void HostDisplayLink::Fire()
{
    m_LastTick = m_ScheduledTick;
    m_ScheduledTick = -1;
    ++m_CallbackCount;
    m_InCallback = true;
    if (m_Callback)
        m_Callback(*this);
    m_InCallback = false;
    if (m_Paused || m_Invalid || m_Timer)
        return;
    // A callback that ran past its next tick drops the frames it missed.
    int64_t next = m_LastTick + m_FrameInterval;
    const int64_t now = m_Loop.GetClock().NowNanoseconds();
    if (TickTime(next) <= now)
    {
        const int64_t after = FirstTickAfter(now);
        // Rounds up to whole intervals to stay in phase: last tick 10, interval 2 and after 15
        // give (5 + 1) / 2 = 3 intervals, so tick 16.
        const int64_t intervals = (after - m_LastTick + m_FrameInterval - 1) / m_FrameInterval;
        next = m_LastTick + intervals * m_FrameInterval;
    }
    Schedule(next);
}

void HostDisplayLink::SetFrameInterval(int interval)
{
    if (interval < 1)
        interval = 1;
    if (interval == m_FrameInterval)
        return;
    m_FrameInterval = interval;
    // Inside the callback the next tick is chosen when it returns; otherwise move the
    // pending one to the new spacing from the last callback.
    if (!m_InCallback && m_Timer && m_LastTick >= 0)
    {
        int64_t next = m_LastTick + m_FrameInterval;
        const int64_t after = FirstTickAfter(m_Loop.GetClock().NowNanoseconds());
        // A shorter interval can put the next tick in the past: last tick 10, interval 1 and a
        // time between ticks 12 and 13 give 11, moved up to 13.
        if (next < after)
            next = after;
        Schedule(next);
    }
}

void HostDisplayLink::Pause()
{
    m_Paused = true;
    Unschedule();
}

void HostDisplayLink::Resume()
{
    if (m_Invalid || !m_Paused)
        return;
    m_Paused = false;
    if (!m_InCallback)
        Schedule(FirstTickAfter(m_Loop.GetClock().NowNanoseconds()));
}

void HostDisplayLink::Invalidate()
{
    m_Invalid = true;
    m_Paused = true;
    Unschedule();
}

double HostDisplayLink::GetTimestamp() const
{
    if (m_LastTick < 0)
        return 0.0;
    return double(TickTime(m_LastTick)) / double(kHostNanosecondsPerSecond);
}
