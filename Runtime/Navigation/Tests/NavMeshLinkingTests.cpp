/*
 * Covers how a dtNavMesh joins polygons: inside a tile, across tile borders, and through off-mesh
 * links. Tiles are built as blocks and inserted, and LinkTargets or firstLinkOf then shows what
 * each polygon reaches. Border edges are compared by their height profiles, so edge polylines and
 * their projection are tested here as well. Later tests detach tiles and add others, because links
 * must disappear with a tile and off-mesh ends must attach again when ground returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace navtest;

namespace
{
// Both ends lie at y 0, since what is not set here is zero. A direction of 0 gives a one-way link,
// 1 a link usable from both ends.
OffMeshLinkParams Link(float sx, float sz, float ex, float ez, uint32_t direction)
{
    OffMeshLinkParams p = {};
    p.start[0] = sx;
    p.start[2] = sz;
    p.end[0] = ex;
    p.end[2] = ez;
    p.radius = 0.5f;
    p.costOverride = -1;
    p.direction = direction;
    p.flags = 1;
    return p;
}

bool Contains(const std::vector<NavPolyRef>& v, NavPolyRef r) { return std::find(v.begin(), v.end(), r) != v.end(); }
} // namespace

TEST(NavMeshLinking, InteriorLinksRunInEdgeOrder)
{
    MeshPtr mesh = NewMesh();
    const TileBlock a = GridTile(0, 0, 1, 3).Build();
    NavPolyRef base;
    ASSERT_EQ(mesh->insertTile(a.data.get(), a.size, 0, 1, &base), kNavSuccess);
    // The centre cell (1, 1), polygon 4: edges face -x, +z, +x, -z.
    const NavPolyRef centre = base | 4;
    // Cells are numbered along x, three to a row, so 3 and 5 are the neighbours in x and 7 and 1
    // those in z. The order of the list follows the edges.
    EXPECT_EQ(LinkTargets(*mesh, centre), (std::vector<NavPolyRef>{base | 3, base | 7, base | 5, base | 1}));
    const NavMeshLink* l = mesh->firstLinkOf(centre);
    EXPECT_EQ(l->edge, 0);
    // Links within a tile cross no border, so they carry the no-side mark in place of a direction.
    EXPECT_EQ(l->side, kNavLinkNoSide);
    // Two slots per edge for four edges: edge k starts at k * 2. neis[2] is thus edge 1's first
    // neighbour, and the unused slot after it reads 0.
    NavPolyRef neis[4 * 2];
    float verts[18];
    ASSERT_EQ(mesh->polyOutline(centre, verts, neis, 2), 4);
    EXPECT_EQ(neis[2], base | 7);
    EXPECT_EQ(neis[3], 0u);
}

// Two one-cell tiles side by side; the right one's heights come from a function.
TEST(NavMeshLinking, BorderEdgesLinkWhereTheirHeightProfilesMeet)
{
    struct Case
    {
        const char* what;
        float (*height)(float, float);
        bool linked;
    } cases[] = {
        {"level", [](float, float) { return 0.0f; }, true},
        {"0.05 higher, within cellSize", [](float, float) { return 0.05f; }, true},
        {"0.3 higher all along", [](float, float) { return 0.3f; }, false},
        {"crossing: 0.3 above at one end, below at the other", [](float, float z) { return 0.6f * z - 0.3f; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TileSet set;
        const NavPolyRef rl = set.Add(GridTile(0, 0, 1, 1)), rr = set.Add(GridTile(1, 0, 1, 1, c.height));
        // A link is stored on each side separately, so both directions are checked.
        EXPECT_EQ(Contains(LinkTargets(*set.mesh, rl), rr), c.linked);
        EXPECT_EQ(Contains(LinkTargets(*set.mesh, rr), rl), c.linked);
    }
}

TEST(NavMeshLinking, APartlyMetBorderEdgeLinksItsQuantisedInterval)
{
    // A 1 m edge on x = 1 against a neighbour edge from z 0.25 to 0.75.
    MeshPtr mesh = NewMesh();
    const TileBlock left = GridTile(0, 0, 1, 1).Build();
    TileSpec spec;
    spec.x = 1;
    spec.AddVert(1, 0, 0.25f);
    spec.AddVert(1, 0, 0.75f);
    spec.AddVert(2, 0, 0.75f);
    spec.AddVert(2, 0, 0.25f);
    // Edge 0 lies on x = 1 and faces -x, side 4; the other edges are plain walls.
    spec.AddPoly({0, 1, 2, 3}, {uint16_t(kNavExternalLink | 4), 0, 0, 0});
    const TileBlock right = spec.Build();
    NavPolyRef rl, rr;
    ASSERT_EQ(mesh->insertTile(left.data.get(), left.size, 0, 1, &rl), kNavSuccess);
    ASSERT_EQ(mesh->insertTile(right.data.get(), right.size, 0, 1, &rr), kNavSuccess);
    const NavMeshLink* l = mesh->firstLinkOf(rl);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ref, rr);
    // Side 0 is +x, the way the left tile's edge faces.
    EXPECT_EQ(l->side, 0);
    // The interval is stored in steps of 1/255 of the edge, rounded down: 0.25 * 255 = 63.75 gives
    // 63, and 0.75 * 255 = 191.25 gives 191.
    EXPECT_EQ(l->bmin, 63);
    EXPECT_EQ(l->bmax, 191);
    // Seen from the short edge, the whole of it touches.
    const NavMeshLink* back = mesh->firstLinkOf(rr);
    ASSERT_NE(back, nullptr);
    // Each link measures along its own polygon's edge, so the same contact that covers half of the
    // long edge is 0 to 255 here.
    EXPECT_EQ(back->bmin, 0);
    EXPECT_EQ(back->bmax, 255);
}

TEST(NavMeshLinking, LongEdgePolylinesDropThePointsNearestTheirNeighboursLine)
{
    // Edge 0 of a quad runs along x = 0 from z 0 to 1.9; 18 detail vertices lie on it, zigzag
    // in height, except four that sit exactly between their neighbours.
    TileSpec spec;
    spec.tileSize = 2;
    spec.AddVert(0, 0, 0);
    spec.AddVert(0, 1, 1.9f);
    spec.AddVert(1, 0, 1.9f);
    spec.AddVert(1, 0, 0);
    spec.AddPoly({0, 1, 2, 3}, {0, 0, 0, 0});
    std::vector<float> heights(20);
    for (int k = 0; k < 20; k++)
        heights[k] = k % 2 ? 1.0f : 0.0f;
    // Point 19 is the corner at z 1.9, whose height is 1; points 0 and 19 are the corners
    // themselves and add no detail vertices.
    heights[19] = 1;
    const int between[] = {4, 8, 12, 16};
    for (int k : between)
        heights[k] = (heights[k - 1] + heights[k + 1]) / 2;
    for (int k = 1; k < 19; k++)
        spec.detailVerts.insert(spec.detailVerts.end(), {0, heights[k], 0.1f * k});
    // 18 extra vertices and two triangles, both counted from offset 0.
    spec.detailMeshes = {0, 18, 0, 2};
    spec.detailTris = {0, 1, 2, 5, 0, 2, 3, 0x14};
    const TileBlock block = spec.Build();
    MeshPtr mesh = NewMesh(TestParams(2));
    ASSERT_EQ(mesh->insertTile(block.data.get(), block.size, 0, 1, nullptr), kNavSuccess);
    const dtMeshTile* tile = mesh->findTile(1, 0, 0);
    float points[16 * 3];
    int count = 0;
    ASSERT_EQ(mesh->edgeDetailPolyline(tile, 0, 0, points, &count, 16), kNavSuccess);
    // Two corners and 18 detail vertices make 20 points for a buffer of 16, so four have to go,
    // and the call still reports plain success.
    ASSERT_EQ(count, 16);
    std::vector<int> kept;
    for (int i = 0; i < count; i++)
        kept.push_back(int(points[i * 3 + 2] * 10 + 0.5f));
    std::vector<int> expected;
    for (int k = 0; k < 20; k++)
        if (std::find(std::begin(between), std::end(between), k) == std::end(between))
            expected.push_back(k);
    EXPECT_EQ(kept, expected);
    // Without detail vertices on it an edge is its two corners.
    ASSERT_EQ(mesh->edgeDetailPolyline(tile, 0, 1, points, &count, 16), kNavSuccess);
    EXPECT_EQ(count, 2);
}

TEST(NavMeshLinking, EdgeProfilesRunByIncreasingBorderCoordinate)
{
    const float line[] = {1, 5, 3, 1, 6, 2, 1, 7, 0};
    float pairs[6];
    ProjectEdgeProfile(pairs, line, 3, 0);
    // Side 0 lies along z, so each point becomes (z, height). The line runs from z 3 down to 0, so
    // it comes out reversed.
    EXPECT_EQ(std::vector<float>(pairs, pairs + 6), (std::vector<float>{0, 7, 2, 6, 3, 5}));
    ProjectEdgeProfile(pairs, line, 3, 2);
    // Side 2 lies along x, which is 1 at all three points; the heights come through next to it.
    EXPECT_EQ(std::vector<float>(pairs, pairs + 6), (std::vector<float>{1, 7, 1, 6, 1, 5}));
    ProjectEdgeProfile(pairs, line, 3, 1);
    // Side 1 is a diagonal with no border coordinate; the pairs are overwritten with zeros, not
    // left over from the call before.
    EXPECT_EQ(std::vector<float>(pairs, pairs + 6), (std::vector<float>(6, 0)));
}

TEST(NavMeshLinking, OffMeshLinksSitInTheListsTheirDirectionAllows)
{
    TileSet set;
    dtNavMesh* mesh = set.mesh.get();
    // Tiles 0 and 3 do not touch, so any link between them must be one of the off-mesh links.
    const NavPolyRef ra = set.Add(GridTile(0, 0, 1, 1)), rb = set.Add(GridTile(3, 0, 1, 1));
    const NavPolyRef oneWay = mesh->addOffMeshLink(Link(0.5f, 0.5f, 3.5f, 0.5f, 0));
    const NavPolyRef both = mesh->addOffMeshLink(Link(0.4f, 0.5f, 3.4f, 0.5f, 1));
    EXPECT_TRUE(Contains(LinkTargets(*mesh, ra), oneWay));
    // A one-way link is missing from the polygon it ends on, so a search cannot enter it from
    // there.
    EXPECT_FALSE(Contains(LinkTargets(*mesh, rb), oneWay));
    EXPECT_TRUE(Contains(LinkTargets(*mesh, ra), both));
    EXPECT_TRUE(Contains(LinkTargets(*mesh, rb), both));
    // The link's own list reaches both ends either way.
    EXPECT_EQ(LinkTargets(*mesh, oneWay).size(), 2u);
    const NavMeshOffMeshLink* o = mesh->offMeshLinkFromRef(oneWay);
    EXPECT_EQ(o->startRef, ra);
    EXPECT_EQ(o->endRef, rb);
    // polyOutline leaves off-mesh links out of a polygon's neighbours.
    NavPolyRef neis[4];
    float verts[18];
    ASSERT_EQ(mesh->polyOutline(ra, verts, neis, 1), 4);
    for (NavPolyRef n : neis)
        EXPECT_EQ(n, 0u);

    // The removal must clear the link from both polygons it was hung on.
    ASSERT_EQ(mesh->removeOffMeshLink(both), kNavSuccess);
    EXPECT_FALSE(Contains(LinkTargets(*mesh, ra), both));
    EXPECT_FALSE(Contains(LinkTargets(*mesh, rb), both));
}

TEST(NavMeshLinking, RemovingAndReaddingTheTileUnderAnEndRelinksIt)
{
    TileSet set;
    dtNavMesh* mesh = set.mesh.get();
    const NavPolyRef ra = set.Add(GridTile(0, 0, 1, 1)), rb = set.Add(GridTile(3, 0, 1, 1));
    const NavPolyRef link = mesh->addOffMeshLink(Link(0.5f, 0.5f, 3.5f, 0.5f, 1));
    ASSERT_EQ(mesh->detachTile(rb, nullptr, nullptr), kNavSuccess);
    const NavMeshOffMeshLink* o = mesh->offMeshLinkFromRef(link);
    // The link outlives the tile: its end is cleared to 0 and its own list keeps the start.
    EXPECT_EQ(o->endRef, 0u);
    EXPECT_EQ(LinkTargets(*mesh, link), (std::vector<NavPolyRef>{ra}));

    // The new tile has four cells where the old one had a single cell, so the end cannot simply
    // take back its old reference.
    set.Add(GridTile(3, 0, 1, 2));
    o = mesh->offMeshLinkFromRef(link);
    ASSERT_NE(o->endRef, 0u);
    // The end (3.5, 0.5) is the corner all four cells share, so the test asks for the right tile
    // and leaves open which cell was chosen.
    EXPECT_EQ(mesh->tileFromRef(o->endRef), mesh->findTile(1, 3, 0));
    EXPECT_TRUE(Contains(LinkTargets(*mesh, o->endRef), link));

    // An end that never found a polygon waits for its tile.
    const NavPolyRef pending = mesh->addOffMeshLink(Link(0.5f, 0.5f, 6.5f, 0.5f, 0));
    EXPECT_EQ(mesh->offMeshLinkFromRef(pending)->endRef, 0u);
    const NavPolyRef rFar = set.Add(GridTile(6, 0, 1, 1));
    // Inserting a tile also serves ends that found no ground when the link was added.
    EXPECT_EQ(mesh->offMeshLinkFromRef(pending)->endRef, rFar);
}

TEST(NavMeshLinking, RemovingATileTakesTheNeighboursLinksToIt)
{
    TileSet set;
    dtNavMesh* mesh = set.mesh.get();
    const NavPolyRef rl = set.Add(GridTile(0, 0, 1, 2)), rr = set.Add(GridTile(1, 0, 1, 2));
    // Left cells 1 and 3 face +x.
    EXPECT_TRUE(Contains(LinkTargets(*mesh, rl | 1), rr | 0));
    EXPECT_TRUE(Contains(LinkTargets(*mesh, rl | 3), rr | 2));
    // Left cell 1 covers z 0 to 0.5 and right cell 2 covers 0.5 to 1: they meet in a point, which
    // is not enough for a link.
    EXPECT_FALSE(Contains(LinkTargets(*mesh, rl | 1), rr | 2));
    ASSERT_EQ(mesh->detachTile(rr, nullptr, nullptr), kNavSuccess);
    // Whatever links remain must lead to the left tile itself; one to the detached tile would be a
    // dangling reference.
    for (int i = 0; i < 4; i++)
        for (NavPolyRef t : LinkTargets(*mesh, rl | NavPolyRef(i)))
            EXPECT_EQ(mesh->tileFromRef(t), mesh->tileFromRef(rl));
}

TEST(NavMeshLinking, DiagonalBorderCodesStayUnlinked)
{
    MeshPtr mesh = NewMesh();
    TileSpec a = GridTile(0, 0, 1, 1), b = GridTile(1, 1, 1, 1);
    // A polygon's record in polys starts with six corner slots, so 6 + k is the neighbour code of
    // edge k. Codes 1 and 5 are diagonal, between the straight sides 0, 2, 4 and 6.
    a.polys[6 + 1] = uint16_t(kNavExternalLink | 1);
    b.polys[6 + 0] = uint16_t(kNavExternalLink | 5);
    const TileBlock ba = a.Build(), bb = b.Build();
    NavPolyRef ra;
    ASSERT_EQ(mesh->insertTile(ba.data.get(), ba.size, 0, 1, &ra), kNavSuccess);
    ASSERT_EQ(mesh->insertTile(bb.data.get(), bb.size, 0, 1, nullptr), kNavSuccess);
    // The tiles meet at the corner (1, 1), and both codes point across it, yet no link is made.
    EXPECT_TRUE(LinkTargets(*mesh, ra).empty());
}
