#pragma once
// The base of every background loading job: reference-counted, polled by scripts (done,
// progress, priority, scene activation) and able to resume one waiting coroutine once.
#include <atomic>
#include <cstddef>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void (*CoroutineCallback)(Object* behaviour, void* userData);
    typedef void (*CoroutineCleanup)(void* userData);

    AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // ---- virtual operations, in table order ----
    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int priority) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool allow) {}

    /// Operations live under the Resource label.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    void Retain();
    /// Destroys the operation when the last reference goes, on the calling thread.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    /// Stores the continuation; the behaviour is kept as its instance ID (0 for null).
    void SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData,
                              CoroutineCleanup cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    /// Resumes the waiting behaviour when it still exists, then always cleans up; at most once.
    void InvokeCoroutine();
    /// Cleans up without resuming anybody.
    void CleanupCoroutine();

private:
    std::atomic<int32_t> m_RefCount;
    CoroutineCallback m_CoroutineCallback;
    CoroutineCleanup m_CoroutineCleanup;
    void* m_CoroutineUserData;
    int32_t m_CoroutineBehaviour;
};

/// A negative script priority is logged and taken as 0.
int ClampScriptPriority(int priority);
/// The managed priority setter: a negative value is refused with an error and 0 is stored.
void SetAsyncOperationPriorityFromScript(AsyncOperation& operation, int priority);
