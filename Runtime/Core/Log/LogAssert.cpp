// Temporary minimal log: prints the message. Replaced by the full log module.
#include "Runtime/Core/Log/LogAssert.h"

#include <cstdio>

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID)
{
    std::fprintf(stdout, "%s (Filename: %s Line: %i)\n", message, file, line);
}

void PrintConsole(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}
