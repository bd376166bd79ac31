#pragma once
// The volume an obstacle cuts out of a tile: its outline seen from above, grown by the agent
// radius, between a bottom plane one agent height below the shape and a top plane at its top,
// both along the shape's up direction. Positions are relative to the tile centre; a point p is
// inside when n.p + d <= 0 for every plane. Also the 2D hull and simplification that the
// carving code and the crowd's obstacle slices share.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Navigation/Carving/CarveShape.h"

namespace nav
{
typedef dynamic_array<Plane, 4> CarvePlanes;

inline float Cross2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

/// x ascending, then y ascending.
inline bool CompareVector2XY(const Vector2f& a, const Vector2f& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

/// Monotone chain over points (sorted in place); out must hold count + 1 points. Answers the
/// hull's point count; the hull runs clockwise with x right and y up, collinear points dropped.
int ConvexHull2D(Vector2f* out, Vector2f* points, int count);
void ConvexHull2D(dynamic_array<Vector2f>& out, dynamic_array<Vector2f>& points);
/// One pass over a closed polygon dropping vertices nearer than tolerance to the segment of
/// their neighbours; stops at 2 vertices. Answers the new count.
int SimplifyPolygon2D(Vector2f* polygon, int count, float tolerance);
void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance);

/// Radius max(x, z) and half segment max(y - radius, 0) of capsule extents.
void GetCapsuleRadiusAndHalfSegment(const Vector3f& extents, float& radius, float& halfSegment);

/// The common step of both shapes over points relative to c; false (no planes) when the
/// outline has fewer than 3 points.
bool BuildCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c, const Vector3f* points,
                    int count, float walkableHeight, float walkableRadius);
bool BuildBoxCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c, float walkableHeight,
                       float walkableRadius);
bool BuildCapsuleCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c,
                           float walkableHeight, float walkableRadius);
} // namespace nav
