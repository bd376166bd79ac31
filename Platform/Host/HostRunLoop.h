#pragma once
// The run loop of the main thread. Other threads hand it work with Post (the main-queue
// dispatch); the loop's own thread adds timers. One turn runs the tasks posted before the
// turn began, in posting order, then the timers that are due, in deadline order; work added
// during a turn waits for the next one. Underneath: an eventfd that posts signal and, on a
// real clock, a timerfd armed for the earliest deadline, both waited on with poll.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Platform/Host/HostClock.h"

typedef std::function<void()> HostTask;
typedef uint64_t HostTimerID; ///< 0 is never a valid timer

class HostRunLoop
{
public:
    /// The loop keeps a reference to clock, which must outlive it.
    explicit HostRunLoop(HostClock& clock);
    ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    /// False when the kernel refused the wake-up descriptors (logged once); the loop then
    /// still runs turns but cannot block waiting for other threads.
    bool IsValid() const { return m_WakeFD >= 0; }
    HostClock& GetClock() const { return m_Clock; }

    /// Thread-safe. Runs task on the loop's thread in a later turn.
    void Post(HostTask task);

    /// Loop thread only. A timer that first fires delaySeconds from now and then every
    /// repeatSeconds (0: once). A delay of 0 fires in the next turn.
    HostTimerID AddTimer(double delaySeconds, double repeatSeconds, HostTask task);
    /// The same with an absolute deadline on the loop's clock.
    HostTimerID AddTimerAt(int64_t deadline, int64_t repeatInterval, HostTask task);
    /// False when the timer is unknown or already fired for the last time. A timer may
    /// cancel itself from its own task.
    bool CancelTimer(HostTimerID timer);
    size_t GetTimerCount() const { return m_TimerDeadlines.size(); }
    /// The earliest deadline; false when no timer is set.
    bool GetNextDeadline(int64_t& deadline) const;

    /// Loop thread only. Runs one turn. When nothing is ready it first waits up to
    /// timeoutSeconds (negative: until something is) for a post or a deadline; on a virtual
    /// clock the wait for a deadline moves the clock instead of sleeping. Returns the number
    /// of tasks and timer firings that ran. May be called from inside a task.
    int RunOneTurn(double timeoutSeconds);
    /// Runs turns until Stop; a Stop that came before Run ends it after one check.
    void Run();
    /// Thread-safe. Ends Run after its current turn.
    void Stop();

private:
    struct Timer
    {
        HostTask task;
        int64_t repeat;
    };
    typedef std::pair<int64_t, HostTimerID> TimerKey; ///< (deadline, id): ties fire in adding order

    bool HasReadyWork(int64_t now);
    void Wait(double timeoutSeconds);
    void DrainWakeups();
    int RunPostedTasks();
    int RunDueTimers(HostTimerID firstNewTimer);

    HostClock& m_Clock;
    int m_WakeFD = -1;
    int m_TimerFD = -1;

    std::mutex m_PostMutex;
    std::deque<HostTask> m_Posted;

    std::map<TimerKey, std::shared_ptr<Timer>> m_Timers;
    std::unordered_map<HostTimerID, int64_t> m_TimerDeadlines;
    HostTimerID m_NextTimerID = 1;

    std::atomic<bool> m_StopRequested{false};
};
