/*
 * Checks the argument parser and the overwrite rule for output files. Parse builds an argv from
 * strings, with two flags and one option that takes a value. The tests then look at operands,
 * error and the answer of AnswerHelpOrRefusal, which is -1 to go on, 0 after help and 2 after a
 * refusal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Tools/ToolCommandLine.h"

namespace
{
ToolCommandLine Parse(std::vector<std::string> args)
{
    static std::vector<std::string> kept;
    kept = std::move(args);
    kept.insert(kept.begin(), "tool");
    static std::vector<char*> argv;
    // The pointers are taken after the insert, which may move the strings. Both vectors are
    // static, so argv stays valid after the return, until the next Parse.
    argv.clear();
    for (std::string& a : kept)
        argv.push_back(a.data());
    return ToolCommandLine(int(argv.size()), argv.data(), {"--force", "--json"}, {"-o"});
}
} // namespace

TEST(ToolCommandLine, SeparatesOperandsFlagsAndValues)
{
    // A lone - counts as an operand, not as an unknown option.
    const ToolCommandLine line = Parse({"sample", "-o", "out.assets", "--force", "-", "in"});
    EXPECT_EQ(line.GetError(), "");
    EXPECT_EQ(line.GetOperands(), (std::vector<std::string>{"sample", "-", "in"}));
    EXPECT_TRUE(line.Has("--force"));
    EXPECT_FALSE(line.Has("--json"));
    ASSERT_NE(line.GetValue("-o"), nullptr);
    EXPECT_STREQ(line.GetValue("-o"), "out.assets");
    EXPECT_EQ(line.AnswerHelpOrRefusal("tool", "usage\n"), -1);
}

TEST(ToolCommandLine, HelpWinsAndBadArgumentsNameThemselves)
{
    EXPECT_EQ(Parse({"dump", "--help", "--nonsense"}).AnswerHelpOrRefusal("tool", ""), 0);
    struct Case
    {
        std::vector<std::string> args;
        const char* error;
    };
    for (const Case& c :
         {Case{{"dump", "--jsn", "x"}, "unknown option '--jsn'"}, Case{{"-f", "x"}, "unknown option '-f'"},
          Case{{"sample", "-o"}, "option '-o' needs a value"}})
    {
        const ToolCommandLine line = Parse(c.args);
        EXPECT_EQ(line.GetError(), c.error);
        EXPECT_EQ(line.AnswerHelpOrRefusal("tool", ""), 2);
    }
}

TEST(ToolCommandLine, AnExistingOutputIsReplacedOnlyWhenForced)
{
    char folder[] = "/tmp/tool-output-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/out.assets";
    EXPECT_TRUE(MayWriteOutput("tool", path.c_str(), false));
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fclose(f);
    EXPECT_FALSE(MayWriteOutput("tool", path.c_str(), false));
    EXPECT_TRUE(MayWriteOutput("tool", path.c_str(), true));
    // A link counts as something there, wherever it points.
    const std::string link = std::string(folder) + "/link";
    // The target does not exist, so a check that followed the link would find nothing and allow
    // the write.
    ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
    EXPECT_FALSE(MayWriteOutput("tool", link.c_str(), false));
    unlink(link.c_str());
    unlink(path.c_str());
    rmdir(folder);
}
