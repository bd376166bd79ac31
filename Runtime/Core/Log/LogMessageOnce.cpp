// LogMessageOnce: repeats of the same message for the same object are logged once, until the
// engine's reset step clears the set.
#include <set>
#include <string>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/StaticContainerHolder.h"

namespace
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemUtility, 16>> UtilityString;

struct LogMessageEntry
{
    UtilityString message;
    int mode;
    int instanceID;
};

// Instance ID, then mode, then the message bytes (a prefix sorts first).
struct LogMessageEntryLess
{
    bool operator()(const LogMessageEntry& a, const LogMessageEntry& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

typedef std::set<LogMessageEntry, LogMessageEntryLess, stl_allocator<LogMessageEntry, kMemUtility, 16>>
    LogMessages;

constinit StaticContainerHolder<LogMessages> s_LogMessages(kMemUtility, 16);
[[maybe_unused]] const bool s_Registered =
    (s_LogMessages.Register("LogMessages", "", kStaticContainerCreateDuringInit, 0), true);
} // namespace

void LogMessageOnce(const char* message, int mode, int instanceID)
{
    if (!message)
        message = "";
    if (LogMessages* set = s_LogMessages.Get())
    {
        if (!set->insert(LogMessageEntry{UtilityString(message), mode, instanceID}).second)
            return;
    }
    LogMessage(message, 0, "", 0, mode, instanceID);
}

void ClearLogMessageOnceSet()
{
    if (LogMessages* set = s_LogMessages.Get())
        set->clear();
}
