#pragma once
// Plane as normal and distance: the signed distance of p is dot(normal, p) + distance,
// and p is inside when it is >= 0. The normal is not assumed to be unit length.
#include "Runtime/Math/Vector3.h"

class Plane
{
public:
    Vector3f normal;
    float distance = 0.0f;

    Plane() {}
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    /// Unit normal through p.
    void SetNormalAndPosition(const Vector3f& unitNormal, const Vector3f& p)
    {
        normal = unitNormal;
        distance = -Dot(unitNormal, p);
    }
};
