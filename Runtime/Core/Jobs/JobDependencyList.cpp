/*
 * Gathers the groups of several parallel-for calls and puts one waiting job behind the caller's
 * handle. Begin allocates the list, each Add schedules at once and stores the resulting group, and
 * End schedules WaitForListAndFree with the list as its user data. The calls must come in that
 * order, and End must be reached, since the job it schedules is what frees the list.
 */
#include "Runtime/Core/Jobs/JobDependencyList.h"

#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

struct JobDependencyList
{
    WorkerJobQueue* queue;
    JobGroupHandle* handle; ///< receives the waiting job at the end
    // Holds capacity slots, of which the first count are filled; null while capacity is 0.
    JobGroupHandle* entries;
    int count;
    int capacity;
};

namespace
{
JobGroupHandle* AllocateEntries(int capacity)
{
    if (capacity <= 0)
        return nullptr;
    void* memory = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(JobGroupHandle) * size_t(capacity),
                                        alignof(JobGroupHandle));
    return static_cast<JobGroupHandle*>(memory);
}

// Runs as the job behind the caller's handle, so that job completes only after each listed group
// has. It also frees the list, which by then belongs to it alone.
void WaitForListAndFree(void* userData)
{
    JobDependencyList* list = static_cast<JobDependencyList*>(userData);
    for (int i = 0; i < list->count; ++i)
        list->queue->WaitForJobGroup(list->entries[i]);
    ORVEX_FREE(kMemTempJobAlloc, list->entries);
    ORVEX_FREE(kMemTempJobAlloc, list);
}
} // namespace

JobDependencyList* BeginJobDependencyList(JobGroupHandle& handle, int capacity, WorkerJobQueue* queue)
{
    if (queue == nullptr)
        queue = GetJobQueue();
    queue->WaitForJobGroup(handle);
    // Cleared so that the caller's handle does not name the finished group while the list is being
    // filled.
    handle = JobGroupHandle();
    void* memory = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(JobDependencyList), alignof(JobDependencyList));
    JobDependencyList* list = new (memory) JobDependencyList();
    list->queue = queue;
    list->handle = &handle;
    list->capacity = capacity > 0 ? capacity : 0;
    list->count = 0;
    list->entries = AllocateEntries(list->capacity);
    return list;
}

void AddParallelForToDependencyList(JobDependencyList* list, JobForEachFunc jobFunction, void* userData,
                                    int iterationCount, JobGroupHandle dependsOn, JobFunc combineFunction, int flags)
{
    // Starts empty, so the scheduling call has no earlier group to wait for and an unchanged
    // handle shows that nothing was scheduled.
    JobGroupHandle added;
    list->queue->ScheduleParallelForJob(added, jobFunction, userData, iterationCount, dependsOn, combineFunction,
                                        flags);
    if (!added.IsValid())
        return; // no iterations: nothing is left to wait for
    if (list->count == list->capacity)
    {
        // Dropping the group would let the handle complete before it: grow instead.
        WarningString(FormatString("Job dependency list is full (capacity %d); growing it", list->capacity).c_str());
        // Doubles the room, so a capacity of 4 becomes 8; a list begun with 0 starts at 4.
        const int grown = list->capacity > 0 ? list->capacity * 2 : 4;
        JobGroupHandle* entries = AllocateEntries(grown);
        for (int i = 0; i < list->count; ++i)
            entries[i] = list->entries[i];
        ORVEX_FREE(kMemTempJobAlloc, list->entries);
        list->entries = entries;
        list->capacity = grown;
    }
    list->entries[list->count++] = added;
}

void EndJobDependencyList(JobDependencyList* list, int flags)
{
    JobGroupHandle* handle = list->handle;
    // The job may run and free the list before ScheduleJob returns, so nothing may read the list
    // after this call.
    list->queue->ScheduleJob(*handle, WaitForListAndFree, list, flags);
}
