/*
 * Builds small tiles by hand, turns them into a DetailMesh and checks the queries that carving
 * makes on it: heights, triangle searches, footprints per group of polygons, and clipping of
 * surfaces. DetailSurface ties the steps together by building the tile first, then taking its
 * centre, then building the mesh relative to that centre. Positions and planes given in world
 * space therefore have to be shifted by c before they meet the mesh, and results shifted back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Carving/DetailMesh.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

using namespace nav;
using navtest::TileBlock;
using navtest::TileSpec;

namespace
{
/// Vertical planes around a convex outline (x, z pairs) in the baked winding.
dynamic_array<Plane> DetailWalls(std::initializer_list<std::pair<float, float>> outline)
{
    std::vector<std::pair<float, float>> p(outline);
    dynamic_array<Plane> planes(kMemTempAlloc);
    // One plane per edge, with the last corner joined to the first. The plane counts expected in
    // the footprint test are therefore counts of outline corners.
    for (size_t k = 0; k < p.size(); k++)
        planes.push_back(detailclip::VerticalEdgePlane(p[k].first, p[k].second, p[(k + 1) % p.size()].first,
                                                       p[(k + 1) % p.size()].second));
    return planes;
}

// A tile with its detail mesh and the origin c they share. The block stays alive next to the mesh
// because Hulls reads the tile's header and sections again.
struct DetailSurface
{
    TileBlock block;
    DetailMesh mesh;
    Vector3f c;
    explicit DetailSurface(const TileSpec& spec) : block(spec.Build())
    {
        const NavMeshTileHeader& h = block.header();
        // The middle of the tile's bounds becomes the mesh's origin.
        c = Vector3f(0.5f * (h.bmin[0] + h.bmax[0]), 0.5f * (h.bmin[1] + h.bmax[1]), 0.5f * (h.bmin[2] + h.bmax[2]));
        BuildDetailMesh(mesh, h, block.sections(), c);
    }
    DetailHullList Hulls(const dynamic_array<Plane>& worldPlanes)
    {
        // The planes come in world space; the detail mesh is relative to c.
        dynamic_array<Plane> planes(kMemTempAlloc);
        // For a world point p = q + c the plane equation turns into n.q + (d + n.c). With c.x = 1,
        // the wall x <= 3 has its distance changed from -3 to -2 and reads x <= 2 in the mesh.
        for (const Plane& p : worldPlanes)
            planes.push_back(Plane(p.normal, p.distance + Dot(p.normal, c)));
        DetailHullList hulls(kMemTempAlloc);
        // The box is far larger than the test tiles, so the planes alone decide what is reached.
        const MinMaxAABB everything(Vector3f(-100, -100, -100), Vector3f(100, 100, 100));
        BuildDetailHulls(hulls, planes, everything, mesh, block.header(), block.sections());
        return hulls;
    }
};

/// One 1 x 1 square at the origin of a tile of 4, split by its centre (height 1) and edge
/// midpoints into 8 triangles so that it gets a tree; the midpoint of its +x edge is at 0.4.
TileSpec DetailTreeSquare()
{
    TileSpec s;
    s.tileSize = 4;
    for (auto v : {std::make_pair(0, 0), {0, 1}, {1, 1}, {1, 0}})
        s.AddVert(float(v.first), 0, float(v.second));
    s.AddPoly({0, 1, 2, 3}, {0, 0, 0, 0});
    // Detail indices continue after the four corners: 4 to 7 are the edge midpoints in the order
    // of the edges, 8 is the centre. Vertex 6, at (1, 0.4, 0.5), is the raised one.
    s.detailVerts = {0, 0, 0.5f, 0.5f, 0, 1, 1, 0.4f, 0.5f, 0.5f, 0, 0, 0.5f, 1, 0.5f};
    s.detailMeshes = {0, 5, 0, 8};
    // Each edge gives two triangles that meet at its midpoint, all starting from the centre 8. The
    // fourth value of each triangle is its flags.
    s.detailTris = {8, 0, 4, 0, 8, 4, 1, 0, 8, 1, 5, 0, 8, 5, 2, 0, 8, 2, 6, 0, 8, 6, 3, 0, 8, 3, 7, 0, 8, 7, 0, 0};
    return s;
}
} // namespace

TEST(DetailMesh, HeightsComeFromTheTriangleUnderneathTheNearestEdgeOrThePointItself)
{
    DetailSurface s(DetailTreeSquare());
    // Four corners and five detail vertices are stored together as 9. The node check after it
    // makes sure the heights below really come through a tree.
    ASSERT_EQ(s.mesh.polygons[0].vertexCount, 9u);
    ASSERT_GT(s.mesh.polygons[0].nodeCount, 0u);
    // All points start at y = 7, a height the surface never has, so a 7 in the result means the
    // point's own height. The second point is 0.05 outside the +x edge, within the reach of 0.1,
    // and its nearest edge point is the midpoint at 0.4. The third is more than 2 away.
    struct Case
    {
        const char* name;
        Vector3f p;
        float height;
    } cases[] = {
        {"on the centre", {0.5f, 7, 0.5f}, 1.0f},
        {"outside, nearest the raised edge midpoint", {1.05f, 7, 0.5f}, 0.4f},
        {"no triangle within 0.1", {3, 7, 3}, 7.0f},
    };
    // The point goes in relative to c, and the height that comes back needs c.y added again.
    for (const Case& k : cases)
        EXPECT_NEAR(PickDetailPolyHeight(s.mesh, 0, k.p - s.c) + s.c.y, k.height, 1e-5f) << k.name;
}

// Uses 40 triangles because that is more than one batch of 32 but less than two, so both a full
// and a partly filled batch occur.
TEST(DetailMesh, TreeQueriesHandOverEveryMatchingTriangleInBatchesOfAtMost32)
{
    TileSpec spec;
    spec.tileSize = 100;
    // A strip of 40 triangles along x under one polygon.
    for (int i = 0; i <= 20; i++)
    {
        spec.detailVerts.insert(spec.detailVerts.end(), {float(i), 0, 0, float(i), 0, 1});
    }
    spec.AddVert(0, 0, 0);
    spec.AddVert(0, 0, 1);
    spec.AddVert(20, 0, 1);
    spec.AddVert(20, 0, 0);
    spec.AddPoly({0, 1, 2, 3}, {0, 0, 0, 0});
    for (int i = 0; i < 20; i++)
    {
        // The 4 skips the polygon's corners. Column i has vertex a at z = 0 and b at z = 1, c and
        // d are the same for the next column, so square i owns triangles 2 * i and 2 * i + 1.
        const uint16_t a = uint16_t(4 + 2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        spec.detailTris.insert(spec.detailTris.end(), {a, b, d, 0, a, d, c, 0});
    }
    spec.detailMeshes = {0, 42, 0, 40};
    DetailSurface s(spec);
    // Keeps the batch sizes apart from the triangle numbers, so the split and the result can be
    // checked separately.
    struct Collect : QueryDetailBVTreeCallback
    {
        std::vector<int> batches, triangles;
        void Process(const DetailMesh&, const DetailPolyRecord&, const int* t, int n) override
        {
            batches.push_back(n);
            triangles.insert(triangles.end(), t, t + n);
        }
    } all, some;
    QueryDetailBVTree(s.mesh, s.mesh.polygons[0], Vector3f(-100, 0, -100), Vector3f(100, 0, 100), all);
    EXPECT_EQ(all.batches, (std::vector<int>{32, 8}));
    // The tree hands out triangles in its own order, so they are sorted before the comparison.
    std::sort(all.triangles.begin(), all.triangles.end());
    EXPECT_EQ(all.triangles.front(), 0);
    EXPECT_EQ(all.triangles.back(), 39);
    // x 2.5 .. 3.5 relative to the world is x - c.x in the mesh.
    QueryDetailBVTree(s.mesh, s.mesh.polygons[0], Vector3f(2.5f - s.c.x, 0, -100), Vector3f(3.5f - s.c.x, 0, 100), some);
    std::sort(some.triangles.begin(), some.triangles.end());
    // The range touches the squares from 2 to 3 and from 3 to 4, which own triangles 4, 5 and 6,
    // 7.
    EXPECT_EQ(some.triangles, (std::vector<int>{4, 5, 6, 7}));
}

// The result has one hull per group of joined polygons, even for a group that the footprint
// misses. Such a hull has neither polygons nor planes.
TEST(DetailMesh, FootprintsKeepToTheGroupsAndPolygonsTheCarveVolumeReaches)
{
    // Squares at x 0..1 and 1..2 joined, and an island at 5..6.
    DetailSurface s(navtest::Strip({0, 0}, true));
    // In the last case the corner (0.5, 0.805) is 0.005 away from the line between its neighbours
    // at z = 0.8. That is below 0.01, so five walls become four.
    struct Case
    {
        const char* name;
        dynamic_array<Plane> planes;
        std::vector<std::vector<int32_t>> polygons; // per group
        std::vector<size_t> planeCounts;
    } cases[] = {
        {"a footprint inside the first square", DetailWalls({{0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.2f}}),
         {{0}, {}}, {4, 0}},
        {"over everything: the island is a group of its own", DetailWalls({{-1, -1}, {-1, 2}, {7, 2}, {7, -1}}),
         {{0, 1}, {2}}, {4, 4}},
        {"a footprint that is a line cuts nothing", DetailWalls({{0.5f, -1}, {0.5f, 2}, {0.5f, 2}, {0.5f, -1}}),
         {{}, {}}, {0, 0}},
        {"a corner within 0.01 of its neighbours' segment is dropped",
         DetailWalls({{0.2f, 0.2f}, {0.2f, 0.8f}, {0.5f, 0.805f}, {0.8f, 0.8f}, {0.8f, 0.2f}}), {{0}, {}}, {4, 0}},
    };
    for (Case& k : cases)
    {
        DetailHullList hulls = s.Hulls(k.planes);
        ASSERT_EQ(hulls.size(), k.polygons.size()) << k.name;
        for (size_t g = 0; g < hulls.size(); g++)
        {
            // The order of polygons within a hull is not part of what is tested, hence the sorted
            // copy.
            std::vector<int32_t> polys(hulls[g].polygons.begin(), hulls[g].polygons.end());
            std::sort(polys.begin(), polys.end());
            EXPECT_EQ(polys, k.polygons[g]) << k.name << " group " << g;
            EXPECT_EQ(hulls[g].planes.size(), k.planeCounts[g]) << k.name << " group " << g;
        }
    }
}

TEST(DetailMesh, ClippedSurfacesWeldCornersAndSkipTrianglesCutToASegment)
{
    // One flat square whose first detail triangle lies outside the carved triangle but for
    // its diagonal.
    TileSpec spec;
    spec.tileSize = 4;
    for (auto v : {std::make_pair(0, 0), {0, 1}, {1, 1}, {1, 0}})
        spec.AddVert(float(v.first), 0, float(v.second));
    spec.AddPoly({0, 1, 2, 3}, {0, 0, 0, 0});
    spec.detailMeshes = {0, 0, 0, 2};
    // The second triangle, 0 1 2, has the same corners as the carved piece. The first, 0 2 3,
    // shares just the edge from 0 to 2 with it and is cut down to that segment.
    spec.detailTris = {0, 2, 3, 0, 0, 1, 2, 0};
    DetailSurface s(spec);
    DynamicMesh mesh(0.001f);
    DynamicMesh::Piece carved(kMemTempAlloc);
    for (auto v : {std::make_pair(0, 0), {0, 1}, {1, 1}})
        carved.push_back(Vector3f(float(v.first), 0, float(v.second)) - s.c);
    // The source number 0 ties the carved piece to the baked polygon whose detail triangles are to
    // be clipped.
    mesh.AddCarvedPolygon(carved, 0);
    dynamic_array<ClippedDetailMesh*> clipped(kMemTempAlloc);
    ASSERT_TRUE(ClipDetailMeshes(clipped, mesh, s.mesh, s.c, 0.001f));
    ASSERT_EQ(clipped.size(), 1u);
    ASSERT_NE(clipped[0], nullptr);
    // Three vertices and three indices make one triangle: the segment added nothing and each
    // corner is stored once.
    EXPECT_EQ(clipped[0]->vertices.size(), 3u);
    EXPECT_EQ(clipped[0]->triangles.size(), 3u);
    EXPECT_EQ(clipped[0]->vertices[0], Vector3f(0, 0, 0)); // back in world space
    // The list holds plain pointers, so the surfaces have to be released explicitly.
    FreeClippedDetailMeshes(clipped);
}

// The answer is -1 when the polygon is wholly inside, 1 when wholly outside and 0 when it was cut.
// Inside means a negative distance: for x <= 3 the corners give x - 3, from -3 to -1.
TEST(DetailMesh, ThePlaneClipAnswersInsideOutsideOrClipped)
{
    dynamic_array<Vector3f> triangle(kMemTempAlloc), out(kMemTempAlloc);
    triangle.push_back(Vector3f(0, 0, 0));
    triangle.push_back(Vector3f(0, 0, 2));
    triangle.push_back(Vector3f(2, 0, 0));
    // A marker that shows whether the output is touched. It must survive the first two calls and
    // be replaced by the third.
    out.push_back(Vector3f(9, 9, 9));
    EXPECT_EQ(detailclip::ClipPolygonByPlane(out, triangle, Plane(Vector3f(1, 0, 0), -3)), -1); // x <= 3
    EXPECT_EQ(detailclip::ClipPolygonByPlane(out, triangle, Plane(Vector3f(-1, 0, 0), 3)), 1); // x >= 3
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(detailclip::ClipPolygonByPlane(out, triangle, Plane(Vector3f(1, 0, 0), -1)), 0); // x <= 1
    // The corner at x = 2 is dropped, and its two edges are cut at (1, 0, 1) and (1, 0, 0), which
    // makes 2 + 2 = 4 corners.
    EXPECT_EQ(out.size(), 4u);
}
