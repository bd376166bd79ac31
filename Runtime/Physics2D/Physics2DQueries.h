#pragma once
// The 2D ray, circle-cast, point and 3D-ray queries against the 2D world. Each query runs a
// Box2D callback object built on the stack; hits come in a fixed order. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider2D;

/// The native hit; the managed RaycastHit2D has the same layout with a managed collider.
struct RaycastHit2D
{
    Vector2f startPoint; ///< the origin for a hit found at the start; the circle's centre at impact
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

/// An input ray of RaycastScreenRays: its start z is not read.
struct ScreenRay2D
{
    uint32_t identifier;
    Vector3f start;
    Vector3f end;
    float radius;
};
struct ScreenRayHit2D
{
    uint32_t identifier;
    Vector3f point;
    Vector2f normal;
    float zero;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; ///< the body's when the fixtures are on a non-static body, else the collider's
};

namespace Physics2DQueries
{
/// Replaces an infinite distance; fractions of such a ray are scaled by it.
inline constexpr float kInfiniteRayLength = 100000.0f;

int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, RaycastHit2D* hits,
            int maxCount, float minDepth, float maxDepth);
int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               dynamic_array<RaycastHit2D>& hits, float minDepth, float maxDepth);
int CircleCast(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHit2D* hits, int maxCount,
               float radius, float distance, float minDepth, float maxDepth);
/// The colliders containing the point, sorted by world z.
int OverlapPointAll(const Vector2f& point, int layerMask, dynamic_array<Collider2D*>& colliders, float minDepth,
                    float maxDepth);
/// A 3D ray against the colliders' planes, ordered along the ray.
int GetRayIntersectionAll(const Ray& ray, int layerMask, dynamic_array<RaycastHit2D>& hits, float distance);
int GetRayIntersection(const Ray& ray, int layerMask, RaycastHit2D* hits, int maxCount, float distance);
} // namespace Physics2DQueries
