/*
 * Calls no math code; it passes once the test program builds and runs.
 */
#include <gtest/gtest.h>

TEST(MathSmoke, Builds)
{
    EXPECT_EQ(1 + 1, 2);
}
