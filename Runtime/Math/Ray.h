#pragma once
// Ray: origin and direction; the direction is not assumed to be unit length.
#include "Runtime/Math/Vector3.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() {}
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

    Vector3f GetPoint(float t) const { return origin + direction * t; }
};
