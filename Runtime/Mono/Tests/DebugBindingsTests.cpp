/*
 * Checks how the script log binding turns a managed log type into native mode bits and an entry
 * type, and what it does with a null message. Each case asks GetScriptLogMode for the mode, then
 * sends a message through the binding and reads back the captured entry.
 */
#include <gtest/gtest.h>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

TEST(DebugBindingsTest, ScriptMessagesLogWithTheModeOfTheirLogType)
{
    GetScriptingTestAssemblies();
    struct Case
    {
        int32_t logType;
        int mode;
        LogType type;
    };
    // Types above 4 are plain errors, negatives asserts.
    const Case cases[] = {{0, 0x4100, kLogTypeError},      {1, 0x204000, kLogTypeAssert},
                          {2, 0x4200, kLogTypeWarning},    {3, 0x4400, kLogTypeLog},
                          {4, 0x24000, kLogTypeException}, {5, 0x1, kLogTypeError},
                          {7, 0x1, kLogTypeError},         {-1, 0x204000, kLogTypeAssert}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetScriptLogMode(c.logType), c.mode) << c.logType;
        // Made anew for each case, so the count of one below covers this message alone.
        ScriptingLogCapture log;
        DebugLogHandler_CUSTOM_Internal_Log(c.logType, ScriptingStringArg{quarn_string_new("from script")}, nullptr);
        // Stops the test on failure because the next lines read entry 0.
        ASSERT_EQ(log.Get().size(), 1u) << c.logType;
        EXPECT_EQ(log.Get()[0].message, "from script");
        EXPECT_EQ(log.Get()[0].type, c.type) << c.logType;
    }
}

TEST(DebugBindingsTest, NullMessageLogsEmptyText)
{
    GetScriptingTestAssemblies();
    ScriptingLogCapture log;
    DebugLogHandler_CUSTOM_Internal_Log(3, ScriptingStringArg{nullptr}, nullptr);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].message, "");
}
