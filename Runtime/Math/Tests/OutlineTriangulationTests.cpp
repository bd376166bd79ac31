/*
 * Builds small sprite outlines by hand, triangulates them, and checks the resulting mesh by vertex
 * count, signed triangle area and winding rather than by exact index order. AddOutline fills an
 * outline set, TriangulateSpriteOutlines writes vertices and indices into a Mesh, and Mesh sums
 * the areas, so a gap, an overlap or a flipped triangle shows up as a wrong total. One case takes
 * its outlines from generated pixel data instead. The last tests exercise the collinear-point
 * filter, the distance test and the winding rules of the polygon triangulator directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Sprites/OutlineTriangulation.h"
#include "Runtime/Math/Tests/SpriteOutlineTestSupport.h"
#include "Runtime/Math/Triangulation.h"

using namespace OutlineTest;

namespace
{
// Only the position of each point is set. Outlines are outer by default, and a hole needs its sign
// passed explicitly.
void AddOutline(SpriteOutlineSet& set, std::initializer_list<Vector2f> positions, int sign = kOutlineOuter)
{
    SpriteOutline& o = set.outlines.emplace_back();
    o.sign = sign;
    for (const Vector2f& v : positions)
    {
        OutlinePoint p;
        p.position = v;
        o.points.push_back(p);
    }
}

struct Mesh
{
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;

    // Half the cross product of two edges, positive for counter-clockwise corners. For (0,0),
    // (4,0), (4,4) it is 0.5 * (4 * 4 - 0 * 4) = 8. The arithmetic is in double so that the exact
    // area comparisons hold.
    double TriangleArea(size_t t) const
    {
        const Vector2f& a = vertices[indices[t * 3]];
        const Vector2f& b = vertices[indices[t * 3 + 1]];
        const Vector2f& c = vertices[indices[t * 3 + 2]];
        return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    }
    double TotalArea() const
    {
        double sum = 0;
        for (size_t t = 0; t < indices.size() / 3; ++t)
            sum += TriangleArea(t);
        return sum;
    }
    // The negated comparison also rejects zero-area and NaN triangles. A mesh without triangles
    // passes, so callers check counts or area as well.
    bool AllCounterClockwise() const
    {
        for (size_t t = 0; t < indices.size() / 3; ++t)
            if (!(TriangleArea(t) > 0.0))
                return false;
        return true;
    }
};
} // namespace

TEST(OutlineTriangulation, SquareGivesTwoCounterClockwiseTrianglesOnFourVertices)
{
    SpriteOutlineSet set;
    AddOutline(set, {Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)});
    Mesh mesh;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    EXPECT_EQ(mesh.vertices.size(), 4u); // the collinear (2, 0) is gone
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_TRUE(mesh.AllCounterClockwise());
    EXPECT_DOUBLE_EQ(mesh.TotalArea(), 16.0);
}

TEST(OutlineTriangulation, HoleStaysEmpty)
{
    SpriteOutlineSet set;
    AddOutline(set, {Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10)});
    // Listed clockwise, opposite to the outer square, and marked as a hole. Eight points and one
    // hole give 8 + 2 * 1 - 2 = 8 triangles.
    AddOutline(set, {Vector2f(3, 3), Vector2f(3, 7), Vector2f(7, 7), Vector2f(7, 3)}, kOutlineHole);
    Mesh mesh;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    EXPECT_EQ(mesh.vertices.size(), 8u);
    EXPECT_EQ(mesh.indices.size() / 3, 8u);
    EXPECT_TRUE(mesh.AllCounterClockwise());
    EXPECT_DOUBLE_EQ(mesh.TotalArea(), 100.0 - 16.0);
    // The area alone could not tell where the gap is, so no triangle may have its centroid inside
    // the hole.
    for (size_t t = 0; t < mesh.indices.size() / 3; ++t)
    {
        Vector2f centroid;
        for (int k = 0; k < 3; ++k)
            centroid += mesh.vertices[mesh.indices[t * 3 + k]] / 3.0f;
        EXPECT_FALSE(centroid.x > 3 && centroid.x < 7 && centroid.y > 3 && centroid.y < 7);
    }
}

TEST(OutlineTriangulation, SharedEdgesShareVerticesAndNearPointsMerge)
{
    SpriteOutlineSet set;
    AddOutline(set, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)});
    // The left edge of this square lies 4e-6 off the right edge of the first one. Both pairs of
    // corners must merge, which takes the 8 input points to 6 vertices.
    AddOutline(set, {Vector2f(1 + 4e-6f, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1 - 4e-6f)});
    Mesh mesh;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    EXPECT_EQ(mesh.vertices.size(), 6u);
    // Merging moves corners by a few millionths, so the area is not exactly 2.
    EXPECT_NEAR(mesh.TotalArea(), 2.0, 1e-4);
    for (uint16_t i : mesh.indices)
        EXPECT_LT(i, mesh.vertices.size());
}

TEST(OutlineTriangulation, CrossingEdgesMakeNewVerticesThatRoundToTheGrid)
{
    SpriteOutlineSet set;
    // A bow tie: the tessellator adds the crossing point (2.5, 1.5).
    AddOutline(set, {Vector2f(0, 0), Vector2f(5, 3), Vector2f(5, 0), Vector2f(0, 3)});
    Mesh mesh;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    // Four corners plus the crossing. The two lobes wind in opposite directions and both are
    // filled, giving two triangles.
    EXPECT_EQ(mesh.vertices.size(), 5u);
    EXPECT_EQ(mesh.indices.size(), 6u);
    bool crossing = false;
    for (const Vector2f& v : mesh.vertices)
        crossing |= std::fabs(v.x - 2.5f) < 1e-5f && std::fabs(v.y - 1.5f) < 1e-5f;
    EXPECT_TRUE(crossing);

    // The same mesh is passed again, so this also relies on the outputs being replaced, not
    // appended to. The last argument asks for whole-number positions, and (2.5, 1.5) must move to
    // one.
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, true));
    for (const Vector2f& v : mesh.vertices)
    {
        EXPECT_EQ(v.x, std::floor(v.x));
        EXPECT_EQ(v.y, std::floor(v.y));
    }
}

TEST(OutlineTriangulation, EmptySetLeavesTheOutputsAndDegenerateOutlinesGiveNoTriangles)
{
    SpriteOutlineSet set;
    Mesh mesh;
    // Recognisable leftovers: an empty set returns false and must not touch them.
    mesh.vertices.push_back(Vector2f(9, 9));
    mesh.indices.push_back(0);
    EXPECT_FALSE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    EXPECT_EQ(mesh.vertices.size(), 1u);
    EXPECT_EQ(mesh.indices.size(), 1u);

    AddOutline(set, {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)}); // all on one line
    AddOutline(set, {Vector2f(5, 5), Vector2f(6, 5)});                 // too few points
    AddOutline(set, {});
    // A set that has outlines succeeds even if none of them yields a triangle, and the leftovers
    // from above are then cleared.
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, false));
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
}

TEST(OutlineTriangulation, GeneratedRingCoversExactlyTheOpaqueArea)
{
    const std::vector<uint8_t> pixels = Box(16, 16, 2, 2, 14, 14, 5, 5, 11, 11);
    SpriteOutlineSet set;
    ASSERT_TRUE(GenerateSpriteOutlines(set, pixels.data(), pixels.size(), 16, 16, 0, true, 0, 1, 0.0f, 0.0f));
    Mesh mesh;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, mesh.vertices, mesh.indices, true));
    EXPECT_TRUE(mesh.AllCounterClockwise());
    // The box from 2 to 14 is 12 * 12 = 144. The hole from 5 to 11, moved in by one on each side,
    // is 6 to 10, so 4 * 4 = 16.
    EXPECT_DOUBLE_EQ(mesh.TotalArea(), 144.0 - 16.0); // the hole outline runs one unit inside the hole
}

TEST(RemoveCollinearOutlinePoints, DropsPointsOnTheSegmentBetweenTheirNeighbours)
{
    struct Case
    {
        std::vector<Vector2f> in;
        size_t kept;
    };
    // Neighbours wrap round the closed outline, so the first and last points can go too: (1, 0) in
    // the fourth case lies between the last point (0, 0) and (2, 0). Two points are left as they
    // are.
    const Case cases[] = {
        {{Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(3, 0), Vector2f(3, 3)}, 3},
        {{Vector2f(0, 0), Vector2f(1, 2e-4f), Vector2f(2, 0), Vector2f(2, 2)}, 4},    // off the line by 2e-4
        {{Vector2f(0, 0), Vector2f(1, 0.5e-4f), Vector2f(2, 0), Vector2f(2, 2)}, 3}, // within 1e-4
        {{Vector2f(1, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 0)}, 3},       // the first point
        {{Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(1, 1)}, 3},       // the last point
        {{Vector2f(0, 0), Vector2f(1, 0)}, 2},
    };
    for (const Case& c : cases)
    {
        OutlinePointList points;
        for (const Vector2f& v : c.in)
        {
            OutlinePoint p;
            p.position = v;
            points.push_back(p);
        }
        RemoveCollinearOutlinePoints(points);
        EXPECT_EQ(points.size(), c.kept) << c.in.size();
    }
}

TEST(PointNearSegment, MeasuresToTheSegmentNotTheLine)
{
    EXPECT_TRUE(PointNearSegment(Vector2f(1, 0.00009f), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FALSE(PointNearSegment(Vector2f(1, 0.0002f), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FALSE(PointNearSegment(Vector2f(2.001f, 0), Vector2f(0, 0), Vector2f(2, 0))); // beyond the end
    // Before the start, but only by 0.00005, which is inside the 1e-4 tolerance; 0.001 beyond the
    // end above is not.
    EXPECT_TRUE(PointNearSegment(Vector2f(-0.00005f, 0), Vector2f(0, 0), Vector2f(2, 0)));
    // A segment of zero length counts as a point, here at distance 0.
    EXPECT_TRUE(PointNearSegment(Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)));
}

TEST(PolygonTriangulator, OddWindingEmptiesOverlapsThatNonZeroFills)
{
    const float outer[] = {0, 0, 4, 0, 4, 4, 0, 4};
    const float inner[] = {1, 1, 3, 1, 3, 3, 1, 3}; // same orientation as the outer one
    PolygonTriangulator tri;
    // The stride is in bytes and the count is in points, not floats.
    tri.AddContour(outer, 2 * sizeof(float), 4);
    tri.AddContour(inner, 2 * sizeof(float), 4);
    // Captures by reference, so each call measures the result of the latest Triangulate.
    auto area = [&tri]() {
        double sum = 0;
        const dynamic_array<int32_t>& idx = tri.GetIndices();
        for (size_t t = 0; t < idx.size(); t += 3)
        {
            const Vector2f &a = tri.GetVertices()[idx[t]], &b = tri.GetVertices()[idx[t + 1]],
                           &c = tri.GetVertices()[idx[t + 2]];
            sum += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        }
        return sum;
    };
    // The inner square has winding number 2. Non-zero fills it once, giving 16 and not 20.
    ASSERT_TRUE(tri.Triangulate(kWindingNonZero));
    EXPECT_DOUBLE_EQ(area(), 16.0);
    // The contours are still there for a second run. Winding 2 is even, so the inner 2 * 2 is left
    // out: 16 - 4 = 12.
    ASSERT_TRUE(tri.Triangulate(kWindingOdd));
    EXPECT_DOUBLE_EQ(area(), 12.0);
}
