/*
 * Implements the direction helpers for Vector3f: building perpendicular unit vectors, stepping
 * toward a point, and turning one vector toward another. The turning functions split a vector into
 * direction and length, rotate the direction with a Matrix3x3f and change the length separately.
 * Where a length or angle is too small to give a rotation axis, they fall back to straight-line
 * movement or interpolation.
 */
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

void OrthonormalizeNormalTangent(Vector3f& normal, Vector3f& tangent)
{
    float n = Magnitude(normal);
    normal = n > 1e-5f ? normal / n : Vector3f(1.0f, 0.0f, 0.0f);
    // Removes the part of the tangent along the normal, which must already be unit length here. A
    // tangent parallel to the normal leaves almost nothing, hence the fallback below.
    tangent -= normal * Dot(normal, tangent);
    float t = Magnitude(tangent);
    tangent = t < 1e-5f ? AnyPerpendicularUnit(normal) : tangent / t;
}

Vector3f AnyPerpendicularUnit(const Vector3f& n)
{
    // Picks the larger pair of components to keep the divisor away from zero: for a unit n with
    // |z| up to 0.7071, x² + y² is at least 0.5.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f StepTowardsPoint(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    Vector3f delta = target - current;
    float sqrDistance = SqrMagnitude(delta);
    // Compares squares, so the square root is only taken when the target is out of reach.
    if (sqrDistance <= maxDelta * maxDelta)
        return target;
    float distance = std::sqrt(sqrDistance);
    if (distance <= 1e-5f)
        return current;
    return current + delta / distance * maxDelta;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength < 1e-5f || targetLength < 1e-5f)
        return StepTowardsPoint(current, target, maxMagnitude);
    Vector3f currentDir = current / currentLength;
    Vector3f targetDir = target / targetLength;
    float dot = Dot(currentDir, targetDir);
    // Nearly parallel vectors have a cross product too short to give a reliable axis.
    if (dot > 0.99999f)
        return StepTowardsPoint(current, target, maxMagnitude);

    Vector3f axis;
    float angle;
    if (dot < -0.99999f)
    {
        // Opposite directions have no unique plane of rotation, so an arbitrary perpendicular axis
        // is used.
        axis = AnyPerpendicularUnit(currentDir);
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(currentDir, targetDir));
        // Capped at the angle between the two, so the turn does not overshoot the target.
        angle = std::min(std::acos(dot), maxRadians);
    }
    Matrix3x3f rotation;
    rotation.SetRotationAboutAxis(axis, angle);
    Vector3f rotated = rotation.MultiplyVector3(currentDir);

    float delta = targetLength - currentLength;
    // Length moves toward the target without passing it: from 2 to 5 with maxMagnitude 1 gives 3.
    float length = delta > 0.0f ? currentLength + std::min(maxMagnitude, delta)
                                : currentLength - std::min(maxMagnitude, -delta);
    return rotated * length;
}

Vector3f SlerpDirection(const Vector3f& a, const Vector3f& b, float t)
{
    float aLength = Magnitude(a);
    float bLength = Magnitude(b);
    if (aLength < 1e-5f || bLength < 1e-5f)
        return a * (1.0f - t) + b * t;
    float cosine = Dot(a, b) / (aLength * bLength);
    if (cosine > 0.99999f)
        return a * (1.0f - t) + b * t;

    Vector3f aDir = a / aLength;
    Matrix3x3f rotation;
    // For opposite vectors the full turn is pi about an arbitrary perpendicular axis, and t takes
    // its share of it.
    if (cosine < -0.99999f)
        rotation.SetRotationAboutAxis(AnyPerpendicularUnit(aDir), t * 3.1415927f);
    else
        rotation.SetRotationAboutAxis(Normalize(Cross(a, b)), std::acos(cosine) * t);
    // Lengths 1 and 3 at t = 0.5 give a result of length 2.
    return rotation.MultiplyVector3(aDir) * ((1.0f - t) * aLength + t * bLength);
}
