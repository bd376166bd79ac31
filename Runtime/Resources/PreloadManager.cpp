/*
 * Runs loading operations in two halves: Perform on a loading thread, then integration on the main
 * thread. AddToQueue puts an operation in m_Queue and wakes the thread, which moves the most
 * urgent one to m_Performed and performs it. The main thread takes operations from the front of
 * m_Performed, in time slices each frame or all at once when it has to wait. m_Mutex guards both
 * lists but is not held while an operation performs or integrates. A second semaphore holds the
 * loading thread after operations that must be integrated before the next one starts.
 */
#include "Runtime/Resources/PreloadManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"

namespace
{
// Sanitizers multiply stack use; the loading thread reads whole files through the
// serialization stack.
#if defined(__SANITIZE_ADDRESS__) || defined(ORVEX_TSAN)
constexpr uint32_t kLoadingThreadStackSize = 1024 * 1024;
#else
constexpr uint32_t kLoadingThreadStackSize = 128 * 1024;
#endif

constexpr size_t kLoadingThreadTempAllocatorSize = 256 * 1024;

PreloadManager* s_PreloadManager = nullptr;

// Coroutine clean-up comes first, as Release may destroy the operation.
void ReleaseAll(dynamic_array<PreloadManagerOperation*>& operations, bool cleanupCoroutines)
{
    for (PreloadManagerOperation* operation : operations)
    {
        if (cleanupCoroutines)
            operation->CleanupCoroutine();
        operation->Release();
    }
    operations = dynamic_array<PreloadManagerOperation*>(kMemResource);
}
} // namespace

// Main-thread budget for one UpdatePreloading call. It does not rise steadily with the priority: 2
// gives 10 ms, 3 gives 4 and 4 gives 50.
int GetPreloadTimeSliceMilliseconds(int threadPriority)
{
    switch (threadPriority)
    {
    case 0: return 2;
    case 1: return 4;
    case 2: return 10;
    case 3: return 4;
    case 4: return 50;
    default: return 4;
    }
}

PreloadManager::PreloadManager()
    : m_Queue(kMemResource), m_Performed(kMemResource), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("OrvexPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    // Performed operations were integrated by Stop; nothing performs after the join.
    ReleaseAll(m_Performed, true);
}

// The list holds its own reference, dropped after integration or by ReleaseAll. Each operation
// signals once, matching the loading thread, which performs at most one per wake-up.
void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        AutoLock lock(m_Mutex);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    m_WakeSemaphore.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    AutoLock lock(m_Mutex);
    return !m_Queue.empty() || !m_Performed.empty();
}

// ---- loading thread ----

void* PreloadManager::RunThread(void* self)
{
    static_cast<PreloadManager*>(self)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    GetMemoryManager().SetThreadTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    ScriptingThreadPtr attached = nullptr;
    if (m_ScriptingDomain)
        attached = AttachScriptingThread(static_cast<ScriptingDomainPtr>(m_ScriptingDomain));
    m_ScriptingDomain = nullptr;
    for (;;)
    {
        m_WakeSemaphore.Wait();
        GetRuntimeHooks().loadingThreadWakeUp.Invoke();
        // Tested right after waking, since Stop signals the semaphore just to end the wait.
        // Operations still queued are not performed; Stop releases them.
        if (m_Thread.IsQuitSignaled())
            break;
        ProcessSingleOperation();
        GetMemoryManager().ThreadPerFrameUpdate();
    }
    if (attached)
        DetachScriptingThread(attached);
}

// The highest priority wins and, because the comparison is strict, the earliest among equals:
// priorities 1, 3, 3 pick index 1. Closing the gap by shifting keeps the queueing order.
void PreloadManager::ProcessSingleOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        AutoLock lock(m_Mutex);
        if (m_Queue.empty())
            return;
        size_t best = 0;
        int bestPriority = m_Queue[0]->GetPriority();
        for (size_t i = 1; i < m_Queue.size(); ++i)
        {
            const int priority = m_Queue[i]->GetPriority();
            if (priority > bestPriority)
            {
                best = i;
                bestPriority = priority;
            }
        }
        operation = m_Queue[best];
        for (size_t i = best + 1; i < m_Queue.size(); ++i)
            m_Queue[i - 1] = m_Queue[i];
        m_Queue.pop_back();
        // Moved under the same lock and before Perform, so IsLoadingOrQueued sees the operation
        // throughout. An entry in m_Performed may therefore still be performing; its status tells.
        m_Performed.push_back(operation);
    }
    operation->Perform();
    // Must be read before the status is set: from then on the main thread may integrate and
    // release the operation, and the pointer may dangle.
    const bool canContinue = operation->CanContinueBeforeIntegration();
    operation->SetStatus(PreloadManagerOperation::kPerformed);
    if (!canContinue)
        m_IntegrationSemaphore.Wait();
}

// ---- main thread ----

void PreloadManager::StartThreadIfNeeded(bool forced)
{
    // A forced step comes from Stop and must not start the thread again.
    if (m_Thread.IsRunning() || forced)
        return;
    {
        AutoLock lock(m_Mutex);
        if (m_Queue.empty())
            return;
    }
    m_ScriptingDomain = GetScriptingDomain();
    m_Thread.Start(&PreloadManager::RunThread, this, kLoadingThreadStackSize);
}

// Returns true only when the front operation was fully integrated, so callers can loop on it.
bool PreloadManager::UpdatePreloadingSingleStep(int flags, int milliseconds)
{
    StartThreadIfNeeded((flags & kStepForced) != 0);
    ProcessAsyncResourceUploads();

    PreloadManagerOperation* operation = nullptr;
    {
        AutoLock lock(m_Mutex);
        if (m_Performed.empty())
            return false;
        operation = m_Performed[0];
    }
    // Read before integrating: an operation still performing is never integrated.
    const int status = operation->GetStatus();
    if (!operation->IntegrateTimeSliced(milliseconds))
        return false;
    const bool allowActivation = operation->GetAllowSceneActivation();
    if (status != PreloadManagerOperation::kPerformed)
        return false;
    if (!(flags & kStepForced) && !allowActivation && !(flags & kStepWaitForAll))
        return false;

    {
        // Taken off the list before integrating, so a nested step started from IntegrateMainThread
        // cannot pick up the same operation again.
        AutoLock lock(m_Mutex);
        for (size_t i = 1; i < m_Performed.size(); ++i)
            m_Performed[i - 1] = m_Performed[i];
        m_Performed.pop_back();
    }
    operation->IntegrateMainThread();
    if (!operation->CanContinueBeforeIntegration())
        m_IntegrationSemaphore.Signal();
    operation->SetStatus(PreloadManagerOperation::kIntegrated);
    operation->InvokeCoroutine();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        AutoLock lock(m_Mutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete |= operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_Performed)
            mustComplete |= operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    if (m_IntegrateWhenPerformed)
    {
        IntegrateWhenPerformed();
        return;
    }

    const int budget = GetPreloadTimeSliceMilliseconds(m_Thread.GetPriority());
    const uint64_t start = GetPlatformTicks();
    // With a budget of 10, a first step of 3.7 ms counts as 3 and leaves 7 for the next; below 1
    // the loop ends.
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        const int elapsed = int(AbsoluteTimeToNanoseconds(GetPlatformTicks() - start) / 1000000);
        remaining = budget - elapsed;
        if (remaining < 1)
            break;
    }
}

void PreloadManager::IntegrateWhenPerformed()
{
    StartThreadIfNeeded(false);
    for (;;)
    {
        bool headPerformed = false;
        {
            AutoLock lock(m_Mutex);
            if (m_Queue.empty() && m_Performed.empty())
                return;
            // The thread performs one operation at a time, in the order it moved them here.
            headPerformed =
                !m_Performed.empty() && m_Performed[0]->GetStatus() != PreloadManagerOperation::kQueued;
        }
        if (!headPerformed)
            Thread::Sleep(0.0005);
        else if (!UpdatePreloadingSingleStep(0, kUnlimitedBudget))
            return; // held back (activation not allowed): later frames take it up
    }
}

// Also integrates scenes whose activation is held back. The old priority must be restored because
// UpdatePreloading derives its time slice from it.
void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority saved = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighestPriority);
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep(kStepWaitForAll, kUnlimitedBudget);
        Thread::Sleep(0.010);
        Thread::Sleep(0.001);
    }
    m_Thread.SetPriority(saved);
}

// Keeps integrating until the thread has ended: it may be waiting on m_IntegrationSemaphore, and
// joining at once would then block forever. The quit request precedes the signal so that the woken
// thread sees it.
void PreloadManager::Stop()
{
    m_Thread.RequestStop();
    m_WakeSemaphore.Signal();
    for (;;)
    {
        bool performedLeft;
        {
            AutoLock lock(m_Mutex);
            performedLeft = !m_Performed.empty();
        }
        if (!m_Thread.IsRunning() && !performedLeft)
            break;
        UpdatePreloadingSingleStep(kStepForced, kUnlimitedBudget);
        Thread::Sleep(0.010);
    }
    m_Thread.Join(false);
    m_WakeSemaphore.Reset();

    AutoLock lock(m_Mutex);
    ReleaseAll(m_Queue, true);
    m_ScriptingDomain = nullptr;
}

// ---- the global manager ----

PreloadManager& GetPreloadManager()
{
    if (!s_PreloadManager)
        s_PreloadManager = ORVEX_NEW(PreloadManager, kMemResource)();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr() { return s_PreloadManager; }

void StopPreloading()
{
    if (s_PreloadManager)
        s_PreloadManager->Stop();
}

void ReleasePreloadManager()
{
    if (!s_PreloadManager)
        return;
    // The pointer is cleared only after the delete, because the destructor's Stop may integrate
    // operations that call GetPreloadManager, which would otherwise create a second manager.
    ORVEX_DELETE(s_PreloadManager, kMemResource);
    s_PreloadManager = nullptr;
}
