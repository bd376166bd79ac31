/*
 * Checks the parts of the navigation query from the bottom up: the node pool, the open queue, the
 * area filter, then path searches, heights, projections and corners on small meshes. Most meshes
 * are a strip of unit squares along x, one for each listed area, with an optional island square
 * out of reach. A search is a sequence of begin, continue, finish and copy, and the query keeps
 * its state between those calls, so their order matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace navtest;

namespace
{
// Bit n of the mask admits area n, so ~2u lets every area bit pass except that of area 1.
dtQueryFilter MaskedFilter(uint32_t mask)
{
    dtQueryFilter f;
    f.setIncludeMask(mask);
    return f;
}

struct SearchResult
{
    NavStatus begin = 0, cont = 0, finish = 0, copy = 0;
    std::vector<NavPolyRef> path;
};

// Runs all four steps even when an early one fails, and keeps each status, so a test can see at
// which step an outcome appears. The path is first sized for maxPath entries and then cut to the
// count that copyPath reports.
SearchResult Search(dtNavMeshQuery& q, NavPolyRef from, NavPolyRef to, const float* a, const float* b,
                    const dtQueryFilter& filter = dtQueryFilter(), int maxPath = 64)
{
    SearchResult r;
    r.begin = q.beginPathSearch(from, to, a, b, filter);
    // The budget is far above the handful of polygons in these meshes, so a single call brings the
    // search to its end.
    r.cont = q.continuePathSearch(1 << 20, nullptr);
    int count = 0;
    r.finish = q.finishPathSearch(&count);
    r.path.resize(size_t(maxPath));
    r.copy = q.copyPath(r.path.data(), &count, maxPath);
    r.path.resize(size_t(count));
    return r;
}
} // namespace

TEST(NavNodePool, NodesAreFoundAgainUntilThePoolIsFull)
{
    NavNodePool pool;
    EXPECT_FALSE(pool.init(65536, 16));
    EXPECT_FALSE(pool.init(4, 3)) << "the hash size must be a power of two";
    // Four nodes share two hash buckets, so at least two IDs must fall into the same one and be
    // found through its chain.
    ASSERT_TRUE(pool.init(4, 2));
    NavNode* a = pool.getNode(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.getNode(100), a);
    for (NavPolyRef r : {101, 102, 103})
        ASSERT_NE(pool.getNode(r), nullptr);
    // IDs 100 to 103 hold all four nodes, so a fifth ID is refused and no node in use is replaced.
    EXPECT_EQ(pool.getNode(104), nullptr);
    EXPECT_EQ(pool.findNode(102)->id, 102u);
    EXPECT_EQ(pool.nodeAt(pool.indexOf(a)), a);
    pool.clear();
    EXPECT_EQ(pool.findNode(100), nullptr);
    EXPECT_EQ(pool.getNode(104), &*a) << "cleared pools hand out from the start again";
}

// The queue does not notice a changed total by itself: the node is lowered first and modify then
// moves it to its new place. Node 5 goes from 9 to 0 and is popped first instead of last.
TEST(NavNodeQueue, PopsByTotalAndFollowsLoweredTotals)
{
    NavNode nodes[6] = {};
    const float totals[6] = {5, 3, 8, 1, 3, 9};
    NavNodeQueue queue;
    ASSERT_TRUE(queue.init(6));
    for (int i = 0; i < 6; i++)
    {
        nodes[i].total = totals[i];
        queue.push(&nodes[i]);
    }
    nodes[5].total = 0;
    queue.modify(&nodes[5]);
    std::vector<float> order;
    while (!queue.empty())
        order.push_back(queue.pop()->total);
    EXPECT_EQ(order, (std::vector<float>{0, 1, 3, 3, 5, 8}));
}

TEST(NavMeshQueryFilter, IncludeMaskAndAreaCostsActOnAreas)
{
    StripWorld w({0, 1, 2});
    // The box reaches from x = 1.2 to 1.8 and stays inside the middle square, so with area 1
    // masked out no neighbour can be found in its place.
    const float inMiddle[3] = {1.5f, 0, 0.5f}, extents[3] = {0.3f, 1, 0.3f};
    NavPolyRef found = 0;
    w.query->findNearestPoly(inMiddle, extents, MaskedFilter(~2u), &found, nullptr);
    EXPECT_EQ(found, 0u) << "area 1 is not in the mask";
    w.query->findNearestPoly(inMiddle, extents, dtQueryFilter(), &found, nullptr);
    EXPECT_EQ(found, w.poly(1));

    const float a[3] = {1.5f, 0, 0.5f}, b[3] = {2.5f, 0, 0.5f};
    // The start polygon itself is excluded by the filter. This is a plain failure without the
    // invalid parameter bit, because the reference does exist.
    EXPECT_EQ(w.query->beginPathSearch(w.poly(1), w.poly(2), a, b, MaskedFilter(~2u)), kNavFailure);

    // An off-mesh link may keep an area past 31: its cost is that of area & 31.
    OffMeshLinkParams link = {};
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {2.5f, 0, 0.5f};
    std::memcpy(link.start, s, sizeof(s));
    std::memcpy(link.end, e, sizeof(e));
    link.radius = 0.5f;
    link.costOverride = -1;
    link.area = 33;
    // 33 & 31 is 1, so the flag is 2 and the link shares its mask bit and its cost with area 1.
    // The cost of 5 set for area 1 below therefore applies to it, until the override of 0.25 takes
    // its place.
    link.flags = 1u << (33 & 31);
    const NavPolyRef offMesh = w.set.mesh->addOffMeshLink(link);
    ASSERT_NE(offMesh, 0u);
    dtQueryFilter costs;
    costs.setAreaCost(1, 5);
    costs.setIncludeMask(2);
    EXPECT_EQ(w.query->traversalCost(costs, offMesh), 5.0f);
    EXPECT_TRUE(costs.passFilter(w.set.mesh->polyFlagsOf(offMesh)));
    EXPECT_FALSE(MaskedFilter(1).passFilter(w.set.mesh->polyFlagsOf(offMesh)));
    w.set.mesh->setOffMeshLinkCost(offMesh, 0.25f);
    EXPECT_EQ(w.query->traversalCost(costs, offMesh), 0.25f);
}

TEST(NavMeshQuery, PathSearchOutcomes)
{
    StripWorld w({0, 0, 0}, true);
    const NavPolyRef island = w.poly(3);
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {2.5f, 0, 0.5f}, far[3] = {5.5f, 0, 0.5f};

    // With the start as the goal, the search is complete at begin and does not pass through the
    // in-progress state.
    SearchResult same = Search(*w.query, w.poly(0), w.poly(0), a, a);
    EXPECT_EQ(same.begin, kNavSuccess);
    EXPECT_EQ(same.copy, kNavSuccess);
    EXPECT_EQ(same.path, std::vector<NavPolyRef>{w.poly(0)});

    EXPECT_EQ(w.query->beginPathSearch(0, w.poly(0), a, a, dtQueryFilter()), kNavFailure | kNavInvalidParam);
    // A reference 40 past the first polygon names none in this small tile, so it is rejected as a
    // parameter and not treated as unreachable.
    EXPECT_EQ(w.query->beginPathSearch(w.poly(0), w.poly(0) + 40, a, a, dtQueryFilter()),
              kNavFailure | kNavInvalidParam);

    SearchResult found = Search(*w.query, w.poly(0), w.poly(2), a, b);
    EXPECT_EQ(found.begin, kNavInProgress);
    EXPECT_EQ(found.cont, kNavSuccess);
    EXPECT_EQ(found.finish, kNavSuccess);
    EXPECT_EQ(found.path, (std::vector<NavPolyRef>{w.poly(0), w.poly(1), w.poly(2)}));

    // The path has exactly three polygons and all of them are copied, yet the status still carries
    // the small buffer bit. A caller has to offer one entry more than the path needs to avoid it.
    SearchResult exact = Search(*w.query, w.poly(0), w.poly(2), a, b, dtQueryFilter(), 3);
    EXPECT_EQ(exact.copy, kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(exact.path.size(), 3u);

    // The island is not reachable: the chain ends at the square whose boundary is nearest.
    SearchResult unreachable = Search(*w.query, w.poly(0), island, a, far);
    EXPECT_EQ(unreachable.cont, kNavSuccess);
    EXPECT_EQ(unreachable.finish, kNavSuccess | kNavPartialResult);
    EXPECT_EQ(unreachable.copy, kNavSuccess | kNavPartialResult);
    EXPECT_EQ(unreachable.path, (std::vector<NavPolyRef>{w.poly(0), w.poly(1), w.poly(2)}));

    // Nothing to copy without a search, nor after a failed one.
    NavPolyRef out[4];
    int count = 7;
    // The path of the last search has already been copied out, so a second copy fails and sets
    // count from 7 to 0.
    EXPECT_EQ(w.query->copyPath(out, &count, 4), kNavFailure);
    EXPECT_EQ(count, 0);
    w.query->beginPathSearch(0, 0, a, a, dtQueryFilter());
    EXPECT_EQ(w.query->finishPathSearch(&count), kNavFailure);
}

// After only two steps the goal has not been reached. The partial finish then looks along the
// given path for the furthest polygon the search has visited, and ends there, so the result is a
// leading part of that path. An empty path fails but leaves the search usable for the next call.
TEST(NavMeshQuery, PartialFinishEndsAtTheFurthestVisitedPolygonOfAnExistingPath)
{
    StripWorld w({0, 0, 0, 0});
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {3.5f, 0, 0.5f};
    ASSERT_EQ(w.query->beginPathSearch(w.poly(0), w.poly(3), a, b, dtQueryFilter()), kNavInProgress);
    w.query->continuePathSearch(2, nullptr);
    const NavPolyRef existing[] = {w.poly(0), w.poly(1), w.poly(2), w.poly(3)};
    int count = 0;
    EXPECT_EQ(w.query->finishPartialPathSearch(&count, existing, 0), kNavFailure);
    ASSERT_TRUE(NavStatusSucceeded(w.query->finishPartialPathSearch(&count, existing, 4)));
    NavPolyRef out[8];
    ASSERT_TRUE(NavStatusSucceeded(w.query->copyPath(out, &count, 8)));
    ASSERT_GE(count, 2);
    EXPECT_EQ(out[0], w.poly(0));
    EXPECT_EQ(out[count - 1], existing[count - 1]);
}

TEST(NavMeshQuery, HeightsAndProjections)
{
    // One square sloping with z (y = z) and one without detail triangles.
    TileSpec s;
    s.tileSize = 8;
    s.AddVert(0, 0, 0);
    s.AddVert(0, 1, 1);
    s.AddVert(1, 1, 1);
    s.AddVert(1, 0, 0);
    s.AddVert(2, 5, 0);
    s.AddVert(2, 5, 1);
    s.AddVert(3, 5, 1);
    s.AddVert(3, 5, 0);
    s.AddPoly({0, 1, 2, 3}, {0, 0, 0, 0});
    s.AddPoly({4, 5, 6, 7}, {0, 0, 0, 0});
    // Each group of four ends with the polygon's number of detail triangles, 2 for the sloping
    // square and 0 for the flat one.
    s.detailMeshes = {0, 0, 0, 2, 0, 0, 2, 0};
    s.detailTris = {0, 1, 2, 0, 0, 2, 3, 0};
    TileSet set(TestParams(8));
    // Polygons of one tile have consecutive references, so the second polygon is the first plus
    // one.
    const NavPolyRef slope = set.Add(s), flat = slope + 1;

    // A query made with 0 nodes has no main pool. It still answers heights, projections and
    // nearest polygons, and only the path search at the end is refused.
    for (int nodes : {0, 128})
    {
        SCOPED_TRACE(nodes);
        QueryPtr q(CreateNavMeshQuery(set.mesh.get(), nodes));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->mainPool() != nullptr, nodes > 0);
        float h = 0;
        // On the slope the height equals z, so the inside point gives 0.75 whatever its own y of
        // 9. The outside point is nearest to the edge at x = 0 and gets 0.25 from there.
        const float inside[3] = {0.5f, 9, 0.75f}, outside[3] = {-0.5f, 9, 0.25f};
        ASSERT_EQ(q->polyHeightAt(slope, inside, &h), kNavSuccess);
        EXPECT_NEAR(h, 0.75f, 1e-5f);
        ASSERT_EQ(q->polyHeightAt(slope, outside, &h), kNavSuccess);
        EXPECT_NEAR(h, 0.25f, 1e-5f) << "the nearest detail edge's height";
        ASSERT_EQ(q->polyHeightAt(flat, inside, &h), kNavSuccess);
        // The call succeeds although there is no triangle to take a height from, so a caller has
        // to test for FLT_MAX as well as the status.
        EXPECT_EQ(h, FLT_MAX);
        EXPECT_EQ(q->polyHeightAt(slope + 7, inside, &h), kNavFailure | kNavInvalidParam);

        float p[3];
        ASSERT_EQ(q->projectToPoly(slope, outside, p), kNavSuccess);
        EXPECT_NEAR(p[0], 0, 1e-5f);
        EXPECT_NEAR(p[1], 0.25f, 1e-5f);
        EXPECT_NEAR(p[2], 0.25f, 1e-5f);
        ASSERT_EQ(q->projectToPolyBoundary(slope, inside, p), kNavSuccess);
        EXPECT_EQ(p[1], 9.0f) << "inside, the position stays as it is";

        NavPolyRef nearest = 0;
        // The box covers x from 1.5 to 3.5 and y from 4 to 8. It includes the flat square at
        // height 5 and misses the slope, which ends at x = 1.
        const float above[3] = {2.5f, 6, 0.5f}, extents[3] = {1, 2, 1};
        EXPECT_EQ(q->findNearestPoly(above, extents, dtQueryFilter(), &nearest, p), kNavSuccess);
        EXPECT_EQ(nearest, flat);
        EXPECT_EQ(p[1], 6.0f) << "without triangles the projected point keeps its height";

        const float a[3] = {0.5f, 0, 0.5f};
        const NavStatus begin = q->beginPathSearch(slope, flat, a, above, dtQueryFilter());
        EXPECT_EQ(begin, nodes ? kNavInProgress : kNavFailure | kNavInvalidParam);
    }
}

// The two squares and the island are joined only by the link from x = 1.5 to 5.5, so a complete
// path has to contain the link's own reference between the two polygons it connects.
TEST(NavMeshQuery, SearchesCrossOffMeshLinks)
{
    StripWorld w({0, 0}, true);
    OffMeshLinkParams link = {};
    const float s[3] = {1.5f, 0, 0.5f}, e[3] = {5.5f, 0, 0.5f};
    std::memcpy(link.start, s, sizeof(s));
    std::memcpy(link.end, e, sizeof(e));
    link.radius = 0.5f;
    link.costOverride = -1;
    link.flags = 1;
    const NavPolyRef offMesh = w.set.mesh->addOffMeshLink(link);
    ASSERT_NE(offMesh, 0u);
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {5.8f, 0, 0.5f};
    SearchResult r = Search(*w.query, w.poly(0), w.poly(2), a, b);
    EXPECT_EQ(r.finish, kNavSuccess);
    ASSERT_EQ(r.path, (std::vector<NavPolyRef>{w.poly(0), w.poly(1), offMesh, w.poly(2)}));

    float corners[8 * 3];
    uint8_t flags[8];
    NavPolyRef refs[8];
    int count = 0;
    EXPECT_EQ(w.query->findPathCorners(a, b, r.path.data(), int(r.path.size()), corners, flags, refs, &count, 8),
              kNavSuccess);
    // Start, the link's entry, its landing, the end.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(flags[1], kNavCornerOffMeshEntry);
    EXPECT_EQ(refs[1], offMesh);
    // Corners are stored as three floats each, so index 3 is the x of corner 1, where the link is
    // entered, and index 6 that of corner 2, where it lands. The landing is a corner of its own,
    // since the goal lies further on at 5.8.
    EXPECT_NEAR(corners[3], 1.5f, 1e-5f);
    EXPECT_NEAR(corners[6], 5.5f, 1e-5f);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(flags[3], kNavCornerEnd);
}
