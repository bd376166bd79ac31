#pragma once
// The loading service: one thread, "OrvexPreload", performs queued operations one at a
// time (highest priority first, equal priorities in queue order); the main thread then
// integrates them strictly in the order they were performed, a few milliseconds per
// frame. An operation held back (scene activation off) blocks every one behind it.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Resources/AsyncOperation.h"

/// An operation in two halves: Perform on the loading thread, then integration on the main
/// thread, spread over frames.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status : int32_t
    {
        kQueued = 0,
        kPerformed = 1,
        kIntegrated = 2,
    };

    PreloadManagerOperation() : m_Status(kQueued), m_Priority(0), m_Progress(0.0f) {}

    bool IsDone() override { return GetStatus() == kIntegrated; }
    float GetProgress() override { return m_Progress.load(std::memory_order_relaxed); }
    int GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // ---- added operations, in table order ----
    /// Runs on the loading thread.
    virtual void Perform() = 0;
    /// Main-thread work within the budget; true when nothing is left to integrate.
    virtual bool IntegrateTimeSliced(int milliseconds) { return true; }
    /// The final main-thread step.
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() { return false; }
    /// False parks the loading thread after Perform until this operation is integrated.
    virtual bool CanContinueBeforeIntegration() { return true; }

    int GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    /// Full barrier first: what the half before wrote is visible to whoever sees the status.
    void SetStatus(int status)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Status.store(status, std::memory_order_release);
    }

protected:
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    std::atomic<float>& GetProgressStorage() { return m_Progress; }

private:
    std::atomic<int32_t> m_Status;
    std::atomic<int32_t> m_Priority;
    std::atomic<float> m_Progress;
};

/// The integration budget of one frame for the loading thread's priority.
int GetPreloadTimeSliceMilliseconds(int threadPriority);

class PreloadManager
{
public:
    enum StepFlags
    {
        kStepForced = 1,      ///< stopping: integrate even held-back operations
        kStepWaitForAll = 2,  ///< waiting for everything: held-back activation is ignored
    };
    static constexpr int kUnlimitedBudget = 0x7fffffff;

    PreloadManager();
    ~PreloadManager(); ///< stops the thread first
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    /// Retains the operation and queues it for the loading thread.
    void AddToQueue(PreloadManagerOperation* operation);
    /// The player loop's step: everything at once when an operation must complete next
    /// frame, else integration within the time slice of the thread's priority.
    void UpdatePreloading();
    /// Integrates at most one operation; true when one was integrated.
    bool UpdatePreloadingSingleStep(int flags, int milliseconds);
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    /// On a virtual clock the frame an operation completes in must not depend on how fast the
    /// loading thread runs: each frame's step then waits for the thread to perform what is
    /// queued and integrates it without a time slice, as far as activation allows.
    void SetIntegrateWhenPerformed(bool on) { m_IntegrateWhenPerformed = on; }
    /// Integrates what was performed, joins the thread, drops what is still queued (their
    /// waiting coroutines are released unresumed).
    void Stop();

    Thread& GetThread() { return m_Thread; }

private:
    static void* RunThread(void* self);
    void Run();
    void ProcessSingleOperation();
    void StartThreadIfNeeded(bool forced);
    void IntegrateWhenPerformed();

    Thread m_Thread;
    Semaphore m_WakeSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_Mutex;
    dynamic_array<PreloadManagerOperation*> m_Queue;
    dynamic_array<PreloadManagerOperation*> m_Performed;
    void* m_ScriptingDomain;
    bool m_IntegrateWhenPerformed = false;
};

/// The global manager, created on first use (its thread starts with the first queued work).
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
/// Stops the thread of the existing manager; nothing when there is none.
void StopPreloading();
/// Stops the thread and destroys the manager.
void ReleasePreloadManager();
