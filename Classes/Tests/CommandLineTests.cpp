/*
 * Feeds argument lists to the player's command-line parser and checks what comes back. A table
 * pairs each list with either the exact error text or acceptance with a frame count, so a change
 * of wording in the parser fails here as surely as a change of rule. A second test checks that
 * asking for help overrides errors that would otherwise refuse the line, and that the printed help
 * gives each listed option a line of its own. Both tests reach the parser through one helper,
 * which builds the argument array and hands the outcome back by value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/OrvexCommandLine.h"

namespace
{
struct Parsed
{
    bool ok;
    OrvexPlayerOptions options;
    std::string error;
};

Parsed Parse(std::vector<std::string> args)
{
    // The program name takes the first slot, so the tables list only real arguments. The empty row
    // shows that the parser skips it: the error is the missing bundle, not an unexpected argument
    // 'OrvexPlayer'.
    args.insert(args.begin(), "OrvexPlayer");
    std::vector<char*> argv;
    // The pointers are collected after the insert, because the insert may move the strings, and by
    // reference, because a copy would die with each round. They stay valid only until this
    // function returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.ok = ParseOrvexPlayerCommandLine(int(argv.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(PlayerCommandLine, AcceptsAndRefusesWithTheReason)
{
    const struct
    {
        std::vector<std::string> args;
        const char* error; ///< null: accepted
        // Compared for accepted rows only; the 0 in a refused row is filler. The 10 in rows
        // without --frames is the parser's default.
        uint64_t frames;
    } cases[] = {
        {{"--bundle", "B"}, nullptr, 10},
        {{"--bundle", "B", "--headless", "--window", "--script", "s", "--device", "d", "--sandbox", "x"}, nullptr, 10},
        {{"--bundle", "B", "-batchmode", "--frames", "0"}, nullptr, 0},
        {{"--frames", "2147483647", "--bundle", "B"}, nullptr, 2147483647},
        {{"--frames", "007", "--bundle", "B"}, nullptr, 7},
        {{"--bundle", "B", "--dump-frames", "out"}, nullptr, 10},
        {{"--bundle", "B", "--audio-out", "a.wav"}, nullptr, 10},
        {{}, "no application bundle given: --bundle DIR is required", 0},
        {{"--headless", "--frames", "5"}, "no application bundle given: --bundle DIR is required", 0},
        {{"--bundle"}, "the option --bundle needs a value (DIR)", 0},
        {{"--bundle", ""}, "the option --bundle needs a value (DIR)", 0},
        {{"--bundle", "B", "--script"}, "the option --script needs a value (FILE)", 0},
        {{"--bundle", "B", "--frames"}, "the option --frames needs a value (N)", 0},
        {{"--bundle", "B", "--dump-frames"}, "the option --dump-frames needs a value (DIR)", 0},
        {{"--bundle", "B", "--audio-out"}, "the option --audio-out needs a value (FILE)", 0},
        {{"--bundle", "B", "--frames", ""}, "the option --frames needs a value (N)", 0},
        {{"--bundle", "B", "--frames", "2147483648"}, "--frames takes a whole number from 0 to 2147483647, not '2147483648'", 0},
        {{"--bundle", "B", "--frames", "99999999999999999999999"}, "--frames takes a whole number from 0 to 2147483647, not '99999999999999999999999'", 0},
        {{"--bundle", "B", "--frames", "-1"}, "--frames takes a whole number from 0 to 2147483647, not '-1'", 0},
        {{"--bundle", "B", "--frames", "+5"}, "--frames takes a whole number from 0 to 2147483647, not '+5'", 0},
        {{"--bundle", "B", "--frames", " 5"}, "--frames takes a whole number from 0 to 2147483647, not ' 5'", 0},
        {{"--bundle", "B", "--frames", "1.5"}, "--frames takes a whole number from 0 to 2147483647, not '1.5'", 0},
        {{"--bundle", "B", "--frame", "5"}, "unknown option '--frame'", 0},
        {{"--bundle", "B", "Data"}, "unexpected argument 'Data'", 0},
        {{"--bundle", "B", "-"}, "unexpected argument '-'", 0},
    };
    for (const auto& c : cases)
    {
        // Brackets make empty and space-led arguments visible in a failure message: {"--bundle",
        // ""} shows as [--bundle][]. The accepted rows also search this text for a whole argument,
        // closing bracket included.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.ok, c.error == nullptr) << shown;
        if (c.error)
        {
            EXPECT_EQ(p.error, c.error) << shown;
        }
        else
        {
            EXPECT_EQ(p.options.frames, c.frames) << shown;
            // The expected path follows from the row itself, so rows without the option also prove
            // that the field stays empty.
            EXPECT_EQ(p.options.dumpFrames, shown.find("[--dump-frames]") != std::string::npos ? "out" : "") << shown;
            EXPECT_EQ(p.options.audioOut, shown.find("[--audio-out]") != std::string::npos ? "a.wav" : "") << shown;
            EXPECT_FALSE(p.options.help);
        }
    }
}

TEST(PlayerCommandLine, HelpWinsAndListsEveryOptionOnALine)
{
    // None of these lists names a bundle, and two hold an error before --help, yet all must be
    // accepted.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--frames", "x", "--help"}, {"--bogus", "--help"}})
    {
        const Parsed p = Parse(args);
        EXPECT_TRUE(p.ok);
        EXPECT_TRUE(p.options.help);
    }
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    PrintOrvexPlayerHelp(out);
    // The stream must be closed before text and size are read, since open_memstream settles them
    // only on a flush or close. The buffer then belongs to the caller, hence the free below.
    std::fclose(out);
    const std::string help(text, size);
    std::free(text);
    for (const char* line : {"  --bundle DIR ", "  --headless ", "  --window ", "  --frames N ", "  --script FILE ",
                             "  --device FILE ", "  --sandbox DIR ", "  --dump-frames DIR ", "  --audio-out FILE ", "  --help "})
    {
        // The newline in front makes the option start a line. The match lies on that newline and
        // the option's text begins at at + 1, so the next search starts at at + 2 to pass over
        // this first listing.
        const size_t at = help.find(std::string("\n") + line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << help;
        EXPECT_EQ(help.find(line, at + 2), std::string::npos) << "listed once: " << line;
    }
}
} // namespace
