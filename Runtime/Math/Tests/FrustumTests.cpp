/*
 * Checks the geometry built around view frustums: corner extraction, slices, pyramids, polygon
 * clipping, screen bounds, extruded clip points and bounding spheres. Corners 0 to 3 go round the
 * near face and 4 to 7 round the far face in the same order, so i and i + 4 share an edge. Simple
 * shapes have hand-computed answers, while the less regular ones are checked by properties such as
 * staying within the bounds or enclosing every corner.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

TEST(FrustumCorners, InversePerspectiveGivesNearAndFarFaces)
{
    Matrix4x4f projection, clipToView;
    // At 90 degrees and aspect 1 the half size equals the distance, so the near face reaches 1 and
    // the far face 10. The view looks down -z.
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertGeneralMatrix4x4(projection, clipToView));
    Vector3f c[8];
    GetFrustumCorners(clipToView, c);
    EXPECT_TRUE(Near(c[0], Vector3f(-1, -1, -1), 1e-4f));
    EXPECT_TRUE(Near(c[2], Vector3f(1, 1, -1), 1e-4f));
    EXPECT_TRUE(Near(c[3], Vector3f(-1, 1, -1), 1e-4f));
    EXPECT_TRUE(Near(c[4], Vector3f(-10, -10, -10), 1e-3f));
    EXPECT_TRUE(Near(c[6], Vector3f(10, 10, -10), 1e-3f));

    Vector3f slice[8];
    // The limits are fractions along each near-to-far edge: 0 keeps the near corner and 0.5 gives
    // the midpoint.
    GetFrustumSliceCorners(c, 0.0f, 0.5f, slice);
    EXPECT_TRUE(Near(slice[1], c[1]));
    EXPECT_TRUE(Near(slice[5], (c[1] + c[5]) * 0.5f, 1e-4f));
}

TEST(FrustumCorners, VanishingWGivesTheOrigin)
{
    Matrix4x4f m;
    m.SetRow(3, Vector4f(1, 0, 0, 1)); // w = x + 1: zero on the -x face
    Vector3f c[8];
    GetFrustumCorners(m, c);
    // These are the corners with x = -1, where w is 0 and no divide is possible. On the other side
    // w is 2, which halves (1, 1, 1).
    for (int i : {0, 3, 4, 7})
        EXPECT_EQ(c[i], Vector3f(0, 0, 0)) << i;
    EXPECT_TRUE(Near(c[6], Vector3f(0.5f, 0.5f, 0.5f)));
}

TEST(PyramidCorners, ApexAndBaseAtDepth)
{
    Matrix4x4f m;
    m.SetTranslation(Vector3f(1, 2, 3));
    Vector3f p[5];
    // The base lies 4 along z from the apex and reaches 2 to each side in x and y.
    GetPyramidCorners(m, 4.0f, 2.0f, p);
    EXPECT_EQ(p[0], Vector3f(1, 2, 3));
    EXPECT_EQ(p[1], Vector3f(-1, 0, 7));
    EXPECT_EQ(p[3], Vector3f(3, 4, 7));
    EXPECT_EQ(p[4], Vector3f(-1, 4, 7));
}

TEST(ClipPolygonByPlane, KeepsTheInsideAndReportsTheCutPoints)
{
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    Vector3f out[8], fresh[8];
    ClipPointList newPoints = {fresh, 0, 8};
    int count = -1;
    // The plane keeps points with x - 1 >= 0. The first vertex is outside, so the output begins
    // with the cut on the first edge. The second cut, on the closing edge, comes last.
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, Plane(1, 0, 0, -1), out, count, 8, newPoints));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(out[0], Vector3f(1, 0, 0));
    EXPECT_EQ(out[1], Vector3f(2, 0, 0));
    EXPECT_EQ(out[2], Vector3f(2, 2, 0));
    EXPECT_EQ(out[3], Vector3f(1, 2, 0));
    ASSERT_EQ(newPoints.count, 2);
    EXPECT_EQ(fresh[1], Vector3f(1, 2, 0));

    // With x >= 5 nothing is left, so the call fails and the count becomes 0.
    EXPECT_FALSE(ClipPolygonByPlane(square, 4, Plane(1, 0, 0, -5), out, count, 8, newPoints));
    EXPECT_EQ(count, 0);
    // Two vertices do not form a polygon, so this fails even though the plane would keep both.
    EXPECT_FALSE(ClipPolygonByPlane(square, 2, Plane(1, 0, 0, 5), out, count, 8, newPoints));
    // A full output buffer drops the excess instead of writing past it.
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, Plane(1, 0, 0, -1), out, count, 3, newPoints));
    EXPECT_EQ(count, 3);
}

TEST(ClippedPolygonsScreenBounds, GrowsByClippedPointsAndLimitsXAndY)
{
    // The plane keeps z >= -1. The first triangle passes whole and the second, at z = -5, adds
    // nothing. x = -3 is then limited to -1.
    const Vector3f vertices[] = {Vector3f(-3, 0, 0), Vector3f(0.5f, 0.5f, 3), Vector3f(0, -0.2f, 0),
                                 Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(0, 1, -5)};
    const int counts[] = {3, 3};
    MinMaxAABB bounds;
    GetClippedPolygonsScreenBounds(vertices, counts, 2, Plane(0, 0, 1, 1), Matrix4x4f(), bounds);
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -0.2f, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(0.5f, 0.5f, 3)); // z is not limited
}

namespace
{
// Gives box corners in the order the frustum functions expect, with the low z face as the near
// one.
void BoxCorners(const Vector3f& lo, const Vector3f& hi, Vector3f out[8])
{
    GetMinMaxAABBCorners(MinMaxAABB(lo, hi), out);
}
} // namespace

TEST(ClipFrustumToBoundsAndExtrude, OutsideLeavesTheListAlone)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    dynamic_array<Vector3f> out;
    // The point already in the list shows that the call neither clears nor extends it when there
    // is no overlap.
    out.push_back(Vector3f(7, 7, 7));
    ClipFrustumToBoundsAndExtrude(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Vector3f(7, 7, 7));
}

TEST(ClipFrustumToBoundsAndExtrude, InsidePointsAreExtrudedAgainstTheDirection)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    dynamic_array<Vector3f> out;
    ClipFrustumToBoundsAndExtrude(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(-10, -10, -10), Vector3f(10, 10, 10)),
                                  out);
    ASSERT_EQ(out.size(), 48u); // 6 faces x 4 corners, each with its extruded twin
    // Points come in pairs, the clipped point first and its twin second. The light points straight
    // down, so the twin moves up to the top of the bounds at y = 10.
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_EQ(std::fabs(out[i].x), 1.0f);
        EXPECT_EQ(out[i + 1], Vector3f(out[i].x, 10, out[i].z));
    }
}

TEST(ClipFrustumToBoundsAndExtrude, PartialOverlapStaysInTheBounds)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    const MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    // Going against this direction means -x, +y and -z, so a twin can leave the bounds only at x =
    // 0, y = 5 or z = 0. These are the three faces tested below.
    const Vector3f direction = Normalize(Vector3f(1, -2, 0.5f));
    dynamic_array<Vector3f> out;
    ClipFrustumToBoundsAndExtrude(corners, direction, bounds, out);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.size() % 2, 0u);
    for (size_t i = 0; i < out.size(); i += 2)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(out[i][k], -1e-5f);
            EXPECT_LE(out[i][k], 1.0f + 1e-5f);
            EXPECT_GE(out[i + 1][k], -1e-4f);
            EXPECT_LE(out[i + 1][k], 5.0f + 1e-4f);
        }
        // The twin lies up-stream of the light and on the boundary of the bounds.
        const Vector3f back = out[i] - out[i + 1];
        EXPECT_GE(Dot(back, direction), 0.0f);
        const bool onFace = std::fabs(out[i + 1].y - 5) < 1e-4f || std::fabs(out[i + 1].x) < 1e-4f ||
                            std::fabs(out[i + 1].z) < 1e-4f;
        EXPECT_TRUE(onFace) << out[i + 1].x << " " << out[i + 1].y << " " << out[i + 1].z;
    }
}

TEST(FrustumBoundingSphere, ContainsEveryCornerOnEachPath)
{
    Matrix4x4f projection, clipToView;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 50.0f);
    InvertGeneralMatrix4x4(projection, clipToView);
    Vector3f perspective[8], cube[8];
    GetFrustumCorners(clipToView, perspective);
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), cube);
    for (const Vector3f* c : {perspective, cube})
    {
        Vector3f centre;
        float radius = -1;
        GetFrustumBoundingSphere(c, centre, radius);
        for (int i = 0; i < 8; ++i)
            EXPECT_LE(Magnitude(c[i] - centre), radius * 1.0001f + 1e-4f) << i;
    }
    // The cube fails both face candidates and takes the sphere through four corners.
    Vector3f centre;
    float radius;
    GetFrustumBoundingSphere(cube, centre, radius);
    // The cube is symmetric about the origin, so the radius is its half diagonal, the square root
    // of 3.
    EXPECT_TRUE(Near(centre, Vector3f(0, 0, 0), 1e-5f));
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);
}

TEST(FrustumBoundingSphere, FlatCornersStillGiveAFiniteEnclosingSphere)
{
    Vector3f c[8];
    // These four points lie in one plane but on no common circle, so no sphere passes through all
    // of them. The first three give a squared radius of 6.5, while the fourth is at 6.41 from the
    // same centre.
    c[0] = Vector3f(0, 0, 0);
    c[3] = Vector3f(0, 1, 0);
    c[5] = Vector3f(5, 0, 0);
    c[7] = Vector3f(5, 0.1f, 0);
    Vector3f centre;
    float radius;
    GetFrustumBoundingSphere(c, centre, radius);
    ASSERT_TRUE(std::isfinite(radius));
    for (int i : {0, 3, 5, 7})
        EXPECT_LE(Magnitude(c[i] - centre), radius + 1e-5f);
}
