#pragma once
// The background pool ("BackgroundWorker" threads, one per processor, lowest priority) and its
// list of callbacks that the player loop runs on the main thread every frame.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

class WorkerJobQueue;

class BackgroundJobQueue
{
public:
    typedef void (*MainThreadCallback)(void* userData);

    BackgroundJobQueue(); ///< starts the pool
    ~BackgroundJobQueue();

    void Start();
    void Shutdown();
    bool IsStarted() const { return m_Started; }
    WorkerJobQueue* GetQueue() const { return m_Queue; }

    void AddMainThreadCallback(MainThreadCallback function, void* userData);
    /// Runs the callbacks queued so far, in order, outside the lock.
    void ExecuteMainThreadCallbacks();

private:
    struct Callback
    {
        MainThreadCallback function;
        void* userData;
    };

    WorkerJobQueue* m_Queue;
    bool m_Started;
    Mutex m_Mutex;
    dynamic_array<Callback> m_Callbacks;
};

/// Created on first use; destroyed by the start-up registry's clean-up pass.
BackgroundJobQueue& GetBackgroundJobQueue();
