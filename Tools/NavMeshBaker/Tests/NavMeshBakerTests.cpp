/*
 * Bakes small box scenes and checks the tiles through the runtime that loads them: insertion,
 * nearest polygons, links across tile borders, byte swapping, path searches and ground heights.
 * Two scenes, a floor with one pillar and a hall of pillars, are baked on first use and shared by
 * the tests as constants, so a test that has to change tile bytes works on a copy. BakedMesh turns
 * a bake result into a live navmesh. Detour itself serves as the reference for polygon counts and
 * areas.
 */
#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

using namespace nav;

namespace
{
// A 20 x 20 m floor round the origin with a 2 x 2 m pillar at its centre. Recast voxelises
// surfaces, not volumes: the pillar is lower than the agent, so that the floor inside it has
// too little headroom to be walkable.
const NavMeshBakeResult& FloorWithPillar()
{
    // A function-local static: the bake runs once, on the first call, and later tests get the same
    // result. Detour tiles and the height mesh are both asked for because different tests need
    // them.
    static NavMeshBakeResult result = [] {
        NavMeshBakeGeometry g;
        const float floorMin[3] = {-10, -0.2f, -10}, floorMax[3] = {10, 0, 10};
        const float pillarMin[3] = {-1, 0, -1}, pillarMax[3] = {1, 1.8f, 1};
        g.AddBox(floorMin, floorMax);
        g.AddBox(pillarMin, pillarMax);
        NavMeshBakeSettings s;
        s.agentRadius = 0.5f;
        s.cellSize = 0.1f;
        s.tileSize = 64;
        s.heightMesh = true;
        NavMeshBakeResult r;
        std::string error;
        EXPECT_TRUE(BakeNavMesh(g, s, true, &r, &error)) << error;
        return r;
    }();
    return result;
}

// The shoelace sum over x and z, with height ignored. For the unit square (0,0), (1,0), (1,1),
// (0,1) the edge terms are 0, 0, 1 and 1, and half their sum is 1. The absolute value makes the
// winding irrelevant, so polygons of both formats can be compared.
float PolygonArea(const float* verts, const uint16_t* corners, int n)
{
    float area = 0;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* a = &verts[corners[j] * 3];
        const float* b = &verts[corners[i] * 3];
        area += a[0] * b[2] - b[0] * a[2];
    }
    return std::fabs(area) / 2;
}

/// A 30 x 30 m hall with a 6 x 6 grid of pillars: enough polygons that a search from corner to
/// corner needs more than 64 nodes.
const NavMeshBakeResult& PillarHall()
{
    static NavMeshBakeResult result = [] {
        NavMeshBakeGeometry g;
        const float floorMin[3] = {0, -0.2f, 0}, floorMax[3] = {30, 0, 30};
        g.AddBox(floorMin, floorMax);
        for (int i = 0; i < 6; i++)
            for (int j = 0; j < 6; j++)
            {
                // Pillar centres run from 3 to 27 m on both axes. Each pillar is 1.2 m wide, so
                // 3.6 m stay open between the faces of neighbours.
                const float x = 3 + i * 4.8f, z = 3 + j * 4.8f;
                const float pmin[3] = {x - 0.6f, 0, z - 0.6f}, pmax[3] = {x + 0.6f, 2, z + 0.6f};
                g.AddBox(pmin, pmax);
            }
        NavMeshBakeSettings s;
        s.cellSize = 0.2f;
        s.cellHeight = 0.2f;
        s.tileSize = 64;
        NavMeshBakeResult r;
        std::string error;
        EXPECT_TRUE(BakeNavMesh(g, s, true, &r, &error)) << error;
        return r;
    }();
    return result;
}

// Owns a navmesh together with the tile bytes it was given. The destructor's body destroys the
// mesh before the blocks member is freed, so the mesh does not outlive its bytes.
struct BakedMesh
{
    explicit BakedMesh(const NavMeshBakeResult& r = FloorWithPillar()) : mesh(CreateNavMesh())
    {
        EXPECT_EQ(mesh->init(r.params), kNavSuccess);
        for (const BakedNavMeshTile& t : r.tiles)
        {
            // The mesh gets a pointer into this copy, not into the shared bake. When blocks grows,
            // its inner vectors are moved and their buffers stay where they are, so the pointers
            // handed out earlier remain valid.
            blocks.push_back(t.data);
            EXPECT_EQ(mesh->insertTile(blocks.back().data(), blocks.back().size(), 0, 1, nullptr), kNavSuccess)
                << t.x << ", " << t.y;
        }
    }
    ~BakedMesh() { DestroyNavMesh(mesh); }
    nav::dtNavMesh* mesh;
    std::vector<std::vector<unsigned char>> blocks;
};
} // namespace

TEST(NavMeshBaker, EveryTileOfTheFloorInsertsAndTheNearestPolygonKeepsClearOfThePillar)
{
    const NavMeshBakeResult& r = FloorWithPillar();
    // The floor spans -10 to 10 m, and 10 / 6.4 is about 1.56, so each axis needs four tiles and
    // the square 4 x 4.
    ASSERT_EQ(r.tiles.size(), 16u); // tiles -2..1 on both axes, 6.4 m each
    EXPECT_FLOAT_EQ(r.params.tileSize, 6.4f);
    BakedMesh baked;
    ASSERT_EQ(baked.mesh->tileCount(), 16);
    // The centre lies inside the pillar, where nothing is walkable. Four metres sideways reach
    // well past it, while one metre up stops short of its top at 1.8.
    const float centre[3] = {0, 0, 0}, extents[3] = {4, 1, 4};
    float nearest[3];
    ASSERT_NE(baked.mesh->findNearestPoly(centre, extents, nearest), 0u);
    // The pillar's face is 1 m from the centre and the agent's radius keeps another 0.5 m clear,
    // so the nearest walkable point is about 1.5 m away. The bound of 1.4 leaves one 0.1 m cell
    // for voxel rounding.
    EXPECT_GE(std::hypot(nearest[0], nearest[2]), 1.4f) << nearest[0] << " " << nearest[1] << " " << nearest[2];
    EXPECT_NEAR(nearest[1], 0, 0.2f);
}

// Compares each tile with the Detour tile made from the same polygon mesh: first the counts, then
// the summed polygon area, which would also show misplaced vertices that the counts cannot. The
// leading :: picks Detour's own types where the nav namespace has one of the same name.
TEST(NavMeshBaker, TilesMatchDetourTilesOfTheSamePolygonMeshes)
{
    const NavMeshBakeResult& r = FloorWithPillar();
    ::dtNavMesh* detour = dtAllocNavMesh();
    dtNavMeshParams params = {};
    params.tileWidth = params.tileHeight = r.params.tileSize;
    params.maxTiles = 64;
    params.maxPolys = 1 << 14;
    ASSERT_TRUE(dtStatusSucceed(detour->init(&params)));
    std::vector<std::vector<unsigned char>> detourBlocks;
    for (const BakedNavMeshTile& t : r.tiles)
    {
        // Detour works in the block it is given and, with flags of 0, does not free it. The copy
        // therefore has to live until dtFreeNavMesh below, and the shared bake stays as it was.
        detourBlocks.push_back(t.detourData);
        ASSERT_TRUE(dtStatusSucceed(detour->addTile(detourBlocks.back().data(), int(detourBlocks.back().size()), 0, 0,
                                                    nullptr)));
        const ::dtMeshTile* d = detour->getTileAt(t.x, t.y, 0);
        ASSERT_NE(d, nullptr);
        std::vector<unsigned char> ours = t.data;
        const NavMeshTileHeader& h = *reinterpret_cast<const NavMeshTileHeader*>(ours.data());
        const NavMeshTileSections s = GetNavMeshTileSections(ours.data(), h);
        EXPECT_EQ(h.polyCount, d->header->polyCount);
        EXPECT_EQ(h.vertCount, d->header->vertCount);
        float ourArea = 0, detourArea = 0;
        for (int i = 0; i < h.polyCount; i++)
            ourArea += PolygonArea(s.verts, s.polys[i].verts, s.polys[i].vertCount);
        for (int i = 0; i < d->header->polyCount; i++)
            detourArea += PolygonArea(d->verts, d->polys[i].verts, d->polys[i].vertCount);
        // The tolerance is a thousandth of the area: for a fully covered tile of 6.4 x 6.4 = 40.96
        // square metres, about 0.04.
        EXPECT_NEAR(ourArea, detourArea, 1e-3f * detourArea) << t.x << ", " << t.y;
    }
    dtFreeNavMesh(detour);
}

TEST(NavMeshBaker, PointsOnBothSidesOfATileBorderFindLinkedPolygons)
{
    BakedMesh baked;
    const float extents[3] = {0.5f, 1, 0.5f};
    // One z in each of the four tile rows, whose borders lie at -6.4, 0 and 6.4. The outermost, 9,
    // is still inside the 9.5 m that the agent's radius leaves of the floor.
    for (float z : {-8.0f, -3.0f, 4.0f, 9.0f})
    {
        SCOPED_TRACE(z);
        // The border between the two tile columns is at x = 6.4, so the points lie 5 cm to either
        // side of it.
        const float west[3] = {6.35f, 0, z}, east[3] = {6.45f, 0, z};
        const NavPolyRef a = baked.mesh->findNearestPoly(west, extents, nullptr);
        const NavPolyRef b = baked.mesh->findNearestPoly(east, extents, nullptr);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        ASSERT_NE(baked.mesh->tileFromRef(a), baked.mesh->tileFromRef(b));
        bool joined = false;
        // A polygon's links form a list chained by index, with links inside the tile and across
        // borders in the same list, so the whole list is searched. Side 0 is the edge towards +x,
        // which is where the eastern tile lies.
        for (const NavMeshLink* l = baked.mesh->firstLinkOf(a); l; l = baked.mesh->linkAt(l->next))
            joined = joined || (l->ref == b && l->side == 0);
        EXPECT_TRUE(joined);
    }
}

TEST(NavMeshBaker, BakedTilesSwapToTheOtherOrderAndBackUnchanged)
{
    for (const BakedNavMeshTile& t : FloorWithPillar().tiles)
    {
        std::vector<unsigned char> bytes = t.data;
        // Swapping the data relies on native counts in the header, so on the way out the data goes
        // before the header, and on the way back the header has to be restored first.
        ASSERT_TRUE(dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(bytes.data()));
        EXPECT_NE(bytes, t.data);
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(bytes.data()));
        ASSERT_TRUE(dtNavMeshDataSwapEndian(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, t.data);
    }
}

TEST(NavMeshBaker, BadInputIsRefusedWithAReason)
{
    NavMeshBakeGeometry g;
    std::string error;
    // Three vertices are given, so the 1-based index 4 is the first that names nothing.
    EXPECT_FALSE(ReadBakeGeometry("v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 4\n", &g, &error));
    EXPECT_EQ(error, "line 4: face index '4' names no vertex");
    EXPECT_FALSE(ReadBakeGeometry("v 0 0\n", &g, &error));
    EXPECT_EQ(error, "line 1: a vertex needs three numbers");
    EXPECT_FALSE(ReadBakeGeometry("vt 0 0\n", &g, &error));

    NavMeshBakeGeometry tri;
    ASSERT_TRUE(ReadBakeGeometry("# one quad\nv 0 0 0\nv 0 0 4\nv 4 0 4\nv 4 0 0\nf 1 2 3 4\n", &tri, &error));
    // The quad becomes a fan round its first corner, and the 1-based indices turn into 0-based
    // ones: 1 2 3 4 gives 0 1 2 and 0 2 3.
    EXPECT_EQ(tri.tris, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    NavMeshBakeSettings s;
    s.cellSize = 0;
    NavMeshBakeResult r;
    EXPECT_FALSE(BakeNavMesh(tri, s, false, &r, &error));
    EXPECT_EQ(error, "bake settings out of range");
    // The quad has four vertices, 0 to 3, so index 9 is out of range. The default settings below
    // make sure that it is the geometry being refused and not the settings.
    tri.tris.push_back(9);
    tri.tris.push_back(0);
    tri.tris.push_back(1);
    EXPECT_FALSE(BakeNavMesh(tri, NavMeshBakeSettings(), false, &r, &error));
    EXPECT_EQ(error, "a triangle names a vertex that is not there");
}

// Runs one search from corner to corner of the hall on three queries: in a single call, in slices
// of ten iterations, and with a pool of only 64 nodes. The first gives the reference corridor for
// the other two checks and for the corners at the end.
TEST(NavMeshBaker, PathSearchesOverTheBakedFloor)
{
    BakedMesh baked(PillarHall());
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {29.5f, 0, 29.5f}, extents[3] = {1, 1, 1};
    dtQueryFilter filter;
    NavPolyRef from = 0, to = 0;
    dtNavMeshQuery* full = CreateNavMeshQuery(baked.mesh, 4096);
    dtNavMeshQuery* sliced = CreateNavMeshQuery(baked.mesh, 4096);
    dtNavMeshQuery* small = CreateNavMeshQuery(baked.mesh, 64);
    ASSERT_TRUE(full && sliced && small);
    full->findNearestPoly(a, extents, filter, &from, nullptr);
    full->findNearestPoly(b, extents, filter, &to, nullptr);
    ASSERT_NE(from, 0u);
    ASSERT_NE(to, 0u);

    // Ends a search and fetches its corridor. finishPathSearch has to come first, as it supplies
    // the count that copyPath takes and then updates; the vector is cut from its capacity of 512
    // to that count. The status handed back is the one from copyPath.
    auto copy = [](dtNavMeshQuery& q, NavStatus* status) {
        std::vector<NavPolyRef> path(512);
        int count = 0;
        q.finishPathSearch(&count);
        *status = q.copyPath(path.data(), &count, 512);
        path.resize(size_t(count));
        return path;
    };

    // All at once, and spread over calls of ten iterations: the same corridor.
    ASSERT_EQ(full->beginPathSearch(from, to, a, b, filter), kNavInProgress);
    // 1 << 30 iterations is no limit in practice, so this one call runs the search to its end.
    EXPECT_EQ(full->continuePathSearch(1 << 30, nullptr), kNavSuccess);
    NavStatus status;
    const std::vector<NavPolyRef> path = copy(*full, &status);
    EXPECT_EQ(status, kNavSuccess);
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.front(), from);
    EXPECT_EQ(path.back(), to);

    ASSERT_EQ(sliced->beginPathSearch(from, to, a, b, filter), kNavInProgress);
    int calls = 0, done = 0;
    NavStatus step = kNavInProgress;
    // A status is a set of flags, so the loop tests the in-progress bit and not the whole value.
    // More than one call must be needed, or the slicing would not have been tried at all.
    while (step & kNavInProgress)
    {
        step = sliced->continuePathSearch(10, &done);
        EXPECT_LE(done, 10);
        calls++;
    }
    EXPECT_GT(calls, 1);
    // The whole vectors are compared: stopping and resuming must not change which polygons the
    // search picks.
    EXPECT_EQ(copy(*sliced, &status), path);

    // Sixty-four nodes do not cover the floor: the search ends short, out of nodes.
    ASSERT_EQ(small->beginPathSearch(from, to, a, b, filter), kNavInProgress);
    const NavStatus ended = small->continuePathSearch(1 << 30, nullptr);
    // Running out of nodes still counts as success, with a flag beside it. Only the copied path
    // adds the partial flag, since its corridor starts at the right polygon but does not reach the
    // goal.
    EXPECT_EQ(ended, kNavSuccess | kNavOutOfNodes);
    const std::vector<NavPolyRef> partial = copy(*small, &status);
    EXPECT_EQ(status, kNavSuccess | kNavOutOfNodes | kNavPartialResult);
    EXPECT_EQ(partial.front(), from);

    // The corners of the corridor stay clear of the pillar's corners and end at the goal.
    float corners[64 * 3];
    uint8_t flags[64];
    int count = 0;
    EXPECT_EQ(full->findPathCorners(a, b, path.data(), int(path.size()), corners, flags, nullptr, &count, 64),
              kNavSuccess);
    ASSERT_GE(count, 2);
    EXPECT_EQ(flags[count - 1], kNavCornerEnd);
    // Compared exactly: the last corner is the goal as it was passed in, not a point moved on to
    // some voxel edge.
    EXPECT_EQ(corners[(count - 1) * 3], 29.5f);
    DestroyNavMeshQuery(full);
    DestroyNavMeshQuery(sliced);
    DestroyNavMeshQuery(small);
}

TEST(NavMeshBaker, TheHeightMeshFindsTheFloorWithAndWithoutItsTree)
{
    const NavMeshBakeResult& r = FloorWithPillar();
    EXPECT_FLOAT_EQ(r.params.tileSize, 6.4f);
    EXPECT_FLOAT_EQ(r.params.walkableClimb, 0.4f);
    const HeightMeshData& mesh = r.heightMesh;
    ASSERT_FALSE(mesh.m_Indices.empty());
    ASSERT_TRUE(heightmesh::HeightMeshIsSound(mesh));
    // Parents come first: the root's escape covers every node.
    ASSERT_LT(mesh.m_Nodes[0].i, 0);
    EXPECT_EQ(size_t(-mesh.m_Nodes[0].i), mesh.m_Nodes.size());
    // The same triangles without the tree, so that every height can be looked up both ways and
    // compared.
    HeightMeshData flat = mesh;
    flat.m_Nodes.clear();
    const NavMeshData::HeightMeshList withTree = {mesh}, withoutTree = {flat};
    HeightMeshQuery tree, plain;
    tree.Init(0.42f, 0.1f);
    plain.Init(0.42f, 0.1f);
    tree.AddSurface(1, nullptr, &withTree);
    plain.AddSurface(1, nullptr, &withoutTree);
    // Steps of 0.73 and 0.81 m are no multiple of the 0.1 m cells, so the samples fall at
    // different places within them.
    for (float x = -9; x <= 9; x += 0.73f)
        for (float z = -9; z <= 9; z += 0.81f)
        {
            // GetGroundHeight writes the height into its argument, so each query gets a point of
            // its own, starting 0.3 m above the floor.
            Vector3f a(x, 0.3f, z), b = a;
            const bool found = tree.GetGroundHeight(a);
            EXPECT_EQ(found, plain.GetGroundHeight(b)) << x << " " << z;
            // Exact equality, checked for misses too: the tree may only change which triangles are
            // looked at, not the height that comes out.
            EXPECT_EQ(a.y, b.y) << x << " " << z;
            // Recast raises detail heights to the voxel tops above the floor.
            if (found && std::fabs(x) > 2 && std::fabs(z) > 2)
            {
                EXPECT_NEAR(a.y, 0.0f, 0.25f) << x << " " << z;
            }
        }
}

// Voxels raise a surface by less than one cell; the detail triangles and the height mesh must
// not add another cell on top (the arena's agents stood 0.2 above a floor at 0).
TEST(NavMeshBaker, TheSurfaceAndTheHeightMeshLieWithinACellAboveTheGround)
{
    NavMeshBakeGeometry g;
    const float floorMin[3] = {-10, -0.2f, -10}, floorMax[3] = {10, 0, 10};
    g.AddBox(floorMin, floorMax);
    // A ramp rising 1 m over x 2..8, so that the detail mesh gets vertices of its own.
    const int b = int(g.verts.size() / 3);
    // The new indices start at b, the number of vertices the box has left, so they follow on from
    // it. The corners run so that the normal points up, and a rise of 1 m over 6 is about 9.5
    // degrees, well below the 45 that are walkable.
    g.verts.insert(g.verts.end(), {2, 0, -3, 2, 0, 3, 8, 1, 3, 8, 1, -3});
    g.tris.insert(g.tris.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    NavMeshBakeSettings s;
    s.heightMesh = true;
    NavMeshBakeResult r;
    std::string error;
    ASSERT_TRUE(BakeNavMesh(g, s, false, &r, &error)) << error;
    BakedMesh baked(r);
    const NavMeshData::HeightMeshList list = {r.heightMesh};
    HeightMeshQuery heights;
    heights.Init(0.42f, s.cellSize);
    heights.AddSurface(1, nullptr, &list);
    struct Area
    {
        const char* name;
        float x0, x1, z0, z1, rise; // ground height = rise * (x - 2)
    };
    // Both areas keep at least 1 m from the edges of their surface, more than the 0.5 m by which
    // the agent's radius shrinks it. On the ramp x = 5 gives a ground height of 3 / 6 = 0.5.
    const Area areas[] = {{"floor", -8, -2, -8, 8, 0}, {"ramp", 3, 7, -2, 2, 1.0f / 6}};
    for (const Area& a : areas)
    {
        int samples = 0;
        for (float x = a.x0; x <= a.x1; x += 0.37f)
            for (float z = a.z0; z <= a.z1; z += 0.41f)
            {
                const float ground = a.rise * (x - 2);
                // The search starts 0.2 m above the ground and is only 5 cm wide to each side, so
                // that on the ramp the point found belongs to this x and not to a higher one
                // further on.
                const float p[3] = {x, ground + 0.2f, z}, ext[3] = {0.05f, 0.5f, 0.05f};
                float surface[3];
                ASSERT_NE(baked.mesh->findNearestPoly(p, ext, surface), 0u) << a.name << " " << x << " " << z;
                Vector3f probe(x, ground + 0.2f, z);
                ASSERT_TRUE(heights.GetGroundHeight(probe)) << a.name << " " << x << " " << z;
                // The polygon surface and the height mesh must both lie between the ground and one
                // cell height above it, with a millimetre for rounding: at x = 5 on the ramp, from
                // 0.499 to 0.601.
                for (float y : {surface[1], probe.y})
                {
                    EXPECT_GE(y, ground - 1e-3f) << a.name << " " << x << " " << z;
                    EXPECT_LE(y, ground + s.cellHeight + 1e-3f) << a.name << " " << x << " " << z;
                }
                samples++;
            }
        // Guards against loops that hardly run. The ramp is the tighter case, with 11 steps in x
        // by 10 in z, or 110 samples.
        EXPECT_GT(samples, 100) << a.name;
    }
}
