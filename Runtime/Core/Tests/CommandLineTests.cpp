/*
 * Feeds argument lists to the parser and reads back what it stored: switches, option values and
 * the stack trace level. That state is global and does not belong to the fixture, so Parse
 * replaces it for each case. After each test the fixture parses a plain one-word command line and
 * restores the level saved in SetUp, which keeps one test from affecting the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
class CommandLineTest : public ::testing::Test
{
protected:
    void Parse(std::vector<const char*> args)
    {
        // Held in the fixture so the pointer array stays valid after this call, until the next
        // Parse replaces it.
        m_Args = std::move(args);
        ParseCommandLine(static_cast<int>(m_Args.size()), m_Args.data());
    }
    void SetUp() override { m_Level = GetStackTraceLogLevel(); }
    void TearDown() override
    {
        // Static, because this stays the last parsed command line after TearDown has returned.
        static const char* const kNone[] = {"app"};
        ParseCommandLine(1, kNone);
        // Comes after the parse, since parsing can set the level as well.
        SetStackTraceLogLevel(m_Level);
    }

    std::vector<const char*> m_Args;
    int m_Level = 1;
};

std::vector<std::string> Values(const char* name)
{
    EngineStringArray v = GetCommandLineValues(name);
    return std::vector<std::string>(v.begin(), v.end());
}
} // namespace

TEST_F(CommandLineTest, SwitchesMatchIgnoringCase)
{
    Parse({"app"});
    EXPECT_TRUE(IsInteractiveSession());
    EXPECT_FALSE(IsRunningNativeTests());

    Parse({"app", "-BatchMode"});
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());

    Parse({"app", "-AUTOMATED", "-runnativetests"});
    EXPECT_TRUE(IsAutomated());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_TRUE(IsRunningNativeTests());

    // Exactly one leading '-' and the whole word.
    Parse({"app", "--batchmode", "-batchmodeX", "batchmode"});
    EXPECT_TRUE(IsInteractiveSession());
    EXPECT_FALSE(HasCommandLineArgument("batch"));

    // Argument 0 takes part.
    Parse({"-force-clamped"});
    EXPECT_TRUE(HasCommandLineArgument("Force-Clamped"));
}

TEST_F(CommandLineTest, ValuesRunToTheNextOption)
{
    Parse({"app", "-x", "a", "b", "-y", "c"});
    EXPECT_EQ(Values("x"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Values("Y"), (std::vector<std::string>{"c"}));
    EXPECT_EQ(GetFirstCommandLineValue("x"), "a");

    // The word after -x starts a new option, so -x is present but has no values, and the first
    // value reads as an empty string.
    Parse({"app", "-x", "-y"});
    EXPECT_TRUE(Values("x").empty());
    EXPECT_EQ(GetFirstCommandLineValue("x"), "");
    EXPECT_TRUE(Values("missing").empty());

    // Only the first occurrence counts.
    Parse({"app", "-x", "first", "-x", "second"});
    EXPECT_EQ(Values("x"), (std::vector<std::string>{"first"}));
}

TEST_F(CommandLineTest, StackTraceLevelValueIsCaseSensitive)
{
    struct Case
    {
        const char* value;
        int level;
    };
    const Case cases[] = {{"None", 0}, {"ScriptOnly", 1}, {"Full", 2}, {"full", 1}, {"NONE", 1}, {nullptr, 1}};
    for (const Case& c : cases)
    {
        // Starting each case from 1 keeps the 2 set by "Full" from leaking into the cases after
        // it, which expect 1.
        SetStackTraceLogLevel(1);
        if (c.value)
            Parse({"app", "-StackTraceLogType", c.value});
        else
            Parse({"app", "-stackTraceLogType"});
        EXPECT_EQ(GetStackTraceLogLevel(), c.level) << (c.value ? c.value : "(none)");
    }
}
