#include "Runtime/Core/Jobs/WorkerJobQueue.h"

#include <sched.h>
#include <climits>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"

namespace
{
const uint32_t kQueuedBit = 0x80000000u;
// Held from creation until the last job's completion step (combine, tag, parked chains) is
// done: whoever clears the last of the count, the queued bit and this bit frees the group, so
// nobody waits for a completion that may be running further up its own stack.
const uint32_t kCompletingBit = 0x40000000u;
const uint32_t kCountMask = 0x3fffffffu;
const uint32_t kIndexFlag = 0x80000000u;
// Waking a sleeping worker takes tens of microseconds (more under a hypervisor), as long as a
// culling range takes to run: a worker that ran out of work watches the queues this long before
// it sleeps, so work scheduled in quick succession starts at once. Short, so an idle player sleeps.
const uint64_t kIdlePollNanoseconds = 50000;
const int kPollsPerClockRead = 32;
// A waiter whose last jobs run on other threads sees them finish within a pause of it instead
// of a thread yield later (a system call, about a microsecond here); it still yields the
// thread this often, so that the threads it waits for get the processor when they share it.
const uint64_t kWaitSpinNanoseconds = 10000;

void Yield()
{
    sched_yield();
}

JobGroup* GroupFromFreeLink(LockFreeNode* node)
{
    return reinterpret_cast<JobGroup*>(node);
}
} // namespace

// ---- dispatch semaphore ------------------------------------------------------------------
void DispatchSemaphore::Signal()
{
    int32_t current = m_Count.load();
    for (;;)
    {
        if (current >= m_Ceiling)
            return;
        if (m_Count.compare_exchange_weak(current, current + 1))
            break;
    }
    if (current < 0)
        m_Semaphore.Signal();
}

void DispatchSemaphore::Wait()
{
    int32_t current = m_Count.load();
    for (;;)
    {
        if (current == INT_MIN + 1)
            break;
        if (m_Count.compare_exchange_weak(current, current - 1))
            break;
    }
    if (current <= 0)
        m_Semaphore.Wait();
}

// ---- construction ------------------------------------------------------------------------
WorkerJobQueue::WorkerJobQueue(int workerCount, const char* name, const char* threadName)
    : m_Dispatch(workerCount < 0 ? 0 : workerCount)
    , m_Quit(kRunning)
    , m_Dequeuing(0)
    , m_WorkerCount(workerCount < 0 ? 0 : workerCount)
    , m_Workers(nullptr)
    , m_ShuttingDown(false)
    , m_Name(name)
    , m_ThreadName(threadName)
{
    if (m_WorkerCount > 0)
    {
        m_Workers = new Thread[m_WorkerCount];
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            m_Workers[i].SetName(m_ThreadName);
            m_Workers[i].Start(WorkerEntry, this);
        }
    }
}

WorkerJobQueue::~WorkerJobQueue()
{
    Shutdown(kStopNow);
}

void WorkerJobQueue::Shutdown(QuitState mode)
{
    if (m_ShuttingDown)
        return;
    m_ShuttingDown = true;
    m_Quit.store(mode);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Dispatch.Signal();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Join(true);
    delete[] m_Workers;
    m_Workers = nullptr;
    while (ExecuteMainThreadJobs())
    {
    }
    // Whatever is still pending is released with its records: no thread runs it any more. A
    // group whose jobs a waiter ran is held by its queued bit alone: it goes back with the node.
    while (LockFreeQueueNode* node = m_Pending.Dequeue())
    {
        JobGroup* group = reinterpret_cast<JobGroup*>(node->GetPayload(0));
        if (group->count.fetch_add(kQueuedBit) + kQueuedBit == 0)
        {
            group->node = node;
            FreeGroup(group);
        }
        else
            LockFreeQueue::FreeNode(node);
    }
    while (LockFreeNode* job = m_Ready.Pop())
        ORVEX_FREE(kMemThread, job);
    while (LockFreeNode* link = m_FreeGroups.Pop())
    {
        JobGroup* group = GroupFromFreeLink(link);
        if (group->node != nullptr)
            LockFreeQueue::FreeNode(group->node);
        group->~JobGroup();
        ORVEX_FREE(kMemThread, group);
    }
    while (LockFreeNode* job = m_FreeJobs.Pop())
        ORVEX_FREE(kMemThread, job);
}

void WorkerJobQueue::SetWorkerPriority(ThreadPriority priority)
{
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

// ---- records -----------------------------------------------------------------------------
JobInfo* WorkerJobQueue::AllocateJob()
{
    if (LockFreeNode* node = m_FreeJobs.Pop())
        return static_cast<JobInfo*>(node);
    void* memory = ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16);
    return new (memory) JobInfo();
}

JobGroup* WorkerJobQueue::CreateGroup(int jobCount, JobGroupHandle dependsOn, int flags)
{
    JobGroup* group;
    if (LockFreeNode* link = m_FreeGroups.Pop())
        group = GroupFromFreeLink(link);
    else
    {
        void* memory = ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16);
        group = new (memory) JobGroup();
        group->state.Clear();
        group->node = LockFreeQueue::AllocateNode();
    }
    group->last = nullptr;
    group->combine = nullptr;
    group->combineData = nullptr;
    group->dependency = dependsOn;
    group->kind.store(flags & kJobKindMask, std::memory_order_relaxed);
    group->node->SetPayload(0, reinterpret_cast<uintptr_t>(group));

    JobInfo* first = nullptr;
    JobInfo* previous = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJob();
        job->group = group;
        StoreNext(job, nullptr);
        if (previous != nullptr)
            StoreNext(previous, job);
        else
            first = job;
        previous = job;
    }
    group->last = previous;
    group->count.store(static_cast<uint32_t>(jobCount) | kCompletingBit);
    // Idle and complete tags are even: the group's new schedule starts at the current one.
    group->state.Store(first, group->state.LoadTag());
    return group;
}

void WorkerJobQueue::AddJob(JobGroup* group, int slot, void* function, void* userData, uint32_t index)
{
    JobInfo* job = static_cast<JobInfo*>(group->state.LoadPointer());
    for (int i = 0; i < slot; ++i)
        job = static_cast<JobInfo*>(LoadNext(job));
    job->function = function;
    job->userData = userData;
    job->index = index;
}

JobGroupHandle WorkerJobQueue::MakeHandle(JobGroup* group) const
{
    JobGroupHandle handle;
    handle.group = group;
    handle.version = static_cast<uint32_t>(group->state.LoadTag() + 2);
    return handle;
}

void WorkerJobQueue::FreeGroup(JobGroup* group)
{
    m_FreeGroups.Push(&group->freeLink);
}

bool WorkerJobQueue::HasRealDependency(const JobGroup* group)
{
    return group->dependency.group != nullptr;
}

// ---- scheduling --------------------------------------------------------------------------
void WorkerJobQueue::SignalWorkers(int jobCount)
{
    int n = jobCount < m_WorkerCount ? jobCount : m_WorkerCount;
    for (int i = 0; i < n; ++i)
        m_Dispatch.Signal();
}

void WorkerJobQueue::Schedule(JobGroupHandle& handle, JobGroup* group, int flags)
{
    const int jobCount = static_cast<int>(group->count.load() & kCountMask);
    handle = MakeHandle(group);
    const int kind = flags & kJobKindMask;
    if (kind == kJobImmediate)
    {
        AtomicPairValue value = group->state.Load();
        JobInfo* first = static_cast<JobInfo*>(group->state.TakeIfMatch(value.pointer, value.tag));
        DispatchChain(group, first, group->last);
        return;
    }
    group->count.fetch_or(kQueuedBit);
    if (kind == kJobMainThread)
    {
        m_MainThread.Enqueue(group->node);
        return;
    }
    m_Pending.Enqueue(group->node);
    SignalWorkers(jobCount);
}

void WorkerJobQueue::EnqueueBatch(LockFreeQueueNode* first, LockFreeQueueNode* last, int jobCount)
{
    m_Pending.EnqueueChain(first, last);
    SignalWorkers(jobCount);
}

void WorkerJobQueue::PushReady(JobInfo* first, JobInfo* last, int count)
{
    if (first == nullptr)
        return;
    m_Ready.PushAll(first, last);
    SignalWorkers(count);
}

void WorkerJobQueue::PushReadyChain(LockFreeNode* chain)
{
    if (chain == nullptr)
        return;
    LockFreeNode* last = chain;
    int count = 1;
    for (LockFreeNode* next = LoadNext(last); next != nullptr; next = LoadNext(last))
    {
        last = next;
        ++count;
    }
    m_Ready.PushAll(chain, last);
    SignalWorkers(count);
}

void WorkerJobQueue::DispatchChain(JobGroup* group, JobInfo* first, JobInfo* last)
{
    if (first == nullptr)
        return;
    if (HasRealDependency(group))
        ParkChain(first, last, group->dependency);
    else
        PushReady(first, last, static_cast<int>(group->count.load() & kCountMask));
}

void WorkerJobQueue::ParkChain(JobInfo* first, JobInfo* last, JobGroupHandle dependency)
{
    for (;;)
    {
        JobGroup* d = dependency.group;
        const uint64_t w = dependency.version;
        AtomicPairValue value = d->state.Load();
        const uint32_t tag = static_cast<uint32_t>(value.tag);
        if (tag == static_cast<uint32_t>(w - 1))
        {
            if (d->state.PushChainIfTag(first, last, value.tag))
                return;
            continue;
        }
        if (tag == static_cast<uint32_t>(w - 2) && value.pointer != nullptr)
        {
            // The dependency was not dispatched yet: take its chain, park ours on it, and go on
            // dispatching its chain towards its own dependency.
            JobInfo* dependencyChain = static_cast<JobInfo*>(d->state.TakeIfMatch(value.pointer, value.tag));
            if (dependencyChain == nullptr)
                continue;
            d->state.PushChainIfTag(first, last, value.tag + 1);
            first = dependencyChain;
            last = d->last;
            if (!HasRealDependency(d))
            {
                PushReady(first, last, static_cast<int>(d->count.load() & kCountMask));
                return;
            }
            dependency = d->dependency;
            continue;
        }
        // Complete: nothing to wait for. The chain ends at last: a failed tagged push may have
        // linked last to the dependency's former parked chains.
        int count = 1;
        for (LockFreeNode* p = first; p != last && count < m_WorkerCount; p = LoadNext(p))
            ++count;
        PushReady(first, last, count);
        return;
    }
}

// ---- execution ---------------------------------------------------------------------------
void WorkerJobQueue::ExecuteJob(JobInfo* job, uint32_t decrement)
{
    JobGroup* group = job->group;
    if (job->index & kIndexFlag)
        reinterpret_cast<JobForEachFunc>(job->function)(job->userData, job->index & ~kIndexFlag);
    else
        reinterpret_cast<JobFunc>(job->function)(job->userData);

    // The tag is odd while jobs run; completion moves it to the handle's version.
    const uint64_t version = group->state.LoadTag() + 1;
    const uint32_t remaining = group->count.fetch_sub(decrement) - decrement;
    if ((remaining & kCountMask) == 0)
    {
        if (group->combine != nullptr)
            group->combine(group->combineData);
        LockFreeNode* parked = static_cast<LockFreeNode*>(group->state.ExchangeToTag(version));
        PushReadyChain(parked);
        if (group->count.fetch_sub(kCompletingBit) == kCompletingBit)
            FreeGroup(group);
    }
    m_FreeJobs.Push(job);
}

bool WorkerJobQueue::TakeAndRunGroup(JobGroup* group, uint32_t decrement)
{
    AtomicPairValue value = group->state.Load();
    if (value.pointer == nullptr || (value.tag & 1) != 0)
        return false;
    JobInfo* first = static_cast<JobInfo*>(group->state.TakeIfMatch(value.pointer, value.tag));
    if (first == nullptr)
        return false;
    if (HasRealDependency(group) && !IsJobGroupComplete(group->dependency))
    {
        ParkChain(first, group->last, group->dependency);
        if (decrement != 1)
            return false; // the queued bit is still to be cleared by the caller
        return true;
    }
    JobInfo* rest = static_cast<JobInfo*>(LoadNext(first));
    if (rest != nullptr)
        PushReady(rest, group->last, static_cast<int>(group->count.load() & kCountMask) - 1);
    ExecuteJob(first, decrement);
    return true;
}

bool WorkerJobQueue::ExecutePendingGroup()
{
    m_Dequeuing.fetch_add(1);
    LockFreeQueueNode* node = m_Pending.Dequeue();
    if (node == nullptr)
    {
        m_Dequeuing.fetch_sub(1);
        return false;
    }
    JobGroup* group = reinterpret_cast<JobGroup*>(node->GetPayload(0));
    group->node = node; // the queue hands back a different node with the same payload
    node->SetPayload(0, reinterpret_cast<uintptr_t>(group));
    if (!TakeAndRunGroup(group, kQueuedBit + 1))
    {
        // Taken by another thread, parked on a dependency, or empty: only the queued bit is ours.
        if (group->count.fetch_add(kQueuedBit) + kQueuedBit == 0)
            FreeGroup(group);
    }
    m_Dequeuing.fetch_sub(1);
    return true;
}

bool WorkerJobQueue::ExecuteOneJob()
{
    if (LockFreeNode* job = m_Ready.Pop())
    {
        ExecuteJob(static_cast<JobInfo*>(job), 1);
        return true;
    }
    return ExecutePendingGroup();
}

bool WorkerJobQueue::ExecuteMainThreadJobs()
{
    LockFreeQueueNode* node = m_MainThread.Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = reinterpret_cast<JobGroup*>(node->GetPayload(0));
    group->node = node;
    node->SetPayload(0, reinterpret_cast<uintptr_t>(group));
    if (HasRealDependency(group))
    {
        JobGroupHandle dependency = group->dependency;
        WaitForJobGroup(dependency);
    }
    AtomicPairValue value = group->state.Load();
    JobInfo* first = static_cast<JobInfo*>(group->state.TakeIfMatch(value.pointer, value.tag));
    if (first != nullptr)
        ExecuteJob(first, kQueuedBit + 1);
    return true;
}

void* WorkerJobQueue::WorkerEntry(void* self)
{
    static_cast<WorkerJobQueue*>(self)->WorkerLoop();
    return nullptr;
}

namespace
{
// Watches with the pause hint for up to `nanoseconds`: true as soon as seen() holds.
template <typename Seen>
bool WatchFor(uint64_t nanoseconds, Seen&& seen)
{
    const uint64_t start = GetPlatformTicks();
    for (;;)
    {
        for (int i = 0; i < kPollsPerClockRead; ++i)
        {
            if (seen())
                return true;
            CpuPause();
        }
        if (AbsoluteTimeToNanoseconds(GetPlatformTicks() - start) >= nanoseconds)
            return false;
    }
}
} // namespace

bool WorkerJobQueue::PollForWork() const
{
    return WatchFor(kIdlePollNanoseconds, [this] {
        return !m_Ready.IsEmpty() || !m_Pending.IsEmpty() || m_Quit.load(std::memory_order_relaxed) != kRunning;
    });
}

void WorkerJobQueue::PauseWhileWaiting(const JobGroupHandle& handle) const
{
    if (!WatchFor(kWaitSpinNanoseconds,
                  [&] { return IsJobGroupComplete(handle) || !m_Ready.IsEmpty() || !m_Pending.IsEmpty(); }))
        Yield();
}

void WorkerJobQueue::WorkerLoop()
{
    // One poll per idle spell: a worker woken for work that another thread took, or by a
    // surplus semaphore count, goes straight back to sleep.
    bool mayPoll = true;
    while (m_Quit.load() != kStopNow)
    {
        if (LockFreeNode* job = m_Ready.Pop())
        {
            ExecuteJob(static_cast<JobInfo*>(job), 1);
            mayPoll = true;
            continue;
        }
        if (ExecutePendingGroup())
        {
            mayPoll = true;
            continue;
        }
        if (m_Dequeuing.load() == 0)
        {
            if (m_Quit.load() == kStopWhenIdle)
                break;
            if (mayPoll)
            {
                if (PollForWork())
                    continue;
                mayPoll = false;
            }
            m_Dispatch.Wait();
        }
        else
            Yield();
    }
}

// ---- waiting -----------------------------------------------------------------------------
bool WorkerJobQueue::IsJobGroupComplete(const JobGroupHandle& handle) const
{
    if (handle.group == nullptr)
        return true;
    const uint32_t tag = static_cast<uint32_t>(handle.group->state.LoadTag());
    return tag != handle.version - 2 && tag != handle.version - 1;
}

void WorkerJobQueue::WaitForJobGroup(JobGroupHandle& handle)
{
    JobGroup* group = handle.group;
    if (group == nullptr)
        return;
    const uint32_t v = handle.version;
    if (IsJobGroupComplete(handle))
    {
        handle = JobGroupHandle();
        return;
    }
    if (group->kind.load(std::memory_order_relaxed) == kJobMainThread)
    {
        while (!IsJobGroupComplete(handle))
        {
            bool worked = CurrentThreadIsMainThread() ? ExecuteMainThreadJobs() : ExecuteOneJob();
            if (!worked)
                Yield();
        }
        handle = JobGroupHandle();
        return;
    }
    if (static_cast<uint32_t>(group->state.LoadTag()) == v - 2)
        TakeAndRunGroup(group, 1);
    while (!IsJobGroupComplete(handle))
    {
        if (LockFreeNode* job = m_Ready.Pop())
            ExecuteJob(static_cast<JobInfo*>(job), 1);
        else if (!ExecutePendingGroup())
            PauseWhileWaiting(handle);
    }
    handle = JobGroupHandle();
}

// ---- public scheduling -------------------------------------------------------------------
void WorkerJobQueue::ScheduleJob(JobGroupHandle& handle, JobFunc function, void* userData, int flags)
{
    ScheduleJobAfter(handle, function, userData, JobGroupHandle(), flags);
}

void WorkerJobQueue::ScheduleJobAfter(JobGroupHandle& handle, JobFunc function, void* userData,
                                      JobGroupHandle dependsOn, int flags)
{
    WaitForJobGroup(handle);
    JobGroup* group = CreateGroup(1, dependsOn, flags);
    AddJob(group, 0, reinterpret_cast<void*>(function), userData, 0);
    Schedule(handle, group, flags);
}

void WorkerJobQueue::ScheduleJobList(JobGroupHandle& handle, const JobListEntry* jobs, int count, int flags)
{
    if (count <= 0)
        return;
    WaitForJobGroup(handle);
    JobGroup* group = CreateGroup(count, JobGroupHandle(), flags);
    JobInfo* job = static_cast<JobInfo*>(group->state.LoadPointer());
    for (int i = 0; i < count; ++i, job = static_cast<JobInfo*>(LoadNext(job)))
    {
        job->function = reinterpret_cast<void*>(jobs[i].jobFunction);
        job->userData = jobs[i].userData;
        job->index = 0;
    }
    Schedule(handle, group, flags);
}

void WorkerJobQueue::ScheduleParallelForJob(JobGroupHandle& handle, JobForEachFunc function, void* userData,
                                            int iterationCount, JobGroupHandle dependsOn, JobFunc combine,
                                            int flags)
{
    WaitForJobGroup(handle);
    if (iterationCount <= 0)
    {
        // Nothing to iterate: the combine still runs once, after the dependency.
        if (combine != nullptr)
        {
            WaitForJobGroup(dependsOn);
            combine(userData);
        }
        return;
    }
    JobGroup* group = CreateGroup(iterationCount, dependsOn, flags);
    group->combine = combine;
    group->combineData = userData;
    JobInfo* job = static_cast<JobInfo*>(group->state.LoadPointer());
    for (int i = 0; i < iterationCount; ++i, job = static_cast<JobInfo*>(LoadNext(job)))
    {
        job->function = reinterpret_cast<void*>(function);
        job->userData = userData;
        job->index = static_cast<uint32_t>(i) | kIndexFlag;
    }
    Schedule(handle, group, flags);
}
