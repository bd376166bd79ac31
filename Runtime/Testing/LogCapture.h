/*
 * The messages live in one static list, since the listener is a plain function without an
 * instance. Get returns a reference to that list, so it changes as messages arrive and is emptied
 * by the next capture.
 */
#pragma once
// Test helper: collects the messages of the central log while it is alive.
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"

class LogCapture
{
public:
    LogCapture()
    {
        // Emptying before registering drops an earlier capture's messages without losing any of
        // this one's.
        Messages().clear();
        RegisterLogListener(&Listener);
    }
    ~LogCapture() { UnregisterLogListener(&Listener); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Get() const { return Messages(); }
    size_t Count() const { return Messages().size(); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& m : Messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    static void Listener(const char* message, const char*, LogType, bool) { Messages().push_back(message); }
};
