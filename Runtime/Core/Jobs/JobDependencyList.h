#pragma once
// Several groups behind one handle. The list takes the handle's place between Begin and End:
// the handle reads as empty meanwhile, and EndJobDependencyList sets it to one job that waits
// for every listed group, so that waiting for the handle waits for all of them.
#include "Runtime/Core/Jobs/JobTypes.h"

class WorkerJobQueue;
struct JobDependencyList;

/// Waits for the group the handle still holds, then allocates (label TempJobAlloc) a list of
/// room for capacity groups. The handle must stay where it is until EndJobDependencyList.
/// queue: null for the global queue.
JobDependencyList* BeginJobDependencyList(JobGroupHandle& handle, int capacity, WorkerJobQueue* queue = nullptr);
/// Schedules a parallel-for (as ScheduleParallelForJobAfter) and lists its group. A full list
/// grows, with a warning naming its capacity.
void AddParallelForToDependencyList(JobDependencyList* list, JobForEachFunc jobFunction, void* userData,
                                    int iterationCount, JobGroupHandle dependsOn = JobGroupHandle(),
                                    JobFunc combineFunction = nullptr, int flags = kJobQueued);
/// Schedules the job that waits for the listed groups and then frees the list; the handle
/// given to BeginJobDependencyList receives it. The list must not be used afterwards.
void EndJobDependencyList(JobDependencyList* list, int flags = kJobQueued);

/// The names the rendering code calls these by: a fence list is a dependency list.
typedef JobDependencyList JobFenceList;
inline JobFenceList* BeginJobFenceList(JobGroupHandle& handle, int capacity)
{
    return BeginJobDependencyList(handle, capacity);
}
inline void AddParallelForJobToFenceList(JobFenceList* list, JobForEachFunc jobFunction, void* userData,
                                         int iterationCount, JobGroupHandle dependsOn, JobFunc combineFunction,
                                         int flags = kJobQueued)
{
    AddParallelForToDependencyList(list, jobFunction, userData, iterationCount, dependsOn, combineFunction, flags);
}
inline void EndJobFenceList(JobFenceList* list, int flags = kJobQueued) { EndJobDependencyList(list, flags); }
