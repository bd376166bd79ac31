#pragma once
// Test helper: collects everything printed to the console (log messages included) while it
// is alive, and keeps it off standard output. Worker threads may print while a test reads.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"

class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string GetText() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Text();
    }
    bool Contains(const std::string& s) const { return GetText().find(s) != std::string::npos; }
    size_t Count(const std::string& s) const
    {
        const std::string text = GetText();
        size_t n = 0;
        for (size_t pos = text.find(s); pos != std::string::npos; pos = text.find(s, pos + 1))
            ++n;
        return n;
    }

private:
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    static std::mutex& Lock()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static int Hook(int, const char* format, va_list args)
    {
        char buffer[8192];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(Lock());
        Text() += buffer;
        return 0;
    }
};
