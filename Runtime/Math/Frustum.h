#pragma once
// Frustum corners, polygon clipping and the frustum-and-bounds computations behind shadow
// casting. Corners are in frustum order: 0 (-,-,-), 1 (+,-,-), 2 (+,+,-), 3 (-,+,-) form the
// near face, 4-7 the far face, corner i + 4 behind corner i. Clipping works in fixed stack buffers.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

/// Limits of GetClippedPolygonsScreenBounds.
constexpr int kMaxScreenBoundsPolygons = 64;
constexpr int kMaxScreenBoundsClippedVertices = 128;
constexpr int kMaxScreenBoundsNewPoints = 128;

/// The corners of the clip cube [-1, 1]^3 through clipToWorld with a perspective divide;
/// a corner whose w is within 1e-7 of 0 becomes the origin.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8]);
/// Near face at t0 and far face at t1 along each near-to-far edge.
void GetFrustumSliceCorners(const Vector3f in[8], float t0, float t1, Vector3f out[8]);
/// Apex (translation of m) and the four base corners at depth through m.
void GetPyramidCorners(const Matrix4x4f& m, float depth, float cotangent, Vector3f out[5]);
/// A spot light's cone as a pyramid: position, then the base corners at range, in the order
/// (-right -up), (+right -up), (+right +up), (-right +up).
inline void CalculateSpotLightCorners(const Matrix4x4f& localToWorld, float range, float cotangentOfHalfAngle,
                                      Vector3f out[5])
{
    GetPyramidCorners(localToWorld, range, cotangentOfHalfAngle, out);
}

/// A list of points in caller storage; appends beyond the capacity are dropped.
struct ClipPointList
{
    Vector3f* points;
    int count;
    int capacity;
};

/// Sutherland-Hodgman keeping the inside (signed distance >= 0). Writes at most outCapacity
/// (and never more than 255) vertices; every intersection is also appended to newPoints.
/// False when nothing remains; a polygon of 2 or fewer vertices gives nothing.
bool ClipPolygonByPlane(const Vector3f* polygon, int count, const Plane& plane, Vector3f* out, int& outCount,
                        int outCapacity, ClipPointList& newPoints);

/// Grows ioBounds by the clip-space points of the polygons clipped by the plane, then limits x and y
/// to [-1, 1]. Polygons are consecutive in vertices, counts[i] vertices each; the limits above hold.
void GetClippedPolygonsScreenBounds(const Vector3f* vertices, const int* counts, int polygonCount, const Plane& plane,
                                    const Matrix4x4f& m, MinMaxAABB& ioBounds);

/// Appends the part of the frustum inside the bounds and, for every such point, where the ray
/// against the direction leaves the bounds. The list is unchanged when nothing is inside.
void ClipFrustumToBoundsAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& bounds,
                                   dynamic_array<Vector3f>& out);

/// A sphere holding the frustum's far face and near face, chosen from three candidates.
void GetFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
