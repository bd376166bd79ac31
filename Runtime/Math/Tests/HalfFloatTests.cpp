/*
 * Builds the float-to-half lookup tables and checks conversions in each exponent range, from
 * underflow through subnormal and normal values to overflow, infinity and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/HalfFloat.h"

namespace
{
float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
} // namespace

TEST(FloatToHalfTables, ConvertsAcrossEveryExponentBand)
{
    FloatToHalfTables tables;
    // Clearing the tables first means that isBuilt can only become 1 through the build.
    std::memset(&tables, 0, sizeof(tables));
    BuildFloatToHalfTables(tables);
    EXPECT_EQ(tables.isBuilt, 1);

    // Subnormal halves count in steps of 2^-24, so 1.5 * 2^-20 is 24 steps, or 0x0018. 1.0009766
    // is about 1 + 2^-10 and sets just the lowest mantissa bit.
    struct Case
    {
        float in;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},                        // largest half
        {65520.0f, 0x7BFF},                        // truncated, not rounded
        {1e6f, 0x7C00},                            // overflow to infinity
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {FromBits(0x7FC00000), 0x7E00},            // quiet NaN keeps its payload
        {std::ldexp(1.0f, -14), 0x0400},           // smallest normal
        {std::ldexp(1.0f, -15), 0x0200},           // subnormal
        {std::ldexp(1.5f, -20), 0x0018},           // subnormal with mantissa
        {std::ldexp(1.0f, -24), 0x0001},           // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},           // underflow
        {1.0009766f, 0x3C01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(tables, c.in), c.half) << c.in;
}
