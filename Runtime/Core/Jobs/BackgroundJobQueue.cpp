/*
 * Owns a pool of lowest-priority workers beside the global job queue and carries callbacks back to
 * the main thread. The constructor starts the pool; Start and Shutdown both test m_Started, so a
 * repeated call changes nothing. Callbacks gather in m_Callbacks under m_Mutex and leave it as one
 * batch.
 */
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"

#include <new>
#include <utility>

#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/StaticContainerHolder.h"
#include "Runtime/Core/Threads/ProcessorCount.h"

namespace
{
constinit StaticContainerHolder<BackgroundJobQueue> s_BackgroundJobQueue(kMemJobScheduler, 16);

struct BackgroundJobQueueRegistration
{
    BackgroundJobQueueRegistration()
    {
        s_BackgroundJobQueue.Register("BackgroundJobQueue", "Core", kStaticContainerCreateOnFirstUse, 0);
    }
} s_Registration;
} // namespace

BackgroundJobQueue& GetBackgroundJobQueue()
{
    return *s_BackgroundJobQueue.GetOrCreate();
}

BackgroundJobQueue::BackgroundJobQueue() : m_Queue(nullptr), m_Started(false), m_Callbacks(kMemJobScheduler)
{
    Start();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Shutdown();
}

void BackgroundJobQueue::Start()
{
    if (m_Started)
        return;
    void* memory = ORVEX_MALLOC_ALIGNED(kMemJobScheduler, sizeof(WorkerJobQueue), alignof(WorkerJobQueue));
    m_Queue = new (memory) WorkerJobQueue(GetCpuCount(), "Background Workers", "BackgroundWorker");
    m_Queue->SetWorkerPriority(kLowestPriority);
    m_Started = true;
}

void BackgroundJobQueue::Shutdown()
{
    if (!m_Started)
        return;
    m_Queue->Shutdown(WorkerJobQueue::kStopNow);
    ORVEX_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;
    m_Started = false;
}

void BackgroundJobQueue::AddMainThreadCallback(MainThreadCallback function, void* userData)
{
    AutoLock lock(m_Mutex);
    m_Callbacks.push_back(Callback{function, userData});
}

void BackgroundJobQueue::ExecuteMainThreadCallbacks()
{
    // With the pool stopped, queued callbacks stay in m_Callbacks until a call made after Start.
    if (!m_Started)
        return;
    m_Mutex.Lock();
    // Taking the whole list first leaves m_Mutex free for a callback that adds another; the new
    // one waits for the next call.
    dynamic_array<Callback> callbacks(std::move(m_Callbacks)); // leaves the list empty
    m_Mutex.Unlock();
    for (size_t i = 0; i < callbacks.size(); ++i)
        callbacks[i].function(callbacks[i].userData);
}
