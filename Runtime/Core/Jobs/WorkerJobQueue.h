#pragma once
// The worker-thread pool. Work is scheduled as groups of jobs; a group may depend on one other
// group and completes after its combine function ran. Waiting threads execute ready jobs
// instead of sleeping; only idle workers sleep, on the dispatch semaphore, after watching the
// queues briefly.
//
// Group tags: with V the version a handle holds, tag V − 2 = scheduled (the job chain sits in
// the group's pair), V − 1 = dispatched (jobs on the ready stack or parked on the dependency;
// dependents park their chains in the pair), anything else = complete. Tags only grow.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

struct JobInfo : LockFreeNode
{
    void* function; ///< JobFunc, or JobForEachFunc when bit 31 of index is set
    void* userData;
    uint32_t index;
    JobGroup* group;
};

struct alignas(16) JobGroup
{
    LockFreeNode freeLink; ///< link on the free stack; first, so the node is the group
    AtomicPair state; ///< {job chain or parked chains, tag}
    JobInfo* last;
    std::atomic<uint32_t> count; ///< jobs not finished (bits 0..29), completion pending (30), queued (31)
    JobFunc combine;
    void* combineData;
    LockFreeQueueNode* node;
    JobGroupHandle dependency;
    /// Read by waiters that may hold a handle of the group's previous use: atomic.
    std::atomic<int32_t> kind;
};

/// A count with a ceiling over a semaphore: wakes sleeping workers only.
class DispatchSemaphore
{
public:
    explicit DispatchSemaphore(int32_t ceiling) : m_Count(0), m_Ceiling(ceiling) {}
    void Signal();
    void Wait();

private:
    std::atomic<int32_t> m_Count;
    int32_t m_Ceiling;
    Semaphore m_Semaphore;
};

constexpr size_t kJobQueueCacheLine = 64;

class WorkerJobQueue
{
public:
    enum QuitState : int32_t
    {
        kRunning = 0,
        kStopNow = 1,
        kStopWhenIdle = 2,
    };

    WorkerJobQueue(int workerCount, const char* name, const char* threadName);
    ~WorkerJobQueue(); ///< shuts down with kStopNow

    void Shutdown(QuitState mode);

    void ScheduleJob(JobGroupHandle& handle, JobFunc function, void* userData, int flags);
    void ScheduleJobAfter(JobGroupHandle& handle, JobFunc function, void* userData, JobGroupHandle dependsOn,
                          int flags);
    void ScheduleJobList(JobGroupHandle& handle, const JobListEntry* jobs, int count, int flags);
    void ScheduleParallelForJob(JobGroupHandle& handle, JobForEachFunc function, void* userData,
                                int iterationCount, JobGroupHandle dependsOn, JobFunc combine, int flags);
    void WaitForJobGroup(JobGroupHandle& handle);
    bool IsJobGroupComplete(const JobGroupHandle& handle) const;
    bool ExecuteOneJob();
    bool ExecuteMainThreadJobs();

    int GetWorkerCount() const { return m_WorkerCount; }
    void SetWorkerPriority(ThreadPriority priority);
    const char* GetName() const { return m_Name; }

    // Batching: groups created with the queued bit and linked through their nodes.
    JobGroup* CreateGroup(int jobCount, JobGroupHandle dependsOn, int flags);
    void AddJob(JobGroup* group, int slot, void* function, void* userData, uint32_t index);
    JobGroupHandle MakeHandle(JobGroup* group) const;
    void EnqueueBatch(LockFreeQueueNode* first, LockFreeQueueNode* last, int jobCount);
    void SignalWorkers(int jobCount);

private:
    static void* WorkerEntry(void* self);
    void WorkerLoop();
    /// Watches the queues for a short while, without taking anything: true when work (or a
    /// quit request) appeared, false when the time ran out.
    bool PollForWork() const;
    /// A waiter's pause between attempts: watches for the group's completion or new work for
    /// a few microseconds, then yields the thread once.
    void PauseWhileWaiting(const JobGroupHandle& handle) const;
    JobInfo* AllocateJob();
    void FreeGroup(JobGroup* group);
    void Schedule(JobGroupHandle& handle, JobGroup* group, int flags);
    void DispatchChain(JobGroup* group, JobInfo* first, JobInfo* last);
    void ParkChain(JobInfo* first, JobInfo* last, JobGroupHandle dependency);
    void PushReady(JobInfo* first, JobInfo* last, int count);
    void PushReadyChain(LockFreeNode* chain);
    void ExecuteJob(JobInfo* job, uint32_t decrement);
    bool ExecutePendingGroup();
    bool TakeAndRunGroup(JobGroup* group, uint32_t decrement);
    static bool HasRealDependency(const JobGroup* group);

    // Idle workers keep reading the ready stack, the pending queue and the quit state while
    // every thread writes the others: each gets a cache line of its own, so that a schedule
    // or a finished job does not take the pollers' lines away from them and back.
    alignas(kJobQueueCacheLine) LockFreeStack m_Ready;
    alignas(kJobQueueCacheLine) LockFreeStack m_FreeJobs;
    alignas(kJobQueueCacheLine) LockFreeStack m_FreeGroups;
    alignas(kJobQueueCacheLine) LockFreeQueue m_Pending;
    alignas(kJobQueueCacheLine) LockFreeQueue m_MainThread;
    alignas(kJobQueueCacheLine) DispatchSemaphore m_Dispatch;
    alignas(kJobQueueCacheLine) std::atomic<int32_t> m_Quit;
    alignas(kJobQueueCacheLine) std::atomic<int32_t> m_Dequeuing;
    alignas(kJobQueueCacheLine) int m_WorkerCount;
    Thread* m_Workers;
    bool m_ShuttingDown;
    const char* m_Name;
    const char* m_ThreadName;
};
