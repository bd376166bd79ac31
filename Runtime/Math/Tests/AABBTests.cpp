/*
 * Checks the axis-aligned box helpers in both forms, centre with extent and min with max. Simple
 * cases are compared with results worked out by hand. Transforms are also compared with each
 * other: the absolute-matrix path against the exact-corner path, and the pose path against a
 * matrix built from the same pose. Each test builds its own boxes, so the tests do not depend on
 * the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using MathTest::Near;

TEST(AABBCorners, BitOrderAndFrustumOrderDifferOnCornersTwoAndThree)
{
    Vector3f bits[8], frustum[8];
    // The box runs from (0, 1, 2) to (2, 3, 4), so each expected corner below picks one of those
    // two values per axis.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    GetAABBCorners(box, bits);
    GetMinMaxAABBCorners(MinMaxAABB(box), frustum);
    EXPECT_EQ(bits[0], Vector3f(0, 1, 2));
    // In this order bit 0 of the index picks high x, bit 1 high y and bit 2 high z: index 2 is
    // binary 010, which gives (0, 3, 2).
    EXPECT_EQ(bits[2], Vector3f(0, 3, 2));
    EXPECT_EQ(bits[3], Vector3f(2, 3, 2));
    EXPECT_EQ(bits[7], Vector3f(2, 3, 4));
    // The frustum order walks round the face instead, so corners 2 and 3 trade places.
    EXPECT_EQ(frustum[2], Vector3f(2, 3, 2));
    EXPECT_EQ(frustum[3], Vector3f(0, 3, 2));
    EXPECT_EQ(frustum[4], Vector3f(0, 1, 4));
    EXPECT_EQ(frustum[6], Vector3f(2, 3, 4));
}

TEST(AABBTransform, QuarterTurnSwapsExtentsAndMovesCentre)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)), Vector3f(1, 2, 1));
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    // The centre (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). The extent (1, 2, 3)
    // is scaled to (1, 4, 3) before the turn swaps x and y.
    const AABB a = TransformAABBByMatrix(box, m);
    EXPECT_TRUE(Near(a.m_Center, Vector3f(10, 1, 0)));
    EXPECT_TRUE(Near(a.m_Extent, Vector3f(4, 1, 3)));

    const MinMaxAABB mm = TransformMinMaxAABB(MinMaxAABB(box), m);
    EXPECT_TRUE(Near(mm.m_Min, Vector3f(6, 0, -3)));
    EXPECT_TRUE(Near(mm.m_Max, Vector3f(14, 2, 3)));
}

TEST(AABBTransform, ExactCornersAgreeWithAbsoluteMatrixOnAffineMatrices)
{
    MathTest::Random rnd(7);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f m = rnd.Matrix();
        // An affine bottom row keeps w at 1. With a projective row each corner would need its own
        // divide, and the two methods would no longer agree.
        m.SetRow(3, Vector4f(0, 0, 0, 1));
        const AABB box(Vector3f(rnd.Range(-3, 3), rnd.Range(-3, 3), rnd.Range(-3, 3)),
                       Vector3f(rnd.Range(0, 2), rnd.Range(0, 2), rnd.Range(0, 2)));
        const AABB fast = TransformAABBByMatrix(box, m);
        const AABB exact = TransformAABBExact(box, m);
        EXPECT_TRUE(Near(fast.m_Center, exact.m_Center, 1e-4f));
        EXPECT_TRUE(Near(fast.m_Extent, exact.m_Extent, 1e-4f));
    }
}

TEST(AABBTransform, PoseAndInversePoseRoundTrip)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.3f, -1.1f, 0.7f));
    const Vector3f position(4, -2, 9);
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));

    Matrix4x4f m;
    m.SetTranslationRotation(position, q);
    const AABB posed = TransformAABBByPose(box, position, q);
    const AABB viaMatrix = TransformAABBByMatrix(box, m);
    EXPECT_TRUE(Near(posed.m_Center, viaMatrix.m_Center, 1e-5f));
    EXPECT_TRUE(Near(posed.m_Extent, viaMatrix.m_Extent, 1e-5f));

    // The centre comes back to within rounding, but the extent may not, since each turn encloses
    // the rotated box in a new axis-aligned one.
    const AABB back = InverseTransformAABBByPose(posed, position, q);
    EXPECT_TRUE(Near(back.m_Center, box.m_Center, 1e-4f));
    // Rotating a box twice only grows it.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(back.m_Extent[i], box.m_Extent[i] - 1e-5f);
}

TEST(AABBOverlap, TouchingCountsOnlyForTheInclusiveTest)
{
    struct Case
    {
        AABB b;
        bool inclusive, strict;
    };
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // With a spanning -1 to 1, a centre of 2 makes b start exactly at x = 1, while a centre of
    // -2.5 ends b at y = -1.5 and leaves a gap of 0.5.
    const Case cases[] = {
        {AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), true, true},
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true, false},     // touching on a face
        {AABB(Vector3f(0, -2.5f, 0), Vector3f(1, 1, 1)), false, false}, // apart on y only
        {AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), true, true},       // a point inside
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AABBsOverlap(a, c.b), c.inclusive) << c.b.m_Center.x << "," << c.b.m_Center.y;
        EXPECT_EQ(AABBsOverlapStrict(a, c.b), c.strict) << c.b.m_Center.x << "," << c.b.m_Center.y;
        EXPECT_EQ(MinMaxAABBsOverlap(MinMaxAABB(a), MinMaxAABB(c.b)), c.inclusive);
    }
}

TEST(AABBOverlap, IntersectionIsTheCommonPartAndLeavesOutAloneWhenApart)
{
    // The odd starting value makes a write on the failing path visible.
    MinMaxAABB out(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_FALSE(IntersectMinMaxAABBs(a, MinMaxAABB(Vector3f(3, 0, 0), Vector3f(4, 1, 1)), out));
    EXPECT_EQ(out.m_Min, Vector3f(7, 7, 7));
    // On each axis the larger min and the smaller max win. z shrinks to the single value 2, which
    // still counts as an intersection.
    EXPECT_TRUE(IntersectMinMaxAABBs(a, MinMaxAABB(Vector3f(1, -1, 2), Vector3f(3, 1, 5)), out));
    EXPECT_EQ(out.m_Min, Vector3f(1, 0, 2));
    EXPECT_EQ(out.m_Max, Vector3f(2, 1, 2));
}

TEST(AABBContainment, InsideIsInclusiveOnEveryAxis)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(AABBInsideAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), outer));
    // z now runs from 0.5 to 2.5 and passes the outer face at 2, which the box above only touched.
    EXPECT_FALSE(AABBInsideAABB(AABB(Vector3f(1, 1, 1.5f), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(AABBInsideAABB(outer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
}

TEST(AABBDistance, ClampsOutsideAndReturnsInsidePointsAsTheyAre)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(0.5f, -2, 3), box), 0.0f);
    // x overshoots by 2 and y by 3, while z is inside and adds nothing.
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(3, -5, 0), box), 4.0f + 9.0f);

    Vector3f point;
    // Starting at -1 ensures that the 0 expected below was really written.
    float d2 = -1;
    ClosestPointOnAABB(Vector3f(0.25f, 1, -1), box, point, d2);
    EXPECT_EQ(point, Vector3f(0.25f, 1, -1));
    EXPECT_EQ(d2, 0.0f);
    ClosestPointOnAABB(Vector3f(3, -5, 1), box, point, d2);
    EXPECT_EQ(point, Vector3f(1, -2, 1));
    EXPECT_EQ(d2, 13.0f);
}

TEST(AABBValue, ZeroBoxIsEmptyAndMinMaxStartsInverted)
{
    EXPECT_TRUE(AABB::zero.IsEmpty());
    EXPECT_EQ(AABB::zero.m_Center, Vector3f(0, 0, 0));
    // There is no tolerance: a tiny extent on a single axis is enough to make the box non-empty.
    EXPECT_FALSE(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 1e-30f)).IsEmpty());
    MinMaxAABB mm;
    EXPECT_FALSE(mm.IsValid());
    // Because the bounds start inverted, the first point becomes both min and max.
    mm.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_EQ(mm.m_Min, Vector3f(1, -2, 3));
    EXPECT_EQ(mm.m_Max, Vector3f(1, -2, 3));
}
