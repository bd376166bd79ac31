#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdGrid.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"

using namespace nav;

namespace
{
std::vector<uint16_t> Query(const CrowdGrid& grid, float minX, float minZ, float maxX, float maxZ,
                            int max = 32)
{
    std::vector<uint16_t> ids(static_cast<size_t>(max));
    ids.resize(size_t(grid.QueryItems(minX, minZ, maxX, maxZ, ids.data(), max)));
    return ids;
}
} // namespace

TEST(CrowdGrid, CellSizeFollowsTheMeanFootprint)
{
    struct Item
    {
        float vx, vz, ex, ez;
    };
    struct Case
    {
        std::vector<Item> items;
        float width, depth;
    };
    const Case cases[] = {
        {{}, 1, 1},
        // 2 * 0.5 + 2 * |4| in x; 2 * 0.5 in z.
        {{{4, 0, 0.5f, 0.5f}}, 9, 1},
        // Small agents still make cells of at least 1.
        {{{0, 0, 0.1f, 0.1f}}, 1, 1},
        {{{-4, 2, 0.5f, 1}, {0, 0, 1.5f, 2}}, (9 + 3) / 2.0f, (6 + 4) / 2.0f},
    };
    for (const Case& c : cases)
    {
        CrowdGridCellSize size;
        for (const Item& item : c.items)
        {
            const float v[3] = {item.vx, 0, item.vz};
            size.Add(v, item.ex, item.ez, 2);
        }
        EXPECT_FLOAT_EQ(size.Width(), c.width);
        EXPECT_FLOAT_EQ(size.Depth(), c.depth);
    }
}

TEST(CrowdGrid, SweptBoundsCoverThePredictionTime)
{
    const float p[3] = {10, 0, 3}, e[3] = {0.5f, 0, 0.5f};
    const float ahead[3] = {4, 0, 0}, back[3] = {0, 0, -1};
    const CrowdGridBox a = CrowdAgentSweptBounds(p, ahead, e, 2);
    EXPECT_FLOAT_EQ(a.minX, 9.5f);
    EXPECT_FLOAT_EQ(a.maxX, 18.5f);
    EXPECT_FLOAT_EQ(a.minZ, 2.5f);
    EXPECT_FLOAT_EQ(a.maxZ, 3.5f);
    const CrowdGridBox b = CrowdAgentSweptBounds(p, back, e, 2);
    EXPECT_FLOAT_EQ(b.minZ, 0.5f);
    EXPECT_FLOAT_EQ(b.maxZ, 3.5f);

    // Entered with a cell of 1 the box spans cells 9 to 18: a query at x 18.9 finds it,
    // one at 19.1 does not.
    CrowdGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1, 1);
    grid.AddItem(7, a);
    EXPECT_EQ(Query(grid, 18.9f, 3, 18.9f, 3), std::vector<uint16_t>{7});
    EXPECT_EQ(Query(grid, 9.0f, 3, 9.0f, 3), std::vector<uint16_t>{7});
    EXPECT_TRUE(Query(grid, 19.1f, 3, 19.1f, 3).empty());
}

TEST(CrowdGrid, QueriesComeNearestFirstAndOutsideTheBoundsFindNothing)
{
    CrowdGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1, 1);
    // An empty grid has an empty range.
    EXPECT_TRUE(Query(grid, -5, -5, 5, 5).empty());
    grid.AddItem(1, 0.5f, 0.5f, 0.5f, 0.5f);
    grid.AddItem(2, 0.5f, 0.5f, 0.5f, 0.5f);
    grid.AddItem(3, 4.5f, 0.5f, 4.5f, 0.5f);
    grid.AddItem(4, 2.5f, 0.5f, 3.5f, 0.5f); // two cells, one id
    EXPECT_EQ(grid.PoolCount(), 5);
    const int32_t bounds[4] = {0, 0, 4, 0};
    EXPECT_EQ(std::vector<int32_t>(grid.Bounds(), grid.Bounds() + 4),
              std::vector<int32_t>(bounds, bounds + 4));

    // One cell: its items, the latest first.
    EXPECT_EQ(Query(grid, 0.2f, 0.2f, 0.8f, 0.8f), (std::vector<uint16_t>{2, 1}));
    // Cells 0..4 spiral out from cell 2: 4 there, cell 3 (4 again), cell 1, then cell 4's 3
    // on the second ring before cell 0's 2 and 1.
    EXPECT_EQ(Query(grid, 0, 0, 4.9f, 0.9f), (std::vector<uint16_t>{4, 3, 2, 1}));
    // With room for one id only the centre's comes out.
    EXPECT_EQ(Query(grid, 0, 0, 4.9f, 0.9f, 1), std::vector<uint16_t>{4});
    // Boxes beyond the bounds in any direction.
    EXPECT_TRUE(Query(grid, 5.1f, 0, 9, 0.9f).empty());
    EXPECT_TRUE(Query(grid, -3, 0, -0.1f, 0.9f).empty());
    EXPECT_TRUE(Query(grid, 0, 1.1f, 4, 3).empty());
    // A box reaching past the bounds is clamped to them.
    EXPECT_EQ(Query(grid, 4.2f, -100, 100, 100), std::vector<uint16_t>{3});
}

TEST(CrowdGrid, AFullPoolDropsTheRestOfAnItemAndEveryLaterOne)
{
    CrowdGrid grid;
    // Room for 4 agents and 4 obstacles.
    ASSERT_TRUE(grid.Init(kCrowdGridItemsPerSlot * (4 + 4)));
    EXPECT_EQ(grid.PoolSize(), 64);
    EXPECT_EQ(grid.BucketCount(), 64);
    grid.Clear(1, 1);
    grid.AddItem(0, 0.5f, 0.5f, 69.5f, 0.5f); // 70 cells
    grid.AddItem(1, 0.5f, 2.5f, 0.5f, 2.5f);
    EXPECT_EQ(grid.PoolCount(), 64);
    EXPECT_EQ(Query(grid, 63.5f, 0.5f, 63.5f, 0.5f), std::vector<uint16_t>{0});
    EXPECT_TRUE(Query(grid, 64.5f, 0.5f, 64.5f, 0.5f).empty());
    EXPECT_TRUE(Query(grid, 0.5f, 2.5f, 0.5f, 2.5f).empty());

    // The next update starts empty again.
    grid.Clear(1, 1);
    grid.AddItem(1, 0.5f, 2.5f, 0.5f, 2.5f);
    EXPECT_EQ(Query(grid, 0.5f, 2.5f, 0.5f, 2.5f), std::vector<uint16_t>{1});
}

TEST(CrowdGrid, InitCapsThePoolAndAFailedInitKeepsTheGrid)
{
    CrowdGrid grid;
    ASSERT_TRUE(grid.Init(0x10000));
    EXPECT_EQ(grid.PoolSize(), 0xFFFF);
    EXPECT_EQ(grid.BucketCount(), 0x10000);

    ASSERT_TRUE(grid.Init(16));
    grid.Clear(2, 2);
    grid.AddItem(5, 1, 1, 1, 1);
    {
        crowdtest::FailingAlloc failing;
        EXPECT_FALSE(grid.Init(32));
    }
    EXPECT_EQ(grid.PoolSize(), 16);
    EXPECT_EQ(Query(grid, 1, 1, 1, 1), std::vector<uint16_t>{5});
}

TEST(CrowdGrid, PositionsFarOutLandOnTheEdgeCells)
{
    CrowdGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    grid.AddItem(1, 1e30f, 0, 1e30f, 0);
    grid.AddItem(2, nan, nan, nan, nan);
    EXPECT_EQ(Query(grid, 40000, 0, 40000, 0), std::vector<uint16_t>{1});
    EXPECT_EQ(grid.Bounds()[2], 32767);
}
