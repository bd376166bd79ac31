// The worker pool behind BeginInvoke and EndInvoke, and the classes IAsyncResult,
// AsyncResult and AsyncCallback.
#include "Platform/Quarn/QuarnAsyncCall.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnAppDomain.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// At most two queued calls run at the same time; later ones wait their turn.
constexpr int kWorkerCount = 2;

// The one mutex guards the queue, the worker list and the stop flag, and also the outcome fields
// of each QuarnAsyncResult. Waiters for different results share the done condition, so each has to
// test its own result after waking.
struct Pool
{
    std::mutex mutex;
    std::condition_variable work;  ///< a job was queued or the pool stops
    std::condition_variable done;  ///< some call completed
    std::deque<uint32_t> jobs;     ///< GC handles of the queued results
    std::vector<std::thread> workers;
    bool stopping = false;
};

Pool& GetPool()
{
    // Never destroyed: destroying a std::thread that is still joinable would terminate the
    // process.
    static auto* pool = new Pool();
    return *pool;
}

void LogCallbackException(QuarnException* ex)
{
    char* message = quarn_string_to_utf8(ex ? ex->message : nullptr);
    LogMessage((std::string("An asynchronous call's completion callback raised: ") + (message ? message : "")).c_str(),
               0, "", __LINE__, kError, 0);
    quarn_free(message);
}

// Runs one queued call on a worker. The outcome is stored first, then waiters are woken, then the
// callback is called. What the call raises is kept in the result for EndInvoke instead of leaving
// the worker.
void Run(QuarnAsyncResult* r)
{
    QuarnDelegate* d = r->target;
    const QuarnMethod* m = d->method;
    QuarnException* thrown = nullptr;
    QuarnObject* result = nullptr;
    try
    {
        // Raised inside the try block, so the error reaches the caller through EndInvoke like any
        // other failure of the call.
        if (!m)
            quarn_raise_exception(quarn_not_supported_exception("A native delegate cannot be called asynchronously"));
        // A static method closed over its target takes one argument less.
        const size_t skip = !quarn_method_is_instance(m) && d->target ? 1 : 0;
        // For a static method with two parameters whose first is bound to the target, skip is 1
        // and only the second is matched with args. The storage is declared before the words and
        // outlives the invocation that uses them.
        quarn::ArgumentStorage storage;
        std::vector<void*> words =
            quarn::ArgumentWords(m->params.data() + skip, m->params.size() - skip, r->args, storage);
        // Failures arrive in two ways: the invocation reports through thrown, while the checks and
        // argument conversion before it raise the C++ wrapper caught below.
        result = quarn_delegate_invoke(d, words.empty() ? nullptr : words.data(), &thrown);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        thrown = w.GetException();
    }
    Pool& pool = GetPool();
    {
        // EndInvoke and the completion query take this same lock, so whoever sees completed set
        // also sees the final result and exception.
        std::lock_guard<std::mutex> lock(pool.mutex);
        r->result = result;
        r->exception = thrown;
        r->completed = 1;
    }
    // Wakes all waiters, since waking just one could pick a thread waiting for another result and
    // leave the right one asleep.
    pool.done.notify_all();
    // The call already counts as completed and the lock is free, so the callback can call
    // EndInvoke on this result without blocking.
    if (r->callback)
    {
        void* args[1] = {r};
        QuarnException* callbackThrew = nullptr;
        // An exception is collected in callbackThrew instead of unwinding through the worker,
        // which goes on to its next job.
        quarn_delegate_invoke(r->callback, args, &callbackThrew);
        // The callback's exception escapes the worker: the domain's handlers hear of it.
        if (callbackThrew && !quarn_raise_unhandled_exception(callbackThrew, false))
            LogCallbackException(callbackThrew);
    }
}

void WorkerMain()
{
    // Attached before the loop touches any managed object, and detached only after the last job is
    // done.
    QuarnThread* thread = quarn_thread_attach(quarn_domain_current());
    Pool& pool = GetPool();
    // Carries data into and out of the blocking function, which takes a plain function pointer and
    // so cannot capture. Stop starts as true and is cleared only by taking a job, so waking to an
    // empty queue means the pool is stopping.
    struct Take
    {
        Pool& pool;
        uint32_t handle = 0;
        bool stop = true;
    };
    for (;;)
    {
        // An idle worker waits outside the collector's world: a collection neither stops
        // nor signals it, so none can stop it holding the pool's lock while another worker
        // waits for that lock with the stop signal held back (as ThreadSanitizer holds
        // signals back from a thread blocked on a lock). The wait touches no managed memory.
        Take take{pool};
        GC_do_blocking(
            [](void* data) -> void* {
                Take& t = *static_cast<Take*>(data);
                std::unique_lock<std::mutex> lock(t.pool.mutex);
                // The condition is tested before the first wait, so a job queued while both
                // workers were busy is not missed, and a spurious wakeup goes back to waiting.
                t.pool.work.wait(lock, [&] { return t.pool.stopping || !t.pool.jobs.empty(); });
                // Queued calls still run when the pool stops: their callers may be waiting.
                if (!t.pool.jobs.empty())
                {
                    // Only the handle's number is taken here. Its target is looked up after the
                    // blocking section, when the thread takes part in collections again.
                    t.handle = t.pool.jobs.front();
                    t.pool.jobs.pop_front();
                    t.stop = false;
                }
                return nullptr;
            },
            &take);
        if (take.stop)
            break;
        const uint32_t handle = take.handle;
        Run(static_cast<QuarnAsyncResult*>(quarn_gc_handle_target(handle)));
        // Freed only after the callback has run, so the result stays alive throughout even if the
        // caller dropped its reference.
        quarn_gc_handle_free(handle);
    }
    quarn_thread_detach(thread);
}

void Enqueue(QuarnAsyncResult* r)
{
    Pool& pool = GetPool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        // Threads start with the first queued call. Stopping the pool empties the list, so a later
        // call starts new workers, and the flag is cleared because they would otherwise exit as
        // soon as the queue ran dry.
        if (pool.workers.empty())
        {
            pool.stopping = false;
            for (int i = 0; i < kWorkerCount; ++i)
                pool.workers.emplace_back(WorkerMain);
        }
        // The handle keeps the result alive while it is queued, even when nobody else refers to
        // it.
        pool.jobs.push_back(quarn_gc_handle_new(r, false));
    }
    // One job needs one worker. Notifying after the unlock spares that worker from waking only to
    // wait for the mutex.
    pool.work.notify_one();
}

struct AsyncResultInterfaceTag;

bool AsyncResult_get_IsCompleted(QuarnAsyncResult* self) { return quarn_async_result_is_completed(self); }
QuarnObject* AsyncResult_get_AsyncState(QuarnAsyncResult* self) { return self->state; }
// Constant, because each call goes through the queue and none runs inside BeginInvoke.
bool AsyncResult_get_CompletedSynchronously(QuarnAsyncResult*) { return false; }
QuarnObject* AsyncResult_get_AsyncDelegate(QuarnAsyncResult* self) { return self->target; }
void AsyncCallback_Invoke(QuarnDelegate* self, QuarnObject* result)
{
    QuarnDelegateInvoke<void, QuarnObject*>(self, result);
}
} // namespace

QuarnAsyncResult* quarn_delegate_begin_invoke(QuarnDelegate* d, QuarnArray* boxedArgs, QuarnDelegate* callback,
                                              QuarnObject* state)
{
    if (!d)
        quarn_throw_null_reference();
    // Checked on the calling thread, so a combined delegate raises here at once and not in
    // EndInvoke.
    if (d->invocationList && d->invocationList->length > 1)
        quarn_raise_exception(quarn_argument_exception(nullptr, "The delegate must have only one target."));
    auto* r = static_cast<QuarnAsyncResult*>(quarn_object_new(quarn_corlib().asyncResultClass));
    // A list of one is unwrapped to its single entry. EndInvoke unwraps its delegate in the same
    // way before comparing, so the two must stay in step.
    r->target = d->invocationList ? d->invocationList->Data<QuarnDelegate*>()[0] : d;
    // The array is stored, not copied, so changing its elements before the worker reads them
    // changes the call.
    r->args = boxedArgs;
    r->callback = callback;
    r->state = state;
    // Must come after all the fields are set, since a worker may start on the result before this
    // function returns.
    Enqueue(r);
    return r;
}

bool quarn_async_result_is_completed(QuarnAsyncResult* result)
{
    if (!result)
        quarn_throw_null_reference();
    // Takes the lock that the worker holds while it stores the outcome, so the flag is never read
    // in the middle of that update.
    std::lock_guard<std::mutex> lock(GetPool().mutex);
    return result->completed != 0;
}

QuarnObject* quarn_delegate_end_invoke(QuarnDelegate* d, QuarnAsyncResult* result)
{
    if (!result)
        quarn_raise_exception(quarn_argument_exception("result", "Value cannot be null."));
    // If d is a list holding only x, BeginInvoke stored x as the target, so x is what has to
    // match. The comparison is by reference: another delegate for the same method is refused.
    QuarnDelegate* own = d && d->invocationList && d->invocationList->length == 1
                             ? d->invocationList->Data<QuarnDelegate*>()[0]
                             : d;
    if (!d || result->target != own)
        quarn_raise_exception(
            quarn_argument_exception("result", "The IAsyncResult object provided does not match this delegate."));
    Pool& pool = GetPool();
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        if (result->endCalled)
        {
            // Unlocked first, so that creating and raising the exception does not happen with the
            // pool's lock held.
            lock.unlock();
            quarn::RaiseCorlib(quarn_corlib().invalidOperationExceptionClass,
                               "EndInvoke can only be called once for each asynchronous operation.");
        }
        // Set before the wait, so a second EndInvoke raises even while the first is still waiting,
        // and also after a call that failed.
        result->endCalled = 1;
        // Returns at once if the call has already ended. Wakeups caused by other calls fail the
        // test and the wait goes on.
        pool.done.wait(lock, [&] { return result->completed != 0; });
    }
    // Read without the lock, as the outcome does not change once completed is set.
    if (result->exception)
        quarn_raise_exception(result->exception);
    return result->result;
}

namespace quarn
{
// Lets the workers finish all queued calls and then joins them. It must be called from outside the
// pool, because a thread cannot join itself.
void StopWorkerPool()
{
    Pool& pool = GetPool();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stopping = true;
        // The threads are moved out under the lock but joined after it is released, since each
        // worker needs the mutex to see the stop flag and leave.
        workers.swap(pool.workers);
    }
    pool.work.notify_all();
    for (std::thread& t : workers)
        t.join();
}

void RegisterAsyncCallClasses()
{
    QuarnImage* image = quarn_corlib_image();
    QuarnCorlib& c = const_cast<QuarnCorlib&>(quarn_corlib());
    // The order matters: the result class names this interface, and its fields use the delegate,
    // object and exception classes, which must already be in the corlib table.
    c.asyncResultInterface = QuarnDeclareInterface<AsyncResultInterfaceTag>(image, "System", "IAsyncResult")
                                 .Abstract("get_IsCompleted", QuarnTypeRefOf<bool>(), {})
                                 .Abstract("get_AsyncState", QuarnTypeRefOf<QuarnObject*>(), {})
                                 .Abstract("get_CompletedSynchronously", QuarnTypeRefOf<bool>(), {});
    c.asyncResultClass = QuarnDeclareClass<QuarnAsyncResult>(image, "System.Runtime.Remoting.Messaging", "AsyncResult")
                             .Interface(c.asyncResultInterface)
                             .Field("async_delegate", QUARN_OFFSETOF(QuarnAsyncResult, target),
                                    QuarnTypeRefOfClass(c.delegateClass), kQuarnFieldPrivate)
                             .Field("args", QUARN_OFFSETOF(QuarnAsyncResult, args),
                                    QuarnTypeRefOfClass(quarn_array_class(c.objectClass, 1)), kQuarnFieldPrivate)
                             .Field("callback", QUARN_OFFSETOF(QuarnAsyncResult, callback),
                                    QuarnTypeRefOfClass(c.delegateClass), kQuarnFieldPrivate)
                             .Field("async_state", &QuarnAsyncResult::state, kQuarnFieldPrivate)
                             .Field("return_value", &QuarnAsyncResult::result, kQuarnFieldPrivate)
                             .Field("exception", QUARN_OFFSETOF(QuarnAsyncResult, exception),
                                    QuarnTypeRefOfClass(c.exceptionClass), kQuarnFieldPrivate)
                             .Field("completed", &QuarnAsyncResult::completed, kQuarnFieldPrivate)
                             .Field("endinvoke_called", &QuarnAsyncResult::endCalled, kQuarnFieldPrivate)
                             .Virtual("get_IsCompleted", &AsyncResult_get_IsCompleted)
                             .Virtual("get_AsyncState", &AsyncResult_get_AsyncState)
                             .Virtual("get_CompletedSynchronously", &AsyncResult_get_CompletedSynchronously)
                             .Virtual("get_AsyncDelegate", &AsyncResult_get_AsyncDelegate);
    // Takes no QuarnClassOf slot; the class is reached through the corlib table instead.
    c.asyncCallbackClass = QuarnDeclareClassRaw(image, "System", "AsyncCallback", nullptr, kQuarnShapeReference,
                                                sizeof(QuarnDelegate))
                               .Parent(c.multicastDelegateClass)
                               .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                               .Virtual("Invoke", &AsyncCallback_Invoke);
}
} // namespace quarn
