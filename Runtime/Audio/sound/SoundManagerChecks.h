#pragma once
// The sound manager's guards: the main-thread assertion of every entry point, and the
// 15-second watchdog of every loop that waits on the kit.

/// The engine source the sound manager's reports name.
inline constexpr const char* kSoundManagerFile = "Runtime/Audio/sound/SoundManager";

/// "Function %s may only be called from main thread!", then the process stops.
[[noreturn]] void SoundMainThreadViolation(const char* function);
bool SoundCurrentThreadIsMainThread();

/// Every channel setter asserts, so the answer is kept per thread: 0 not asked yet, 1 the
/// main thread, 2 another.
inline thread_local int t_SoundThreadKind = 0;

inline void AssertSoundMainThread(const char* function)
{
    if (t_SoundThreadKind == 0)
        t_SoundThreadKind = SoundCurrentThreadIsMainThread() ? 1 : 2;
    if (t_SoundThreadKind != 1)
        SoundMainThreadViolation(function);
}
#define AssertMainThread() AssertSoundMainThread(__PRETTY_FUNCTION__)

/// The clock of the watchdog: GetSecondsSinceStartup unless a test gives its own (null
/// restores it).
void SetSoundManagerWatchdogClock(double (*clock)());
double SoundManagerWatchdogNow();
/// After more than 15 s since start: "Stuck in loop at %s line %d", exit code 1.
void SoundManagerLoopWatchdog(double start, const char* file, int line);
#define SOUND_WATCHDOG(start) SoundManagerLoopWatchdog((start), kSoundManagerFile, __LINE__)
