#include "Runtime/Core/Threads/Thread.h"

namespace
{
pthread_t g_MainThread;
bool g_HasMainThread = false;
}

void SetCurrentThreadAsMainThread()
{
    g_MainThread = pthread_self();
    g_HasMainThread = true;
}

bool CurrentThreadIsMainThread()
{
    return g_HasMainThread && pthread_equal(g_MainThread, pthread_self());
}

ThreadId GetMainThreadId()
{
    return g_MainThread;
}
