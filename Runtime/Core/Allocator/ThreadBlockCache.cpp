/*
 * Manages the lifetime of per-thread lists of released blocks. Lists are created when a thread
 * first needs them and emptied when it exits or the cache is destroyed. Live caches form a linked
 * list under one lock, through which the static exit hook finds them.
 */
#include "Runtime/Core/Allocator/ThreadBlockCache.h"

#include <cstdlib>
#include <new>

#include "Runtime/Core/Allocator/AllocatorSpinLock.h"

namespace
{
// Every live cache, for the thread-exit hook.
AllocatorSpinLock s_LiveLock;
ThreadBlockCache* s_Live = nullptr;
} // namespace

// Ties the two mappings together at the upper end: 32768 bytes map to class 83, and class 83 holds
// 8 << 12 = 32768 bytes.
static_assert(ThreadBlockCache::ClassOf(ThreadBlockCache::kMaxCachedSize) == ThreadBlockCache::kClassCount - 1);
static_assert(ThreadBlockCache::ClassBytes(ThreadBlockCache::kClassCount - 1) == ThreadBlockCache::kMaxCachedSize);

ThreadBlockCache::ThreadBlockCache(SystemFree release) : m_Release(release)
{
    // The allocators live in the manager's small static arena: the table comes from the system.
    m_Threads = static_cast<Lists**>(std::calloc(kThreads, sizeof(Lists*)));
    // Without the table the cache stays off: Pop finds nothing and Push refuses.
    if (!m_Threads)
        return;
    AllocatorThreadIndex::AddExitHook(&ThreadExited);
    AllocatorSpinLockScope lock(s_LiveLock);
    m_NextLive = s_Live;
    s_Live = this;
}

ThreadBlockCache::~ThreadBlockCache()
{
    if (!m_Threads)
        return;
    {
        AllocatorSpinLockScope lock(s_LiveLock);
        for (ThreadBlockCache** c = &s_Live; *c; c = &(*c)->m_NextLive)
            if (*c == this)
            {
                *c = m_NextLive;
                break;
            }
    }
    for (uint32_t t = 0; t < kThreads; t++)
        if (Lists* l = m_Threads[t])
        {
            ReleaseLists(*l);
            std::free(l);
        }
    std::free(m_Threads);
}

ThreadBlockCache::Lists* ThreadBlockCache::CreateLists(uint32_t thread)
{
    if (!m_Threads || thread >= kThreads)
        return nullptr;
    // Plain malloc need not honour the 128-byte alignment of Lists.
    void* memory = std::aligned_alloc(alignof(Lists), sizeof(Lists));
    if (!memory)
        return nullptr;
    Lists* l = new (memory) Lists();
    m_Threads[thread] = l;
    return l;
}

void ThreadBlockCache::ReleaseLists(Lists& l)
{
    for (uint32_t c = 0; c < kClassCount; c++)
    {
        while (void* block = l.head[c])
        {
            // The link sits in the block itself, so it is read before the block is released.
            l.head[c] = *static_cast<void**>(block);
            Unpoison(static_cast<char*>(block) + kLeadBytes, ClassBytes(c));
            m_Release(block);
        }
        l.count[c] = 0;
    }
    l.bytes = 0;
}

// The exiting thread's lists are its own; its index may go to a new thread right after.
void ThreadBlockCache::ThreadExited(uint32_t thread)
{
    // A cache must take this lock to unlink itself before freeing its lists, so none vanishes
    // during the walk.
    AllocatorSpinLockScope lock(s_LiveLock);
    for (ThreadBlockCache* c = s_Live; c; c = c->m_NextLive)
        if (Lists* l = c->ListsOf(thread))
            c->ReleaseLists(*l);
}
