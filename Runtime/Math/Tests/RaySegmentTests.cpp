/*
 * Checks the box around a list of ray segments and the overlap test of one segment's box against a
 * list of boxes. The overlap works on the segment's bounding box, not the segment itself, and
 * touching counts as overlapping.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Math/RaySegment.h"

TEST(BoundsOfRaySegments, CoversEveryStartAndEndAndIsInvertedForNone)
{
    const RaySegment segments[] = {{Vector3f(0, 0, 0), Vector3f(1, -2, 3)}, {Vector3f(-4, 5, 1), Vector3f(0, 0, 0)}};
    const MinMaxAABB box = BoundsOfRaySegments(segments, 2);
    EXPECT_EQ(box.m_Min, Vector3f(-4, -2, 0));
    EXPECT_EQ(box.m_Max, Vector3f(1, 5, 3));

    const float inf = std::numeric_limits<float>::infinity();
    // With no points, the box keeps minimum above maximum; a first point of any size would then
    // replace both.
    const MinMaxAABB none = BoundsOfRaySegments(nullptr, 0);
    EXPECT_EQ(none.m_Min, Vector3f(inf, inf, inf));
    EXPECT_EQ(none.m_Max, Vector3f(-inf, -inf, -inf));
    EXPECT_FALSE(none.IsValid());
}

TEST(SegmentBoundsOverlapAny, TestsTheSegmentsBoxAgainstEachBox)
{
    // Given as centre and extent: the first box spans x from 9 to 11, the second y from 4 to 6, so
    // a segment ending at y = 4 just reaches it.
    const AABB boxes[] = {AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1))};
    const struct
    {
        RaySegment segment;
        size_t boxCount;
        bool overlaps;
    } cases[] = {
        {{Vector3f(0, 0, 0), Vector3f(2, 2, 0)}, 2, false},
        {{Vector3f(0, 0, 0), Vector3f(0, 4, 0)}, 2, true},  // touches the second box's face
        {{Vector3f(0, 0, 0), Vector3f(0, 4, 0)}, 1, false}, // the second box is not in the list
        {{Vector3f(12, 0, 0), Vector3f(8, 0, 0)}, 2, true}, // runs through the first box backwards
        {{Vector3f(0, 0, 0), Vector3f(0, 4, 0)}, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentBoundsOverlapAny(c.segment, boxes, c.boxCount), c.overlaps)
            << c.segment.end.x << ", " << c.segment.end.y << " over " << c.boxCount;
}
