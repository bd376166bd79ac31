#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Math/FloatConversion.h"

TEST(TruncateToInt32Saturated, TruncatesTowardZeroAndSaturatesAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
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
