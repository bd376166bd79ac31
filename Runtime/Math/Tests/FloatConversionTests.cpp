/*
 * Compares float truncation and floor with exact expected results, concentrating on range limits,
 * signed zero, infinities and NaN.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/Math/FloatConversion.h"

TEST(TruncateToInt32Saturated, TruncatesTowardZeroAndSaturatesAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Floats just below 2^31 are 128 apart, hence 2147483520. -2^31 itself is representable, so
    // INT32_MIN is both an exact result and the saturation value. NaN gives 0.
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {
        {5.7f, 5},
        {-5.7f, -5},
        {-0.5f, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {-2147483520.0f, -2147483520},
        {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {3.0e9f, INT32_MAX},
        {-3.0e9f, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt32Saturated(c.value), c.expected) << c.value;
}

TEST(FloorExact, MatchesTheLibraryFloorToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0.0f,       -0.0f,      0.5f,        -0.5f,       0.99999994f, -0.99999994f, 1.0f,
                           -1.0f,      2.5f,       -2.5f,       8388607.5f,  -8388607.5f, 8388608.0f,   -8388608.0f,
                           16777217.0f, 3.0e9f,    -3.0e9f,     1.0e-45f,    -1.0e-45f,   inf,          -inf};
    for (float value : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(FloorExact(value)), std::bit_cast<uint32_t>(std::floor(value))) << value;
    EXPECT_TRUE(std::isnan(FloorExact(std::numeric_limits<float>::quiet_NaN())));
}
