#pragma once
// Overlap and culling tests on boxes, spheres, planes, rays and triangles. Free functions on
// value types: nothing allocates, nothing reports errors; degenerate input gives the neutral result.
//
// Index of this file
//   - spheres against boxes, 2-D segment closest point
//   - plane sets, plain and four-at-a-time
//   - rays, segments and triangles
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

// ---- spheres and boxes ----

/// Strict: a sphere just touching the box does not intersect it.
bool IntersectSphereAABB(const Sphere& sphere, const AABB& box);
/// Box in the local space of m (columns 0-2 axes, 3 translation), sphere in world space.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, TransformType type, const Sphere& sphere);
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);

// ---- plane sets ----

/// Floats per group of four transposed planes: 4 normal x, 4 normal y, 4 normal z, 4 distances.
constexpr int kOptimizedPlaneGroupFloats = 16;

/// False at the first plane (array order) the box lies wholly behind; true for count <= 0.
bool AABBInsidePlanes(const AABB& box, const Plane* planes, int count);
inline bool AABBInsideFrustum(const AABB& box, const Plane planes[6]) { return AABBInsidePlanes(box, planes, 6); }
/// Tests plane k only when bit k of the mask is set; masks use bits 0 to 30.
bool AABBInsidePlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
/// Transposes groups of four planes into out (room for the padded count x 4 floats); the last
/// group is padded with the last real plane. Returns the padded count (count rounded up to 4).
int PrepareOptimizedPlanes(const Plane* planes, int count, float* out);
bool AABBInsideOptimizedPlanes(const AABB& box, const float* optimizedPlanes, int paddedCount);
bool SphereInsideOptimizedPlanes(const Sphere& sphere, const float* optimizedPlanes, int paddedCount);
/// Writes, from outIndices[0] on, the indices in [first, end) whose box is not outside; returns
/// their number. outIndices needs room for end - first entries.
int CullAABBRangeByOptimizedPlanes(const AABB* boxes, int first, int end, const float* optimizedPlanes,
                                   int paddedCount, int32_t* outIndices);
/// Keeps, in order and compacted to the front, the indices whose box is not outside; returns their number.
int FilterAABBIndicesByOptimizedPlanes(const AABB* boxes, int32_t* indices, int count, const float* optimizedPlanes,
                                       int paddedCount);
/// Spheres as (centre, radius): inside sets bit in the sphere's state byte; outside clears it
/// when clear is true, else leaves it.
void CullSphereRangeByOptimizedPlanes(const Vector4f* spheres, int first, int end, const float* optimizedPlanes,
                                      int paddedCount, uint8_t* states, uint8_t bit, bool clear);
/// The sphere form of CullAABBRangeByOptimizedPlanes.
int CullSphereRangeToIndices(const Vector4f* spheres, int first, int end, const float* optimizedPlanes,
                             int paddedCount, int32_t* outIndices);
/// How far p lies behind the nearest of the planes it is behind; 0 when it is behind none.
float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count);

// ---- rays, segments, triangles ----

/// t is written whenever the ray is not parallel (within 1e-6); true only for t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
