/*
 * Turns an obstacle's box or capsule into the planes that cut it out of a tile. The shape builders
 * reduce their shape to points and hand them to BuildCarveHull, which flattens them to x and z,
 * takes the clockwise hull, simplifies it, pushes its corners out by the agent radius and makes
 * one upright plane per grown edge. Planes below and above close the volume. Which side counts as
 * outside rests on the clockwise order, so the hull's winding and Perp have to change together.
 */
#include "Runtime/Navigation/Carving/CarveHull.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Intersection.h"

namespace nav
{
namespace
{
// A quarter turn counterclockwise, which is the outward side of an edge in a clockwise outline:
// the edge direction (0, 1) on the left side gives (-1, 0).
Vector2f Perp(const Vector2f& v)
{
    return Vector2f(-v.y, v.x);
}

Vector2f UnitOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector2f();
}

} // namespace

// Sweeps the sorted points twice, first along the upper side and then back along the lower one,
// popping points that do not make a right turn. The corners of a unit square come out as (0, 0),
// (0, 1), (1, 1), (1, 0).
int ConvexHull2D(Vector2f* out, Vector2f* points, int count)
{
    if (count <= 0)
        return 0;
    std::sort(points, points + count, CompareVector2XY);
    int n = 0;
    for (int i = 0; i < count; i++)
    {
        while (n >= 2 && Cross2D(out[n - 1] - out[n - 2], points[i] - out[n - 2]) >= 0.0f)
            n--;
        out[n++] = points[i];
    }
    const int lower = n;
    // Starts at count - 2 because the last sorted point already ends the first sweep; n > lower
    // keeps that sweep's points from being popped.
    for (int i = count - 2; i >= 0; i--)
    {
        while (n > lower && Cross2D(out[n - 1] - out[n - 2], points[i] - out[n - 2]) >= 0.0f)
            n--;
        out[n++] = points[i];
    }
    // The second sweep ends on the first point again, so that repeat is not counted. A single
    // point therefore answers 0.
    return n - 1;
}

void ConvexHull2D(dynamic_array<Vector2f>& out, dynamic_array<Vector2f>& points)
{
    out.resize_uninitialized(points.size() + 1);
    out.resize_uninitialized(size_t(ConvexHull2D(out.data(), points.data(), int(points.size()))));
}

int SimplifyPolygon2D(Vector2f* polygon, int count, float tolerance)
{
    const float toleranceSqr = tolerance * tolerance;
    int i = 0;
    while (i < count && count > 2)
    {
        const Vector2f& prev = polygon[(i + count - 1) % count];
        const Vector2f& next = polygon[(i + 1) % count];
        if (SqrMagnitude(polygon[i] - ClosestPointOnSegment2D(polygon[i], prev, next)) < toleranceSqr)
        {
            // i stays put, so the vertex moved into this slot is tested next, against its new
            // neighbours.
            std::copy(polygon + i + 1, polygon + count, polygon + i);
            count--;
        }
        else
            i++;
    }
    return count;
}

void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance)
{
    polygon.resize_uninitialized(size_t(SimplifyPolygon2D(polygon.data(), int(polygon.size()), tolerance)));
}

void GetCapsuleRadiusAndHalfSegment(const Vector3f& extents, float& radius, float& halfSegment)
{
    radius = std::max(extents.x, extents.z);
    halfSegment = std::max(extents.y - radius, 0.0f);
}

bool BuildCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c, const Vector3f* points,
                    int count, float walkableHeight, float walkableRadius)
{
    planes.clear();
    dynamic_array<Vector2f> projected(kMemTempAlloc);
    projected.reserve(size_t(count));
    for (int i = 0; i < count; i++)
        projected.push_back(Vector2f(points[i].x, points[i].z));
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    ConvexHull2D(outline, projected);
    SimplifyPolygon2D(outline, walkableRadius * 0.1f);
    // Two points would grow into a sliver around a shape too thin to block an agent.
    const int n = int(outline.size());
    if (n < 3)
        return false;

    const float r = walkableRadius;
    dynamic_array<Vector2f> grown(kMemTempAlloc);
    grown.reserve(size_t(2 * n));
    for (int i = 0; i < n; i++)
    {
        const Vector2f& p = outline[(i + n - 1) % n];
        const Vector2f& q = outline[i];
        const Vector2f& s = outline[(i + 1) % n];
        const Vector2f u1 = UnitOrZero(q - p);
        const Vector2f u2 = UnitOrZero(s - q);
        // Cosine of the turn at q. Below zero the outline turns by more than 90 degrees and the
        // corner yields two points, hence the room for 2 * n.
        const float k = Dot(u1, u2);
        if (k < -1e-4f)
        {
            // A sharp turn: a miter would reach far out, so the corner is cut square.
            const float e = 0.75f * std::fabs(k) + 0.25f;
            grown.push_back(q + r * (e * u1 + Perp(u1)));
            grown.push_back(q + r * (e * u1 + Perp(u2)));
        }
        else
        {
            // Dividing the mean of the two outward normals by its squared length moves both edges
            // out by r. At a right angle (0, 1) and (1, 0) average to (0.5, 0.5), squared length
            // 0.5, which gives (1, 1).
            Vector2f m = (Perp(u1) + Perp(u2)) * 0.5f;
            const float lengthSqr = SqrMagnitude(m);
            if (lengthSqr > 0.0f)
                m /= lengthSqr;
            grown.push_back(q + r * m);
        }
    }
    const int g = int(grown.size());
    if (g < 3)
        return false;

    planes.reserve(size_t(g + 4));
    for (int i = 0; i < g; i++)
    {
        const Vector2f& a = grown[i];
        const Vector2f d = grown[(i + 1) % g] - a;
        const float l = Magnitude(d);
        // A grown edge too short to have a direction gets a zero normal and zero distance, which
        // every point satisfies, so it cuts nothing.
        const Vector3f normal = l > 1e-5f ? Vector3f(-d.y / l, 0.0f, d.x / l) : Vector3f(0, 0, 0);
        planes.push_back(Plane(normal, -(normal.x * a.x + normal.z * a.y)));
    }

    const Vector3f& e = shape.extents;
    // Each axis is multiplied by its own y, so no term points downward whichever way the axis
    // runs. An upright box ends up with u = (0, 1, 0).
    const Vector3f v = shape.xAxis * (shape.xAxis.y * std::max(e.y, e.z)) +
                       shape.yAxis * (shape.yAxis.y * std::max(e.x, e.z)) +
                       shape.zAxis * (shape.zAxis.y * std::max(e.x, e.y));
    Vector3f u = v;
    const float length = Magnitude(v);
    if (length > 1e-5f)
        u = v / length;
    if (SqrMagnitude(u) <= 1e-10f)
        u = Vector3f(0, 1, 0);

    float lo = Dot(u, points[0]), hi = lo;
    for (int i = 1; i < count; i++)
    {
        const float along = Dot(u, points[i]);
        lo = std::min(lo, along);
        hi = std::max(hi, along);
    }
    // Inside means u.p >= lo - walkableHeight and u.p <= hi: with lo -1, hi 1 and height 2 the
    // span is -3 to 1.
    planes.push_back(Plane(-u, lo - walkableHeight));
    planes.push_back(Plane(u, -hi));
    // Tilted shapes: the slanted planes alone would reach below and above the shape's bounds.
    if (std::fabs(u.y) <= 0.9848077f)
    {
        planes.push_back(Plane(Vector3f(0, -1, 0), shape.bounds.m_Min.y - c.y - walkableHeight));
        planes.push_back(Plane(Vector3f(0, 1, 0), -(shape.bounds.m_Max.y - c.y)));
    }
    return true;
}

bool BuildBoxCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c, float walkableHeight,
                       float walkableRadius)
{
    const Vector3f a = shape.centre - c;
    const Vector3f& e = shape.extents;
    Vector3f points[8];
    // Bits 0, 1 and 2 of i pick the sign along x, y and z: i = 5 is +x, -y, +z.
    for (int i = 0; i < 8; i++)
        points[i] = a + shape.xAxis * ((i & 1) ? e.x : -e.x) + shape.yAxis * ((i & 2) ? e.y : -e.y) +
                    shape.zAxis * ((i & 4) ? e.z : -e.z);
    return BuildCarveHull(planes, shape, c, points, 8, walkableHeight, walkableRadius);
}

bool BuildCapsuleCarveHull(CarvePlanes& planes, const CarveShape& shape, const Vector3f& c,
                           float walkableHeight, float walkableRadius)
{
    float r, g;
    GetCapsuleRadiusAndHalfSegment(shape.extents, r, g);
    // An octagon through R encloses the circle of radius r.
    const float outer = r * 1.0823922f;
    const float inner = r * 0.70710677f * 1.0823922f;
    const Vector3f a = shape.centre - c;
    const Vector3f& Y = shape.yAxis;
    // Eight directions with four points each, plus two poles. With r and g both 0.5, outer is
    // about 0.541, inner 0.383, and the poles sit 1.041 from the centre.
    Vector3f points[34];
    int n = 0;
    for (int i = 0; i < 8; i++)
    {
        const float theta = float(i) * 0.125f * 2.0f * 3.14159265358979f;
        const Vector3f w = shape.xAxis * std::cos(theta) + shape.zAxis * std::sin(theta);
        points[n++] = a + outer * w - g * Y;
        points[n++] = a + outer * w + g * Y;
        points[n++] = a + inner * w - (inner + g) * Y;
        points[n++] = a + inner * w + (inner + g) * Y;
    }
    points[n++] = a - (outer + g) * Y;
    points[n++] = a + (outer + g) * Y;
    return BuildCarveHull(planes, shape, c, points, n, walkableHeight, walkableRadius);
}
} // namespace nav
