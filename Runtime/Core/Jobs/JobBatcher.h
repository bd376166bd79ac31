#pragma once
// Collects one-job groups and hands them to the pending queue together, so that one kick
// wakes the workers once for the whole batch.
#include "Runtime/Core/Jobs/JobTypes.h"

class WorkerJobQueue;
struct LockFreeQueueNode;

class JobBatcher
{
public:
    /// maxJobsPerBatch: −1 unlimited, −2 the worker count (at least 1); else kick at that count.
    JobBatcher(int flags, int maxJobsPerBatch, WorkerJobQueue* queue = nullptr);
    ~JobBatcher(); ///< kicks what is left

    void ScheduleJobAfter(JobGroupHandle& handle, JobFunc jobFunction, void* userData,
                          JobGroupHandle dependsOn = JobGroupHandle());
    void Kick();

private:
    WorkerJobQueue* m_Queue;
    LockFreeQueueNode* m_First;
    LockFreeQueueNode* m_Last;
    int m_Flags;
    int m_MaxJobsPerBatch;
    int m_JobCount;
};
