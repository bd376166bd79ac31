#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Carving/ObstacleSlices.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

using namespace nav;

namespace
{
/// The unit cube around (0, 1, 0): y from 0 to 2.
void CubeCorners(Vector3f (&corners)[8])
{
    const float centre[3] = {0, 1, 0}, extents[3] = {1, 1, 1};
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    OrientedBoxCorners(corners[0].GetPtr(), centre, extents, x, y, z);
}
} // namespace

TEST(ObstacleSlices, ABoxIsSlicedOnlyWhereItLiesStrictlyInsideTheSpan)
{
    struct Case
    {
        float yMin, yMax;
        int outline, hull;
    } cases[] = {
        {3, 4, 0, 0},     // above
        {-2, -1, 0, 0},   // below
        {2, 3, 0, 0},     // the top face exactly at yMin
        {-1, 0, 0, 0},    // the bottom face exactly at yMax
        {0.5f, 1.5f, 8, 4}, // the four vertical edges cross both levels
        {-1, 3, 8, 4},    // every corner inside
    };
    Vector3f corners[8];
    CubeCorners(corners);
    for (const Case& k : cases)
    {
        BoxSliceOutlinePoints outline;
        BoxSliceOutline(outline, corners, 8, k.yMin, k.yMax);
        EXPECT_EQ(outline.size(), k.outline) << k.yMin;
        float segments[kMaxBoxSlicePoints][4];
        Vector2f points[kMaxBoxSlicePoints];
        EXPECT_EQ(BoxSliceEdges(segments, points, corners, k.yMin, k.yMax, 0.5f), k.hull) << k.yMin;
        float depth = -1;
        EXPECT_EQ(BoxSlicePenetration(depth, corners, Vector3f(0, 0, 0), 0.5f, k.yMin, k.yMax), k.hull > 0) << k.yMin;
        EXPECT_FLOAT_EQ(depth, k.hull ? 1.5f : 0.0f) << k.yMin;
    }
    BoxSliceOutlinePoints outline;
    BoxSliceOutline(outline, corners, 7, -1, 3);
    EXPECT_EQ(outline.size(), 0);
}

TEST(ObstacleSlices, HullEdgesArePushedOutwardByTheRadius)
{
    Vector3f corners[8];
    CubeCorners(corners);
    float segments[kMaxBoxSlicePoints][4];
    Vector2f points[kMaxBoxSlicePoints];
    const int n = BoxSliceEdges(segments, points, corners, 0.5f, 1.5f, 0.25f);
    ASSERT_EQ(n, 4);
    for (int k = 0; k < n; k++)
    {
        // Each offset segment lies 1.25 from the centre, on the side away from the box.
        const float mx = 0.5f * (segments[k][0] + segments[k][2]), mz = 0.5f * (segments[k][1] + segments[k][3]);
        EXPECT_NEAR(std::fabs(mx) + std::fabs(mz), 1.25f, 1e-5f) << k;
        EXPECT_NEAR(std::fabs(points[k].x), 1, 1e-6f);
        EXPECT_NEAR(std::fabs(points[k].y), 1, 1e-6f);
    }
}

TEST(ObstacleSlices, PenetrationOfAConvexPolygon)
{
    // Clockwise with x right and z up, as the hull gives it.
    const Vector2f square[4] = {Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)};
    struct Case
    {
        Vector2f point;
        bool penetrates;
        float depth;
    } cases[] = {
        {Vector2f(0.5f, 0), true, 1.0f},  // inside: distance to the edge plus the radius
        {Vector2f(1, 0), true, 0.5f},     // on the edge: not inside, radius minus 0
        {Vector2f(1.2f, 0), true, 0.3f},  // outside within the radius
        {Vector2f(1.5f, 0), false, 0.0f}, // touching counts as clear
        {Vector2f(2, 2), false, 0.0f},
    };
    for (const Case& k : cases)
    {
        float depth = -1;
        EXPECT_EQ(ConvexPolygonPenetration2D(depth, square, 4, k.point, 0.5f), k.penetrates) << k.point.x;
        EXPECT_NEAR(depth, k.depth, 1e-6f) << k.point.x;
    }
}

TEST(ObstacleSlices, CapsuleSlices)
{
    const float s = 0.70710677f;
    struct Case
    {
        const char* name;
        Vector3f axis, extents;
        float yMin, yMax;
        int count;
        float radius;
        float x0, x1;
    } cases[] = {
        // Upright, r 0.5, segment y 1..3 around y 2.
        {"below the segment", Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), 0.6f, 0.8f, 1, std::sqrt(0.21f), 0, 0},
        {"above the segment", Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), 3.3f, 4, 1, 0.4f, 0, 0},
        {"beyond the cap", Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), 0, 0.4f, 0, 0, 0, 0},
        {"spanning, upright", Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), 1.5f, 2.5f, 2, 0.5f, 0, 0},
        {"upside down", Vector3f(0, -1, 0), Vector3f(0.5f, 1.5f, 0.5f), 1.5f, 2.5f, 2, 0.5f, 0, 0},
        // Tilted 45 degrees in the xy-plane, segment y 0.94..3.06: the ends move by
        // r (1 - |Y.y|) along the segment beyond the slice's levels.
        {"spanning, tilted", Vector3f(s, s, 0), Vector3f(0.5f, 2, 0.5f), 1.5f, 2.5f, 2, 0.5f,
         -0.5f - 0.5f * (1 - s), 0.5f + 0.5f * (1 - s)},
        {"tilted, flipped", Vector3f(-s, -s, 0), Vector3f(0.5f, 2, 0.5f), 1.5f, 2.5f, 2, 0.5f,
         -0.5f - 0.5f * (1 - s), 0.5f + 0.5f * (1 - s)},
        // Lying along x, segment -1.5..1.5 at y 2: a level segment must not divide by its height.
        {"lying, spanning", Vector3f(1, 0, 0), Vector3f(0.5f, 2, 0.5f), 1.5f, 2.5f, 2, 0.5f, -1.5f, 1.5f},
        {"lying, below", Vector3f(1, 0, 0), Vector3f(0.5f, 2, 0.5f), 1, 1.7f, 2, 0.4f, -1.5f, 1.5f},
    };
    for (const Case& k : cases)
    {
        Vector2f points[2] = {Vector2f(9, 9), Vector2f(9, 9)};
        float radius = -1;
        ASSERT_EQ(CapsuleSlice2D(points, radius, Vector3f(0, 2, 0), k.extents, k.axis, k.yMin, k.yMax), k.count)
            << k.name;
        if (k.count == 0)
            continue;
        EXPECT_NEAR(radius, k.radius, 1e-5f) << k.name;
        EXPECT_NEAR(points[0].x, k.x0, 1e-5f) << k.name;
        if (k.count == 2)
            EXPECT_NEAR(points[1].x, k.x1, 1e-5f) << k.name;
    }
}

TEST(ObstacleSlices, CapsulePenetrationMeasuresFromTheSlice)
{
    const Vector3f centre(0, 2, 0), extents(0.5f, 1.5f, 0.5f), up(0, 1, 0);
    float depth = -1;
    EXPECT_TRUE(CapsulePenetration(depth, centre, extents, up, Vector3f(0.3f, 1.5f, 0), 0.5f, 1.5f, 2.5f));
    EXPECT_NEAR(depth, 0.7f, 1e-5f);
    EXPECT_FALSE(CapsulePenetration(depth, centre, extents, up, Vector3f(1.2f, 1.5f, 0), 0.5f, 1.5f, 2.5f));
    EXPECT_EQ(depth, 0);
    // Below the cap the slice is empty however close the agent stands.
    EXPECT_FALSE(CapsulePenetration(depth, centre, extents, up, Vector3f(0, -1, 0), 0.5f, -1, 0.4f));
}

TEST(ObstacleSlices, OutlinesBeyondTheStackStorageMoveOntoTheHeap)
{
    SlicePoints<2> points;
    for (int i = 0; i < 5; i++)
        points.push_back(Vector2f(float(i), 0));
    EXPECT_TRUE(points.OnHeap());
    ASSERT_EQ(points.size(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(points[i].x, float(i));
}
