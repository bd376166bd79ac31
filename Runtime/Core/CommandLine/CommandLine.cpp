/*
 * Keeps a pointer to the process arguments and answers queries about them by a linear search for
 * the option name. ParseCommandLine has to run first: it stores the arguments and caches three
 * switches, which their getters return without another search.
 */
#include "Runtime/Core/CommandLine/CommandLine.h"

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_BatchMode = false;
bool s_Automated = false;
bool s_RunNativeTests = false;

bool IsOption(const char* argument, const char* name)
{
    // Just one dash is skipped, so "--batchmode" doesn't match "batchmode".
    return argument && argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}

int FindOption(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsOption(s_Argv[i], name))
            return i;
    }
    return -1;
}
} // namespace

void ParseCommandLine(int argc, const char* const* argv)
{
    s_Argc = argv ? argc : 0;
    s_Argv = argv;
    // The arguments must be stored before this point, because the lookups read them.
    s_BatchMode = HasCommandLineArgument("batchmode");
    s_Automated = HasCommandLineArgument("automated");
    s_RunNativeTests = HasCommandLineArgument("runNativeTests");
    if (HasCommandLineArgument("stackTraceLogType"))
    {
        // The value is matched exactly; anything else keeps the current level.
        EngineString value = GetFirstCommandLineValue("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogLevel(0);
        else if (value == "ScriptOnly")
            SetStackTraceLogLevel(1);
        else if (value == "Full")
            SetStackTraceLogLevel(2);
    }
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

EngineStringArray GetCommandLineValues(const char* name)
{
    EngineStringArray values;
    int i = FindOption(name);
    if (i < 0)
        return values;
    // A value that itself starts with '-', such as "-5", ends the list, and a repeat of the option
    // further on is not read.
    for (++i; i < s_Argc && s_Argv[i] && s_Argv[i][0] != '-'; ++i)
        values.emplace_back(s_Argv[i]);
    return values;
}

EngineString GetFirstCommandLineValue(const char* name)
{
    EngineStringArray values = GetCommandLineValues(name);
    return values.empty() ? EngineString() : values.front();
}

bool IsInteractiveSession()
{
    return !s_BatchMode && !s_Automated;
}

bool IsBatchMode()
{
    return s_BatchMode;
}

bool IsAutomated()
{
    return s_Automated;
}

bool IsRunningNativeTests()
{
    return s_RunNativeTests;
}
