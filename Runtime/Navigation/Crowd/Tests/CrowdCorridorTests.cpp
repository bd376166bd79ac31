/*
 * Tests the polygon corridor that an agent follows, first on small hand-built meshes and then on
 * the shared arena mesh. Follow prepares most cases in a fixed order: Init sizes the buffer, Reset
 * places the agent, and SetCorridor adds the target and the path. A test then moves, shortcuts,
 * retargets or crosses a link, and compares the polygon list read through PathOf with the expected
 * one. Refused operations are checked for what they must leave unchanged. The last test chains
 * path search, corner finding, visibility shortcuts and moves into a complete walk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdCorridor.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"

using namespace crowdtest;

namespace
{
/// A corridor over path from position p to target t.
void Follow(CrowdCorridor& c, const World& w, const Refs& path, const float* p, const float* t)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on without the
    // new path.
    ASSERT_TRUE(c.Init(w.mesh(), CrowdCorridor::kDefaultCapacity));
    // The position has to come from Reset, because SetCorridor is given only the target and the
    // path.
    c.Reset(path[0], p);
    c.SetCorridor(t, *w.query, path.data(), int(path.size()), false);
}

// Value-initialisation leaves both end heights at 0, so the link lies on the floor along z = 0.5,
// the middle of the unit squares it joins.
OffMeshLinkParams RowLink(float sx, float ex)
{
    OffMeshLinkParams l = {};
    l.start[0] = sx;
    l.start[2] = 0.5f;
    l.end[0] = ex;
    l.end[2] = 0.5f;
    l.radius = 0.5f;
    l.costOverride = -1;
    l.direction = 1;
    l.flags = 1;
    return l;
}
} // namespace

TEST(CrowdCorridor, MovePositionSlidesAndDropsPassedPolygons)
{
    RowWorld w(4);
    const Refs path = {w.poly(0), w.poly(1), w.poly(2), w.poly(3)};
    const float start[3] = {0.5f, 0, 0.5f}, target[3] = {3.5f, 0, 0.5f};
    struct Case
    {
        const char* name;
        float to[3];
        Refs path;
        float at[3];
    };
    // Square i spans x from i to i + 1. Going from 0.5 to 1.5 crosses x = 1, so square 0 leaves
    // the path and square 1 becomes its first entry, while the requested height 5 is ignored. A
    // request for z 3 ends on the edge of the row at z 1.
    const Case cases[] = {
        // Not even the height follows a move in y alone.
        {"y only", {0.5f, 2, 0.5f}, path, {0.5f, 0, 0.5f}},
        {"into the next polygon", {1.5f, 5, 0.5f}, {w.poly(1), w.poly(2), w.poly(3)}, {1.5f, 0, 0.5f}},
        {"into the wall", {0.5f, 0, 3}, path, {0.5f, 0, 1}},
        {"two polygons on", {2.25f, 0, 0.25f}, {w.poly(2), w.poly(3)}, {2.25f, 0, 0.25f}},
    };
    for (const Case& c : cases)
    {
        CrowdCorridor corridor;
        Follow(corridor, w, path, start, target);
        corridor.MovePosition(c.to, *w.query, dtQueryFilter());
        EXPECT_EQ(PathOf(corridor), c.path) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(corridor.Position()[i], c.at[i]) << c.name;
        EXPECT_TRUE(corridor.IsValid()) << c.name;
    }

    // A slide the filter refuses keeps the position and marks the path invalid.
    CrowdCorridor corridor;
    Follow(corridor, w, path, start, target);
    dtQueryFilter none;
    // An include mask of 0 matches no polygon flags, so this filter lets the slide enter nothing.
    none.setIncludeMask(0);
    const float to[3] = {1.5f, 0, 0.5f};
    corridor.MovePosition(to, *w.query, none);
    EXPECT_FALSE(corridor.IsValid());
    EXPECT_EQ(corridor.Position()[0], 0.5f);
    // Only the valid flag is lost: the polygons stay in place even though the move was refused.
    EXPECT_EQ(PathOf(corridor), path);
}

// Both merges work on bare reference lists, so made-up numbers serve as polygons. The shortcut
// merge puts the visited polygons, in their own order, before the shared one; the moved merge puts
// them there in reverse, because the agent now stands on the last one visited.
TEST(CrowdCorridor, MergesSpliceTheStartOfThePath)
{
    struct Case
    {
        const char* name;
        bool shortcut;
        Refs path, visited;
        int capacity;
        Refs result;
    };
    // In the full-path case the reversed 52, 51, 50 go before the eight stored entries. That makes
    // eleven for a capacity of 8, so 6, 7 and 8 fall off the end.
    const Case cases[] = {
        {"shortcut ending at path[5]",
         true,
         {10, 11, 12, 13, 14, 15, 16, 17},
         {100, 101, 15},
         32,
         {100, 101, 15, 16, 17}},
        {"shortcut from the first visited only", true, {10, 11, 12}, {12, 50}, 32, {10, 11, 12}},
        {"shortcut with nothing in common", true, {10, 11, 12}, {50, 51}, 32, {10, 11, 12}},
        {"moved one on", false, {1, 2, 3, 4}, {1, 2}, 32, {2, 3, 4}},
        {"moved back", false, {2, 3, 4}, {2, 1}, 32, {1, 2, 3, 4}},
        {"moved with nothing in common", false, {1, 2, 3}, {7, 8}, 32, {1, 2, 3}},
        // The surplus at the end is dropped.
        {"moved into a full path",
         false,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {1, 50, 51, 52},
         8,
         {52, 51, 50, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        Refs path = c.path;
        // The buffer needs its full capacity before the call, since a merge can lengthen the path:
        // moving back turns three entries into four.
        path.resize(size_t(c.capacity));
        const int n = c.shortcut ? MergeCorridorStartShortcut(path.data(), int(c.path.size()), c.capacity,
                                                              c.visited.data(), int(c.visited.size()))
                                 : MergeCorridorStartMoved(path.data(), int(c.path.size()), c.capacity,
                                                           c.visited.data(), int(c.visited.size()));
        // Entries past the returned count are leftovers and would spoil the comparison.
        path.resize(size_t(n));
        EXPECT_EQ(path, c.result) << c.name;
    }
}

TEST(CrowdCorridor, VisibilityShortcutsOnlyAnUnblockedRay)
{
    // The detour visits five cells, while the straight line along row 0 needs three.
    GridWorld w(3);
    // A detour up through the middle row and back down.
    const Refs detour = {w.cell(0, 0), w.cell(0, 1), w.cell(1, 1), w.cell(2, 1), w.cell(2, 0)};
    const float target[3] = {2.5f, 0, 0.5f};
    dtQueryFilter filter;
    {
        const float p[3] = {0.5f, 0, 0.5f}, next[3] = {2.5f, 0, 0.5f};
        CrowdCorridor c;
        Follow(c, w, detour, p, target);
        c.OptimizePathVisibility(next, *w.query, filter);
        EXPECT_EQ(PathOf(c), (Refs{w.cell(0, 0), w.cell(1, 0), w.cell(2, 0)}));
    }
    {
        // The ray stops at the east wall at t 0.9.
        const float p[3] = {0.3f, 0, 0.5f}, next[3] = {3.3f, 0, 0.5f};
        NavRaycastHit hit;
        w.query->castRay(w.cell(0, 0), p, next, filter, &hit, nullptr, nullptr, 0);
        // Confirms the premise with a plain raycast first: the ray is 3 long and meets the wall at
        // x 3 after 2.7, so t = 2.7 / 3 = 0.9. Such a ray must leave the detour as it is.
        ASSERT_NEAR(hit.t, 0.9f, 1e-5f);
        CrowdCorridor c;
        Follow(c, w, detour, p, target);
        c.OptimizePathVisibility(next, *w.query, filter);
        EXPECT_EQ(PathOf(c), detour);
    }
}

TEST(CrowdCorridor, TopologyOptimisationSplicesAShorterStartWithinEightIterations)
{
    GridWorld w(3);
    const float p[3] = {0.5f, 0, 0.5f}, target[3] = {2.5f, 0, 0.5f};
    dtQueryFilter filter;
    CrowdCorridor c;
    Follow(c, w, {w.cell(0, 0), w.cell(0, 1), w.cell(1, 1), w.cell(2, 1), w.cell(2, 0)}, p, target);
    EXPECT_TRUE(c.OptimizePathTopology(*w.query, filter));
    EXPECT_EQ(PathOf(c), (Refs{w.cell(0, 0), w.cell(1, 0), w.cell(2, 0)}));
    // Two neighbouring cells leave nothing to shorten, so the call reports false. Follow runs Init
    // again, which lets one corridor serve several paths.
    Follow(c, w, {w.cell(0, 0), w.cell(1, 0)}, p, target);
    EXPECT_FALSE(c.OptimizePathTopology(*w.query, filter));

    // Twelve cells to the end of the row cannot be searched in eight iterations.
    GridWorld wide(12);
    // The long way has 14 entries: the first cell, twelve cells of row 1, and the last cell of row
    // 0.
    Refs longWay = {wide.cell(0, 0)};
    for (int i = 0; i < 12; i++)
        longWay.push_back(wide.cell(i, 1));
    longWay.push_back(wide.cell(11, 0));
    const float far[3] = {11.5f, 0, 0.5f};
    Follow(c, wide, longWay, p, far);
    EXPECT_FALSE(c.OptimizePathTopology(*wide.query, filter));
    // A search that runs out of iterations must not leave a partly spliced path behind.
    EXPECT_EQ(PathOf(c), longWay);
}

TEST(CrowdCorridor, CornersStopAtTheFirstOffMeshLinkAndTheLinkMovesTheAgent)
{
    TileSet set;
    // The two squares cover x 0 to 1 and x 3 to 4 with a gap between them, so the link is the sole
    // way across.
    const NavPolyRef ra = set.Add(GridTile(0, 0, 1, 1)), rb = set.Add(GridTile(3, 0, 1, 1));
    const NavPolyRef link = set.mesh->addOffMeshLink(RowLink(0.5f, 3.5f));
    ASSERT_NE(link, 0u);
    QueryPtr query(CreateNavMeshQuery(set.mesh.get(), 64));
    const float target[3] = {3.8f, 0, 0.5f};
    const Refs path = {ra, link, rb};
    // At the link's start the corner is the agent's own position and is kept; before it the
    // start corner is dropped. Either way nothing after the link comes out.
    for (const float at : {0.5f, 0.2f})
    {
        CrowdCorridor c;
        ASSERT_TRUE(c.Init(set.mesh.get(), 32));
        const float p[3] = {at, 0, 0.5f};
        c.Reset(ra, p);
        c.SetCorridor(target, *query, path.data(), 3, false);
        float corners[12];
        uint8_t flags[4];
        NavPolyRef refs[4];
        int n = 0;
        EXPECT_EQ(c.FindCorners(corners, flags, refs, &n, 4, *query), kNavSuccess);
        // The target at x 3.8 lies beyond the link, so a count of 2 would mean that the corner
        // search had run on past the link's entry.
        ASSERT_EQ(n, 1) << at;
        EXPECT_EQ(flags[0], kNavCornerOffMeshEntry);
        EXPECT_EQ(refs[0], link);
        EXPECT_FLOAT_EQ(corners[0], 0.5f);

        float start[3], end[3];
        // The refused call comes first because it must leave the path intact for the next one. The
        // successful crossing then drops the first square and the link, and sets the position to
        // the link's end.
        EXPECT_FALSE(c.MoveOverOffMeshLink(rb, start, end, *query)); // the last entry
        EXPECT_TRUE(c.MoveOverOffMeshLink(link, start, end, *query));
        EXPECT_EQ(PathOf(c), Refs{rb});
        EXPECT_EQ(start[0], 0.5f);
        EXPECT_EQ(end[0], 3.5f);
        EXPECT_EQ(c.Position()[0], 3.5f);
        EXPECT_FALSE(c.MoveOverOffMeshLink(link, start, end, *query)); // no longer in the path
    }
}

TEST(CrowdCorridor, StampsFollowTheOffMeshChangeCounter)
{
    RowWorld w(2);
    const float p[3] = {0.5f, 0, 0.5f}, q[3] = {1.5f, 0, 0.25f};
    CrowdCorridor c;
    Follow(c, w, {w.poly(0), w.poly(1)}, p, q);
    EXPECT_FALSE(c.IsStale());
    const float moved[3] = {1.7f, 0, 0.7f};
    // Only the last polygon of the corridor is accepted for a new target; the first one is refused
    // although it is in the path.
    EXPECT_FALSE(c.Retarget(w.poly(0), moved));
    EXPECT_TRUE(c.Retarget(w.poly(1), moved));
    EXPECT_EQ(c.Target()[0], 1.7f);

    // Any off-mesh change makes the path stale, and a stale corridor does not retarget.
    w.mesh()->addOffMeshLink(RowLink(0.5f, 1.5f));
    EXPECT_TRUE(c.IsStale());
    EXPECT_FALSE(c.Retarget(w.poly(1), q));
    c.SetStale(false);
    EXPECT_FALSE(c.IsStale());
    // Marking the path stale by hand clears the stamp to 0.
    c.SetStale(true);
    EXPECT_EQ(c.Stamp(), 0);

    c.JumpToTarget();
    EXPECT_EQ(PathOf(c), Refs{w.poly(1)});
    // The x of 1.7 also shows that the refused Retarget to q, at x 1.5, left the earlier target in
    // place.
    EXPECT_EQ(c.Position()[0], 1.7f);
    // Reset to nothing keeps where the agent is; Invalidate likewise.
    c.Reset(0, p);
    EXPECT_EQ(c.Flags(), 0);
    EXPECT_EQ(PathOf(c), Refs{0});
    // The position passed along with reference 0 has x 0.5 and is ignored.
    EXPECT_EQ(c.Position()[0], 1.7f);
    c.Reset(w.poly(0), p);
    EXPECT_EQ(c.Flags(), kCrowdCorridorValid);
    c.Invalidate();
    EXPECT_EQ(PathOf(c), Refs{0});
    EXPECT_FALSE(c.IsValid());
}

TEST(CrowdCorridor, SetCorridorGrowsInStepsAndCutsWhenGrowthFails)
{
    RowWorld w(2);
    // These references name no polygon of the two-square row, which is enough for testing storage
    // and growth.
    Refs forty;
    for (int i = 0; i < 40; i++)
        forty.push_back(1000 + NavPolyRef(i));
    const float p[3] = {0.5f, 0, 0.5f}, target[3] = {9, 4, 9};
    CrowdCorridor c;
    ASSERT_TRUE(c.Init(w.mesh(), 32));
    c.SetCorridor(target, *w.query, forty.data(), 40, true);
    // Forty entries do not fit in 32, and the next capacity is 64.
    EXPECT_EQ(c.Capacity(), 64);
    EXPECT_EQ(PathOf(c), forty);
    EXPECT_EQ(c.Flags(), kCrowdCorridorValid | kCrowdCorridorPartial);
    // No polygon under the target: it keeps its height.
    EXPECT_EQ(c.Target()[1], 4);

    // Running Init again brings the capacity back to 32, so the next SetCorridor has to grow once
    // more.
    ASSERT_TRUE(c.Init(w.mesh(), 32));
    {
        FailingRealloc failing;
        c.SetCorridor(target, *w.query, forty.data(), 40, false);
    }
    EXPECT_EQ(c.Capacity(), 32);
    // When the buffer cannot grow, the first 32 entries are kept. The start of the path, where the
    // agent is, survives and the far end is cut off.
    EXPECT_EQ(PathOf(c), Refs(forty.begin(), forty.begin() + 32));

    // The target's height comes from the last polygon.
    const Refs two = {w.poly(0), w.poly(1)};
    const float onLast[3] = {1.5f, 4, 0.5f};
    c.SetCorridor(onLast, *w.query, two.data(), 2, false);
    EXPECT_EQ(c.Target()[1], 0);
    c.SetCorridor(p, *w.query, nullptr, 0, false);
    EXPECT_EQ(c.Flags(), 0);
}

TEST(CrowdCorridor, DistancesAlongTheCorners)
{
    RowWorld w(2);
    const float p[3] = {0, 0, 0}, target[3] = {0, 0, 5};
    CrowdCorridor one, two;
    Follow(one, w, {w.poly(0)}, p, target);
    Follow(two, w, {w.poly(0), w.poly(1)}, p, target);
    const float inf = std::numeric_limits<float>::infinity();
    // As x and z the corners are (3, 4), (3, 8), (6, 8) and (6, 9). From the origin the legs
    // measure 5, 4, 3 and 1, which makes 13 along the corners, against the square root of 117,
    // about 10.8, in a straight line.
    const float corners[12] = {3, 0, 4, 3, 0, 8, 6, 0, 8, 6, 0, 9};
    const uint8_t toEnd[4] = {0, 0, 0, kNavCornerEnd}, notEnd[4] = {0, 0, 0, 0};
    struct Case
    {
        const char* name;
        int n;
        const uint8_t* flags;
        const CrowdCorridor* corridor;
        float remaining, toCornerEnd;
    };
    // The length along the corners is known only if the last corner is the end; otherwise it is
    // infinite and the other function returns the 12 it was given. The offset toEnd + 2 puts the
    // end flag on the second of two corners.
    const Case cases[] = {
        {"the end among the corners", 4, toEnd, &two, 5 + 4 + 3 + 1, std::sqrt(36.0f + 81.0f)},
        {"the end beyond the 4 corners", 4, notEnd, &two, inf, 12},
        {"the end as the second corner", 2, toEnd + 2, &two, 5 + 4, std::sqrt(9.0f + 64.0f)},
        {"no corners on the last polygon", 0, toEnd, &one, 5, 5},
        {"no corners on a longer corridor", 0, toEnd, &two, inf, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(CrowdRemainingDistance(p, c.n, c.flags, corners, *c.corridor), c.remaining) << c.name;
        EXPECT_FLOAT_EQ(CrowdDistanceToCornerEnd(p, c.n, c.flags, corners, *c.corridor, 12), c.toCornerEnd)
            << c.name;
    }
}

TEST(CrowdCorridor, AnAgentWalksAroundTheArenaWall)
{
    ArenaWorld& arena = Arena();
    float start[3], goal[3];
    const NavPolyRef from = arena.Nearest(-60, -3, start), to = arena.Nearest(-60, 3, goal);
    ASSERT_NE(from, 0u);
    ASSERT_NE(to, 0u);
    dtNavMeshQuery& q = *arena.query;
    ASSERT_EQ(q.beginPathSearch(from, to, start, goal, arena.filter), kNavInProgress);
    q.continuePathSearch(4096, nullptr);
    int n = 0;
    // Finishing the search must come before the copy, as it yields the count that sizes the path.
    ASSERT_TRUE(NavStatusSucceeded(q.finishPathSearch(&n)));
    Refs path(static_cast<size_t>(n));
    q.copyPath(path.data(), &n, n);
    CrowdCorridor c;
    ASSERT_TRUE(c.Init(arena.mesh.get(), 32));
    c.Reset(from, start);
    c.SetCorridor(goal, q, path.data(), n, false);

    float walked = 0;
    bool arrived = false;
    // The step limit ends the loop if the agent gets stuck; at no more than 0.1 a step it allows
    // up to 100 m.
    for (int step = 0; step < 1000 && !arrived; step++)
    {
        float corners[12];
        uint8_t flags[4];
        int count = 0;
        ASSERT_TRUE(NavStatusSucceeded(c.FindCorners(corners, flags, nullptr, &count, 4, q)));
        // The end corner drops out once the agent stands on it.
        if (count == 0)
        {
            arrived = true;
            break;
        }
        const float* p = c.Position();
        const float dx = corners[0] - p[0], dz = corners[2] - p[2], d = std::sqrt(dx * dx + dz * dz);
        if ((flags[0] & kNavCornerEnd) && d < 0.05f)
        {
            arrived = true;
            break;
        }
        c.OptimizePathVisibility(&corners[(count - 1) * 3], q, arena.filter);
        // The step is cut to the remaining distance so that the agent does not overshoot the
        // corner.
        const float s = d < 0.1f ? d : 0.1f;
        const float next[3] = {p[0] + dx / d * s, p[1], p[2] + dz / d * s};
        c.MovePosition(next, q, arena.filter);
        // This adds up the steps asked for, not the distance actually moved after sliding.
        walked += s;
        ASSERT_TRUE(c.IsValid());
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(PathOf(c), Refs{to});
    // Around an end of the 12 m wall: much longer than the 6 m straight across.
    EXPECT_GT(walked, 12.0f);
    // The wall's ends are 6 m to the side and 3 m ahead, so passing one takes at least 2 * 6.7 =
    // 13.4 m.
    EXPECT_LT(walked, 20.0f);
}
