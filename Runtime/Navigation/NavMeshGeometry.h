#pragma once
// Pure functions on points, segments, triangles and convex polygons shared by the mesh, its
// queries and the crowd. Points are three floats with y up; "2D" is the xz-plane.
namespace nav
{
void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);

/// Clips p0->p1 against a convex polygon of n points. Entering and leaving edges are -1 when
/// the segment starts or ends inside.
bool IntersectSegmentPolygon2D(const float* p0, const float* p1, const float* verts, int n, float& tmin,
                               float& tmax, int& segMin, int& segMax);

float DistancePointSegmentSqr2D(const float* pt, const float* p, const float* q, float& t);
float DistancePointSegmentSqr(const float* pt, const float* p, const float* q, float& t);

/// The height of the triangle under p in xz, accepting points 1e-4 outside in barycentric terms.
bool HeightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& h);

bool PointInConvexPolygon2D(const float* pt, const float* verts, int n);

/// Even-odd inside test; ed[j] and et[j] get the distance to edge j -> j + 1 and its t.
bool DistancePointPolygonEdgesSqr(const float* pt, const float* verts, int n, float* ed, float* et);

/// Touching polygons count as separated.
bool OverlapConvexPolygons2D(const float* a, int na, const float* b, int nb);

/// The eight corners; bit 0, 1, 2 of the corner index picks +X, +Y, +Z.
void OrientedBoxCorners(float* corners, const float* centre, const float* extents, const float* axisX,
                        const float* axisY, const float* axisZ);
} // namespace nav
