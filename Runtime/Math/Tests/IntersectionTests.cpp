/*
 * Checks the shape queries on figures small enough to work out by hand, and the packed plane
 * kernels against the plain plane tests. The limits are pinned: a box that just touches a plane
 * counts as inside, while a sphere that just touches a box does not intersect it. CubePlanes
 * supplies the planes for the hand-made cases; the random ones use fixed seeds, so failures
 * repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

TEST(IntersectSphereAABB, TouchingIsNotIntersecting)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectSphereAABB(Sphere(Vector3f(0, 0, 0), 0.1f), box));
    EXPECT_TRUE(IntersectSphereAABB(Sphere(Vector3f(2, 0, 0), 1.01f), box));
    EXPECT_FALSE(IntersectSphereAABB(Sphere(Vector3f(2, 0, 0), 1.0f), box));
    // The nearest point is the edge at (1, 1, 0), about 1.414 away, so 1.4 falls short although it
    // exceeds the gap of 1 along either axis.
    EXPECT_FALSE(IntersectSphereAABB(Sphere(Vector3f(2, 2, 0), 1.4f), box));
}

// Two spheres share a centre half a unit outside the probed face: radius 0.6 reaches in by 0.1 and
// 0.4 stops 0.1 short. A face misplaced by more than 0.1 either way fails one of them.
TEST(IntersectSphereTransformedAABB, EachBranchSeesTheFaceOfTheWorldBox)
{
    // World box from the unit local box: half sizes given per world axis, centre at (10, 0, 0).
    struct Case
    {
        const char* name;
        Matrix4x4f m;
        TransformType type;
        Vector3f faceDirection; // world direction of the face probed
        float halfSize;         // world distance from the centre to that face
    };
    const Quaternionf quarterZ = EulerToQuaternion(Vector3f(0, 0, 1.5707964f));
    Matrix4x4f none, uniform, nonUniform, skewed;
    none.SetTranslation(Vector3f(10, 0, 0));
    uniform.SetTRS(Vector3f(10, 0, 0), quarterZ, Vector3f(2, 2, 2));
    // The quarter turn carries local y onto the world x axis, so the half size along world x is
    // the y scale, 3, while z keeps its own, 4.
    nonUniform.SetTRS(Vector3f(10, 0, 0), quarterZ, Vector3f(2, 3, 4));
    // Sheared: local y runs along (1, 1, 0), so the +y face is the plane y = 1.
    skewed.SetPositionAndAxes(Vector3f(10, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1));
    const Case cases[] = {
        {"no scale", none, kNoScaleTransform, Vector3f(0, 0, 1), 1.0f},
        {"uniform", uniform, kUniformScaleTransform, Vector3f(1, 0, 0), 2.0f},
        {"non-uniform x", nonUniform, kNonUniformScaleTransform, Vector3f(1, 0, 0), 3.0f},
        {"non-uniform z", nonUniform, kNonUniformScaleTransform, Vector3f(0, 0, -1), 4.0f},
        {"skewed", skewed, kNonUniformScaleTransform, Vector3f(0, 1, 0), 1.0f},
    };
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const Case& c : cases)
    {
        const Vector3f centre = Vector3f(10, 0, 0) + c.faceDirection * (c.halfSize + 0.5f);
        EXPECT_TRUE(IntersectSphereTransformedAABB(local, c.m, c.type, Sphere(centre, 0.6f))) << c.name;
        EXPECT_FALSE(IntersectSphereTransformedAABB(local, c.m, c.type, Sphere(centre, 0.4f))) << c.name;
    }
    // A sphere around the transformed centre is inside whatever the branch.
    EXPECT_TRUE(IntersectSphereTransformedAABB(local, skewed, kNonUniformScaleTransform,
                                               Sphere(Vector3f(10.1f, 0, 0), 0.2f)));
}

// Measured along the segment, x = 1 lies at 1/4, x = -2 at -1/2 and x = 9 at 9/4; the last two
// have to snap to the ends.
TEST(ClosestPointOnSegment2D, ClampsToTheEndsAndHandlesAPointSegment)
{
    const Vector2f a(0, 0), b(4, 0);
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(1, 3), a, b), Vector2f(1, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(-2, 1), a, b), Vector2f(0, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(9, -1), a, b), Vector2f(4, 0));
    // Both ends coincide, so the squared length is zero and dividing by it would give NaN instead
    // of the point.
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(9, -1), Vector2f(2, 2), Vector2f(2, 2)), Vector2f(2, 2));
}

namespace
{
// The six inside-facing planes of the box [-1, 1]^3.
void CubePlanes(Plane out[6])
{
    // Distance is normal dot point plus the fourth value, positive inside: here x + 1, and 1 - x
    // in the next plane. The mask test relies on index 1 being the face at x = 1.
    out[0] = Plane(1, 0, 0, 1);
    out[1] = Plane(-1, 0, 0, 1);
    out[2] = Plane(0, 1, 0, 1);
    out[3] = Plane(0, -1, 0, 1);
    out[4] = Plane(0, 0, 1, 1);
    out[5] = Plane(0, 0, -1, 1);
}
} // namespace

TEST(AABBInsidePlanes, BoxesBehindAnyPlaneAreOutsideAndTouchingIsInside)
{
    Plane planes[6];
    CubePlanes(planes);
    struct Case
    {
        Vector3f centre;
        bool inside;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), true},
        {Vector3f(1.5f, 0, 0), true},  // straddles x = 1
        {Vector3f(2, 0, 0), true},     // touches x = 1 from outside: distance + extent exactly 0
        {Vector3f(2.01f, 0, 0), false},
        {Vector3f(0, 0, -2.5f), false},
    };
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const Case& c : cases)
    {
        const AABB box(c.centre, unit.m_Extent);
        EXPECT_EQ(AABBInsideFrustum(box, planes), c.inside) << c.centre.x << " " << c.centre.z;
    }
    EXPECT_TRUE(AABBInsidePlanes(AABB(Vector3f(100, 0, 0), unit.m_Extent), planes, 0));
}

// Bit i enables planes[i]. 0x3D is binary 111101: bit 1 is off, so the one plane that rejects this
// box (-5 + 1 + 1 = -3) is skipped.
TEST(AABBInsidePlaneMask, OnlyPlanesWithTheirBitSetAreTested)
{
    Plane planes[6];
    CubePlanes(planes);
    const AABB farRight(Vector3f(5, 0, 0), Vector3f(1, 1, 1)); // behind plane 1 only
    EXPECT_TRUE(AABBInsidePlaneMask(farRight, planes, 0));
    EXPECT_TRUE(AABBInsidePlaneMask(farRight, planes, 0x3D));
    EXPECT_FALSE(AABBInsidePlaneMask(farRight, planes, 0x02));
    EXPECT_FALSE(AABBInsidePlaneMask(farRight, planes, 0x3F));
}

// Planes are packed in groups of four, stored as four x, four y, four z and four distances. Six
// planes round up to eight, so the second group holds planes 4, 5, 5, 5; repeating a real plane
// cannot change the verdict, whereas stale values might.
TEST(OptimizedPlanes, PaddingRepeatsTheLastPlane)
{
    Plane planes[6];
    CubePlanes(planes);
    float packed[8 * 4];
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, packed), 8);
    const float* second = packed + kOptimizedPlaneGroupFloats;
    for (int lane = 1; lane < 4; ++lane) // lanes 1..3 of the second group: planes 5, 5, 5
    {
        EXPECT_EQ(second[lane], planes[5].normal.x);
        EXPECT_EQ(second[8 + lane], planes[5].normal.z);
        EXPECT_EQ(second[12 + lane], planes[5].distance);
    }
    EXPECT_EQ(second[0], planes[4].normal.x);
    EXPECT_EQ(packed[4 + 2], planes[2].normal.y);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, packed), 0);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 4, packed), 4);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 5, packed), 8);
}

TEST(OptimizedPlanes, AgreeWithThePlainTests)
{
    MathTest::Random rnd(11);
    // Counts 1 to 9 cover padded sizes of 4, 8 and 12, with zero to three padding lanes.
    for (int count = 1; count <= 9; ++count)
    {
        Plane planes[9];
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(rnd.Range(-1, 1), rnd.Range(-1, 1), rnd.Range(-1, 1), rnd.Range(-1, 2));
        float packed[12 * 4];
        const int padded = PrepareOptimizedPlanes(planes, count, packed);
        for (int j = 0; j < 40; ++j)
        {
            const Vector3f c(rnd.Range(-3, 3), rnd.Range(-3, 3), rnd.Range(-3, 3));
            const AABB box(c, Vector3f(rnd.Range(0, 1), rnd.Range(0, 1), rnd.Range(0, 1)));
            EXPECT_EQ(AABBInsideOptimizedPlanes(box, packed, padded), AABBInsidePlanes(box, planes, count));
            const float r = rnd.Range(0, 1);
            // A sphere is outside when its centre lies more than r behind some plane. The normals
            // are not unit length, so the kernel too must compare against r unscaled.
            bool sphereInside = true;
            for (int i = 0; i < count; ++i)
                sphereInside &= !(planes[i].GetDistanceToPoint(c) < -r);
            EXPECT_EQ(SphereInsideOptimizedPlanes(Sphere(c, r), packed, padded), sphereInside);
        }
    }
    // Zero planes must be answered before the null pointer is read.
    EXPECT_TRUE(AABBInsideOptimizedPlanes(AABB::zero, nullptr, 0));
}

// The range kernels must return what testing the objects one at a time returns: indices into the
// whole array, not offsets from the start, in rising order. Using 20 to 280 out of 300 exposes an
// offset mistake.
TEST(OptimizedPlanes, RangeKernelsKeepTheInsideIndicesInOrder)
{
    MathTest::Random rnd(5);
    Plane planes[10];
    for (Plane& p : planes)
        p = Plane(rnd.Range(-1, 1), rnd.Range(-1, 1), rnd.Range(-1, 1), rnd.Range(0, 2));
    float packed[12 * 4];
    const int padded = PrepareOptimizedPlanes(planes, 10, packed);
    std::vector<AABB> boxes;
    std::vector<Vector4f> spheres;
    for (int i = 0; i < 300; ++i)
    {
        const Vector3f c(rnd.Range(-3, 3), rnd.Range(-3, 3), rnd.Range(-3, 3));
        boxes.push_back(AABB(c, Vector3f(rnd.Range(0, 0.5f), rnd.Range(0, 0.5f), rnd.Range(0, 0.5f))));
        spheres.push_back(Vector4f(c.x, c.y, c.z, rnd.Range(0, 0.5f)));
    }
    std::vector<int32_t> expectedBoxes, expectedSpheres;
    for (int i = 20; i < 280; ++i)
    {
        if (AABBInsidePlanes(boxes[i], planes, 10))
            expectedBoxes.push_back(i);
        const Vector4f& s = spheres[i];
        if (SphereInsideOptimizedPlanes(Sphere(Vector3f(s.x, s.y, s.z), s.w), packed, padded))
            expectedSpheres.push_back(i);
    }
    ASSERT_FALSE(expectedBoxes.empty());
    ASSERT_LT(expectedBoxes.size(), 260u);

    // Sized for the worst case of all 260 passing, then cut to the count the kernel returns.
    std::vector<int32_t> out(260);
    out.resize(CullAABBRangeByOptimizedPlanes(boxes.data(), 20, 280, packed, padded, out.data()));
    EXPECT_EQ(out, expectedBoxes);
    std::vector<int32_t> every;
    for (int i = 20; i < 280; ++i)
        every.push_back(i);
    // The list is filtered in place, so a survivor must not be written over an entry that is still
    // unread.
    every.resize(FilterAABBIndicesByOptimizedPlanes(boxes.data(), every.data(), 260, packed, padded));
    EXPECT_EQ(every, expectedBoxes);
    out.assign(260, 0);
    out.resize(CullSphereRangeToIndices(spheres.data(), 20, 280, packed, padded, out.data()));
    EXPECT_EQ(out, expectedSpheres);

    // State bits: set inside; outside cleared only when asked; other bits and bytes untouched.
    std::vector<uint8_t> states(300, 0x81);
    // The bytes already carry 0x80 beside the low bit 0x01, so a kernel that cleared outside
    // spheres regardless would show here.
    CullSphereRangeByOptimizedPlanes(spheres.data(), 20, 280, packed, padded, states.data(), 0x80, false);
    EXPECT_EQ(states[0], 0x81);
    std::vector<uint8_t> cleared(300, 0x01);
    CullSphereRangeByOptimizedPlanes(spheres.data(), 20, 280, packed, padded, cleared.data(), 0x80, true);
    size_t next = 0;
    for (int i = 20; i < 280; ++i)
    {
        const bool inside = next < expectedSpheres.size() && expectedSpheres[next] == i;
        next += inside ? 1 : 0;
        EXPECT_EQ(states[i], 0x81) << "without clear nothing is taken away";
        EXPECT_EQ(cleared[i], inside ? 0x81 : 0x01) << i;
    }
    EXPECT_EQ(cleared[280], 0x01);
}

// Point (2, 4, 0) gives -1 against x = 1 and -3 against y = 1. The result is zero when nothing is
// violated or no planes are given.
TEST(DistanceOutsidePlanes, ReturnsTheSmallestViolation)
{
    Plane planes[6];
    CubePlanes(planes);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(2, 4, 0), planes, 6), 1.0f); // outside by 1 (x) and 3 (y)
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(0.5f, 0, 0), planes, 6), 0.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(9, 9, 9), planes, 0), 0.0f);
}

// t counts in multiples of the ray direction, so doubling the direction halves it: 5 / 2 = 2.5. A
// plane behind the origin still writes its negative t and returns false, whereas a near-parallel
// ray leaves t alone.
TEST(IntersectRayPlane, WritesDistanceUnlessParallel)
{
    const Plane ground(0, 1, 0, 0);
    struct Case
    {
        Ray ray;
        bool hit;
        float t; // expected value of t afterwards (starts at 123)
    };
    const Case cases[] = {
        {Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), true, 5.0f},
        {Ray(Vector3f(0, 5, 0), Vector3f(0, -2, 0)), true, 2.5f}, // direction not normalised
        {Ray(Vector3f(0, 5, 0), Vector3f(0, 1, 0)), false, -5.0f},
        {Ray(Vector3f(0, 5, 0), Vector3f(1, 1e-7f, 0)), false, 123.0f},
    };
    for (const Case& c : cases)
    {
        float t = 123.0f;
        EXPECT_EQ(IntersectRayPlane(c.ray, ground, t), c.hit);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

// The first segment runs from distance -1 to 3, so it crosses a quarter of the way along, at x =
// 1. A miss must leave p as it was.
TEST(IntersectSegmentPlane, OnlyWithinTheSegment)
{
    const Plane plane(1, 0, 0, -1); // x = 1
    Vector3f p(9, 9, 9);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(4, 2, 0), plane, p));
    EXPECT_TRUE(Near(p, Vector3f(1, 2, 0)));
    p = Vector3f(9, 9, 9);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(2, 0, 0), Vector3f(4, 0, 0), plane, p));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 4, 0), plane, p));
    EXPECT_EQ(p, Vector3f(9, 9, 9));
}

// The hypotenuse lies on x + y = 2, so (0.5, 0.5) is inside and (1.5, 1.5), summing to 3, is not.
// Both overloads must agree; t is compared only for hits, so no value after a miss is promised.
TEST(IntersectRayTriangle, HitsInsideAndRejectsMissesBehindAndParallel)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        Ray ray;
        bool hit;
    };
    const Case cases[] = {
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1)), true},
        {Ray(Vector3f(0.5f, 0.5f, -3), Vector3f(0, 0, -1)), false}, // triangle behind
        {Ray(Vector3f(1.5f, 1.5f, 3), Vector3f(0, 0, -1)), false},  // past the hypotenuse
        {Ray(Vector3f(-0.1f, 0.5f, 3), Vector3f(0, 0, -1)), false},
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(1, 0, 0)), false},   // parallel
    };
    for (const Case& k : cases)
    {
        float t = -1;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, t), k.hit);
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c), k.hit);
        if (k.hit)
        {
            EXPECT_FLOAT_EQ(t, 3.0f);
        }
    }
}
