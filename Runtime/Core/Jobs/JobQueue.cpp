/*
 * Keeps the one global WorkerJobQueue and forwards the free functions to it. The scheduling
 * functions use g_JobQueue without a test, so they need CreateJobSystem to have run and
 * DestroyJobSystem not yet. The waiting, querying, executing and priority functions accept a
 * missing queue and answer as if no work were left. g_JobQueue has no lock, so creation and
 * destruction must not overlap with other calls.
 */
#include "Runtime/Core/Jobs/JobQueue.h"

#include <new>

#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ProcessorCount.h"

namespace
{
WorkerJobQueue* g_JobQueue = nullptr;
}

int CalculateWorkerCount(int processorCount)
{
    // One processor is left for the thread that creates the system: 8 processors give 7 workers, 1
    // gives none, and 200 are cut to 128.
    int workers = processorCount - 1;
    if (workers < 0)
        return 0;
    return workers > 128 ? 128 : workers;
}

void CreateJobSystem()
{
    CreateJobSystem(CalculateWorkerCount(GetCpuCount()));
}

void CreateJobSystem(int workerCount)
{
    // A second call keeps the existing queue and ignores the new worker count.
    if (g_JobQueue != nullptr)
        return;
    void* memory = ORVEX_MALLOC_ALIGNED(kMemJobScheduler, sizeof(WorkerJobQueue), alignof(WorkerJobQueue));
    g_JobQueue = new (memory) WorkerJobQueue(workerCount, "Orvex Job System", "Worker Thread");
}

void DestroyJobSystem()
{
    WorkerJobQueue* queue = g_JobQueue;
    if (queue == nullptr)
        return;
    // The global pointer stays set during Shutdown, so a job still running then can reach the
    // queue through these functions.
    queue->Shutdown(WorkerJobQueue::kStopNow);
    g_JobQueue = nullptr;
    ORVEX_DELETE(queue, kMemJobScheduler);
}

WorkerJobQueue* GetJobQueue()
{
    return g_JobQueue;
}

void ScheduleJob(JobGroupHandle& handle, JobFunc jobFunction, void* userData, int flags)
{
    g_JobQueue->ScheduleJob(handle, jobFunction, userData, flags);
}

void ScheduleJobAfter(JobGroupHandle& handle, JobFunc jobFunction, void* userData, JobGroupHandle dependsOn, int flags)
{
    g_JobQueue->ScheduleJobAfter(handle, jobFunction, userData, dependsOn, flags);
}

void ScheduleJobList(JobGroupHandle& handle, const JobListEntry* jobs, int count, int flags)
{
    g_JobQueue->ScheduleJobList(handle, jobs, count, flags);
}

void ScheduleParallelForJob(JobGroupHandle& handle, JobForEachFunc jobFunction, void* userData, int iterationCount,
                            JobFunc combineFunction, int flags)
{
    g_JobQueue->ScheduleParallelForJob(handle, jobFunction, userData, iterationCount, JobGroupHandle(),
                                       combineFunction, flags);
}

void ScheduleParallelForJobAfter(JobGroupHandle& handle, JobForEachFunc jobFunction, void* userData,
                                 int iterationCount, JobGroupHandle dependsOn, JobFunc combineFunction, int flags)
{
    g_JobQueue->ScheduleParallelForJob(handle, jobFunction, userData, iterationCount, dependsOn, combineFunction,
                                       flags);
}

void WaitForJobGroup(JobGroupHandle& handle)
{
    if (g_JobQueue != nullptr)
        g_JobQueue->WaitForJobGroup(handle);
    // Cleared even without a queue, so the caller never keeps a handle to a group of a destroyed
    // queue.
    handle = JobGroupHandle();
}

bool IsJobGroupComplete(const JobGroupHandle& handle)
{
    // Reads as complete without a queue, so a loop that polls a handle ends after
    // DestroyJobSystem.
    return g_JobQueue == nullptr || g_JobQueue->IsJobGroupComplete(handle);
}

bool ExecuteOneJob()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteOneJob();
}

bool ExecuteMainThreadJobs()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteMainThreadJobs();
}

int GetWorkerJobQueueThreadCount()
{
    // With 0 here, CalculateJobCountForItems falls back to a single job.
    return g_JobQueue != nullptr ? g_JobQueue->GetWorkerCount() : 0;
}

void SetWorkerPriority(ThreadPriority priority)
{
    if (g_JobQueue != nullptr)
        g_JobQueue->SetWorkerPriority(priority);
}
