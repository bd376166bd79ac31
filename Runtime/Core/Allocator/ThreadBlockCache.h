#pragma once
// Released system blocks of one allocator, kept per thread and size class, so that the
// common pattern (a thread takes blocks and gives them back soon) reuses a block the
// thread just released instead of a system allocation and a system release per block.
//
// A thread's lists are touched by that thread alone, with plain loads and stores: blocks
// released on another thread go into that thread's lists. What a thread holds is bounded
// per class and in bytes; past that a release goes to the system at once. A thread's
// blocks go back to the system when it exits, and all of them with the cache.
//
// The classes cover requests up to kMaxCachedSize bytes: 16-byte steps up to 1 KiB, then
// four steps per doubling. Every block in a class's list has room for ClassBytes of user
// data at alignment 16 behind the default allocator's padding and header.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/AllocatorThreadIndex.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_POISON_CACHED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_POISON_CACHED_BLOCKS 1
#endif
#endif
#ifdef ORVEX_POISON_CACHED_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

class ThreadBlockCache
{
public:
    typedef void (*SystemFree)(void* block);

    static constexpr size_t kMaxCachedSize = 32 * 1024;
    static constexpr uint32_t kClassCount = 84;
    static constexpr uint32_t kNoClass = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxPerClass = 128;
    static constexpr size_t kMaxBytesPerThread = 512 * 1024;
    /// Bytes a cached block needs before its user data (the padding and the header).
    static constexpr size_t kLeadBytes = 16;

    explicit ThreadBlockCache(SystemFree release);
    ~ThreadBlockCache();
    ThreadBlockCache(const ThreadBlockCache&) = delete;
    ThreadBlockCache& operator=(const ThreadBlockCache&) = delete;

    /// The class of a request of size bytes; kNoClass past kMaxCachedSize.
    static constexpr uint32_t ClassOf(size_t size)
    {
        if (size <= 1024)
            return size ? uint32_t((size - 1) >> 4) : 0;
        if (size > kMaxCachedSize)
            return kNoClass;
        size_t s = size - 1;
        uint32_t log = 63 - uint32_t(__builtin_clzll(s)); // 10..14
        return 64 + (log - 10) * 4 + uint32_t(s >> (log - 2)) - 4;
    }
    /// The user bytes every block of class c has room for.
    static constexpr size_t ClassBytes(uint32_t c)
    {
        if (c < 64)
            return size_t(c + 1) << 4;
        uint32_t log = 10 + (c - 64) / 4;
        return size_t(4 + (c - 64) % 4 + 1) << (log - 2);
    }
    /// ClassBytes from a table, for the hot paths.
    static size_t CachedClassBytes(uint32_t c);

    /// A block of class c released earlier on this thread, or null; note is what its
    /// release left with it.
    void* Pop(uint32_t thread, uint32_t c, void*& note)
    {
        Lists* l = ListsOf(thread);
        if (!l || !l->head[c])
            return nullptr;
        void** block = static_cast<void**>(l->head[c]);
        l->head[c] = block[0];
        note = block[1];
        l->count[c]--;
        l->bytes -= CachedClassBytes(c);
        return block;
    }
    /// Keeps a released block of class c for this thread, with a note for whoever takes
    /// it next (both sit in its lead bytes); false when the thread holds enough of them
    /// (the caller gives it to the system).
    bool Push(uint32_t thread, uint32_t c, void* block, void* note)
    {
        if (TryPush(thread, c, block, note))
            return true;
        return !ListsOf(thread) && CreateLists(thread) && TryPush(thread, c, block, note);
    }
    /// Push for a thread that has its lists already (no call): false when it has none yet.
    bool TryPush(uint32_t thread, uint32_t c, void* block, void* note)
    {
        Lists* l = ListsOf(thread);
        if (!l)
            return false;
        const size_t bytes = CachedClassBytes(c);
        if (l->count[c] >= kMaxPerClass || l->bytes + bytes > kMaxBytesPerThread)
            return false;
        static_cast<void**>(block)[0] = l->head[c];
        static_cast<void**>(block)[1] = note;
        l->head[c] = block;
        l->count[c]++;
        l->bytes += bytes;
        Poison(static_cast<char*>(block) + kLeadBytes, bytes);
        return true;
    }
    /// Makes the user bytes of a popped block usable again. Sanitizer builds keep a cached
    /// block's user bytes poisoned, so that a use after release is still caught; its lead
    /// bytes stay readable, since the leak checker follows no pointer kept in poisoned
    /// memory and would take every block behind a list's head for a leak.
    static void Unpoison(void* block, size_t bytes)
    {
#ifdef ORVEX_POISON_CACHED_BLOCKS
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
        (void)block;
        (void)bytes;
#endif
    }

private:
    // Written by its thread on every call: a line pair of its own (see UsedBytesCounter).
    struct alignas(128) Lists
    {
        void* head[kClassCount];
        uint32_t count[kClassCount];
        size_t bytes;
    };
    Lists* ListsOf(uint32_t thread) const { return m_Threads && thread < kThreads ? m_Threads[thread] : nullptr; }
    Lists* CreateLists(uint32_t thread);
    void ReleaseLists(Lists& l);
    static void Poison(void* block, size_t bytes)
    {
#ifdef ORVEX_POISON_CACHED_BLOCKS
        ASAN_POISON_MEMORY_REGION(block, bytes);
#else
        (void)block;
        (void)bytes;
#endif
    }
    static void ThreadExited(uint32_t thread);

    static constexpr uint32_t kThreads = AllocatorThreadIndex::kCount;

    SystemFree m_Release;
    Lists** m_Threads = nullptr;
    ThreadBlockCache* m_NextLive = nullptr;
};

namespace ThreadBlockCacheDetail
{
struct ClassBytesTable
{
    uint32_t bytes[ThreadBlockCache::kClassCount];
    constexpr ClassBytesTable() : bytes()
    {
        for (uint32_t c = 0; c < ThreadBlockCache::kClassCount; c++)
            bytes[c] = uint32_t(ThreadBlockCache::ClassBytes(c));
    }
};
inline constexpr ClassBytesTable kClassBytes{};
} // namespace ThreadBlockCacheDetail

inline size_t ThreadBlockCache::CachedClassBytes(uint32_t c) { return ThreadBlockCacheDetail::kClassBytes.bytes[c]; }
