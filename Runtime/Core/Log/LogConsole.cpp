// The console: a printf-style sink that an application shell may redirect with its hook.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
std::atomic<ConsolePrintHook> g_ConsolePrintHook{nullptr};
constexpr int kDefaultMaxLineLength = 1023;
} // namespace

void SetConsolePrintHook(ConsolePrintHook hook)
{
    g_ConsolePrintHook.store(hook, std::memory_order_release);
}

void PrintConsoleV(int printerType, const char* format, va_list args)
{
    if (ConsolePrintHook hook = g_ConsolePrintHook.load(std::memory_order_acquire))
    {
        // The hook consumes its own copy: standard output may still need the arguments.
        va_list hookArgs;
        va_copy(hookArgs, args);
        const int keepPrinting = hook(printerType, format, hookArgs);
        va_end(hookArgs);
        if (keepPrinting == 0)
            return;
    }
    FILE* out = stdout;
    if (!out)
        return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void PrintConsole(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    PrintConsoleV(kPrinterConsole, format, ap);
    va_end(ap);
}

void PrintLongText(const char* text, int maxLineLength)
{
    if (!text)
        return;
    // A non-positive maximum would never advance; it means the default like -1 does.
    const size_t maxLength = maxLineLength > 0 ? size_t(maxLineLength) : kDefaultMaxLineLength;
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };

    char inlinePiece[kDefaultMaxLineLength + 1];
    EngineString heapPiece;
    const char* p = text;
    while (isBreak(*p))
        ++p;
    while (*p)
    {
        size_t length = 0;
        while (length < maxLength && p[length] && !isBreak(p[length]))
            ++length;

        const char* piece;
        if (length < sizeof(inlinePiece))
        {
            std::memcpy(inlinePiece, p, length);
            inlinePiece[length] = '\0';
            piece = inlinePiece;
        }
        else
        {
            heapPiece.assign(p, length);
            piece = heapPiece.c_str();
        }
        PrintConsole("%s\n", piece);

        p += length;
        while (isBreak(*p))
            ++p;
    }
}
