#pragma once
// The system log of the host and the console sink that feeds it. The system log stream is
// standard error by default; every entry gets one line prefix (local time, process name
// and id) and ends with a line feed.
#include <cstdarg>
#include <cstdio>

void HostSystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void HostSystemLogV(const char* format, va_list args);
/// Where the system log writes; null restores standard error. For tests and tools.
void SetHostSystemLogStream(FILE* stream);

/// The engine's console hook (SetConsolePrintHook): every console message goes to the
/// system log, then returns 1 so that it goes on to standard output as well.
int HostConsoleLogSink(int printerType, const char* format, va_list args);

/// True when standard output is a seekable file (a redirect to a regular file).
bool HostIsStandardOutputSeekable();
/// Installs HostConsoleLogSink unless standard output is seekable: output that already goes
/// to a file needs no second copy. Returns whether it was installed.
bool InstallHostConsoleLogSinkIfNeeded();
