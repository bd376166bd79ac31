/*
 * Writes stamped log entries to a chosen stream and feeds the engine's console messages into them
 * through a print hook. An entry's text is formatted whole before the stream is locked and
 * written. The stream pointer is the one shared state: it is atomic, read once per entry, and the
 * stream is not closed here. The hook is installed only when standard output cannot be sought.
 */
#include "Platform/Host/HostConsoleLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "Runtime/Core/Log/LogAssert.h"


namespace
{
std::atomic<FILE*> g_Stream{nullptr};
} // namespace

void SetHostSystemLogStream(FILE* stream)
{
    g_Stream.store(stream, std::memory_order_release);
}

void HostSystemLogV(const char* format, va_list args)
{
    FILE* stream = g_Stream.load(std::memory_order_acquire);
    if (!stream)
        stream = stderr;
    if (!format)
        return;

    // Format into one buffer first so that concurrent entries do not interleave.
    char stackText[1024];
    // The first pass uses up its list, so it runs on a copy and leaves args for the second.
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(stackText, sizeof(stackText), format, measure);
    va_end(measure);
    if (length < 0)
        return;
    EngineString heapText;
    const char* text = stackText;
    // length leaves out the terminator: 1023 characters fit in the stack buffer, 1024 go to the
    // heap.
    if (size_t(length) >= sizeof(stackText))
    {
        heapText.resize(size_t(length) + 1);
        vsnprintf(heapText.data(), heapText.size(), format, args);
        text = heapText.c_str();
    }

    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);

    const bool endsWithLineFeed = length > 0 && text[length - 1] == '\n';
    flockfile(stream);
    fprintf(stream, "%s.%03d %s[%d] %s%s", stamp, int(now.tv_usec / 1000), program_invocation_short_name,
            int(getpid()), text, endsWithLineFeed ? "" : "\n");
    fflush(stream);
    funlockfile(stream);
}

void HostSystemLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    HostSystemLogV(format, ap);
    va_end(ap);
}

int HostConsoleLogSink(int printerType, const char* format, va_list args)
{
    HostSystemLogV(format, args);
    return 1;
}

bool HostIsStandardOutputSeekable()
{
    // Moving by 0 leaves the position alone; on a pipe the call fails.
    return lseek(STDOUT_FILENO, 0, SEEK_CUR) != off_t(-1);
}

bool InstallHostConsoleLogSinkIfNeeded()
{
    if (HostIsStandardOutputSeekable())
        return false;
    SetConsolePrintHook(&HostConsoleLogSink);
    return true;
}
