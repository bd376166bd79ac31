#pragma once
// Straight pieces of rays, as batched scene queries carry them, and the boxes around them.
#include <cstddef>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

struct RaySegment
{
    Vector3f start;
    Vector3f end;
};

/// The min/max box around every start and end point; the inverted infinite box for none.
MinMaxAABB BoundsOfRaySegments(const RaySegment* segments, size_t count);
/// Whether the segment's min/max box overlaps any of the boxes (touching counts).
bool SegmentBoundsOverlapAny(const RaySegment& segment, const AABB* boxes, size_t count);
