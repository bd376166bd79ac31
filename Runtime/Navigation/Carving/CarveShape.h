#pragma once
// An obstacle's shape as carving and the crowd see it: a capsule or an oriented box in world
// space with its world bounds. Copied by value into the carve jobs.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

namespace nav
{
constexpr int32_t kCarveShapeCapsule = 0;
constexpr int32_t kCarveShapeBox = 1;

struct CarveShape
{
    int32_t kind; ///< 0 capsule, 1 box; any other kind selects tiles but carves nothing
    Vector3f centre;
    Vector3f extents; ///< box: half sizes; capsule: x and z radius, y half height with caps
    Vector3f xAxis, yAxis, zAxis;
    MinMaxAABB bounds;
};

/// World half size per axis of a box with half sizes extents along the axes.
Vector3f GetBoxHalfExtents(const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                           const Vector3f& zAxis);
/// World half size per axis of a capsule whose long axis is yAxis.
Vector3f GetCapsuleHalfExtents(const Vector3f& extents, const Vector3f& yAxis);
/// Centre x, then z, then y ascending; among equal centres the larger extents first.
bool CompareCarveShapes(const CarveShape& a, const CarveShape& b);
} // namespace nav
