/*
 * Runs the corridor queries of dtNavMeshQuery on small flat meshes and compares status, counts and
 * geometry with values worked out by hand. Several tests build a StripWorld, a row of unit squares
 * along x with one area number per square, and work from points at z 0.5, so the portals between
 * squares lie at whole x. The bend and wall tests build tiles in a TileSet and create the query
 * from its mesh. Where an output buffer is too short, the query still succeeds but adds
 * kNavBufferTooSmall and keeps what fits. The last test drives the portal interval list directly,
 * without a mesh.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace navtest;

namespace
{
// What one findPathCorners call returned. The three lists run in parallel: corner k has three
// floats in points, one entry in flags and one in refs.
struct Corners
{
    NavStatus status = 0;
    std::vector<float> points;
    std::vector<uint8_t> flags;
    std::vector<NavPolyRef> refs;
};

// The buffers are sized for max corners before the call and cut to the returned count after it, so
// the list sizes tell a test how many corners came back.
Corners CornersOf(const dtNavMeshQuery& q, const float* a, const float* b, const std::vector<NavPolyRef>& path,
                  int max = 16)
{
    Corners c;
    c.points.resize(size_t(max) * 3);
    c.flags.resize(size_t(max));
    c.refs.resize(size_t(max));
    // Starts at 0, so a call that returns without setting it yields empty lists instead of max
    // unused entries.
    int count = 0;
    c.status = q.findPathCorners(a, b, path.data(), int(path.size()), c.points.data(), c.flags.data(),
                                 c.refs.data(), &count, max);
    c.points.resize(size_t(count) * 3);
    c.flags.resize(size_t(count));
    c.refs.resize(size_t(count));
    return c;
}

/// Point k of a flat list of 3-float points, as x and z.
std::pair<float, float> XZ(const std::vector<float>& points, int k)
{
    return {points[k * 3], points[k * 3 + 2]};
}
} // namespace

TEST(NavMeshCorridor, CornersOfCorridors)
{
    StripWorld w({0, 0, 0});
    // almostA lies 0.00001 from a in z, close enough for the query to treat the two as one point.
    const float a[3] = {0.2f, 0, 0.5f}, b[3] = {0.8f, 0, 0.5f}, almostA[3] = {0.2f, 0, 0.50001f};
    const float far[3] = {2.5f, 0, 0.5f};

    Corners one = CornersOf(*w.query, a, b, {w.poly(0)});
    EXPECT_EQ(one.status, kNavSuccess);
    EXPECT_EQ(one.flags, (std::vector<uint8_t>{kNavCornerStart, kNavCornerEnd}));
    // A corner's reference is the polygon entered there; the end enters none, so it carries 0.
    EXPECT_EQ(one.refs, (std::vector<NavPolyRef>{w.poly(0), 0}));

    Corners same = CornersOf(*w.query, a, almostA, {w.poly(0)});
    // Start and end would coincide, so one corner remains and it has the end flag, not the start
    // flag.
    EXPECT_EQ(same.flags, std::vector<uint8_t>{kNavCornerEnd}) << "the end replaces the start";

    Corners straight = CornersOf(*w.query, a, far, {w.poly(0), w.poly(1), w.poly(2)});
    EXPECT_EQ(straight.status, kNavSuccess);
    // The line crosses the portals at x 1 and x 2 without bending, and such crossings add no
    // corner: start and end are all that remain.
    EXPECT_EQ(straight.flags.size(), 2u);

    // The corridor breaks after the first square: the end projected onto it closes the list.
    Corners broken = CornersOf(*w.query, a, far, {w.poly(0), w.poly(2)});
    EXPECT_EQ(broken.status, 0x40000040u);
    ASSERT_EQ(broken.flags.size(), 2u);
    // The first square ends at x 1, so the target (2.5, 0.5) is pulled back to (1, 0.5).
    EXPECT_EQ(XZ(broken.points, 1), std::make_pair(1.0f, 0.5f));
    // A cut-off end names the last polygon reached, unlike a true end, whose reference is 0.
    EXPECT_EQ(broken.refs[1], w.poly(0));

    // With room for one corner the start is kept and the end is dropped.
    Corners full = CornersOf(*w.query, a, far, {w.poly(0), w.poly(1), w.poly(2)}, 1);
    EXPECT_EQ(full.status, kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(full.flags.size(), 1u);

    // A corridor that begins with reference 0 is rejected as a bad parameter, not treated as a
    // broken corridor.
    EXPECT_EQ(CornersOf(*w.query, a, far, {0}).status, kNavFailure | kNavInvalidParam);
}

TEST(NavMeshCorridor, CornersTurnRoundTheInsideOfABend)
{
    // 3 x 3 squares; the corridor runs along z = 0..1 and then up x = 2..3.
    TileSet set(TestParams(3));
    const NavPolyRef base = set.Add(GridTile(0, 0, 3, 3));
    QueryPtr q(CreateNavMeshQuery(set.mesh.get(), 0));
    // Polygons are numbered along x first, then z, so cell(2, 1) is base + 5.
    auto cell = [&](int i, int j) { return base + NavPolyRef(j * 3 + i); };
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {2.5f, 0, 2.5f};
    // Both ways round the centre cell join the same two points. Running them both catches a mix-up
    // of the left and right portal ends, which one turn alone could hide.
    for (bool leftTurn : {true, false})
    {
        SCOPED_TRACE(leftTurn);
        const std::vector<NavPolyRef> path = leftTurn
                                                 ? std::vector<NavPolyRef>{cell(0, 0), cell(1, 0), cell(2, 0),
                                                                           cell(2, 1), cell(2, 2)}
                                                 : std::vector<NavPolyRef>{cell(0, 0), cell(0, 1), cell(0, 2),
                                                                           cell(1, 2), cell(2, 2)};
        Corners c = CornersOf(*q, a, b, path);
        EXPECT_EQ(c.status, kNavSuccess);
        ASSERT_EQ(c.flags.size(), 3u);
        // The string pulls tight against the inner corner of the bend. By the left turn that is
        // (2, 1), the near end of the portal between cells (2, 0) and (2, 1); the other way
        // mirrors it to (1, 2).
        EXPECT_EQ(XZ(c.points, 1), leftTurn ? std::make_pair(2.0f, 1.0f) : std::make_pair(1.0f, 2.0f));
        // A turning point is neither start nor end, so it has no flag.
        EXPECT_EQ(c.flags[1], 0);
        // The reference is the polygon behind the portal whose end forms the corner.
        EXPECT_EQ(c.refs[1], leftTurn ? cell(2, 1) : cell(1, 2));
    }
}

TEST(NavMeshCorridor, RaysEndInsideOrStopAtWallsAndFilteredNeighbours)
{
    // The middle square has area 1, so a filter can shut it while the default filter lets the ray
    // through.
    StripWorld w({0, 1, 0});
    const float a[3] = {0.5f, 0, 0.5f}, inside[3] = {2.5f, 0, 0.5f}, north[3] = {0.5f, 0, 3};
    NavRaycastHit hit;
    NavPolyRef path[8];
    int n = 0;

    ASSERT_EQ(w.query->castRay(w.poly(0), a, inside, dtQueryFilter(), &hit, path, &n, 8), kNavSuccess);
    // A t of 1 means the ray reached its end without a wall. The last and the blocking polygon are
    // then the same, and the normal stays 0.
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.lastPoly, w.poly(2));
    EXPECT_EQ(hit.blockingPoly, w.poly(2));
    EXPECT_EQ(n, 3);
    // The ray is 2 units long, and the default filter charges it at its plain length, the area 1
    // square included.
    EXPECT_NEAR(hit.pathCost, 2.0f, 1e-5f);
    EXPECT_EQ(hit.normal[0], 0.0f);

    ASSERT_EQ(w.query->castRay(w.poly(0), a, north, dtQueryFilter(), &hit, path, &n, 8), kNavSuccess);
    // The wall at z 1 is 0.5 along a ray of length 2.5, so t is 0.5 / 2.5 = 0.2.
    EXPECT_NEAR(hit.t, 0.2f, 1e-5f);
    EXPECT_EQ(hit.normal[0], 0.0f);
    // The normal's second component is z; -1 points from the wall back towards the ray.
    EXPECT_EQ(hit.normal[1], -1.0f);
    // Nothing lies behind an outer wall, so the blocking reference is 0, while lastPoly still
    // names the square the ray ended in.
    EXPECT_EQ(hit.blockingPoly, 0u);
    EXPECT_EQ(hit.lastPoly, w.poly(0));

    dtQueryFilter noArea1;
    // Area n is tested as bit n of the mask: ~2u clears bit 1 and so shuts out area 1.
    noArea1.setIncludeMask(~2u);
    ASSERT_EQ(w.query->castRay(w.poly(0), a, inside, noArea1, &hit, path, &n, 1), kNavSuccess);
    // The shut square begins at x 1, which is 0.5 of the 2 units: t 0.25. Unlike an outer wall, it
    // is named in blockingPoly.
    EXPECT_NEAR(hit.t, 0.25f, 1e-5f);
    EXPECT_EQ(hit.normal[0], -1.0f);
    EXPECT_EQ(hit.blockingPoly, w.poly(1));
    // One polygon was visited, so a path buffer of one is enough and the status stays plain
    // success.
    EXPECT_EQ(n, 1);

    ASSERT_EQ(w.query->castRay(w.poly(0), a, inside, dtQueryFilter(), &hit, path, &n, 1),
              kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(w.query->castRay(0, a, inside, dtQueryFilter(), &hit, path, &n, 8), kNavFailure | kNavInvalidParam);
    // The failed call leaves t at 0, so a caller that looks at the hit alone sees no progress.
    EXPECT_EQ(hit.t, 0.0f);
}

TEST(NavMeshCorridor, SlidingStopsAtTheTargetOrTheNearestWall)
{
    StripWorld w({0, 0, 0});
    struct Case
    {
        // The start and target, then the x and z where the slide must end and the number of
        // polygons it must visit.
        float from[3], to[3];
        float x, z;
        int visited;
    };
    // In turn: a target inside the first square, a target behind the north wall, a target two
    // squares on, and one that is both two squares on and behind the wall. The last keeps its x of
    // 2.5 while z 1.4 is held at 1, which shows the move slides instead of stopping at first
    // contact.
    const Case cases[] = {
        {{0.2f, 0, 0.5f}, {0.8f, 0, 0.6f}, 0.8f, 0.6f, 1},
        {{0.5f, 0, 0.5f}, {0.5f, 0, 2}, 0.5f, 1, 1},
        {{0.5f, 0, 0.5f}, {2.5f, 0, 0.4f}, 2.5f, 0.4f, 3},
        {{0.5f, 0, 0.5f}, {2.5f, 0, 1.4f}, 2.5f, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to[0]);
        SCOPED_TRACE(c.to[2]);
        float result[3];
        NavPolyRef visited[8];
        int n = 0;
        ASSERT_EQ(w.query->slideAlongSurface(w.poly(0), c.from, c.to, dtQueryFilter(), result, visited, &n, 8),
                  kNavSuccess);
        EXPECT_NEAR(result[0], c.x, 1e-5f);
        EXPECT_NEAR(result[2], c.z, 1e-5f);
        // Must hold before visited[0] is read; the start polygon counts as visited.
        ASSERT_EQ(n, c.visited);
        EXPECT_EQ(visited[0], w.poly(0));
    }
    float result[3];
    NavPolyRef visited[2];
    int n = 0;
    const float from[3] = {0.5f, 0, 0.5f}, to[3] = {2.5f, 0, 0.5f};
    // The slide passes three squares but two fit, so n stops at 2.
    EXPECT_EQ(w.query->slideAlongSurface(w.poly(0), from, to, dtQueryFilter(), result, visited, &n, 2),
              kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(n, 2);
    dtQueryFilter none;
    // An empty mask rejects the start polygon too. That is a plain failure, without the invalid
    // parameter flag.
    none.setIncludeMask(0);
    EXPECT_EQ(w.query->slideAlongSurface(w.poly(0), from, to, none, result, visited, &n, 2), kNavFailure);
}

TEST(NavMeshCorridor, NearbyPolygonsWithinTheRadius)
{
    StripWorld w({0, 0, 0, 0});
    const float centre[3] = {0.5f, 0, 0.5f};
    NavPolyRef refs[8], parents[8];
    int n = 0;
    // Reach is measured to the portals: from x 0.5 they are 0.5, 1.5 and 2.5 away, so a radius of
    // 1.6 takes in two of them and with them three squares.
    ASSERT_EQ(w.query->findNearbyPolys(w.poly(0), centre, dtQueryFilter(), refs, parents, &n, 8, 1.6f), kNavSuccess);
    ASSERT_EQ(n, 3) << "the portal to the fourth square is 2.5 away";
    EXPECT_EQ(std::vector<NavPolyRef>(refs, refs + 3), (std::vector<NavPolyRef>{w.poly(0), w.poly(1), w.poly(2)}));
    // parents[i] is the polygon from which refs[i] was reached; the start has none and reads 0.
    EXPECT_EQ(std::vector<NavPolyRef>(parents, parents + 3), (std::vector<NavPolyRef>{0, w.poly(0), w.poly(1)}));
    // Radius 10 reaches the whole strip, so it is the capacity of 2 that cuts the result.
    EXPECT_EQ(w.query->findNearbyPolys(w.poly(0), centre, dtQueryFilter(), refs, parents, &n, 2, 10),
              kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(n, 2);
}

TEST(NavMeshCorridor, WallsOfInnerAndBorderEdges)
{
    StripWorld w({0, 0, 0});
    // Six floats per segment: the three coordinates of one end, then those of the other.
    float segments[16 * 6];
    NavPolyRef refs[16];
    int n = 0;
    ASSERT_EQ(w.query->wallSegments(w.poly(1), dtQueryFilter(), segments, refs, &n, 16), kNavSuccess);
    // From the closing edge: south wall, west neighbour, north wall, east neighbour.
    EXPECT_EQ(std::vector<NavPolyRef>(refs, refs + n), (std::vector<NavPolyRef>{0, w.poly(0), 0, w.poly(2)}));
    // Without a reference array there is no way to tell portals from walls, so just the two walls
    // are returned.
    ASSERT_EQ(w.query->wallSegments(w.poly(1), dtQueryFilter(), segments, nullptr, &n, 16), kNavSuccess);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(w.query->wallSegments(w.poly(1), dtQueryFilter(), segments, refs, &n, 3),
              kNavSuccess | kNavBufferTooSmall);

    // A 3 x 3 tile whose east edge meets a 1 x 1 square of the next tile over its middle third.
    TileSet set(TestParams(3));
    TileSpec big;
    big.tileSize = 3;
    for (float x : {0.0f, 3.0f})
        for (float z : {0.0f, 3.0f})
            big.AddVert(x, 0, z);
    // The low bits name the side an edge faces: 0 is +x, 2 is +z, 4 is -x and 6 is -z. The corner
    // order 0, 1, 3, 2 walks x 0, z 3, x 3 and z 0, so the codes must follow in that order.
    big.AddPoly({0, 1, 3, 2}, {kNavExternalLink | 4, kNavExternalLink | 2, kNavExternalLink | 0, kNavExternalLink | 6});
    TileSpec small;
    small.x = 1;
    small.tileSize = 3;
    for (float x : {3.0f, 4.0f})
        for (float z : {1.0f, 2.0f})
            small.AddVert(x, 0, z);
    small.AddPoly({0, 1, 3, 2}, {kNavExternalLink | 4, 0, 0, 0});
    const NavPolyRef bigRef = set.Add(big), smallRef = set.Add(small);
    QueryPtr q(CreateNavMeshQuery(set.mesh.get(), 0));
    ASSERT_EQ(q->wallSegments(bigRef, dtQueryFilter(), segments, refs, &n, 16), kNavSuccess);
    std::vector<std::pair<float, float>> walls, portals;
    std::vector<NavPolyRef> portalRefs;
    for (int i = 0; i < n; i++)
    {
        const float* s = &segments[i * 6];
        // Keeps the segments that lie wholly on x 3, the edge the two tiles share.
        if (s[0] != 3 || s[3] != 3)
            continue;
        (refs[i] ? portals : walls).push_back({s[2], s[5]});
        if (refs[i])
            portalRefs.push_back(refs[i]);
    }
    ASSERT_EQ(walls.size(), 2u);
    ASSERT_EQ(portals.size(), 1u);
    // The big square walks this edge from z 3 down to z 0, so the portal starts at 2 and ends at
    // 1, with a wall on either side of it.
    EXPECT_NEAR(portals[0].first, 2, 0.01f);
    EXPECT_NEAR(portals[0].second, 1, 0.01f);
    EXPECT_EQ(portalRefs, std::vector<NavPolyRef>{smallRef});
    EXPECT_EQ(n, 6) << "three walls round the other sides";

    // The tile has a single polygon, so index 5 names none.
    EXPECT_EQ(q->wallSegments(bigRef + 5, dtQueryFilter(), segments, refs, &n, 16), kNavFailure | kNavInvalidParam);
}

TEST(NavMeshCorridor, PortalIntervalsStaySortedAndBounded)
{
    NavPortalInterval list[kNavMaxPortalIntervals];
    int count = 0;
    // Inserted out of order: the list must sort by start, giving -1, 10, 100, 255. The references
    // show that each one moves with its interval.
    InsertPortalInterval(list, count, 100, 150, 1);
    InsertPortalInterval(list, count, 10, 20, 2);
    InsertPortalInterval(list, count, -1, 0, 0);
    InsertPortalInterval(list, count, 255, 256, 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[0].start, -1);
    EXPECT_EQ(list[1].ref, 2u);
    EXPECT_EQ(list[2].ref, 1u);
    EXPECT_EQ(list[3].start, 255);
    // Ends because each insert adds an entry while there is room, equal intervals included.
    while (count < kNavMaxPortalIntervals)
        InsertPortalInterval(list, count, 0, 1, 9);
    // An insert into a full list is dropped: the count stays put and nothing is written past the
    // array.
    InsertPortalInterval(list, count, 0, 1, 10);
    EXPECT_EQ(count, kNavMaxPortalIntervals);
}
