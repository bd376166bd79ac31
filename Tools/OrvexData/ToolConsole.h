#pragma once
// While alive, the engine's console (log messages included) goes to one stream and every
// printed text is kept: the tools keep standard output for what they print themselves.
// The read thread may print too.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"

class ToolConsole
{
public:
    explicit ToolConsole(FILE* stream)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Stream() = stream;
        Texts().clear();
        SetConsolePrintHook(&Hook);
    }
    ~ToolConsole() { SetConsolePrintHook(nullptr); }
    ToolConsole(const ToolConsole&) = delete;
    ToolConsole& operator=(const ToolConsole&) = delete;

    /// Each print, without its final line feed.
    std::vector<std::string> GetTexts() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Texts();
    }

private:
    static FILE*& Stream()
    {
        static FILE* s_Stream = nullptr;
        return s_Stream;
    }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> s_Texts;
        return s_Texts;
    }
    static std::mutex& Lock()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static int Hook(int, const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::string text(buffer);
        std::lock_guard<std::mutex> lock(Lock());
        if (FILE* stream = Stream())
        {
            std::fputs(text.c_str(), stream);
            std::fflush(stream);
        }
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (!text.empty())
            Texts().push_back(text);
        return 0;
    }
};
