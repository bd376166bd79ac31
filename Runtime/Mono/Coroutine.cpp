/*
 * Steps managed enumerators as coroutines owned by a MonoBehaviour. CreateCoroutine builds a
 * record, lists it on the behaviour and runs its first step at once; each step calls MoveNext,
 * then Current, and the yielded value decides what resumes it: a delayed call, a web request, an
 * async operation or another coroutine. Whatever will resume a record holds one reference to it
 * and gives it back through Release, so a record nobody will resume ends by itself. Stopping
 * cancels the pending resumes first and then unlinks the record from its behaviour and from what
 * it waits for.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
CoroutineWebRequestHooks s_WebHooks;
CoroutineAsyncOperationHooks s_OperationHooks;
// Counts allocated records, including finished ones that a managed Coroutine object still refers
// to.
int s_LiveCoroutines = 0;

// Delayed-call modes of the resumes.
constexpr int kNextFrameMode = kRunDynamicFrameRate | kWaitForNextFrame; // 10
constexpr int kFixedUpdateMode = kRunFixedFrameRate;                     // 1
constexpr int kEndOfFrameMode = kEndOfFrame;                             // 32

/// Every record-owning managed object keeps its native address in its first field.
template <class T> T ReadFirstField(ScriptingObjectPtr object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + 16, sizeof value);
    return value;
}

/// The core library's System.Collections.IEnumerator and the two methods a coroutine steps.
struct EnumeratorInterface
{
    ScriptingClassPtr klass = nullptr;
    ScriptingMethodPtr moveNext;
    ScriptingMethodPtr current;
};

// The first result is kept even when the lookup fails; the methods then stay empty and
// CreateCoroutine logs and returns null for every enumerator.
const EnumeratorInterface& GetEnumeratorInterface()
{
    // The core library never reloads, so one lookup serves the process.
    static const EnumeratorInterface s_Interface = []
    {
        EnumeratorInterface e;
        ScriptingImagePtr core = GetScriptingCoreLibraryImage();
        e.klass = core ? GetScriptingClassFromImage(core, "System.Collections", "IEnumerator") : nullptr;
        if (e.klass)
        {
            e.moveNext = FindScriptingMethodByName(e.klass, "MoveNext", 0);
            e.current = FindScriptingMethodByName(e.klass, "get_Current", 0);
        }
        return e;
    }();
    return s_Interface;
}

// An interface method has no body to invoke, so it is resolved to the implementation in the
// object's own class. An empty method gives an empty result, which lets CreateCoroutine check once
// after both lookups.
ScriptingMethodPtr ResolveVirtual(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    if (!method)
        return ScriptingMethodPtr();
    return ScriptingMethodPtr(GetScriptingVirtualMethod(object, method).method);
}

void Retain(Coroutine* coroutine)
{
    coroutine->m_RefCount++;
}

void Delete(Coroutine* coroutine)
{
    coroutine->~Coroutine();
    ORVEX_FREE(kMemScriptManager, coroutine);
    s_LiveCoroutines--;
}

// The caller must Retain first: the reference belongs to the pending call, and Release is passed
// along to give it back. The behaviour's instance ID is what the stop functions later use to find
// the call.
void ScheduleResume(Coroutine* coroutine, int mode, float delay)
{
    ScheduleDelayedCall(&Coroutine::Continue, coroutine->m_Behaviour->GetInstanceID(), coroutine,
                        &Coroutine::Release, mode, delay, 0.0f);
}

/// MoveNext's answer: false when it returned false or raised.
bool InvokeMoveNext(Coroutine& coroutine, bool& raised)
{
    ScriptingExceptionPtr exception = nullptr;
    // Read before the call, because the script may stop this coroutine from inside MoveNext and so
    // clear m_Behaviour.
    const int instanceID = coroutine.m_Behaviour ? coroutine.m_Behaviour->GetInstanceID() : 0;
    ScriptingObjectPtr result =
        InvokeScriptingMethod(coroutine.m_MoveNext, coroutine.m_CoroutineEnumerator, nullptr, &exception);
    raised = exception != nullptr;
    if (raised)
    {
        LogScriptingException(exception, instanceID, "");
        return false;
    }
    return result && *static_cast<const bool*>(UnboxScriptingValue(result));
}

void Run(Coroutine* coroutine);

/// Clears the operation's continuation and lets the operation go.
void ForgetOperation(Coroutine* coroutine, AsyncOperation& operation)
{
    coroutine->m_AsyncOperation = nullptr;
    s_OperationHooks.setContinuation(operation, nullptr, nullptr, nullptr, nullptr);
    s_OperationHooks.release(operation);
}

// Picks the resume by the class of the yielded value, and the first match wins. Each path that
// leads to a resume retains the coroutine exactly once; a path that returns without retaining
// leaves it without a resume, so it ends when the current holders let go.
void ProcessYieldInstruction(Coroutine* coroutine, ScriptingObjectPtr value)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = GetScriptingObjectClass(value);
    MonoBehaviour& owner = *coroutine->m_Behaviour;
    // A null wanted class, such as a quiet entry that was not found, matches nothing.
    auto is = [klass](ScriptingClassPtr wanted) { return wanted && ScriptingClassHasParent(klass, wanted); };

    if (is(common.waitForSeconds))
    {
        Retain(coroutine);
        ScheduleResume(coroutine, kNextFrameMode, ReadFirstField<float>(value));
        return;
    }
    if (is(common.waitForFixedUpdate))
    {
        Retain(coroutine);
        ScheduleResume(coroutine, kFixedUpdateMode, 0.0f);
        return;
    }
    if (is(common.waitForEndOfFrame))
    {
        Retain(coroutine);
        ScheduleResume(coroutine, kEndOfFrameMode, -1.0f);
        return;
    }
    // A yielded enumerator runs as a child on the same behaviour. Its first step happens inside
    // CreateCoroutine, and the reference taken here is then held by the link from child to parent.
    if (IsScriptingClassSubclassOf(klass, GetEnumeratorInterface().klass))
    {
        Retain(coroutine);
        if (Coroutine* child = CreateCoroutine(owner, value, ScriptingMethodPtr()))
        {
            child->m_ContinueWhenFinished = coroutine;
            coroutine->m_WaitingFor = child;
            return;
        }
        // The child finished at once: the reference goes to the next-frame resume.
    }
    else if (is(common.coroutine))
    {
        Coroutine* other = ReadFirstField<Coroutine*>(value);
        if (other && other->m_DoneRunning)
        {
            // The awaited coroutine is already over, so the next step runs immediately, within the
            // same call.
            Coroutine::Continue(&owner, coroutine);
            return;
        }
        // A record has room for one waiter. A second one is not retained or scheduled, so it does
        // not continue.
        if (other && other->m_ContinueWhenFinished)
        {
            ORVEX_LOG_MODE(
                "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                "can wait for another coroutine!",
                kLog, owner.GetInstanceID());
            return;
        }
        Retain(coroutine);
        if (other)
        {
            other->m_ContinueWhenFinished = coroutine;
            coroutine->m_WaitingFor = other;
            return;
        }
        // A Coroutine object without a record waits one frame, like any other value.
    }
    else if (is(common.www))
    {
        void* request = ReadFirstField<void*>(value);
        if (!request || !s_WebHooks.callWhenDone)
            return;
        // The reference goes to the request, which gets Release together with Continue.
        Retain(coroutine);
        s_WebHooks.callWhenDone(request, &Coroutine::Continue, &owner, coroutine, &Coroutine::Release);
        return;
    }
    else if (is(common.asyncOperation))
    {
        Retain(coroutine);
        auto* operation = ReadFirstField<AsyncOperation*>(value);
        // An operation that is done, missing or without installed hooks falls through to the
        // next-frame resume and uses the reference just taken. So does one that another coroutine
        // already waits for, after the error is logged.
        if (operation && s_OperationHooks.isDone && !s_OperationHooks.isDone(*operation))
        {
            if (s_OperationHooks.hasContinuation(*operation))
            {
                ErrorString("This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once.");
            }
            else
            {
                s_OperationHooks.setContinuation(*operation, &Coroutine::Continue, &owner, coroutine,
                                                 &Coroutine::Release);
                // The field can still hold an earlier operation that has already resumed this
                // coroutine; its reference is given back before the field is overwritten.
                if (coroutine->m_AsyncOperation)
                    s_OperationHooks.release(*coroutine->m_AsyncOperation);
                s_OperationHooks.retain(*operation);
                coroutine->m_AsyncOperation = operation;
                return;
            }
        }
    }
    else
    {
        Retain(coroutine);
    }
    ScheduleResume(coroutine, kNextFrameMode, 0.0f);
}

// Runs after a MoveNext that returned true, and needs m_Behaviour to be set, which Run checks. A
// yielded null waits one frame; an exception schedules nothing, so the coroutine ends.
void ProcessCurrent(Coroutine* coroutine)
{
    ScriptingExceptionPtr exception = nullptr;
    const int instanceID = coroutine->m_Behaviour->GetInstanceID();
    ScriptingObjectPtr value =
        InvokeScriptingMethod(coroutine->m_Current, coroutine->m_CoroutineEnumerator, nullptr, &exception);
    if (exception)
    {
        LogScriptingException(exception, instanceID, "");
        return;
    }
    if (value)
    {
        ProcessYieldInstruction(coroutine, value);
        return;
    }
    Retain(coroutine);
    ScheduleResume(coroutine, kNextFrameMode, 0.0f);
}

// Does one step. The extra reference keeps the record alive if the script stops the coroutine
// during MoveNext. The count is read before Release, because Release may free the record and it
// must not be touched afterwards.
void Run(Coroutine* coroutine)
{
    Retain(coroutine);
    bool raised = false;
    const bool more = InvokeMoveNext(*coroutine, raised);
    const int count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    // Only this step held it: it was stopped and freed meanwhile.
    if (count == 1 || raised)
        return;
    if (!more)
    {
        if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
        {
            // Both links are cut before the waiter runs, so that neither record's later clean-up
            // finds the other and releases the waiter twice. The Release below gives back the
            // reference the waiter was retained with when it began to wait.
            waiter->m_WaitingFor = nullptr;
            coroutine->m_ContinueWhenFinished = nullptr;
            if (waiter->m_Behaviour)
                Run(waiter);
            Coroutine::Release(waiter);
        }
        return;
    }
    if (coroutine->m_Behaviour)
        ProcessCurrent(coroutine);
}

/// Takes a running coroutine off its behaviour; a pending delayed call or request keeps its
/// reference and finds the owner cleared.
void Stop(Coroutine* coroutine)
{
    // Leaving the list here is what lets the loop in StopAllCoroutines advance. With the owner
    // cleared, a late Continue logs an error and does not run the step.
    coroutine->m_CoroutineListNode.RemoveFromList();
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
        Coroutine::Release(coroutine);
    }
    else if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        // The continuation's reference is dropped here, so the operation must not call it.
        ForgetOperation(coroutine, *operation);
        Coroutine::Release(coroutine);
    }
}

// Coroutines started directly from an enumerator, and the children of yielded enumerators, carry
// no method, so they never match a name.
bool HasMethodName(Coroutine* coroutine, const char* name)
{
    return coroutine->m_CoroutineMethod &&
           std::strcmp(GetScriptingMethodName(coroutine->m_CoroutineMethod), name) == 0;
}

bool ResumeHasName(void* userData, void* name)
{
    return HasMethodName(static_cast<Coroutine*>(userData), static_cast<const char*>(name));
}

bool ResumeHasEnumerator(void* userData, void* enumerator)
{
    return static_cast<Coroutine*>(userData)->m_CoroutineEnumerator == enumerator;
}

bool ResumeIs(void* userData, void* coroutine)
{
    return userData == coroutine;
}

template <class Match> Coroutine* FindListed(MonoBehaviour& behaviour, Match match)
{
    Coroutine* found = nullptr;
    behaviour.GetActiveCoroutines().ForEach(
        [&](ListNode<Coroutine>& node)
        {
            // The test on found keeps the first match in list order.
            if (!found && match(node.GetData()))
                found = node.GetData();
        });
    return found;
}

bool IsGameObjectActiveFor(MonoBehaviour& behaviour)
{
    return behaviour.GetGameObjectPtr() && behaviour.GetGameObject().IsActive();
}
} // namespace

// ---- the record ---------------------------------------------------------------------------------
void Coroutine::Continue(Object* behaviour, void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    if (behaviour && behaviour == coroutine->m_Behaviour)
        Run(coroutine);
    else
        ErrorString("Coroutine continue failure");
}

// Drops one reference and takes the record apart when none is left. A waiter still linked at that
// point is let go without being run, as happens when the awaited coroutine raised an exception; a
// normal finish has already resumed it in Run.
void Coroutine::Release(void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    // Set even if the record stays allocated, so that a script yielding the managed Coroutine
    // object later continues at once.
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_CoroutineListNode.RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
        ForgetOperation(coroutine, *operation);
    // The handle is what keeps the managed enumerator alive, so the raw pointer to it is cleared
    // together with it.
    if (coroutine->m_CoroutineEnumeratorGCHandle)
        FreeScriptingGCHandle(coroutine->m_CoroutineEnumeratorGCHandle);
    coroutine->m_CoroutineEnumeratorGCHandle = 0;
    coroutine->m_CoroutineEnumerator = nullptr;
    // The managed object still points at this record, so deletion is left to CleanupFromManaged.
    if (!coroutine->m_IsReferencedByMono)
        Delete(coroutine);
}

// Either side may finish first. With no references left, the record is deleted here; otherwise the
// flag is cleared and the last Release deletes it.
void Coroutine::CleanupFromManaged(Coroutine* coroutine)
{
    if (!coroutine || !coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount <= 0)
        Delete(coroutine);
    else
        coroutine->m_IsReferencedByMono = 0;
}

void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self)
{
    if (!self)
        return;
    Coroutine* coroutine = ReadFirstField<Coroutine*>(self);
    Coroutine* none = nullptr;
    // The field is emptied before the clean-up, so a second call on the same object reads null and
    // does nothing.
    std::memcpy(reinterpret_cast<char*>(self) + 16, &none, sizeof none);
    Coroutine::CleanupFromManaged(coroutine);
}

int GetLiveCoroutineCount()
{
    return s_LiveCoroutines;
}

// The hooks are copied, and null restores the defaults. Only isDone is tested before use, so a set
// that provides it must provide the other functions too.
void SetCoroutineAsyncOperationHooks(const CoroutineAsyncOperationHooks* hooks)
{
    s_OperationHooks = hooks ? *hooks : CoroutineAsyncOperationHooks();
}

void SetCoroutineWebRequestHooks(const CoroutineWebRequestHooks* hooks)
{
    s_WebHooks = hooks ? *hooks : CoroutineWebRequestHooks();
}

// ---- starting -------------------------------------------------------------------------------------
Coroutine* CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method)
{
    const EnumeratorInterface& interfaceMethods = GetEnumeratorInterface();
    ScriptingMethodPtr moveNext =
        enumerator ? ResolveVirtual(enumerator, interfaceMethods.moveNext) : ScriptingMethodPtr();
    ScriptingMethodPtr current =
        enumerator ? ResolveVirtual(enumerator, interfaceMethods.current) : ScriptingMethodPtr();
    if (!moveNext || !current)
    {
        const EngineString text =
            method ? FormatString("Coroutine '%s' couldn't be started!", GetScriptingMethodName(method))
                   : EngineString("Coroutine couldn't be started!");
        ORVEX_LOG_MODE(text.c_str(), kLog, behaviour.GetInstanceID());
        return nullptr;
    }

    void* memory = ORVEX_MALLOC_ALIGNED(kMemScriptManager, sizeof(Coroutine), alignof(Coroutine));
    auto* coroutine = new (memory) Coroutine();
    s_LiveCoroutines++;
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineEnumeratorGCHandle = NewScriptingGCHandle(enumerator);
    coroutine->m_CoroutineMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = &behaviour;
    // Listed before the first step, so that a script stopping its own coroutine from within that
    // step can find it.
    behaviour.GetActiveCoroutines().push_back(coroutine->m_CoroutineListNode);

    Run(coroutine);

    // The record starts with the creator's reference. If the first step yields, the pending resume
    // adds a second: the count is 2, Release leaves 1 and the record is returned. If the step
    // finishes, the count is 1 and Release ends the record, so null is returned.
    const int count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    return count >= 2 ? coroutine : nullptr;
}

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    if (!coroutine)
        return nullptr;
    ScriptingClassPtr klass = GetCommonScriptingClasses().coroutine;
    ScriptingObjectPtr managed = klass ? NewScriptingObject(klass) : nullptr;
    if (!managed)
        return nullptr;
    // From here on the record has two owners, and it is deleted when both the references and the
    // managed object are gone.
    coroutine->m_IsReferencedByMono = 1;
    std::memcpy(reinterpret_cast<char*>(managed) + 16, &coroutine, sizeof coroutine);
    return managed;
}

ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActiveFor(behaviour))
    {
        const EngineString text =
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                         behaviour.GetName());
        ORVEX_LOG_MODE(text.c_str(), kError, behaviour.GetInstanceID());
        return nullptr;
    }
    return CreateManagedCoroutine(CreateCoroutine(behaviour, enumerator, ScriptingMethodPtr()));
}

ScriptingObjectPtr StartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* name,
                                               ScriptingObjectPtr argument)
{
    if (!IsGameObjectActiveFor(behaviour))
    {
        const EngineString text =
            FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                         name, behaviour.GetName());
        ORVEX_LOG_MODE(text.c_str(), kError, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method = behaviour.FindMethod(name);
    if (!method)
    {
        const EngineString text = FormatString("Coroutine '%s' couldn't be started!", name);
        ORVEX_LOG_MODE(text.c_str(), kError, behaviour.GetInstanceID());
        return nullptr;
    }
    return behaviour.InvokeMethodOrCoroutine(method, argument);
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    ScriptingObjectPtr managed = StartCoroutineByNameManaged(behaviour, name, argument);
    // The method need not be a coroutine, so its result is checked for the exact Coroutine class
    // before the first field is read as a record pointer.
    return managed && GetScriptingObjectClass(managed) == GetCommonScriptingClasses().coroutine
               ? ReadFirstField<Coroutine*>(managed)
               : nullptr;
}

// Makes no test for an active game object, unlike the two functions above that do. The method is
// stored so that StopCoroutineByName can match it later.
ScriptingObjectPtr StartCoroutineFromMethodResult(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                                  ScriptingMethodPtr method)
{
    return CreateManagedCoroutine(CreateCoroutine(behaviour, enumerator, method));
}

// ---- stopping -------------------------------------------------------------------------------------
void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    if (!name)
        return;
    // Cancels the waiting resumes first; a record that loses its last reference this way leaves
    // the list, so the search below does not find it. At most one listed coroutine is then
    // stopped, the first with that name.
    CancelDelayedCalls(behaviour.GetInstanceID(), &Coroutine::Continue, &ResumeHasName,
                       const_cast<char*>(name));
    if (Coroutine* coroutine = FindListed(behaviour, [name](Coroutine* c) { return HasMethodName(c, name); }))
        Stop(coroutine);
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!enumerator)
        return;
    CancelDelayedCalls(behaviour.GetInstanceID(), &Coroutine::Continue, &ResumeHasEnumerator, enumerator);
    if (Coroutine* coroutine = FindListed(behaviour, [enumerator](Coroutine* c)
                                          { return c->m_CoroutineEnumerator == enumerator; }))
        Stop(coroutine);
}

void StopCoroutineByHandle(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (!coroutine)
        return;
    // A record that is already off this behaviour's list keeps only its pending resumes.
    const bool listed =
        FindListed(behaviour, [coroutine](Coroutine* c) { return c == coroutine; }) != nullptr;
    // Cancelling the resume can give back the last reference, so one is held here until Stop has
    // finished with the record.
    if (listed)
        Retain(coroutine);
    CancelDelayedCalls(behaviour.GetInstanceID(), &Coroutine::Continue, &ResumeIs, coroutine);
    if (listed)
    {
        Stop(coroutine);
        Coroutine::Release(coroutine);
    }
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    List<Coroutine>& list = behaviour.GetActiveCoroutines();
    if (list.empty())
        return;
    // Without a web poller, Continue is passed twice, which selects the same calls as passing it
    // once.
    CancelCallsOfEither(behaviour.GetInstanceID(), &Coroutine::Continue,
                        s_WebHooks.poller ? s_WebHooks.poller : &Coroutine::Continue);
    while (ListNode<Coroutine>* node = list.front())
        Stop(node->GetData());
}
