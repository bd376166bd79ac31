/*
 * Adapts carve shapes to the crowd's half-extent functions, which work on plain float arrays, and
 * orders shapes by their centres and sizes.
 */
#include "Runtime/Navigation/Carving/CarveShape.h"

#include "Runtime/Navigation/Crowd/CrowdManager.h"

namespace nav
{
Vector3f GetBoxHalfExtents(const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                           const Vector3f& zAxis)
{
    const float size[3] = {extents.x, extents.y, extents.z};
    const float axes[9] = {xAxis.x, xAxis.y, xAxis.z, yAxis.x, yAxis.y, yAxis.z, zAxis.x, zAxis.y, zAxis.z};
    float out[3];
    GetBoxHalfExtents(size, axes, out);
    return Vector3f(out[0], out[1], out[2]);
}

Vector3f GetCapsuleHalfExtents(const Vector3f& extents, const Vector3f& yAxis)
{
    const float size[3] = {extents.x, extents.y, extents.z};
    // Only the long axis is filled in; the rows of the other two are zero.
    const float axes[9] = {0, 0, 0, yAxis.x, yAxis.y, yAxis.z, 0, 0, 0};
    float out[3];
    GetCapsuleHalfExtents(size, axes, out);
    return Vector3f(out[0], out[1], out[2]);
}

bool CompareCarveShapes(const CarveShape& a, const CarveShape& b)
{
    if (a.centre.x != b.centre.x)
        return a.centre.x < b.centre.x;
    if (a.centre.z != b.centre.z)
        return a.centre.z < b.centre.z;
    if (a.centre.y != b.centre.y)
        return a.centre.y < b.centre.y;
    // Squared lengths are compared: (2, 1, 2) gives 9 and comes before (1, 1, 1) with 3. At equal
    // lengths neither shape comes first.
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}
} // namespace nav
