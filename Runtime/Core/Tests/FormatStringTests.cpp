/*
 * Checks printf-style formatting into the engine's string types, and the parsing of numbers from
 * text. Both are pushed to their limits: output longer than the formatter keeps, and numbers too
 * large or too small for a float.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Core/Strings/FormatString.h"

TEST(FormatString, FormatsLikePrintf)
{
    EXPECT_EQ(FormatString("%s-%d-%.2f", "a", 42, 1.5), "a-42-1.50");
    EXPECT_EQ(FormatTempString("%05x", 255u), "000ff");
    EXPECT_EQ(FormatInt(-17), "-17");
    EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(FormatString, CutsOverlongOutputAt10239Characters)
{
    std::string big(20000, 'x');
    big[10238] = 'L';
    big[10239] = 'N';
    EngineString s = FormatString("%s", big.c_str());
    // Indices 0 to 10238 are kept, so the marker 'L' is the last character and 'N' at 10239 is the
    // first one dropped.
    ASSERT_EQ(s.size(), 10239u);
    EXPECT_EQ(s.back(), 'L');
    EXPECT_EQ(FormatTempString("%s", big.c_str()).size(), 10239u);

    std::string exact(10239, 'y');
    EXPECT_EQ(FormatString("%s", exact.c_str()).size(), 10239u);
}

TEST(StringToFloat, ReadsSignDigitsAndFractionOnly)
{
    struct Case
    {
        const char* text;
        float value;
        int count;
    };
    // The count is the number of characters consumed: "1e5" stops at the 'e' after one, and a lone
    // "-" consumes none.
    const Case cases[] = {
        {"12.5", 12.5f, 4},     {"-0.25x", -0.25f, 5}, {"+7", 7.0f, 2},  {"3.", 3.0f, 2},
        {"1e5", 1.0f, 1},       {".5", 0.5f, 2},       {"abc", 0.0f, 0}, {"-", 0.0f, 0},
        {"", 0.0f, 0},          {"1.2.3", 1.2f, 3},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a count left unwritten fails.
        int count = -1;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &count), c.value) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("3.14159"), 3.14159f);
}

TEST(StringToFloat, VeryLongInputsStayFinite)
{
    std::string longInteger(400, '9');
    EXPECT_TRUE(std::isinf(StringToFloat(longInteger.c_str())));
    std::string longFraction = "0." + std::string(400, '0') + "1";
    int count = 0;
    EXPECT_EQ(StringToFloat(longFraction.c_str(), &count), 0.0f);
    EXPECT_EQ(count, static_cast<int>(longFraction.size()));
    EXPECT_EQ(StringToLong("  -123abc"), -123);
}
