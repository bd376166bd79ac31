#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdBoundary.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"

using namespace crowdtest;

namespace
{
std::vector<float> Distances(const CrowdBoundary& b)
{
    std::vector<float> d;
    for (int i = 0; i < b.SegmentCount(); i++)
        d.push_back(b.Segment(i).d);
    return d;
}

/// Has a segment along x = x0 (both ends).
bool HasWallAtX(const CrowdBoundary& b, float x0)
{
    for (int i = 0; i < b.SegmentCount(); i++)
        if (b.Segment(i).s[0] == x0 && b.Segment(i).s[3] == x0)
            return true;
    return false;
}
} // namespace

TEST(CrowdBoundary, KeepsTheEightNearestInOrder)
{
    CrowdBoundary b;
    float seg[6] = {0, 0, 0, 1, 0, 0};
    for (int i = 1; i <= 9; i++)
    {
        seg[2] = float(i);
        b.AddSegment(float(i), seg);
    }
    EXPECT_EQ(Distances(b), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Nearer than the eighth: it goes in and the eighth is lost.
    seg[2] = 100;
    b.AddSegment(2.5f, seg);
    EXPECT_EQ(Distances(b), (std::vector<float>{1, 2, 2.5f, 3, 4, 5, 6, 7}));
    EXPECT_EQ(b.Segment(2).s[2], 100);
    // A tie goes before the stored segment.
    seg[2] = 200;
    b.AddSegment(1, seg);
    EXPECT_EQ(b.Segment(0).s[2], 200);
    EXPECT_EQ(b.Segment(1).d, 1);
    EXPECT_EQ(b.SegmentCount(), 8);
}

TEST(CrowdBoundary, PortalsOutsideTheWalkableMaskAreWalls)
{
    // Squares of areas 0, 3, 0; the agent stands in the first.
    World w(Strip({0, 3, 0}), 8);
    const float p[3] = {0.5f, 0, 0.5f};
    dtQueryFilter all, no3;
    no3.setIncludeMask(~(1u << 3));
    CrowdBoundary b;
    b.Update(w.poly(0), p, *w.query, all, 3);
    EXPECT_FALSE(HasWallAtX(b, 1));
    EXPECT_TRUE(HasWallAtX(b, 0));
    EXPECT_EQ(b.Centre()[0], 0.5f);
    // Both squares are searched: the far end wall is within range.
    EXPECT_TRUE(HasWallAtX(b, 3));

    b.Update(w.poly(0), p, *w.query, no3, 3);
    EXPECT_TRUE(HasWallAtX(b, 1));
    EXPECT_FALSE(HasWallAtX(b, 3));
    const std::vector<float> d = Distances(b);
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
}

TEST(CrowdBoundary, TheRangeIsInclusiveAndRefZeroEmpties)
{
    // The walls of a single square are 0.5 from its centre: d = 0.25 = range^2 at range 0.5.
    World w(Strip({0}), 8);
    const float p[3] = {0.5f, 0, 0.5f};
    dtQueryFilter filter;
    CrowdBoundary b;
    b.Update(w.poly(0), p, *w.query, filter, 0.5f);
    EXPECT_EQ(Distances(b), (std::vector<float>(4, 0.25f)));
    b.Update(w.poly(0), p, *w.query, filter, 0.49f);
    EXPECT_EQ(b.SegmentCount(), 0);

    b.Update(w.poly(0), p, *w.query, filter, 0.5f);
    b.Update(0, p, *w.query, filter, 0.5f);
    EXPECT_EQ(b.SegmentCount(), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(b.Centre()[i], FLT_MAX);
}

TEST(CrowdBoundary, GathersTheArenaWallNearAnAgent)
{
    ArenaWorld& arena = Arena();
    float p[3];
    // Just south of the wall that runs along z = 0 from x -66 to -54.
    const NavPolyRef ref = arena.Nearest(-60, -1.2f, p);
    ASSERT_NE(ref, 0u);
    CrowdBoundary b;
    b.Update(ref, p, *arena.query, arena.filter, 2);
    ASSERT_GT(b.SegmentCount(), 0);
    const std::vector<float> d = Distances(b);
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
    EXPECT_LE(d.back(), 4.0f);
    // The nearest wall is the baked edge of the wall's footprint, grown by the agent radius:
    // about 1.2 - 0.25 - 0.5 away.
    EXPECT_NEAR(std::sqrt(d[0]), 0.45f, 0.15f);
}
