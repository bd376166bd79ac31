// Counted attachment of platform callback threads: four slots behind one mutex of their own.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

namespace
{
// A slot is free exactly when useCount is 0; the other two fields mean something only while it is
// above 0. They are read and written only under AttachMutex.
struct AttachedThreadSlot
{
    ThreadId thread;
    ScriptingThreadPtr managedThread;
    uint32_t useCount;
};

constexpr int kAttachedThreadSlots = 4;
AttachedThreadSlot g_AttachedThreads[kAttachedThreadSlots] = {};

Mutex& AttachMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
} // namespace

// Nested attaches by one thread share a slot: after two calls useCount is 2, the first detach
// lowers it to 1, and the second ends the attachment. The domain matters only for the first of
// them.
ThreadId AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    AutoLock lock(AttachMutex());
    const ThreadId self = Thread::CurrentThreadId();
    for (AttachedThreadSlot& slot : g_AttachedThreads)
    {
        if (slot.useCount != 0 && Thread::EqualsCurrentThreadId(slot.thread))
        {
            ++slot.useCount;
            return slot.thread;
        }
    }
    // Reached only when the calling thread holds no slot, so a thread never occupies two.
    for (AttachedThreadSlot& slot : g_AttachedThreads)
    {
        if (slot.useCount == 0)
        {
            slot.thread = self;
            slot.managedThread = AttachScriptingThread(domain);
            slot.useCount = 1;
            return slot.thread;
        }
    }
    // With every slot held by other threads nothing is attached, and the caller gets a default
    // ThreadId.
    return ThreadId();
}

bool DetachCurrentThreadFromScripting()
{
    AutoLock lock(AttachMutex());
    for (AttachedThreadSlot& slot : g_AttachedThreads)
    {
        if (slot.useCount == 0 || !Thread::EqualsCurrentThreadId(slot.thread))
            continue;
        if (--slot.useCount == 0)
        {
            DetachScriptingThread(slot.managedThread);
            slot = AttachedThreadSlot{};
        }
        return true;
    }
    return false;
}
