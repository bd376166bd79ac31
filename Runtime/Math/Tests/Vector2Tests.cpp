/*
 * Pins the tolerance from both sides: near zero 7e-5 passes and 1e-4 fails, while at 1000 a gap of
 * 0.0009 passes and 0.002 fails. NaN is unequal even to itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Vector2.h"

TEST(Vector2NearlyEqual, ToleranceGrowsWithMagnitude)
{
    struct Case
    {
        Vector2f a, b;
        bool equal;
    } cases[] = {
        {Vector2f(0, 0), Vector2f(7e-5f, -7e-5f), true},
        {Vector2f(0, 0), Vector2f(0, 1e-4f), false},
        {Vector2f(1000, 0), Vector2f(1000.0009f, 0), true}, // 1e-6 x 1000 = 1e-3
        {Vector2f(1000, 0), Vector2f(1000.002f, 0), false},
        {Vector2f(0, NAN), Vector2f(0, NAN), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vector2NearlyEqual(c.a, c.b), c.equal) << c.a.x << ", " << c.a.y << " vs " << c.b.x << ", " << c.b.y;
}
