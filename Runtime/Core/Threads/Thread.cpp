/*
 * Runs an entry function on a pthread and tracks its life in two atomic flags, one for running and
 * one for a quit request. Start fills in the fields, then creates the thread, whose wrapper names
 * it, calls the body and clears the running flag. Stopping is cooperative: Join or RequestStop
 * sets the quit flag, and the body has to poll it and return. Each successful Start needs a Join
 * before the object can be started again. The priority may be set before or after Start.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <dlfcn.h>
#include <limits.h>
#include <sched.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
typedef int (*SetThreadNameFunction)(pthread_t, const char*);

// Looked up by name so that a C library without it leaves threads unnamed instead of failing to load.
SetThreadNameFunction GetSetThreadNameFunction()
{
    // The lookup runs once, at first use; a null result is cached too, and the caller then skips
    // naming.
    static SetThreadNameFunction s_Function =
        reinterpret_cast<SetThreadNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    return s_Function;
}

// The Thread object whose body runs on this thread: lets Join detect a self-join without
// reading the handle that the starting thread may still be storing.
thread_local Thread* t_CurrentThread = nullptr;
} // namespace

Thread::Thread()
    : m_Thread()
    , m_HasThread(false)
    , m_DefaultPriority(0)
    , m_Processor(-1)
    , m_UserData(nullptr)
    , m_EntryPoint(nullptr)
    , m_Running(false)
    , m_QuitSignaled(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
{
}

// Neither stops nor joins the thread. The object must outlive it, because the wrapper still writes
// m_Running after the body has returned.
Thread::~Thread()
{
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    t_CurrentThread = thread;
    GetMemoryManager().AttachThread(0); // the thread's temporary stack
    if (thread->m_Name != nullptr)
    {
        if (SetThreadNameFunction setName = GetSetThreadNameFunction())
        {
            // The name is cut to fit first, since pthread_setname_np rejects a name that is too
            // long instead of shortening it.
            char name[kPlatformNameLength + 1];
            MakePlatformName(thread->m_Name, name);
            setName(pthread_self(), name);
        }
    }
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // Cleared while the thread is still finishing, so a false IsRunning means the body has
    // returned, not that the thread is gone; Join is still needed to release it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().DetachThread();
    return result;
}

void Thread::Start(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    // Holds even when the last body has ended by itself: only Join, or a failed creation, clears
    // m_HasThread.
    Assert(!m_HasThread);
    // Everything the wrapper reads is stored before pthread_create. A RequestStop made before
    // Start is wiped here and has no effect.
    m_QuitSignaled.store(false, std::memory_order_relaxed);
    m_UserData = userData;
    m_EntryPoint = entry;
    m_Processor = processor;
    m_Running.store(true, std::memory_order_seq_cst);

    m_HasThread = true; // before the thread exists, so that its body sees it set
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
    {
        // pthread_attr_setstacksize refuses sizes below the minimum, which would leave the default
        // size in place. A stackSize of 0 asks for that default.
        size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
        pthread_attr_setstacksize(&attr, size);
    }
    int error = pthread_create(&m_Thread, &attr, RunThreadWrapper, this);
    pthread_attr_destroy(&attr);
    if (error != 0)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Error creating thread: %d", error);
        ErrorString(message);
        // Undone so that a later Join does not touch an invalid handle and Start can be tried
        // again.
        m_HasThread = false;
        m_Running.store(false, std::memory_order_seq_cst);
        return;
    }

    int policy = 0;
    sched_param param;
    // The new thread's own priority becomes the reference for normal and below normal. It must be
    // known before ApplyPriority, which also catches up on a SetPriority made before Start.
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void Thread::Join(bool signalQuit)
{
    // The request goes out before the blocking join; a body that loops until IsQuitSignaled would
    // otherwise never return.
    if (m_Running.load() && signalQuit)
        m_QuitSignaled.store(true, std::memory_order_seq_cst);

    const bool self = t_CurrentThread == this;
    if (self)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
        ErrorString(message);
    }
    if (m_HasThread)
    {
        // Joining oneself fails with EDEADLK; that answer is given without the call, which some
        // thread-checking runtimes do not survive.
        pthread_t handle = self ? pthread_self() : m_Thread;
        int error = self ? EDEADLK : pthread_join(handle, nullptr);
        if (error != 0)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Error joining threads: %d", error);
            ErrorString(message);
            // The handle is forgotten below; a thread that joined itself is detached so that
            // its resources are released when it ends instead of leaking.
            if (self)
                pthread_detach(handle);
        }
        // Cleared after a failed join as well, so the same handle is never joined twice.
        m_HasThread = false;
    }
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::RequestStop()
{
    m_QuitSignaled.store(true, std::memory_order_seq_cst);
}

bool Thread::IsRunning() const
{
    return m_Running.load(std::memory_order_acquire);
}

bool Thread::IsQuitSignaled() const
{
    return m_QuitSignaled.load(std::memory_order_acquire);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    // Without a running thread the value is only stored, and the next Start applies it.
    if (m_HasThread && m_Running.load())
        ApplyPriority();
}

int Thread::CalculatePlatformPriority(ThreadPriority priority, int minimum, int maximum, int defaultPriority)
{
    switch (priority)
    {
        case kHighestPriority:
            return maximum;
        case kNormalPriority:
            return defaultPriority;
        case kBelowNormalPriority:
            // Halfway between minimum and default, rounded down: a minimum of 1 and a default of
            // 50 give 1 + 49 / 2 = 25. Under the ordinary Linux policy minimum and maximum are
            // both 0, so every choice comes out as 0.
            return minimum + (defaultPriority - minimum) / 2;
        default:
            // 3 does not lie between normal and highest: it maps to the minimum like 0.
            return minimum;
    }
}

void Thread::ApplyPriority()
{
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int value = CalculatePlatformPriority(m_Priority, sched_get_priority_min(policy),
                                          sched_get_priority_max(policy), m_DefaultPriority);
    if (value == param.sched_priority)
        return;
    param.sched_priority = value;
    pthread_setschedparam(m_Thread, policy, &param);
}

void Thread::SplitSleepTime(double seconds, long& wholeSeconds, long& microseconds)
{
    wholeSeconds = 0;
    microseconds = 0;
    if (!(seconds > 0.0)) // negative and NaN sleep nothing
        return;
    // Keeps the conversion to long in range for huge values and infinity.
    if (seconds > static_cast<double>(LONG_MAX / 2))
        seconds = static_cast<double>(LONG_MAX / 2);
    double whole = std::floor(seconds);
    wholeSeconds = static_cast<long>(whole);
    // The fraction is truncated: 2.25 gives 2 and 250000, while anything under a microsecond gives
    // 0 and 0.
    microseconds = static_cast<long>((seconds - whole) * 1000000.0);
    // Keeps the nanoseconds computed in Sleep below one full second, as nanosleep requires.
    if (microseconds > 999999)
        microseconds = 999999;
}

void Thread::Sleep(double seconds)
{
    long wholeSeconds, microseconds;
    SplitSleepTime(seconds, wholeSeconds, microseconds);
    timespec request;
    request.tv_sec = wholeSeconds;
    request.tv_nsec = microseconds * 1000;
    timespec remaining;
    // After a signal the sleep goes on with the time left; repeating the first request would
    // lengthen it with every interruption.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

ThreadId Thread::CurrentThreadId()
{
    return pthread_self();
}

bool Thread::EqualsCurrentThreadId(ThreadId id)
{
    return pthread_equal(id, pthread_self()) != 0;
}

void Thread::MakePlatformName(const char* name, char (&out)[kPlatformNameLength + 1])
{
    // The bounded scan cuts long names to kPlatformNameLength bytes, which leaves room for the
    // terminator. A null name gives an empty string.
    size_t length = name ? strnlen(name, kPlatformNameLength) : 0;
    if (length != 0)
        std::memcpy(out, name, length);
    out[length] = '\0';
}
