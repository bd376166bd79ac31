/*
 * Checks conversion between bytes and hex text, and the packing of version strings into integers
 * that can be compared directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/HexUtility.h"
#include "Runtime/Core/Utilities/VersionNumber.h"

TEST(HexUtility, RoundTripAndCase)
{
    const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(BytesToHexString(bytes, 5), "000fa5ff10");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");

    uint8_t back[5] = {};
    // The length counts bytes, not characters: 5 bytes are read from 10 digits, in either case.
    HexToBytes("000FA5fF10", 5, back);
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
    // Letters past 'f' are not rejected: they count on from 10.
    uint8_t odd = 0;
    HexToBytes("0g", 1, &odd);
    EXPECT_EQ(odd, 16);
}

TEST(HexUtility, Hash128InMemoryOrder)
{
    Hash128 h;
    EXPECT_EQ(FormatHash128Hex(h), EngineString(32, '0'));
    h.u64[0] = 0x0123456789abcdefULL;
    h.u64[1] = 0x1;
    // Each 64-bit half is printed from its lowest byte up, so 0x1 gives "01" followed by zeros.
    EXPECT_EQ(FormatHash128Hex(h), "efcdab89674523010100000000000000");
}

TEST(VersionNumber, Table)
{
    struct Case
    {
        const char* text;
        uint32_t code;
    };
    // Digits are packed as hex nibbles: "5.3.2a12" becomes 05, 3, 2, 4 for 'a', then 012. A
    // missing release letter gives 8, the same as 'f', an unknown one gives 0, and a release
    // number keeps its first three digits.
    const Case cases[] = {
        {"5.3.2f1", 0x05328001}, {"5", 0x05008000},      {"5.3.2a12", 0x05324012}, {"", 0},
        {"4.6.9p3", 0x0469A003}, {"5.3.2b123", 0x05326123}, {"5.3.2", 0x05328000},   {"5.", 0x05008000},
        {"5.3.", 0x05308000},    {"17.1.0d4", 0x17102004}, {"5.3.2x1", 0x05320001}, {"5.3.2F1", 0x05328001},
        {"9.0.0r", 0x09008000},  {"5.3.2f1234", 0x05328123}, {"59", 0x05000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionNumber(c.text), c.code) << c.text;
    EXPECT_LT(ParseVersionNumber("5.2.4f1"), ParseVersionNumber("5.3.2f1"));
    EXPECT_LT(ParseVersionNumber("5.3.2b1"), ParseVersionNumber("5.3.2f1"));
}
