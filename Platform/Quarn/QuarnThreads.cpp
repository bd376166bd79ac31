// Attaching native threads: registration with the collector and the managed thread object.
#include <atomic>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
struct ThreadRecord
{
    uint32_t handle;     ///< keeps the managed thread object alive while attached
    bool attached;
    bool registeredGC;   ///< this layer registered the thread (the primordial one is built in)
};

thread_local ThreadRecord t_Thread;

// A thread that ends while attached would stay registered with the collector, which would
// then signal a thread that no longer exists at its next collection: detach on exit.
struct ThreadExitGuard
{
    ~ThreadExitGuard()
    {
        if (t_Thread.attached)
            quarn_thread_detach(quarn_thread_current());
    }
};
thread_local ThreadExitGuard t_ExitGuard;
std::atomic<int32_t> g_NextManagedId{1};
} // namespace

QuarnThread* quarn_thread_current()
{
    return t_Thread.attached ? static_cast<QuarnThread*>(quarn_gc_handle_target(t_Thread.handle)) : nullptr;
}

bool quarn_thread_is_attached() { return t_Thread.attached; }

QuarnThread* quarn_thread_attach(QuarnDomain* domain)
{
    if (t_Thread.attached)
        return quarn_thread_current();
    if (!quarn_is_initialized())
        return nullptr;
    (void)&t_ExitGuard; // constructs the guard for this thread
    GC_stack_base base;
    if (GC_get_stack_base(&base) != GC_SUCCESS)
    {
        LogMessage("Could not find the stack of a thread attaching to the managed runtime", 0, "", __LINE__, kError, 0);
        return nullptr;
    }
    const int registered = GC_register_my_thread(&base);
    t_Thread.registeredGC = registered == GC_SUCCESS;
    auto* thread = static_cast<QuarnThread*>(quarn_object_new_or_null(quarn_corlib().threadClass));
    if (!thread)
    {
        if (t_Thread.registeredGC)
            GC_unregister_my_thread();
        t_Thread.registeredGC = false;
        return nullptr;
    }
    thread->managedId = g_NextManagedId.fetch_add(1);
    thread->nativeId = static_cast<uint64_t>(Thread::CurrentThreadId());
    t_Thread.handle = quarn_gc_handle_new(thread, false);
    t_Thread.attached = true;
    return thread;
}

void quarn_thread_detach(QuarnThread* thread)
{
    if (!t_Thread.attached || !thread)
        return;
    if (thread != quarn_thread_current())
    {
        LogMessage("A managed thread can only be detached by its own native thread", 0, "", __LINE__, kError, 0);
        return;
    }
    quarn_gc_handle_free(t_Thread.handle);
    t_Thread.handle = 0;
    t_Thread.attached = false;
    if (t_Thread.registeredGC)
        GC_unregister_my_thread();
    t_Thread.registeredGC = false;
}

namespace quarn
{
void AttachMainThread() { quarn_thread_attach(quarn_domain_current()); }

void DetachAllOnShutdown() { quarn_thread_detach(quarn_thread_current()); }
} // namespace quarn
