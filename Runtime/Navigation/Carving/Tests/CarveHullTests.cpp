#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Carving/CarveHull.h"

using namespace nav;

namespace
{
constexpr float kHeight = 2.0f, kRadius = 0.5f;

CarveShape Shape(int32_t kind, const Vector3f& centre, const Vector3f& extents, const Quaternionf& rotation = Quaternionf())
{
    CarveShape s;
    s.kind = kind;
    s.centre = centre;
    s.extents = extents;
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    s.xAxis = m.GetColumn(0);
    s.yAxis = m.GetColumn(1);
    s.zAxis = m.GetColumn(2);
    const Vector3f half = kind == kCarveShapeBox ? GetBoxHalfExtents(extents, s.xAxis, s.yAxis, s.zAxis)
                                                 : GetCapsuleHalfExtents(extents, s.yAxis);
    s.bounds = MinMaxAABB(centre - half, centre + half);
    return s;
}

bool Inside(const CarvePlanes& planes, const Vector3f& p)
{
    for (const Plane& plane : planes)
        if (plane.GetDistanceToPoint(p) > 1e-4f)
            return false;
    return true;
}

/// The bottom and top planes along the up direction follow the vertical ones.
Vector3f Up(const CarvePlanes& planes, bool tilted)
{
    return planes[planes.size() - (tilted ? 3 : 1)].normal;
}
} // namespace

TEST(CarveHull, AnUprightBoxIsGrownByTheRadiusAndReachesOneAgentHeightBelow)
{
    CarvePlanes planes(kMemTempAlloc);
    const Vector3f c(10, 0, 10);
    const CarveShape box = Shape(kCarveShapeBox, Vector3f(11, 1, 10), Vector3f(1, 1, 1));
    ASSERT_TRUE(BuildBoxCarveHull(planes, box, c, kHeight, kRadius));
    // Four sides with their miters, bottom and top; no horizontal pair.
    ASSERT_EQ(planes.size(), 6u);
    const Vector3f up = Up(planes, false);
    EXPECT_NEAR(up.x, 0, 1e-6f);
    EXPECT_NEAR(up.y, 1, 1e-6f);
    EXPECT_NEAR(planes[4].distance, 0 - kHeight, 1e-5f); // lowest point y 0 relative to c
    EXPECT_NEAR(planes[5].distance, -2, 1e-5f);
    // Relative to c: the box spans x 0..2, grown by the radius; y from -2 up to 2.
    EXPECT_TRUE(Inside(planes, Vector3f(2.45f, -1.9f, 0.0f)));
    EXPECT_FALSE(Inside(planes, Vector3f(2.55f, 0.0f, 0.0f)));
    EXPECT_FALSE(Inside(planes, Vector3f(1.0f, -2.1f, 0.0f)));
    EXPECT_FALSE(Inside(planes, Vector3f(1.0f, 2.1f, 0.0f)));
    // A corner is mitered: the grown corner sits r * sqrt(2) out along the diagonal.
    EXPECT_TRUE(Inside(planes, Vector3f(2.0f + 0.49f, 0.0f, 1.0f + 0.49f)));
}

TEST(CarveHull, ABoxTiltedByMoreThanTenDegreesGetsTheTwoHorizontalPlanes)
{
    // The up direction weighs each axis by the face across it: a cube's stays vertical however
    // it is turned, a long flat board's follows its face.
    struct Case
    {
        float degrees;
        Vector3f extents;
        size_t extra;
    } cases[] = {{0, Vector3f(1, 0.25f, 2), 0}, {45, Vector3f(1, 0.25f, 2), 2}, {45, Vector3f(1, 1, 1), 0}};
    for (const Case& k : cases)
    {
        CarvePlanes planes(kMemTempAlloc);
        const float a = k.degrees * 3.14159265f / 180.0f;
        const CarveShape box =
            Shape(kCarveShapeBox, Vector3f(0, 1, 0), k.extents, Quaternionf(std::sin(a / 2), 0, 0, std::cos(a / 2)));
        ASSERT_TRUE(BuildBoxCarveHull(planes, box, Vector3f(0, 0, 0), kHeight, kRadius)) << k.degrees;
        const Vector3f up = Up(planes, k.extra != 0);
        EXPECT_EQ(std::fabs(up.y) <= 0.9848077f, k.extra != 0) << k.degrees;
        EXPECT_EQ(planes[planes.size() - 2 - k.extra].normal, -up) << k.degrees;
        if (k.extra)
        {
            const Plane& bottom = planes[planes.size() - 2];
            const Plane& top = planes[planes.size() - 1];
            EXPECT_EQ(bottom.normal, Vector3f(0, -1, 0));
            EXPECT_NEAR(bottom.distance, box.bounds.m_Min.y - kHeight, 1e-5f);
            EXPECT_EQ(top.normal, Vector3f(0, 1, 0));
            EXPECT_NEAR(top.distance, -box.bounds.m_Max.y, 1e-5f);
        }
    }
}

TEST(CarveHull, ACapsuleOnItsSideTakesItsUpDirectionFromTheVerticalAxis)
{
    // Y along world x; either X or Z points up.
    struct Case
    {
        const char* vertical;
        Vector3f x, z;
    } cases[] = {{"X", Vector3f(0, 1, 0), Vector3f(0, 0, -1)}, {"Z", Vector3f(0, 0, 1), Vector3f(0, 1, 0)}};
    for (const Case& k : cases)
    {
        CarveShape capsule = Shape(kCarveShapeCapsule, Vector3f(0, 0.5f, 0), Vector3f(0.5f, 2, 0.5f));
        capsule.xAxis = k.x;
        capsule.yAxis = Vector3f(1, 0, 0);
        capsule.zAxis = k.z;
        const Vector3f half = GetCapsuleHalfExtents(capsule.extents, capsule.yAxis);
        capsule.bounds = MinMaxAABB(capsule.centre - half, capsule.centre + half);
        CarvePlanes planes(kMemTempAlloc);
        ASSERT_TRUE(BuildCapsuleCarveHull(planes, capsule, Vector3f(0, 0, 0), kHeight, kRadius));
        const Vector3f up = Up(planes, false);
        EXPECT_NEAR(up.y, 1, 1e-5f) << k.vertical;
        // Outline: both rings and both poles seen from above, reaching R + g along x before
        // the growth by the agent radius.
        const float reach = 1.5f + 0.5f * 1.0823922f + kRadius;
        EXPECT_TRUE(Inside(planes, Vector3f(reach - 0.05f, 0, 0))) << k.vertical;
        EXPECT_TRUE(Inside(planes, Vector3f(0, 0, 0.5f * 1.0823922f + kRadius - 0.05f))) << k.vertical;
        EXPECT_FALSE(Inside(planes, Vector3f(reach + 0.1f, 0, 0))) << k.vertical;
        EXPECT_FALSE(Inside(planes, Vector3f(0, 0, 0.5f * 1.0823922f + kRadius + 0.1f))) << k.vertical;
    }
}

TEST(CarveHull, AShapeThinnerThanATenthOfTheRadiusBuildsNoHull)
{
    CarvePlanes planes(kMemTempAlloc);
    planes.push_back(Plane(Vector3f(1, 0, 0), 1));
    const CarveShape sheet = Shape(kCarveShapeBox, Vector3f(0, 1, 0), Vector3f(1, 1, 0.01f));
    EXPECT_FALSE(BuildBoxCarveHull(planes, sheet, Vector3f(0, 0, 0), kHeight, kRadius));
    EXPECT_TRUE(planes.empty());
    const CarveShape slab = Shape(kCarveShapeBox, Vector3f(0, 1, 0), Vector3f(1, 1, 0.1f));
    EXPECT_TRUE(BuildBoxCarveHull(planes, slab, Vector3f(0, 0, 0), kHeight, kRadius));
}

TEST(CarveHull, A180DegreeSpikeGetsASquareCap)
{
    // A thin sliver simplified to nothing has no spike; a triangle this sharp does: at its tip
    // u2 is almost -u1 and two points stand one radius to each side, pushed one radius forward.
    const Vector3f points[3] = {Vector3f(0, 0, -0.3f), Vector3f(0, 0, 0.3f), Vector3f(20, 0, 0)};
    const CarveShape shape = Shape(kCarveShapeBox, Vector3f(0, 0, 0), Vector3f(10, 1, 1));
    CarvePlanes planes(kMemTempAlloc);
    ASSERT_TRUE(BuildCarveHull(planes, shape, Vector3f(0, 0, 0), points, 3, kHeight, kRadius));
    // The cap's face looks along +x one radius beyond the tip (E is 1 for a full reversal).
    bool cap = false;
    for (size_t i = 0; i + 2 < planes.size(); i++)
        if (planes[i].normal.x > 0.99f)
        {
            cap = true;
            EXPECT_NEAR(-planes[i].distance, 20 + kRadius, 0.02f);
        }
    EXPECT_TRUE(cap);
}

TEST(CarveHull2D, HullDropsCollinearPointsAndRunsClockwise)
{
    struct Case
    {
        std::vector<Vector2f> in;
        std::vector<Vector2f> hull;
    } cases[] = {
        {{}, {}},
        {{Vector2f(1, 1)}, {}},
        {{Vector2f(1, 1), Vector2f(0, 0)}, {Vector2f(0, 0), Vector2f(1, 1)}},
        {{Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(1, 1)},
         {Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)}},
    };
    for (const Case& k : cases)
    {
        dynamic_array<Vector2f> points(kMemTempAlloc), out(kMemTempAlloc);
        for (const Vector2f& p : k.in)
            points.push_back(p);
        ConvexHull2D(out, points);
        ASSERT_EQ(out.size(), k.hull.size()) << k.in.size();
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_EQ(out[i], k.hull[i]) << k.in.size() << " at " << i;
    }
}

TEST(CarveHull2D, SimplifyDropsPointsNearTheirNeighboursSegmentInOnePass)
{
    struct Case
    {
        std::vector<Vector2f> in;
        float tolerance;
        std::vector<Vector2f> out;
    } cases[] = {
        // 0.04 off the segment of its neighbours: dropped at 0.05, kept at 0.03.
        {{Vector2f(0, 0), Vector2f(1, 0.04f), Vector2f(2, 0), Vector2f(1, 2)}, 0.05f,
         {Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 2)}},
        {{Vector2f(0, 0), Vector2f(1, 0.04f), Vector2f(2, 0), Vector2f(1, 2)}, 0.03f,
         {Vector2f(0, 0), Vector2f(1, 0.04f), Vector2f(2, 0), Vector2f(1, 2)}},
        // A polygon flat within the tolerance stops at two points.
        {{Vector2f(0, 0), Vector2f(1, 0.01f), Vector2f(2, 0), Vector2f(1, -0.01f)}, 0.05f,
         {Vector2f(0, 0), Vector2f(2, 0)}},
    };
    for (const Case& k : cases)
    {
        dynamic_array<Vector2f> polygon(kMemTempAlloc);
        for (const Vector2f& p : k.in)
            polygon.push_back(p);
        SimplifyPolygon2D(polygon, k.tolerance);
        ASSERT_EQ(polygon.size(), k.out.size()) << k.tolerance;
        for (size_t i = 0; i < polygon.size(); i++)
            EXPECT_EQ(polygon[i], k.out[i]) << k.tolerance << " at " << i;
    }
}
