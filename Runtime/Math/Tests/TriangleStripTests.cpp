/*
 * Converts strips to triangle lists, dropping triangles with a repeated index and swapping the
 * first two indices at odd positions: 0, 1, 2, 3 gives 0, 1, 2 and 2, 1, 3.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/TriangleStrip.h"

TEST(TriangleStrip, CountsAndConvertsSkippingDegenerates)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> list;
    } cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3}, {0, 1, 2}},
        {{0, 1, 2, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 4, 3, 5, 4, 5, 6}}, // position 5 is odd and flips
        {{0, 1}, {}},
        {{}, {}},
        {{7, 7, 7}, {}},
    };
    for (const Case& c : cases)
    {
        const int count = int(c.strip.size());
        const int triangles = CountTrianglesInStrip(c.strip.data(), count);
        ASSERT_EQ(triangles * 3, int(c.list.size()));
        // The extra element is a guard: it must still hold 0xFFFF after the conversion, or too
        // much was written.
        std::vector<uint16_t> out(c.list.size() + 1, 0xFFFF);
        StripToTriangleList(c.strip.data(), count, out.data());
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end() - 1), c.list);
        EXPECT_EQ(out.back(), 0xFFFF);
    }
}
