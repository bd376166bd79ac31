#pragma once
// Named engine threads with priorities, and the main-thread identity.
#include <pthread.h>
#include <atomic>
#include <cstdint>

typedef pthread_t ThreadId;

enum ThreadPriority : int32_t
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kAboveNormalPriority = 3, ///< applied as the platform minimum, like 0
    kHighestPriority = 4,
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    /// Linux keeps at most this many characters of a thread name.
    static constexpr int kPlatformNameLength = 15;

    Thread();
    ~Thread(); ///< releases nothing and does not join

    void Start(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    void Join(bool signalQuit = true);
    void RequestStop();
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    /// The engine keeps the full name; Linux shows at most 15 characters of it.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    bool IsRunning() const;
    bool IsQuitSignaled() const;

    static void Sleep(double seconds);
    static ThreadId CurrentThreadId();
    static bool EqualsCurrentThreadId(ThreadId id);

    /// The platform value for a priority, given the policy's range and the thread's default.
    static int CalculatePlatformPriority(ThreadPriority priority, int minimum, int maximum, int defaultPriority);
    /// Whole seconds (rounded down) and the fraction in whole microseconds, as Sleep waits them.
    static void SplitSleepTime(double seconds, long& wholeSeconds, long& microseconds);
    /// The first 15 characters of name, NUL-terminated, as handed to the platform.
    static void MakePlatformName(const char* name, char (&out)[kPlatformNameLength + 1]);

private:
    static void* RunThreadWrapper(void* self);
    void ApplyPriority();

    pthread_t m_Thread;
    bool m_HasThread;
    int m_DefaultPriority;
    int m_Processor; ///< accepted and ignored on this platform
    void* m_UserData;
    EntryFunction m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitSignaled;
    ThreadPriority m_Priority;
    const char* m_Name;
};

/// Records the calling thread as the main thread (first thing at engine start-up).
void SetCurrentThreadAsMainThread();

namespace mainthread_detail
{
/// Moves at each SetCurrentThreadAsMainThread; the main thread holds the latest in its own
/// copy, every other thread 0 or an older one. Inline, because hot paths ask on every call.
extern uint32_t g_Mark;
extern thread_local constinit uint32_t t_Mark;
} // namespace mainthread_detail

inline bool CurrentThreadIsMainThread()
{
    const uint32_t mark = mainthread_detail::t_Mark;
    return mark != 0 && mark == mainthread_detail::g_Mark;
}
ThreadId GetMainThreadId();
