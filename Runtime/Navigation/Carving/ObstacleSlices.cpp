/*
 * Cuts a box or capsule down to the part between two heights and tests an agent's circle against
 * it in the xz plane, where z sits in the y member of a Vector2f. A box goes from corners to
 * outline points to a clockwise hull, which is then either pushed outward as edges or tested for
 * penetration. A capsule is reduced to a circle or a thick segment, and the distance to that
 * decides. A failed penetration test leaves depth at 0.
 */
#include "Runtime/Navigation/Carving/ObstacleSlices.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Intersection.h"
#include "Runtime/Navigation/Carving/CarveHull.h"

namespace nav
{
namespace
{
// Each edge joins two corners whose indices differ in a single bit, such as 1 and 3 or 2 and 6, so
// the table depends on the corner order.
const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

Vector2f XZ(const Vector3f& p)
{
    return Vector2f(p.x, p.z);
}

float Clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

int BoxSliceHull(BoxSliceHullPoints& hull, const Vector3f* corners, float yMin, float yMax)
{
    BoxSliceOutlinePoints outline;
    BoxSliceOutline(outline, corners, 8, yMin, yMax);
    // One entry more than the outline, as building the hull needs a spare.
    hull.resize(outline.size() + 1);
    const int n = ConvexHull2D(hull.data(), outline.data(), outline.size());
    hull.resize(n);
    return n;
}
} // namespace

void BoxSliceOutline(BoxSliceOutlinePoints& out, const Vector3f* corners, int cornerCount, float yMin, float yMax)
{
    out.clear();
    if (cornerCount != 8)
        return;
    for (int i = 0; i < 8; i++)
        if (yMin < corners[i].y && corners[i].y < yMax)
            out.push_back(XZ(corners[i]));
    for (const int* edge : kBoxEdges)
    {
        Vector3f p0 = corners[edge[0]], p1 = corners[edge[1]];
        if (p1.y < p0.y)
            std::swap(p0, p1);
        // The strict tests rule out level edges, so the division is never by zero. An edge from y
        // 0 to 4 with yMax 3 gives s = 0.75. One edge can cross both levels and add two points.
        if (p0.y < yMax && yMax < p1.y)
        {
            const float s = (yMax - p0.y) / (p1.y - p0.y);
            out.push_back(XZ(p1 * s + p0 * (1.0f - s)));
        }
        if (p0.y < yMin && yMin < p1.y)
        {
            const float s = (yMin - p0.y) / (p1.y - p0.y);
            out.push_back(XZ(p1 * s + p0 * (1.0f - s)));
        }
    }
}

int BoxSliceEdges(float (*segments)[4], Vector2f* points, const Vector3f* corners, float yMin, float yMax,
                  float radius)
{
    BoxSliceHullPoints hull;
    // More than 12 hull points cannot come from a box; the cap keeps the caller's arrays safe.
    const int n = std::min(BoxSliceHull(hull, corners, yMin, yMax), kMaxBoxSlicePoints);
    if (n <= 2)
        return 0;
    for (int k = 0; k < n; k++)
    {
        const Vector2f& a = hull[k];
        const Vector2f& b = hull[(k + 1) % n];
        const Vector2f d = b - a;
        const float l = Magnitude(d);
        // The left-hand normal points outward because the hull runs clockwise: the edge (0,0) to
        // (0,2) with radius 0.5 moves to x = -0.5. An edge too short to give a direction stays in
        // place.
        const Vector2f o = l > 1e-5f ? Vector2f(-d.y / l, d.x / l) * radius : Vector2f();
        segments[k][0] = a.x + o.x;
        segments[k][1] = a.y + o.y;
        segments[k][2] = b.x + o.x;
        segments[k][3] = b.y + o.y;
        points[k] = a;
    }
    return n;
}

bool BoxSlicePenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius,
                         float yMin, float yMax)
{
    BoxSliceHullPoints hull;
    if (BoxSliceHull(hull, corners, yMin, yMax) > 2)
        return ConvexPolygonPenetration2D(depth, hull.data(), hull.size(), XZ(position), radius);
    depth = 0.0f;
    return false;
}

// Picks the edge whose wedge, seen from the mean of the corners, holds the point, and measures to
// that edge alone. The clockwise winding matters to both the wedge test and the inside test.
bool ConvexPolygonPenetration2D(float& depth, const Vector2f* polygon, int count, const Vector2f& point,
                                float radius)
{
    depth = 0.0f;
    if (count <= 0)
        return false;
    Vector2f m;
    for (int i = 0; i < count; i++)
        m += polygon[i];
    m *= 1.0f / float(count);
    const Vector2f q = point - m;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector2f& a = polygon[j];
        const Vector2f& b = polygon[i];
        if (!(Cross2D(a - m, q) <= 0.0f && Cross2D(b - m, q) >= 0.0f))
            continue;
        const float s = SqrMagnitude(point - ClosestPointOnSegment2D(point, a, b));
        // Inside, the circle must travel to the edge and then its own radius. In a square from 0
        // to 2, the point (0.5, 1) with radius 0.5 gives 0.5 + 0.5 = 1.
        if (Cross2D(b - a, point - a) < 0.0f)
        {
            depth = std::sqrt(s) + radius;
            return true;
        }
        // A circle that only touches does not count. At (-0.3, 1) the same circle gives 0.5 - 0.3
        // = 0.2.
        if (s >= radius * radius)
            return false;
        depth = radius - std::sqrt(s);
        return true;
    }
    return false;
}

int CapsuleSlice2D(Vector2f* points, float& radius, const Vector3f& centre, const Vector3f& extents,
                   const Vector3f& yAxis, float yMin, float yMax)
{
    float r, g;
    GetCapsuleRadiusAndHalfSegment(extents, r, g);
    const float d = std::fabs(yAxis.y);
    Vector3f Y = yAxis;
    if (Y.y < 0.0f)
    {
        Y.x = -Y.x;
        Y.z = -Y.z;
    }
    // L and U are the lower and upper ends of the core segment, whichever way the axis points.
    const Vector3f L(centre.x - g * Y.x, centre.y - g * d, centre.z - g * Y.z);
    const Vector3f U(centre.x + g * Y.x, centre.y + g * d, centre.z + g * Y.z);
    const float H = U.y - L.y;
    const float v = r * (1.0f - d);
    // A level segment has H = 0: t / H would be infinite, which clamps to the nearer end.
    auto along = [&](float t) {
        if (H > 0.0f)
            return XZ(L + (U - L) * Clamp01(t / H));
        return XZ(t > 0.0f ? U : L);
    };

    if (yMax < L.y)
    {
        const float m = L.y - yMax;
        // Also keeps the square root below from going negative. With r = 0.5 and m = 0.3 the cut
        // circle has radius 0.4.
        if (r < m)
            return 0;
        points[0] = XZ(L);
        radius = std::sqrt(r * r - m * m);
        if (d > 0.99f)
            return 1;
        points[1] = r > U.y - yMax ? XZ(U) : along(v + m);
        return 2;
    }
    // A leaning capsule reaches into the span from further along its axis, so v widens both ends.
    // With r = 0.5, d = 0.6, L.y = 1, U.y = 3 and a span of 1.5 to 2, v is 0.2 and the ends lie at
    // 0.15 and 0.6 of the segment.
    const Vector2f top = yMax < U.y ? along(v + yMax - L.y) : XZ(U);
    const Vector2f bottom = yMin > L.y ? along(yMin - L.y - v) : XZ(L);
    if (yMin <= U.y)
    {
        points[0] = bottom;
        points[1] = top;
        radius = r;
        return 2;
    }
    // The span lies wholly above the segment, so the radius shrinks to that of the upper cap's cut
    // at yMin.
    const float m = yMin - U.y;
    if (r < m)
        return 0;
    points[0] = XZ(U);
    radius = std::sqrt(r * r - m * m);
    // Nearly upright, both ends share almost the same x and z, so a circle is enough.
    if (d > 0.99f)
        return 1;
    points[1] = r > yMin - L.y ? XZ(L) : along(yMin - L.y - v);
    return 2;
}

bool CapsulePenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& yAxis,
                        const Vector3f& position, float radius, float yMin, float yMax)
{
    depth = 0.0f;
    Vector2f points[2];
    float sliceRadius = 0.0f;
    const int n = CapsuleSlice2D(points, sliceRadius, centre, extents, yAxis, yMin, yMax);
    if (n == 0)
        return false;
    const Vector2f p = XZ(position);
    const float s = n == 1 ? SqrMagnitude(p - points[0])
                           : SqrMagnitude(p - ClosestPointOnSegment2D(p, points[0], points[1]));
    // Gap between the two outlines: a distance of 0.7 with radii 0.5 and 0.4 gives -0.2, a depth
    // of 0.2. Exact contact counts as a hit with depth 0, unlike in the polygon test.
    const float e = std::sqrt(s) - sliceRadius - radius;
    if (e > 0.0f)
        return false;
    depth = -e;
    return true;
}
} // namespace nav
