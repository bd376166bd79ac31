/*
 * Checks the plain geometry helpers of the navigation code with shapes small enough to work out by
 * hand. Points are three floats, and the functions whose names end in 2D work in xz and ignore y.
 * Results come back through output arguments as well as the return value, so the tests reuse the
 * same variables and check them after each call.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/NavMeshGeometry.h"

using namespace nav;

namespace
{
// A 2 x 2 square in xz, y 0, in the mesh's winding.
const float kSquare[] = {0, 0, 0, 0, 0, 2, 2, 0, 2, 2, 0, 0};
} // namespace

TEST(NavMeshGeometry, SegmentInsideAConvexPolygonKeepsItsWholeRange)
{
    const float p0[3] = {0.5f, 0, 0.5f}, p1[3] = {1.5f, 0, 1.5f};
    float tmin, tmax;
    int segMin, segMax;
    // Both ends are inside, so no edge shortens the range: it stays 0 to 1, and -1 says that no
    // edge was hit.
    EXPECT_TRUE(IntersectSegmentPolygon2D(p0, p1, kSquare, 4, tmin, tmax, segMin, segMax));
    EXPECT_EQ(tmin, 0);
    EXPECT_EQ(tmax, 1);
    EXPECT_EQ(segMin, -1);
    EXPECT_EQ(segMax, -1);

    // Crossing from outside to outside: entering at x 0, leaving at x 2.
    const float q0[3] = {-1, 0, 1}, q1[3] = {3, 0, 1};
    EXPECT_TRUE(IntersectSegmentPolygon2D(q0, q1, kSquare, 4, tmin, tmax, segMin, segMax));
    // The segment is 4 long and starts at x -1: it enters at (0 + 1) / 4 and leaves at (2 + 1) /
    // 4.
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.75f);
    EXPECT_EQ(segMin, 0); // the edge from corner 0 to corner 1, x = 0
    // Edge 2 runs from corner 2 to corner 3, along x = 2.
    EXPECT_EQ(segMax, 2);

    // Parallel to an edge and outside it.
    const float r0[3] = {-1, 0, 0}, r1[3] = {-1, 0, 2};
    // A parallel segment has no crossing to divide by, so the side it lies on decides.
    EXPECT_FALSE(IntersectSegmentPolygon2D(r0, r1, kSquare, 4, tmin, tmax, segMin, segMax));
}

TEST(NavMeshGeometry, PointSegmentDistances)
{
    const float p[3] = {0, 0, 0}, q[3] = {2, 0, 2};
    const float above[3] = {1, 5, 1};
    float t;
    // The nearest point is (1, 0, 1), halfway along, and the height of 5 gives 25.
    EXPECT_FLOAT_EQ(DistancePointSegmentSqr(above, p, q, t), 25);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Degenerate segment: t 0 and the distance to p.
    EXPECT_FLOAT_EQ(DistancePointSegmentSqr(above, p, p, t), 27);
    EXPECT_EQ(t, 0);
    // 2D ignores y and clamps.
    const float beyond[3] = {5, 7, 0};
    // The projection falls at 10 / 8 = 1.25 and is clamped to 1, the end (2, 2). From (5, 0) that
    // is 3 and 2 away: 9 + 4 = 13.
    EXPECT_FLOAT_EQ(DistancePointSegmentSqr2D(beyond, p, q, t), 13);
    EXPECT_EQ(t, 1);
    // With both ends at the origin the distance is 5 in x alone, squared.
    EXPECT_FLOAT_EQ(DistancePointSegmentSqr2D(beyond, p, p, t), 25);
    EXPECT_EQ(t, 0);
}

TEST(NavMeshGeometry, HeightOnTriangleToleratesTheBarycentricEpsilon)
{
    const float a[3] = {0, 1, 0}, b[3] = {0, 1, 1}, c[3] = {1, 3, 0};
    float h = -1;
    const float inside[3] = {0.5f, 0, 0.25f};
    ASSERT_TRUE(HeightOnTriangle(inside, a, b, c, h));
    // Height rises by 2 over one unit of x, so x 0.5 gives 1 + 1 = 2; the point's own y plays no
    // part.
    EXPECT_FLOAT_EQ(h, 2);
    // The legs are one unit long, so the overshoot in x is also the barycentric one: 0.00005 is
    // accepted, 0.001 is not.
    const float justOutside[3] = {-0.00005f, 0, 0.5f};
    EXPECT_TRUE(HeightOnTriangle(justOutside, a, b, c, h));
    const float outside[3] = {-0.001f, 0, 0.5f};
    EXPECT_FALSE(HeightOnTriangle(outside, a, b, c, h));
}

TEST(NavMeshGeometry, ConvexPolygonOverlapTreatsTouchingAsSeparated)
{
    const float shared[] = {2, 0, 0, 2, 0, 2, 4, 0, 2, 4, 0, 0};
    const float overlapping[] = {1, 0, 1, 1, 0, 3, 3, 0, 3, 3, 0, 1};
    const float apart[] = {5, 0, 0, 5, 0, 1, 6, 0, 1};
    // The shapes share the edge x = 2 but no area, which counts as separate.
    EXPECT_FALSE(OverlapConvexPolygons2D(kSquare, 4, shared, 4));
    EXPECT_TRUE(OverlapConvexPolygons2D(kSquare, 4, overlapping, 4));
    EXPECT_FALSE(OverlapConvexPolygons2D(kSquare, 4, apart, 3));
}

TEST(NavMeshGeometry, PointInPolygonAndEdgeDistances)
{
    const float in[3] = {0.5f, 9, 1}, out[3] = {-0.5f, 0, 1};
    EXPECT_TRUE(PointInConvexPolygon2D(in, kSquare, 4));
    EXPECT_FALSE(PointInConvexPolygon2D(out, kSquare, 4));
    // With no edges there is none to be outside of, so the answer is true for an empty polygon.
    EXPECT_TRUE(PointInConvexPolygon2D(out, kSquare, 0));
    float ed[4], et[4];
    EXPECT_TRUE(DistancePointPolygonEdgesSqr(in, kSquare, 4, ed, et));
    // From x 0.5 the edge x = 0 is 0.5 away and the edge x = 2 is 1.5 away; both are stored
    // squared. et is 0.5 because z 1 is halfway along.
    EXPECT_FLOAT_EQ(ed[0], 0.25f); // corner 0 -> 1, x = 0
    EXPECT_FLOAT_EQ(et[0], 0.5f);
    EXPECT_FLOAT_EQ(ed[2], 2.25f); // corner 2 -> 3, x = 2
    // The return value says whether the point is inside.
    EXPECT_FALSE(DistancePointPolygonEdgesSqr(out, kSquare, 4, ed, et));
}

TEST(NavMeshGeometry, ClosestPointOnTriangleByRegion)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 0, 2};
    // One case for each region the nearest point can fall in: three corners, three edges and the
    // face.
    struct Case
    {
        float p[3], expect[3];
    } cases[] = {
        {{-1, 0, -1}, {0, 0, 0}},  // vertex a
        {{3, 1, -1}, {2, 0, 0}},   // vertex b
        {{-1, 0, 3}, {0, 0, 2}},   // vertex c
        {{1, 0, -1}, {1, 0, 0}},   // edge ab
        {{-1, 0, 1}, {0, 0, 1}},   // edge ac
        {{2, 0, 2}, {1, 0, 1}},    // edge bc
        {{0.5f, 3, 0.5f}, {0.5f, 0, 0.5f}}, // interior
    };
    for (const Case& k : cases)
    {
        float r[3];
        ClosestPointOnTriangle(r, k.p, a, b, c);
        EXPECT_FLOAT_EQ(r[0], k.expect[0]);
        EXPECT_FLOAT_EQ(r[1], k.expect[1]);
        EXPECT_FLOAT_EQ(r[2], k.expect[2]);
    }
}

TEST(NavMeshGeometry, OrientedBoxCornersFollowTheIndexBits)
{
    // Three different extents along turned axes: the box's y extent of 2 lies along world x, its z
    // extent of 3 along world y and its x extent of 1 along world z. Swapped axes would give other
    // numbers.
    const float centre[3] = {10, 20, 30}, extents[3] = {1, 2, 3};
    const float x[3] = {0, 0, 1}, y[3] = {1, 0, 0}, z[3] = {0, 1, 0};
    float corners[24];
    OrientedBoxCorners(corners, centre, extents, x, y, z);
    // Corner 0: all minus; corner 5: +X and +Z; corner 7: all plus.
    EXPECT_FLOAT_EQ(corners[0], 10 - 2);
    EXPECT_FLOAT_EQ(corners[1], 20 - 3);
    EXPECT_FLOAT_EQ(corners[2], 30 - 1);
    // Corner k starts at float k * 3. Corner 5 is binary 101, plus on X and Z and minus on Y,
    // hence 10 - 2, 20 + 3 and 30 + 1.
    EXPECT_FLOAT_EQ(corners[15], 10 - 2);
    EXPECT_FLOAT_EQ(corners[16], 20 + 3);
    EXPECT_FLOAT_EQ(corners[17], 30 + 1);
    EXPECT_FLOAT_EQ(corners[21], 10 + 2);
}
