/*
 * Runs posted tasks and timers on one thread and sleeps between them. A turn clears old wake-ups,
 * waits if nothing is ready, runs the posted batch and then the due timers. Posted tasks cross
 * threads under m_PostMutex; the timer maps have no lock and belong to the loop's thread. Each
 * pending timer sits in two maps that must change together: one ordered by deadline for firing,
 * one by id for cancelling. On a virtual clock, waiting for a deadline moves the clock instead of
 * sleeping.
 */
#include "Platform/Host/HostRunLoop.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
int TimeoutMilliseconds(double seconds)
{
    // poll takes a negative timeout as "wait without limit".
    if (seconds < 0.0)
        return -1;
    const double ms = seconds * 1000.0;
    if (ms >= double(INT_MAX))
        return INT_MAX;
    // Round up: a wait that ends before the deadline would only spin once more.
    const int whole = int(ms);
    // For example, 0.0015 s is 1.5 ms; the cast gives 1, which is less, so the result is 2.
    return double(whole) < ms ? whole + 1 : whole;
}
} // namespace

HostRunLoop::HostRunLoop(HostClock& clock) : m_Clock(clock)
{
    // Non-blocking, because DrainWakeups reads until a read fails; a blocking descriptor would
    // hang there once the counter is zero.
    m_WakeFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeFD < 0)
        ErrorString("Run loop: eventfd could not be created; posts from other threads will not wake the loop");
    if (!m_Clock.IsVirtual())
    {
        // Wait arms this timer with absolute deadlines, so a real loop clock has to count on the
        // same time base as CLOCK_MONOTONIC.
        m_TimerFD = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_TimerFD < 0)
            ErrorString("Run loop: timerfd could not be created; timers are waited for with poll timeouts");
    }
}

HostRunLoop::~HostRunLoop()
{
    if (m_WakeFD >= 0)
        close(m_WakeFD);
    if (m_TimerFD >= 0)
        close(m_TimerFD);
}

void HostRunLoop::Post(HostTask task)
{
    if (!task)
        return;
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        // The task is queued before the descriptor is signalled, so a loop woken by the signal
        // finds it.
        m_Posted.push_back(std::move(task));
    }
    if (m_WakeFD >= 0)
    {
        const uint64_t one = 1;
        // EAGAIN means the counter is already non-zero: the loop is awake anyway.
        ssize_t written;
        do
            written = write(m_WakeFD, &one, sizeof(one));
        while (written < 0 && errno == EINTR);
    }
}

HostTimerID HostRunLoop::AddTimer(double delaySeconds, double repeatSeconds, HostTask task)
{
    return AddTimerAt(m_Clock.NowNanoseconds() + HostSecondsToNanoseconds(delaySeconds),
                      HostSecondsToNanoseconds(repeatSeconds), std::move(task));
}

HostTimerID HostRunLoop::AddTimerAt(int64_t deadline, int64_t repeatInterval, HostTask task)
{
    if (!task)
        return 0;
    const HostTimerID id = m_NextTimerID++;
    // Ids only grow, so equal deadlines sort in adding order. A negative repeat interval is stored
    // as 0, which means the timer fires once.
    m_Timers.emplace(TimerKey(deadline, id),
                     std::make_shared<Timer>(Timer{std::move(task), repeatInterval > 0 ? repeatInterval : 0}));
    m_TimerDeadlines.emplace(id, deadline);
    return id;
}

bool HostRunLoop::CancelTimer(HostTimerID timer)
{
    auto it = m_TimerDeadlines.find(timer);
    if (it == m_TimerDeadlines.end())
        return false;
    // The map key holds the deadline too, so it is rebuilt from the one recorded under the id.
    m_Timers.erase(TimerKey(it->second, timer));
    m_TimerDeadlines.erase(it);
    return true;
}

bool HostRunLoop::GetNextDeadline(int64_t& deadline) const
{
    if (m_Timers.empty())
        return false;
    // The map is sorted by deadline first, so its first key is the earliest.
    deadline = m_Timers.begin()->first.first;
    return true;
}

bool HostRunLoop::HasReadyWork(int64_t now)
{
    int64_t deadline;
    if (GetNextDeadline(deadline) && deadline <= now)
        return true;
    std::lock_guard<std::mutex> lock(m_PostMutex);
    return !m_Posted.empty();
}

void HostRunLoop::DrainWakeups()
{
    uint64_t value;
    if (m_WakeFD >= 0)
        while (read(m_WakeFD, &value, sizeof(value)) > 0)
        {
        }
    if (m_TimerFD >= 0)
        while (read(m_TimerFD, &value, sizeof(value)) > 0)
        {
        }
}

void HostRunLoop::Wait(double timeoutSeconds)
{
    const int64_t now = m_Clock.NowNanoseconds();
    int64_t deadline = 0;
    const bool hasDeadline = GetNextDeadline(deadline);

    if (m_Clock.IsVirtual())
    {
        // Virtual time passes only here: to the next deadline, or by the whole timeout
        // when no timer would fire within it.
        if (timeoutSeconds >= 0.0)
        {
            const int64_t limit = now + HostSecondsToNanoseconds(timeoutSeconds);
            // With a timeout of 1 s, a deadline 0.3 s away moves the clock by 0.3 s, and one 2 s
            // away moves it by 1 s.
            m_Clock.AdvanceTo(hasDeadline && deadline < limit ? deadline : limit);
            return;
        }
        if (hasDeadline)
        {
            m_Clock.AdvanceTo(deadline);
            return;
        }
        // Nothing will ever be due: only another thread's post can bring work.
    }

    int pollTimeout = TimeoutMilliseconds(timeoutSeconds);
    pollfd fds[2];
    nfds_t count = 0;
    if (m_WakeFD >= 0)
        fds[count++] = pollfd{m_WakeFD, POLLIN, 0};
    if (hasDeadline && !m_Clock.IsVirtual())
    {
        if (m_TimerFD >= 0)
        {
            itimerspec spec = {};
            // A zero value would disarm the timer; a deadline in the past fires at once.
            const int64_t at = deadline > 0 ? deadline : 1;
            spec.it_value.tv_sec = at / kHostNanosecondsPerSecond;
            spec.it_value.tv_nsec = at % kHostNanosecondsPerSecond;
            // Arming replaces any earlier setting, so a deadline left from a previous wait does
            // not linger.
            timerfd_settime(m_TimerFD, TFD_TIMER_ABSTIME, &spec, nullptr);
            fds[count++] = pollfd{m_TimerFD, POLLIN, 0};
        }
        else
        {
            const int untilDeadline = TimeoutMilliseconds(double(deadline - now) / kHostNanosecondsPerSecond);
            // Without a timer descriptor the shorter limit wins: a 1000 ms timeout and a deadline
            // 250 ms away give 250. A negative timeout has no limit, so the deadline always
            // replaces it.
            if (pollTimeout < 0 || untilDeadline < pollTimeout)
                pollTimeout = untilDeadline;
        }
    }
    // With no descriptor and no limit, poll would never return.
    if (count == 0 && pollTimeout < 0)
    {
        ErrorString("Run loop: nothing can wake the loop; the turn ends without waiting");
        return;
    }
    while (poll(fds, count, pollTimeout) < 0 && errno == EINTR)
    {
    }
}

int HostRunLoop::RunPostedTasks()
{
    std::deque<HostTask> batch;
    {
        std::lock_guard<std::mutex> lock(m_PostMutex);
        // Taking the whole batch leaves m_Posted empty, so tasks posted from here on wait for a
        // later turn. The tasks run without the lock and may call Post themselves.
        batch.swap(m_Posted);
    }
    for (HostTask& task : batch)
        task();
    return int(batch.size());
}

int HostRunLoop::RunDueTimers(HostTimerID firstNewTimer)
{
    const int64_t now = m_Clock.NowNanoseconds();
    // Keys are collected first because the tasks may add or cancel timers, which would disturb a
    // walk over the map.
    std::vector<TimerKey> due;
    for (auto it = m_Timers.begin(); it != m_Timers.end() && it->first.first <= now; ++it)
        if (it->first.second < firstNewTimer)
            due.push_back(it->first);

    int fired = 0;
    for (const TimerKey& key : due)
    {
        // A task earlier in this turn (or a nested turn) may have cancelled or moved it.
        auto it = m_Timers.find(key);
        if (it == m_Timers.end())
            continue;
        // This reference keeps the task alive while it runs, even if it cancels its own timer.
        std::shared_ptr<Timer> timer = it->second;
        m_Timers.erase(it);
        if (timer->repeat > 0)
        {
            // Skip the periods that went by unserved instead of firing them in a burst.
            const int64_t missed = (now - key.first) / timer->repeat + 1;
            // With a deadline of 100, a period of 30 and now at 175, missed is 75 / 30 + 1 = 3 and
            // next is 190. The result stays on the original grid and is always later than now.
            const int64_t next = key.first + missed * timer->repeat;
            // Put back before the task runs, so that the task can cancel its own timer by id.
            m_Timers.emplace(TimerKey(next, key.second), timer);
            m_TimerDeadlines[key.second] = next;
        }
        else
        {
            m_TimerDeadlines.erase(key.second);
        }
        timer->task();
        ++fired;
    }
    return fired;
}

int HostRunLoop::RunOneTurn(double timeoutSeconds)
{
    // Draining has to come before the check for work: a post that arrives after the check then
    // leaves its signal in place and ends the wait at once.
    DrainWakeups();
    if (timeoutSeconds != 0.0 && !HasReadyWork(m_Clock.NowNanoseconds()))
    {
        Wait(timeoutSeconds);
        DrainWakeups();
    }
    // Timers that this turn's tasks add wait for the next turn, like their posts do.
    const HostTimerID firstNewTimer = m_NextTimerID;
    // If the next id is 5 here, timers 1 to 4 may fire in this turn, while any that the tasks add
    // get 5 or more and are passed over.
    int ran = RunPostedTasks();
    ran += RunDueTimers(firstNewTimer);
    return ran;
}

void HostRunLoop::Run()
{
    // The exchange also clears the request, so Run can be called again after a Stop.
    while (!m_StopRequested.exchange(false, std::memory_order_acq_rel))
        RunOneTurn(-1.0);
}

void HostRunLoop::Stop()
{
    // Set before the post, so the loop finds the request when it wakes.
    m_StopRequested.store(true, std::memory_order_release);
    // An empty task wakes a loop that waits in poll.
    Post([] {});
}
