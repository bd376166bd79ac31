/*
 * Checks the string helpers, the UTF-8 to UTF-16 string and the system copy buffer by comparing
 * results with literal values. The split cases run from a table through one loop, so a failure
 * prints the input text and the limit. The string tests share no state, while the copy buffer test
 * overwrites process-wide text and leaves it empty.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Strings/SystemCopyBuffer.h"
#include "Runtime/Core/Strings/UTF16String.h"

TEST(StringCompare, CaseRules)
{
    // The first two letters fold to equal, so c against d decides the sign.
    EXPECT_LT(CompareIgnoreCase("ABC", "abd"), 0);
    EXPECT_EQ(CompareIgnoreCase("abc", "ABC"), 0);
    // When one string is a prefix of the other, the longer one orders after it.
    EXPECT_GT(CompareIgnoreCase("abc", "AB"), 0);
    // Only ASCII letters fold; other bytes compare as unsigned.
    EXPECT_NE(CompareIgnoreCase("\xC4", "\xE4"), 0);
    EXPECT_GT(CompareStrings("\xFF", "a"), 0);
    EXPECT_EQ(CompareStrings("a", "a"), 0);
    EXPECT_LT(CompareStrings("a", "b"), 0);
    EXPECT_NE(CompareStrings("abc", "ABC"), 0);

    EXPECT_TRUE(StartsWith("archive:/x", "archive:/"));
    EXPECT_FALSE(StartsWith("arch", "archive"));
    EXPECT_TRUE(StartsWith("x", ""));
    EXPECT_TRUE(EndsWith("file.assets", 11, ".assets", 7));
    // A suffix longer than the text has to give false without looking before the start of the
    // text.
    EXPECT_FALSE(EndsWith("s", 1, ".assets", 7));
    EXPECT_FALSE(EndsWith("file.ASSETS", 11, ".assets", 7));
    EXPECT_TRUE(EndsWithIgnoreCase("file.ASSETS", 11, ".assets", 7));
}

TEST(StringBuild, ConcatSeparatorTrim)
{
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatStringAndCString("ab", ""), "ab");
    EXPECT_EQ(AppendWithSeparator("a", ", ", "b"), "a, b");
    EXPECT_EQ(AppendWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(AppendWithSeparator("a", ", ", ""), "a");
    // Only the two ends are trimmed: the space between b and c stays although it is in the set.
    EXPECT_EQ(TrimCharacters("  \tab c\t ", " \t"), "ab c");
    EXPECT_EQ(TrimCharacters("    ", " "), "");
    EXPECT_EQ(TrimCharacters("abc", ""), "abc");
}

TEST(StringSplit, PiecesAndLimits)
{
    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<std::string> expected;
    };
    // Empty pieces are dropped and do not count towards the limit, so "a,,b,c" with 3 still gives
    // three parts. The last permitted part keeps the rest unsplit: "a,b,c,d" with 2 gives "a" and
    // "b,c,d". Both 0 and -1 mean no limit.
    const Case cases[] = {
        {"a,b,,c,", -1, {"a", "b", "c"}},
        {",,a", 0, {"a"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b,c,d", 2, {"a", "b,c,d"}},
        {"a,,b,c", 3, {"a", "b", "c"}},
        {"a,b", 5, {"a", "b"}},
        {"", -1, {}},
        {",,,", -1, {}},
    };
    for (const Case& c : cases)
    {
        EngineStringArray out;
        SplitByCharacter(c.text, ',', out, c.maxParts);
        std::vector<std::string> got(out.begin(), out.end());
        EXPECT_EQ(got, c.expected) << c.text << " max " << c.maxParts;
    }
    EngineStringArray appended;
    appended.emplace_back("keep");
    SplitByCharacter("x y", ' ', appended);
    // Splitting appends: "keep" plus "x" and "y" makes three.
    EXPECT_EQ(appended.size(), 3u);

    const char text[] = "/a//b/";
    EngineStringArray pieces = SplitNonEmpty(text, std::strlen(text), '/');
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "a");
    EXPECT_EQ(pieces[1], "b");
}

TEST(UTF16String, ConvertsOwnsAndCopies)
{
    UTF16String empty("");
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_FALSE(empty.OwnsBuffer());

    // "aé€😀": 1, 2, 3 and 4 UTF-8 bytes; the last becomes a surrogate pair.
    UTF16String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Three characters of one unit each plus a surrogate pair make 5 units. U+1F600 less 0x10000
    // is 0xF600, whose upper and lower ten bits give 0xD83D and 0xDE00.
    ASSERT_EQ(s.GetLength(), 5u);
    EXPECT_TRUE(s.OwnsBuffer());
    const uint16_t expected[] = {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.GetText()[i], expected[i]);

    UTF16String copy(s);
    EXPECT_NE(copy.GetText(), s.GetText());
    EXPECT_TRUE(copy.OwnsBuffer());
    // Five units of two bytes each are 10 bytes.
    EXPECT_EQ(std::memcmp(copy.GetText(), s.GetText(), 10), 0);

    // Built from a pointer and a length, the string refers to the caller's array, which therefore
    // has to outlive it.
    UTF16String borrowed(expected, 5);
    EXPECT_EQ(borrowed.GetText(), expected);
    EXPECT_FALSE(borrowed.OwnsBuffer());
}

TEST(UTF16String, InvalidUTF8GivesLengthZero)
{
    // In order: an impossible lead byte, a sequence cut short, an overlong slash, an encoded
    // surrogate, a wrong continuation byte, and a value above U+10FFFF.
    const char* bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x28\xA1", "\xF4\x90\x80\x80"};
    for (const char* text : bad)
        EXPECT_EQ(UTF16String(text).GetLength(), 0u) << static_cast<int>(static_cast<unsigned char>(text[0]));
}

TEST(SystemCopyBuffer, ReplacesAndCopies)
{
    SetSystemCopyBuffer("clip");
    EngineString got = GetSystemCopyBuffer();
    // Changing the returned string must leave the stored text as it was.
    got += "!";
    EXPECT_EQ(GetSystemCopyBuffer(), "clip");
    SetSystemCopyBuffer("");
    EXPECT_EQ(GetSystemCopyBuffer(), "");
}
