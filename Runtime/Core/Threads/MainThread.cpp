/*
 * Records the calling thread as the main one, by pthread handle and by a thread-local mark.
 */
#include "Runtime/Core/Threads/Thread.h"

namespace
{
pthread_t g_MainThread;
}

namespace mainthread_detail
{
uint32_t g_Mark = 0;
thread_local constinit uint32_t t_Mark = 0;
} // namespace mainthread_detail

void SetCurrentThreadAsMainThread()
{
    g_MainThread = pthread_self();
    // Each call raises g_Mark, so a thread marked by an earlier call no longer matches it.
    mainthread_detail::t_Mark = ++mainthread_detail::g_Mark;
}

ThreadId GetMainThreadId()
{
    return g_MainThread;
}
