#include <gtest/gtest.h>

#include <vector>

#include "Classes/OrvexAppController.h"

namespace
{
std::vector<int> g_Probed;
std::vector<int> g_Accepting;

bool Probe(int api)
{
    g_Probed.push_back(api);
    for (int a : g_Accepting)
        if (a == api)
            return true;
    return false;
}

TEST(ChooseRenderingAPI, FirstAcceptedEntryInListOrder)
{
    struct Case
    {
        std::vector<int> list, accepting;
        int chosen;
        std::vector<int> probed;
    } cases[] = {
        {{4, 3}, {3, 2}, 3, {4, 3}}, // no Metal device: falls through to OpenGL ES 3
        {{4, 3, 2}, {4, 3, 2}, 4, {4}},
        {{2, 3}, {2, 3}, 2, {2}},
        {{4, 3}, {}, 0, {4, 3}},     // nothing works: none selected
    };
    for (const Case& c : cases)
    {
        g_Probed.clear();
        g_Accepting = c.accepting;
        EXPECT_EQ(ChooseRenderingAPI(c.list.data(), int(c.list.size()), &Probe), c.chosen);
        EXPECT_EQ(g_Probed, c.probed);
    }
}

TEST(FrameIntervalForTargetRate, SixtyDividedByTheRate)
{
    const int cases[][2] = {{30, 2}, {60, 1}, {45, 1}, {20, 3}, {15, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameIntervalForTargetRate(c[0]), c[1]) << c[0];
    EXPECT_LT(FrameIntervalForTargetRate(0), 1) << "no rate is no interval";
}
} // namespace
