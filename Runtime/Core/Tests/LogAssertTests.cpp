/*
 * Checks how log calls become console text and listener calls, and how repeats, nested calls and
 * long text are treated. The fixture diverts the output into two global vectors: one hook records
 * what reaches the printers, one listener records what listeners are told, and a test compares
 * both after each call. The hooks are plain functions without a context argument, which is why the
 * records are global. The vectors have no lock, so the test that logs from a second thread waits
 * for it before going on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
struct Printed
{
    int printer;
    std::string text;
};

struct Heard
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool isMainThread;
};

std::vector<Printed> g_Printed;
std::vector<Heard> g_Heard;
int g_HookResult = 0;

int CaptureConsole(int printerType, const char* format, va_list args)
{
    // The arguments are walked twice, and vsnprintf leaves the list it was given unusable, so the
    // sizing pass works on a copy.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    // One extra byte takes the terminator that vsnprintf writes, and the resize cuts it off again.
    // The text "shown 2\n" measures 8, gets a buffer of 9 and ends with size 8.
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(length));
    g_Printed.push_back({printerType, text});
    return g_HookResult;
}

void RecordListener(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    // Both texts are copied into strings, so the record stays valid whatever the caller does with
    // its buffers.
    g_Heard.push_back({message, stackTrace, type, isMainThread});
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Printed.clear();
        g_Heard.clear();
        g_HookResult = 0;
        // Read before any test changes it, so that TearDown can put it back.
        m_SavedLevel = GetStackTraceLogLevel();
        SetConsolePrintHook(CaptureConsole);
        ASSERT_TRUE(RegisterLogListener(RecordListener));
    }
    // Undoes all the global settings the tests touch, including the preprocess hook that only some
    // of them install. GoogleTest calls this even after a failed ASSERT, so one failure does not
    // leak into the next test.
    void TearDown() override
    {
        UnregisterLogListener(RecordListener);
        SetConsolePrintHook(nullptr);
        SetLogPreprocessHook(nullptr);
        SetStackTraceLogLevel(m_SavedLevel);
    }
    int m_SavedLevel = 1;
};

struct ModeCase
{
    int mode;
    LogType type;
    int printer;
};

TEST_F(LogTest, ModeSelectsLogTypeAndPrinterIndependently)
{
    // Type and printer are worked out separately and may disagree: 0x804 is an error by type but
    // goes to the log printer, and 0x20104 is an exception that goes there too. Mode 0 is the
    // reverse, a plain log sent to the error printer.
    const ModeCase cases[] = {
        {0x1, kLogTypeError, kPrinterError},         {0x4, kLogTypeLog, kPrinterLog},
        {0x200, kLogTypeWarning, kPrinterWarning},   {0x2, kLogTypeAssert, kPrinterAssert},
        {0x11, kLogTypeError, kPrinterError},        {0x8011, kLogTypeError, kPrinterError},
        {0x40001, kLogTypeError, kPrinterError},     {0x804, kLogTypeError, kPrinterLog},
        {0x4100, kLogTypeError, kPrinterError},      {0x204000, kLogTypeAssert, kPrinterAssert},
        {0x4200, kLogTypeWarning, kPrinterWarning},  {0x4400, kLogTypeLog, kPrinterLog},
        {0x24000, kLogTypeException, kPrinterError}, {0x20104, kLogTypeException, kPrinterLog},
        {0x100000, kLogTypeError, kPrinterError},    {0x1000, kLogTypeWarning, kPrinterError},
        {0, kLogTypeLog, kPrinterError},
    };
    for (const ModeCase& c : cases)
    {
        g_Printed.clear();
        g_Heard.clear();
        LogMessage("m", 0, "", 0, c.mode, 0);
        ASSERT_EQ(g_Heard.size(), 1u) << std::hex << c.mode;
        ASSERT_EQ(g_Printed.size(), 1u) << std::hex << c.mode;
        EXPECT_EQ(g_Heard[0].type, c.type) << std::hex << c.mode;
        EXPECT_EQ(g_Printed[0].printer, c.printer) << std::hex << c.mode;
        // The helper functions are held to the same row, so they cannot drift away from what
        // LogMessage does.
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type);
        EXPECT_EQ(PrinterTypeFromMode(c.mode), c.printer);
    }
}

TEST_F(LogTest, ConsoleFormsByteForByte)
{
    struct Case
    {
        bool throughLogMessage; // else dispatched directly without a console stack trace
        int errorNum;
        int mode;
        int level;
        const char* expected;
    };
    // LogMessage puts the location on a line of its own, direct dispatch puts it behind the
    // message. An error number of 0 drops the "Error:" part. At level 0 a plain kLog shows no
    // location at all, but error number 7 brings it back.
    const Case cases[] = {
        {true, 5, kError, 1, "msg\n \n(Error: 5 Filename: a.cpp Line: 12)\n\n"},
        {false, 5, kError, 1, "msg (Error: 5 Filename: a.cpp Line: 12)\n"},
        {true, 0, kError, 1, "msg\n \n(Filename: a.cpp Line: 12)\n\n"},
        {false, 0, kError, 2, "msg (Filename: a.cpp Line: 12)\n"},
        {true, 0, kScriptingWarning, 0, "msg\n \n(Filename: a.cpp Line: 12)\n\n"},
        {true, 0, kLog, 0, "msg\n"},
        {false, 0, kLog, 0, "msg\n"},
        {true, 7, kLog, 0, "msg\n \n(Error: 7 Filename: a.cpp Line: 12)\n\n"},
    };
    for (const Case& c : cases)
    {
        g_Printed.clear();
        SetStackTraceLogLevel(c.level);
        if (c.throughLogMessage)
            LogMessage("msg", c.errorNum, "a.cpp", 12, c.mode, 0);
        else
            LogMessageFormatAndDispatch("msg", nullptr, nullptr, c.errorNum, "a.cpp", 12, c.mode, 0);
        ASSERT_EQ(g_Printed.size(), 1u);
        EXPECT_EQ(g_Printed[0].text, c.expected);
    }
}

// Leaves file as it came in, which yields a console trace without a location.
int TraceWithoutFile(const char* message, EngineString& listenerTrace, EngineString& consoleTrace, int errorNum,
                     EngineString& file, int& line, int mode, int instanceID)
{
    consoleTrace = "console trace";
    return 0;
}

TEST_F(LogTest, NoFileMeansNoLocationFooter)
{
    SetStackTraceLogLevel(1);
    LogMessage("msg", 0, "", 12, kError, 0);
    LogMessage("msg", 0, nullptr, 12, kScriptingWarning, 0);
    LogMessageFormatAndDispatch("msg", nullptr, nullptr, 0, "", 12, kError, 0);
    SetLogPreprocessHook(TraceWithoutFile);
    LogMessage("msg", 0, "", 12, kError, 0);
    ASSERT_EQ(g_Printed.size(), 4u);
    EXPECT_EQ(g_Printed[0].text, "msg\n");
    EXPECT_EQ(g_Printed[1].text, "msg\n");
    EXPECT_EQ(g_Printed[2].text, "msg\n");
    EXPECT_EQ(g_Printed[3].text, "msg\nconsole trace\n") << "the stack trace stays";
}

// The outputs are references, so these writes replace what the caller passed in. The two traces
// differ in wording so that a test can tell which one went where.
int FillTraces(const char* message, EngineString& listenerTrace, EngineString& consoleTrace, int errorNum,
               EngineString& file, int& line, int mode, int instanceID)
{
    listenerTrace = "listener trace";
    consoleTrace = "console trace";
    file = "hooked.cs";
    line = 99;
    return 0;
}

TEST_F(LogTest, PreprocessHookTracesAndLocationAndLevelZero)
{
    SetLogPreprocessHook(FillTraces);
    SetStackTraceLogLevel(1);
    LogMessage("msg", 0, "a.cpp", 12, kError, 0);
    ASSERT_EQ(g_Printed.size(), 1u);
    // The hook's file and line replace a.cpp and 12, so the hook has to run before the footer is
    // built.
    EXPECT_EQ(g_Printed[0].text, "msg\nconsole trace \n(Filename: hooked.cs Line: 99)\n\n");
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].message, "msg");
    EXPECT_EQ(g_Heard[0].stackTrace, "listener trace");

    // Level 0 drops both traces; mode 0x200 still prints the (hooked) location.
    SetStackTraceLogLevel(0);
    LogMessage("msg", 0, "a.cpp", 12, kScriptingWarning, 0);
    EXPECT_EQ(g_Printed[1].text, "msg\n \n(Filename: hooked.cs Line: 99)\n\n");
    EXPECT_EQ(g_Heard[1].stackTrace, "");
    // With mode kError level 0 leaves the bare message, although the hook has supplied a file.
    LogMessage("msg", 0, "a.cpp", 12, kError, 0);
    EXPECT_EQ(g_Printed[2].text, "msg\n");
}

TEST_F(LogTest, LongMessageKeepsEveryByte)
{
    // Long enough to be cut short by a fixed buffer of a few kilobytes.
    const std::string message(5000, 'x');
    SetStackTraceLogLevel(1);
    LogMessage(message.c_str(), 0, "f", 3, kLog, 0);
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].message, message);
    ASSERT_EQ(g_Printed.size(), 1u);
    EXPECT_EQ(g_Printed[0].text, message + "\n \n(Filename: f Line: 3)\n\n");
}

// Logs from inside a log call. Without a guard the two would call each other without end.
void LogAgainListener(const char* message, const char*, LogType, bool)
{
    LogMessage("nested", 0, "", 0, kLog, 0);
}

TEST_F(LogTest, ReentrantLogOnSameThreadIsDropped)
{
    ASSERT_TRUE(RegisterLogListener(LogAgainListener));
    LogMessage("outer", 0, "", 0, kLog, 0);
    UnregisterLogListener(LogAgainListener);
    // RecordListener is still registered, so a nested message that got through would appear as a
    // second entry here and in g_Printed.
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].message, "outer");
    EXPECT_EQ(g_Printed.size(), 1u);

    // The flag is cleared again afterwards.
    LogMessage("after", 0, "", 0, kLog, 0);
    EXPECT_EQ(g_Heard.size(), 2u);
}

void LogFromOtherThreadListener(const char* message, const char*, LogType, bool isMainThread)
{
    // The worker's message reaches this listener as well. The check keeps it from starting yet
    // another thread.
    if (isMainThread)
    {
        std::thread worker([] { LogMessage("from worker", 0, "", 0, kLog, 0); });
        // Waiting here fixes the order of the records and keeps the vectors free of concurrent
        // access. It also means that LogMessage must not hold a lock the worker needs while it
        // calls its listeners.
        worker.join();
    }
}

TEST_F(LogTest, ReentrancyFlagIsPerThread)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    ASSERT_TRUE(RegisterLogListener(LogFromOtherThreadListener));
    LogMessage("from main", 0, "", 0, kLog, 0);
    UnregisterLogListener(LogFromOtherThreadListener);
    // A guard shared by all threads would drop the worker's message and leave one entry. "from
    // main" comes first because RecordListener was registered earlier.
    ASSERT_EQ(g_Heard.size(), 2u);
    EXPECT_EQ(g_Heard[0].message, "from main");
    EXPECT_TRUE(g_Heard[0].isMainThread);
    EXPECT_EQ(g_Heard[1].message, "from worker");
    EXPECT_FALSE(g_Heard[1].isMainThread);
}

TEST_F(LogTest, LogMessageOnceSuppressesEqualEntriesUntilCleared)
{
    // The set outlives a test, so entries left by earlier ones could swallow the first message.
    ClearLogMessageOnceSet();
    LogMessageOnce("once", kError, 10);
    LogMessageOnce("once", kError, 10);
    EXPECT_EQ(g_Heard.size(), 1u);
    // Text, mode and object together form the key. Each of the next four calls differs from the
    // first in one of them, which takes the count from 1 to 5.
    LogMessageOnce("once", kError, 11);  // other object
    LogMessageOnce("once", kLog, 10);    // other mode
    LogMessageOnce("onc", kError, 10);   // prefix
    LogMessageOnce("once!", kError, 10); // longer
    EXPECT_EQ(g_Heard.size(), 5u);
    LogMessageOnce("once", kError, 11);
    EXPECT_EQ(g_Heard.size(), 5u);

    ClearLogMessageOnceSet();
    LogMessageOnce("once", kError, 10);
    EXPECT_EQ(g_Heard.size(), 6u);
    ClearLogMessageOnceSet();
}

TEST_F(LogTest, PrintLongTextSplitsOnBreaksAndMaximum)
{
    struct Case
    {
        std::string text;
        int maxLength;
        std::vector<std::string> lines;
    };
    const std::string longLine(1100, 'a');
    // Runs of \r and \n act as one break and empty lines print nothing. Longer lines are cut at
    // the maximum: "abcde" with 2 gives ab, cd, e. A break exactly at the limit adds no empty
    // line. With -1 a default of 1023 applies, so 1100 characters become 1023 and 77, and 0 is not
    // taken literally either.
    const Case cases[] = {
        {"\r\nab\r\n\r\ncd", -1, {"ab\n", "cd\n"}},
        {"abcde", 2, {"ab\n", "cd\n", "e\n"}},
        {"ab\ncd\n\n", 2, {"ab\n", "cd\n"}},
        {"", -1, {}},
        {"\n\r\n", -1, {}},
        {"ab", 0, {"ab\n"}},
        {longLine, -1, {std::string(1023, 'a') + "\n", std::string(77, 'a') + "\n"}},
        {longLine, 2000, {longLine + "\n"}},
    };
    for (const Case& c : cases)
    {
        g_Printed.clear();
        PrintLongText(c.text.c_str(), c.maxLength);
        // Must be fatal, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(g_Printed.size(), c.lines.size()) << c.text.substr(0, 20);
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            EXPECT_EQ(g_Printed[i].printer, kPrinterConsole);
            EXPECT_EQ(g_Printed[i].text, c.lines[i]);
        }
    }
}

TEST_F(LogTest, ConsoleHookResultDecidesStandardOutput)
{
    testing::internal::CaptureStdout();
    // Zero from the hook keeps the text away from standard output and 1 lets it through. The hook
    // itself sees both texts.
    g_HookResult = 0;
    PrintConsole("hidden %d\n", 1);
    g_HookResult = 1;
    PrintConsole("shown %d\n", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "shown 2\n");
    ASSERT_EQ(g_Printed.size(), 2u);
    EXPECT_EQ(g_Printed[0].text, "hidden 1\n");
    EXPECT_EQ(g_Printed[1].text, "shown 2\n");
}
} // namespace
