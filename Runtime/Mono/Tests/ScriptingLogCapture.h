/*
 * Hooks a listener and a console printer into the logger on construction and takes both out on
 * destruction. The callbacks are plain functions without a context argument, so the records sit in
 * static storage. Captures therefore share one store, and a new one empties it.
 */
#pragma once
// Records the log entries (message, stack trace, type) and the console output while alive.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"

struct CapturedLogEntry
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool isMainThread;
};

class ScriptingLogCapture
{
public:
    ScriptingLogCapture()
    {
        Entries().clear();
        Console().clear();
        RegisterLogListener(&Listener);
        SetConsolePrintHook(&ConsoleHook);
    }
    ~ScriptingLogCapture()
    {
        SetConsolePrintHook(nullptr);
        UnregisterLogListener(&Listener);
    }
    const std::vector<CapturedLogEntry>& Get() const { return Entries(); }
    const std::string& ConsoleText() const { return Console(); }

private:
    static std::vector<CapturedLogEntry>& Entries()
    {
        static std::vector<CapturedLogEntry> s_Entries;
        return s_Entries;
    }
    static std::string& Console()
    {
        static std::string s_Console;
        return s_Console;
    }
    static void Listener(const char* message, const char* stackTrace, LogType type, bool isMainThread)
    {
        // Copies both texts, so an entry stays valid after the logger's own strings are gone.
        Entries().push_back({message, stackTrace, type, isMainThread});
    }
    static int ConsoleHook(int, const char* format, va_list args)
    {
        char buffer[8192];
        // A print longer than 8191 characters is cut, and the buffer is still terminated.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        Console() += buffer;
        return 0;
    }
};
