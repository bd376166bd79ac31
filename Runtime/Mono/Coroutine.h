#pragma once
// Coroutines: a managed enumerator that a MonoBehaviour steps once per resume. Each step
// runs MoveNext; the yielded value (Current) decides what resumes it: the next frame, a
// number of seconds, the fixed-step pass, the end of the frame, another coroutine, an
// asynchronous operation or a web request. Every source that may later resume or touch a
// record holds one reference on it; the record goes when the count reaches zero and no
// managed OrvexEngine.Coroutine object points at it. Main thread only: the managed
// object's finaliser, the one path that reaches a record from the collector, runs at the
// runtime's finaliser drain point on the main thread (quarn_gc_run_finalizers).
//
// Index: the record; starting; stopping; the asynchronous-operation and web-request seams.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ListNode.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    explicit Coroutine() : m_CoroutineListNode(this) {}

    ListNode<Coroutine> m_CoroutineListNode; ///< in the owner's list
    ScriptingObjectPtr m_CoroutineEnumerator = nullptr;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle = 0;
    ScriptingMethodPtr m_CoroutineMethod; ///< name source; null when started from an enumerator
    ScriptingMethodPtr m_MoveNext;
    ScriptingMethodPtr m_Current;
    MonoBehaviour* m_Behaviour = nullptr; ///< null once stopped
    int32_t m_RefCount = 1;
    int32_t m_IsReferencedByMono = 0;
    bool m_DoneRunning = false;
    Coroutine* m_ContinueWhenFinished = nullptr; ///< the one coroutine waiting for this one
    Coroutine* m_WaitingFor = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr; ///< held with one operation reference

    /// Delayed-call and completion callback: one step, when the behaviour still owns it.
    static void Continue(Object* behaviour, void* userData);
    /// The matching clean-up: drops one reference.
    static void Release(void* userData);
    /// The managed Coroutine object is gone: deletes a finished record, else lets the
    /// final Release delete it.
    static void CleanupFromManaged(Coroutine* coroutine);
};

// ---- starting -------------------------------------------------------------------------
/// Runs the first step; the record while something still resumes it, else null (freed).
Coroutine* CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                           ScriptingMethodPtr method);
/// A managed OrvexEngine.Coroutine holding the record; null for null.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
/// StartCoroutine(IEnumerator): refused with an error on an inactive game object.
ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
/// StartCoroutine(string, object): the method called with the argument, its enumerator started.
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);
ScriptingObjectPtr StartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* name,
                                               ScriptingObjectPtr argument);
/// MonoBehaviour's start of an enumerator a method returned (its coroutine seam).
ScriptingObjectPtr StartCoroutineFromMethodResult(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                                  ScriptingMethodPtr method);

// ---- stopping -------------------------------------------------------------------------
/// Cancels the pending resumes of every coroutine of that name; stops the oldest of them.
void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineByHandle(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);

/// OrvexEngine.Coroutine::ReleaseCoroutine, run by the managed object's finaliser: hands the
/// record to CleanupFromManaged and clears the object's pointer.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self);

/// Records alive now (tests and leak checks).
int GetLiveCoroutineCount();

// ---- web requests -----------------------------------------------------------------------
/// The web-request module's side: without it a yielded request never resumes its coroutine.
struct CoroutineWebRequestHooks
{
    /// Calls callback(behaviour, userData) and then cleanup(userData) once the request is
    /// done, polling through a repeating delayed call of the behaviour.
    void (*callWhenDone)(void* request, DelayedCallback callback, Object* behaviour, void* userData,
                         DelayedCallCleanup cleanup) = nullptr;
    /// The poller's delayed-call callback, cancelled with the behaviour's coroutines.
    DelayedCallback poller = nullptr;
};
/// Null restores the empty set.
void SetCoroutineWebRequestHooks(const CoroutineWebRequestHooks* hooks);

// ---- asynchronous operations --------------------------------------------------------------
/// The loading side's operations, installed by its module (InstallCoroutineAsyncOperationHooks);
/// without them a yielded operation counts as done.
struct CoroutineAsyncOperationHooks
{
    bool (*isDone)(AsyncOperation& operation) = nullptr;
    bool (*hasContinuation)(AsyncOperation& operation) = nullptr;
    /// All-null arguments clear it.
    void (*setContinuation)(AsyncOperation& operation, DelayedCallback callback, Object* behaviour,
                            void* userData, DelayedCallCleanup cleanup) = nullptr;
    void (*retain)(AsyncOperation& operation) = nullptr;
    void (*release)(AsyncOperation& operation) = nullptr;
};
/// Null restores the empty set.
void SetCoroutineAsyncOperationHooks(const CoroutineAsyncOperationHooks* hooks);
