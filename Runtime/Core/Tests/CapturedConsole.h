#pragma once
// Test helper: collects everything printed to the console while it is alive, and keeps it
// off standard output.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"

class CapturedConsole
{
public:
    CapturedConsole()
    {
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    ~CapturedConsole() { SetConsolePrintHook(nullptr); }

    const std::string& GetText() const { return Text(); }
    bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
    size_t Count(const std::string& s) const
    {
        size_t n = 0;
        for (size_t pos = Text().find(s); pos != std::string::npos; pos = Text().find(s, pos + 1))
            ++n;
        return n;
    }

private:
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    static int Hook(int, const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Text() += buffer;
        return 0;
    }
};
