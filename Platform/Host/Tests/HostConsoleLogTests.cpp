/*
 * Checks two process-wide hooks, the console sink and the assertion handler, by installing them,
 * raising output and examining what arrived. A temporary file stands in for the system log. Each
 * test removes its hooks again, so that later output does not reach them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
std::string ReadAll(FILE* file)
{
    std::string text;
    // The file was just written to, and C requires repositioning before a stream turns from
    // writing to reading; it also goes back to the start.
    rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    return text;
}

// The console hook sends engine console output to the system log, one prefixed line per
// entry (a line feed is added when missing), and lets it go on to standard output.
TEST(HostConsoleLog, SinkWritesPrefixedLinesToTheSystemLog)
{
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    SetHostSystemLogStream(log);
    SetConsolePrintHook(&HostConsoleLogSink);
    PrintConsole("frame %d\n", 7);
    // Has no line feed of its own and is long enough to show up a short fixed buffer on the way.
    std::string longText(3000, 'x');
    PrintConsole("%s", longText.c_str());
    // Both are reset before the file is closed, or the next console line would be written to a
    // closed stream.
    SetConsolePrintHook(nullptr);
    SetHostSystemLogStream(nullptr);

    const std::string text = ReadAll(log);
    fclose(log);
    const size_t first = text.find("] frame 7\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("[" + std::to_string(getpid()) + "] frame 7"), std::string::npos);
    EXPECT_NE(text.find("] " + longText + "\n"), std::string::npos) << "long entries are kept whole";
    EXPECT_EQ(text.back(), '\n');
}

// The handler is a plain function and cannot capture anything, so the message is passed to the
// test through this global.
std::string g_LastAssertion;
void RecordAssertion(const char* message, const char* file, int line)
{
    g_LastAssertion = message;
}

TEST(HostAssertionHandler, InstalledHandlerReceivesAssertionsAndExecutionGoesOn)
{
    SetHostAssertionHandler(&RecordAssertion);
    // The false condition raises the message and the true one must not; had it done so, "not
    // raised" would have replaced the text compared below.
    HostAssertMessage(1 + 1 == 3, "selectRenderingApi called twice");
    HostAssertMessage(true, "not raised");
    SetHostAssertionHandler(nullptr);
    EXPECT_EQ(g_LastAssertion, "selectRenderingApi called twice");
}
} // namespace
