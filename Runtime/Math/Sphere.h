#pragma once
// Sphere: a point is inside when its distance to the centre is below the radius.
#include "Runtime/Math/Vector3.h"

struct Sphere
{
    Vector3f center;
    float radius = 0.0f;

    Sphere() {}
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};
