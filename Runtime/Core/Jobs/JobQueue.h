#pragma once
// The global job queue ("Worker Thread" workers, one fewer than the processors, at most 128).
// Facade of the jobs area. Every scheduling call first waits for the group still held by the
// handle it overwrites.
#include "Runtime/Core/Jobs/JobDependencyList.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/Thread.h"

class WorkerJobQueue;

void CreateJobSystem();
/// With a chosen worker count (0: only threads that wait run jobs).
void CreateJobSystem(int workerCount);
void DestroyJobSystem();
WorkerJobQueue* GetJobQueue(); ///< null outside CreateJobSystem .. DestroyJobSystem

void ScheduleJob(JobGroupHandle& handle, JobFunc jobFunction, void* userData, int flags = kJobQueued);
void ScheduleJobAfter(JobGroupHandle& handle, JobFunc jobFunction, void* userData, JobGroupHandle dependsOn,
                      int flags = kJobQueued);
/// One group of count jobs; count 0 schedules nothing and leaves the handle unchanged.
void ScheduleJobList(JobGroupHandle& handle, const JobListEntry* jobs, int count, int flags = kJobQueued);
/// Job i calls jobFunction(userData, i); combineFunction(userData) runs once after all of them.
void ScheduleParallelForJob(JobGroupHandle& handle, JobForEachFunc jobFunction, void* userData, int iterationCount,
                            JobFunc combineFunction = nullptr, int flags = kJobQueued);
void ScheduleParallelForJobAfter(JobGroupHandle& handle, JobForEachFunc jobFunction, void* userData,
                                 int iterationCount, JobGroupHandle dependsOn, JobFunc combineFunction = nullptr,
                                 int flags = kJobQueued);
/// Returns when the group is complete, then clears the handle.
void WaitForJobGroup(JobGroupHandle& handle);
bool IsJobGroupComplete(const JobGroupHandle& handle);
/// True when the handle is empty or its group has completed.
inline bool IsJobGroupDone(const JobGroupHandle& handle)
{
    return !handle.IsValid() || IsJobGroupComplete(handle);
}
bool ExecuteOneJob();
bool ExecuteMainThreadJobs();
int GetWorkerJobQueueThreadCount();
void SetWorkerPriority(ThreadPriority priority);
/// Worker count for a processor count: one fewer, at most 128.
int CalculateWorkerCount(int processorCount);
