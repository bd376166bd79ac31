/*
 * Checks the polygon work beneath carving on a DynamicMesh: welding of vertices, merging of convex
 * pieces, carving by hulls, the final clean-up and the clip against many planes. Outlines are
 * written as x, z pairs in the baked winding, which gives a positive AreaXZ, and MeshWalls turns
 * the same outlines into the planes of a hull. The carving tests add vertices, then polygons that
 * index them, then carve. Neighbours are read after FinalizePolygons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Navigation/Carving/DetailMesh.h"
#include "Runtime/Navigation/Carving/DynamicMesh.h"

using namespace nav;

namespace
{
// Places the corners at y = 0 and keeps their order, since the winding decides the sign of the
// area and which side of a wall is inside.
DynamicMesh::Piece PieceXZ(std::initializer_list<std::pair<float, float>> corners)
{
    DynamicMesh::Piece p(kMemTempAlloc);
    for (const auto& c : corners)
        p.push_back(Vector3f(c.first, 0, c.second));
    return p;
}

// Adds up the doubled areas of a triangle fan from corner 0 and halves the sum. The unit square
// gives 0.5 * (1 + 1) = 1. Fewer than three corners give 0.
float AreaXZ(const DynamicMesh::Piece& p)
{
    float s = 0;
    for (size_t k = 2; k < p.size(); k++)
        s += DynamicMeshCross(p[0], p[k - 1], p[k]);
    return 0.5f * s;
}

/// Vertical planes around a convex outline given in the baked winding; inside at distance <= 0.
dynamic_array<Plane> MeshWalls(const DynamicMesh::Piece& outline)
{
    dynamic_array<Plane> planes(kMemTempAlloc);
    for (size_t k = 0; k < outline.size(); k++)
    {
        const Vector3f& a = outline[k];
        // The last edge runs back to corner 0, otherwise the hull would stay open on one side.
        const Vector3f& b = outline[(k + 1) % outline.size()];
        planes.push_back(detailclip::VerticalEdgePlane(a.x, a.z, b.x, b.z));
    }
    return planes;
}

// A point on a wall counts as inside, with a slack of 1e-4 for rounding.
bool InsideWalls(const dynamic_array<Plane>& planes, const Vector3f& p)
{
    for (const Plane& plane : planes)
        if (plane.GetDistanceToPoint(p) > 1e-4f)
            return false;
    return true;
}
} // namespace

TEST(DynamicMesh, WeldCellsTruncateTowardZero)
{
    DynamicMesh mesh(0.01f);
    VertexWeldGrid grid;
    grid.tolerance = 0.01f; // cells of 0.1
    // Truncation makes cell 0 twice as wide as the others: -0.5 and 0.5 both become 0, while -1.5
    // becomes -1.
    EXPECT_EQ(grid.Cell(-0.05f), 0);
    EXPECT_EQ(grid.Cell(0.05f), 0);
    EXPECT_EQ(grid.Cell(-0.15f), -1);
    // The sum is -3102. Taken as unsigned and masked with 2047 it becomes 994, so negative cells
    // also give a bucket from 0 to 2047.
    EXPECT_EQ(VertexWeldGrid::Bucket(-1, 2, -3), int(uint32_t(-835 + 130 - 2397) & 2047u));
    // Welding finds a vertex across the cell boundary at zero.
    const int a = mesh.AddVertex(Vector3f(-0.004f, 0, 0));
    // The first corner is 0.008 away from the vertex at -0.004, within the tolerance of 0.01, so
    // it takes over that vertex and only two new ones are added.
    mesh.AddCarvedPolygon(PieceXZ({{0.004f, 0}, {0, 1}, {1, 1}}), 0);
    EXPECT_EQ(mesh.GetPolygons()[0].verts[0], a);
    EXPECT_EQ(mesh.GetVertices().size(), 3u);
}

TEST(DynamicMesh, MergesNeedBitEqualCornersConvexJunctionsAndAtMostSixCorners)
{
    const DynamicMesh::Piece half = PieceXZ({{0, 0}, {0, 1}, {1, 1}});
    DynamicMesh::Piece nudged = PieceXZ({{0, 0}, {1, 1}, {1, 0}});
    // Moves x of the corner (1, 1) to the next larger float, the smallest difference that can
    // exist there.
    nudged[1].x = std::nextafter(1.0f, 2.0f);
    DynamicMesh::Piece heptagon(kMemTempAlloc);
    // Steps of a seventh of a circle. The negative angle gives the baked winding.
    for (int i = 0; i < 7; i++)
        heptagon.push_back(Vector3f(std::cos(-i * 0.8975979f), 0, std::sin(-i * 0.8975979f)));
    DynamicMesh::Piece pentagon(kMemTempAlloc), quad(kMemTempAlloc);
    // Corners 0 to 4 here and 4, 5, 6, 0 in the quad share the edge between 4 and 0. Both copy the
    // same floats, so it is not the corner comparison that refuses this merge.
    pentagon.assign(heptagon.begin(), heptagon.begin() + 5);
    for (int i : {4, 5, 6, 0})
        quad.push_back(heptagon[size_t(i)]);
    // A merge over one edge leaves the sum of both corner counts less 2. Pentagon and quad give 5
    // + 4 - 2 = 7 and are refused, the two quads give 6 and pass. In the nearly straight case the
    // joint at (1, 1) turns from (1, -1) to (1, -1.001), a cross product of 0.001, which is under
    // 0.01.
    struct Case
    {
        const char* name;
        DynamicMesh::Piece a, b;
        size_t corners; // 0: refused
    } cases[] = {
        {"square halves", half, PieceXZ({{0, 0}, {1, 1}, {1, 0}}), 4},
        {"a shared corner one bit apart", half, nudged, 0},
        {"a corner straight within 0.01", PieceXZ({{0, 0}, {0, 2}, {1, 1}}), PieceXZ({{0, 0}, {1, 1}, {2, -0.001f}}), 0},
        {"a convex heptagon", pentagon, quad, 0},
        {"a convex hexagon", PieceXZ({{0, 0}, {0, 1}, {1, 2}, {2, 1}}), PieceXZ({{0, 0}, {2, 1}, {2, 0}, {1, -1}}), 6},
    };
    for (const Case& k : cases)
    {
        DynamicMesh::Piece out(kMemTempAlloc);
        ASSERT_EQ(DynamicMesh::TryMergePieces(out, k.a, k.b), k.corners > 0) << k.name;
        if (k.corners)
        {
            EXPECT_EQ(out.size(), k.corners) << k.name;
            EXPECT_NEAR(AreaXZ(out), AreaXZ(k.a) + AreaXZ(k.b), 1e-5f) << k.name;
        }
    }

    // A fan of 8 triangles around a point merges into convex pieces of at most 6 corners.
    DynamicMesh::PieceList fan;
    for (int i = 0; i < 8; i++)
    {
        const float a0 = -float(i) * 0.785398f, a1 = -float(i + 1) * 0.785398f;
        fan.push_back(PieceXZ({{0, 0}, {std::cos(a0), std::sin(a0)}, {std::cos(a1), std::sin(a1)}}));
        // Each triangle takes its first rim corner from the one before it. Computing the same
        // angle again could differ in the last bit, and then the pieces would not merge.
        fan.back()[1] = i > 0 ? fan[size_t(i - 1)][2] : fan.back()[1];
    }
    // Closes the ring in the same way: eight rounded steps do not bring the angle back to exactly
    // the first corner.
    fan.back()[2] = fan.front()[1];
    float before = 0;
    for (const DynamicMesh::Piece& p : fan)
        before += AreaXZ(p);
    DynamicMesh::MergePieces(fan);
    EXPECT_LT(fan.size(), 8u);
    float after = 0;
    for (const DynamicMesh::Piece& p : fan)
    {
        EXPECT_LE(p.size(), 6u);
        // Tests the turn at each corner, with the neighbours taken around the ends of the list.
        // Above 0.01 means convex and not nearly straight.
        for (size_t k = 0; k < p.size(); k++)
            EXPECT_GT(DynamicMeshCross(p[(k + p.size() - 1) % p.size()], p[k], p[(k + 1) % p.size()]), 0.01f);
        after += AreaXZ(p);
    }
    EXPECT_NEAR(after, before, 1e-5f);
}

// Even a touch at a single point counts as a carve. The square is split and joined again, so its
// shape must come back unchanged although it is marked as carved.
TEST(DynamicMesh, APolygonTouchedAtOneCornerIsRefannedFromItAndMergedBack)
{
    DynamicMesh mesh(0.001f);
    for (const Vector3f& v : PieceXZ({{0, 0}, {0, 1}, {1, 1}, {1, 0}}))
        mesh.AddVertex(v);
    const uint16_t square[] = {0, 1, 2, 3};
    mesh.AddPolygon(square, 4, 7);
    DetailHullList hulls(kMemTempAlloc);
    DynamicMesh::DetailHull& hull = hulls.emplace_back();
    hull.planes = MeshWalls(PieceXZ({{1, 1}, {1, 2}, {2, 2}, {2, 1}})); // meets the square at (1, 1) only
    // The hull names the polygon by its source number 7, not by its index in the mesh, which is 0.
    // The source stays with the polygon through the carve.
    hull.polygons.push_back(7);
    ASSERT_TRUE(mesh.CarveByHulls(hulls));
    ASSERT_EQ(mesh.GetPolygons().size(), 1u);
    const DynamicMesh::Polygon& poly = mesh.GetPolygons()[0];
    EXPECT_EQ(poly.carved, 1);
    EXPECT_EQ(mesh.GetSources()[0], 7);
    const DynamicMesh::Piece merged = mesh.GetPolygonPositions(0);
    EXPECT_EQ(merged.size(), 4u);
    EXPECT_FLOAT_EQ(AreaXZ(merged), 1.0f);
}

TEST(DynamicMesh, AHoleLeavesTheRingAroundItAsConvexPieces)
{
    DynamicMesh mesh(0.001f);
    for (const Vector3f& v : PieceXZ({{0, 0}, {0, 4}, {4, 4}, {4, 0}}))
        mesh.AddVertex(v);
    const uint16_t square[] = {0, 1, 2, 3};
    mesh.AddPolygon(square, 4, 0);
    DetailHullList hulls(kMemTempAlloc);
    DynamicMesh::DetailHull& hull = hulls.emplace_back();
    const DynamicMesh::Piece hole = PieceXZ({{1, 1}, {1, 2}, {2, 2}, {2, 1}});
    hull.planes = MeshWalls(hole);
    hull.polygons.push_back(0);
    ASSERT_TRUE(mesh.CarveByHulls(hulls));
    // Has to run before the neighbour check at the end, which reads the links of the finished
    // polygons.
    mesh.FinalizePolygons();
    float area = 0;
    for (size_t i = 0; i < mesh.GetPolygons().size(); i++)
    {
        const DynamicMesh::Piece p = mesh.GetPolygonPositions(int(i));
        EXPECT_LE(p.size(), 6u);
        EXPECT_GT(AreaXZ(p), 0);
        area += AreaXZ(p);
        // The point is the middle of the hole. The area alone would not show a piece that covers
        // the hole while another part is missing.
        EXPECT_FALSE(InsideWalls(MeshWalls(p), Vector3f(1.5f, 0, 1.5f)));
    }
    // The square of 4 x 4 less the hole of 1 x 1 leaves 15. Overlapping pieces would give more,
    // gaps less.
    EXPECT_NEAR(area, 15.0f, 1e-4f);
    // Every piece is linked to at least one other.
    for (const DynamicMesh::Polygon& poly : mesh.GetPolygons())
        EXPECT_TRUE(std::any_of(poly.neis, poly.neis + poly.vertCount, [](uint16_t n) { return n != 0; }));
}

// The sliver's short edge, from vertex 2 to vertex 4, is 5e-5 long against a tolerance of 0.01.
// Its ends become one vertex, which leaves the sliver without area and brings the two squares edge
// to edge.
TEST(DynamicMesh, ADegeneratePolygonGoesAndItsNeighboursCloseOverTheWeldedGap)
{
    const float t = 0.01f, e = 5e-5f;
    DynamicMesh mesh(t);
    // Two squares with a sliver between them whose top edge is shorter than the tolerance.
    const Vector3f v[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1 + e, 0, 1}, {2, 0, 1}, {2, 0, 0}};
    for (const Vector3f& p : v)
        mesh.AddVertex(p);
    // The sliver lies between edge 2 of the left square, from 2 to 3, and edge 0 of the right one,
    // from 3 to 4. Those are the edges that must find each other.
    const uint16_t left[] = {0, 1, 2, 3}, right[] = {3, 4, 5, 6}, sliver[] = {2, 4, 3};
    mesh.AddPolygon(left, 4, 0);
    mesh.AddPolygon(right, 4, 1);
    mesh.AddPolygon(sliver, 3, 2);
    mesh.FinalizePolygons();
    ASSERT_EQ(mesh.GetPolygons().size(), 2u);
    EXPECT_EQ(mesh.GetVertices().size(), 6u);
    const DynamicMesh::Polygon& l = mesh.GetPolygons()[0];
    const DynamicMesh::Polygon& r = mesh.GetPolygons()[1];
    // Neighbours are stored as index + 1 because 0 means none, so the 2 is polygon 1 and the 1
    // below is polygon 0.
    EXPECT_EQ(l.neis[2], 2);
    EXPECT_EQ(r.neis[0], 1);
    // Of the two welded positions the one at 1 + e is kept, so the left square's corner moves by
    // e.
    EXPECT_EQ(mesh.GetVertices()[l.verts[2]].x, 1 + e);
}

// The ring has radius 0.5 and the hexagon's sides are 0.866 from the centre, so the ring lies
// wholly inside and the result is the ring itself, with 40 corners.
TEST(DynamicMesh, AFortyPlaneHullClipsAHexagonPastTheFixedScratch)
{
    DynamicMesh mesh(1e-5f);
    DynamicMesh::Piece hexagon(kMemTempAlloc), ring(kMemTempAlloc);
    for (int i = 0; i < 6; i++)
        hexagon.push_back(Vector3f(std::cos(-i * 1.0471976f), 0, std::sin(-i * 1.0471976f)));
    for (int i = 0; i < 40; i++)
        ring.push_back(Vector3f(0.5f * std::cos(-i * 0.15707963f), 0, 0.5f * std::sin(-i * 0.15707963f)));
    const dynamic_array<Plane> planes = MeshWalls(ring);
    dynamic_array<uint8_t> codes(kMemTempAlloc);
    // The clip works in place, so it gets a copy of the hexagon.
    DynamicMesh::Piece clipped = hexagon;
    ASSERT_TRUE(mesh.ClipPolygonToHull(clipped, planes, codes));
    EXPECT_EQ(clipped.size(), 40u);
    // The codes run parallel to the corners. Nothing of the hexagon's own outline is left, and
    // each code is expected at 0x80 or above.
    ASSERT_EQ(codes.size(), clipped.size());
    for (size_t k = 0; k < clipped.size(); k++)
    {
        EXPECT_TRUE(InsideWalls(planes, clipped[k]));
        EXPECT_GE(codes[k], 0x80);
    }
}
