/*
 * Copies, measures and blends points held as three consecutive floats.
 */
#pragma once
// Three-float point helpers of the queries.
#include <cmath>

namespace nav
{
inline void VCopy(float* d, const float* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}
inline float VDistSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float VDist(const float* a, const float* b) { return std::sqrt(VDistSqr(a, b)); }
// Leaves out y: from (0, 5, 0) to (3, 0, 4) gives 25.
inline float VDistSqr2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
// t is not clamped, so values outside 0..1 extrapolate; d may be the same array as a or b.
inline void VLerp(float* d, const float* a, const float* b, float t)
{
    d[0] = a[0] + (b[0] - a[0]) * t;
    d[1] = a[1] + (b[1] - a[1]) * t;
    d[2] = a[2] + (b[2] - a[2]) * t;
}
} // namespace nav
