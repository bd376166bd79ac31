/*
 * Wraps ray segments in min/max boxes and tests one segment's box against a list, stopping at the
 * first overlap.
 */
#include "Runtime/Math/RaySegment.h"

MinMaxAABB BoundsOfRaySegments(const RaySegment* segments, size_t count)
{
    MinMaxAABB bounds;
    for (size_t i = 0; i < count; ++i)
    {
        bounds.Encapsulate(segments[i].start);
        bounds.Encapsulate(segments[i].end);
    }
    return bounds;
}

bool SegmentBoundsOverlapAny(const RaySegment& segment, const AABB* boxes, size_t count)
{
    // Only boxes are compared, so a diagonal segment can report an overlap with a box it misses.
    const MinMaxAABB bounds = BoundsOfRaySegments(&segment, 1);
    for (size_t i = 0; i < count; ++i)
        if (MinMaxAABBsOverlap(bounds, MinMaxAABB(boxes[i])))
            return true;
    return false;
}
