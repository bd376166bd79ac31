/*
 * Stops the process with a message when a sound call comes from another thread or a loop has
 * waited too long. The start passed to the watchdog must be read from SoundManagerWatchdogNow
 * under the same clock, or the difference means nothing.
 */
#include "Runtime/Audio/sound/SoundManagerChecks.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
double (*g_WatchdogClock)() = nullptr;
constexpr double kWatchdogSeconds = 15.0;
} // namespace

bool SoundCurrentThreadIsMainThread()
{
    return CurrentThreadIsMainThread();
}

void SoundMainThreadViolation(const char* function)
{
    const EngineString message = FormatString("Function %s may only be called from main thread!", function);
    ErrorString(message.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

void SetSoundManagerWatchdogClock(double (*clock)())
{
    g_WatchdogClock = clock;
}

double SoundManagerWatchdogNow()
{
    return g_WatchdogClock ? g_WatchdogClock() : GetSecondsSinceStartup();
}

void SoundManagerLoopWatchdog(double start, const char* file, int line)
{
    // The limit itself still passes: with start 10, a reading of 25 returns and 25.1 does not.
    if (SoundManagerWatchdogNow() - start <= kWatchdogSeconds)
        return;
    const EngineString message = FormatString("Stuck in loop at %s line %d", file, line);
    PrintConsole("%s\n", message.c_str());
    ErrorString(message.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    // _exit does not flush the stdio streams, so they are flushed first.
    std::fflush(nullptr);
    _exit(1);
}
