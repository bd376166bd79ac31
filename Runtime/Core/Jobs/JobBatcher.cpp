/*
 * Chains the nodes of one-job groups into a private list from m_First to m_Last, which Kick passes
 * to the queue in a single EnqueueBatch call. The destructor kicks too, so a batcher's scope
 * bounds how long its jobs are held back.
 */
#include "Runtime/Core/Jobs/JobBatcher.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"

JobBatcher::JobBatcher(int flags, int maxJobsPerBatch, WorkerJobQueue* queue)
    : m_Queue(queue ? queue : GetJobQueue()), m_First(nullptr), m_Last(nullptr), m_Flags(flags), m_JobCount(0)
{
    if (maxJobsPerBatch == -2)
    {
        maxJobsPerBatch = m_Queue ? m_Queue->GetWorkerCount() : 0;
        if (maxJobsPerBatch < 1)
            maxJobsPerBatch = 1;
    }
    m_MaxJobsPerBatch = maxJobsPerBatch;
}

JobBatcher::~JobBatcher()
{
    Kick();
}

void JobBatcher::ScheduleJobAfter(JobGroupHandle& handle, JobFunc jobFunction, void* userData, JobGroupHandle dependsOn)
{
    m_Queue->WaitForJobGroup(handle);
    JobGroup* group = m_Queue->CreateGroup(1, dependsOn, kJobQueued);
    m_Queue->AddJob(group, 0, reinterpret_cast<void*>(jobFunction), userData, 0);
    group->count.fetch_or(0x80000000u); // queued: the pending queue will hand it out
    // The handle is made before any kick: afterwards the group may finish and be recycled, which
    // changes its tag.
    handle = m_Queue->MakeHandle(group);
    if (m_Last != nullptr)
        m_Last->next = group->node;
    else
        m_First = group->node;
    m_Last = group->node;
    ++m_JobCount;
    // A limit of 4 kicks on the fourth job; with -1 the list grows until Kick or the destructor.
    if (m_MaxJobsPerBatch != -1 && m_JobCount >= m_MaxJobsPerBatch)
        Kick();
}

void JobBatcher::Kick()
{
    if (m_First == nullptr)
        return;
    m_Queue->EnqueueBatch(m_First, m_Last, m_JobCount);
    m_First = m_Last = nullptr;
    m_JobCount = 0;
}
