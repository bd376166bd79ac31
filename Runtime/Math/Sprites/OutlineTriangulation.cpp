/*
 * Turns traced sprite outlines into an indexed triangle mesh. Each outline is copied, stripped of
 * points that add no shape and handed to the triangulator as one contour; the resulting vertices
 * are then merged and given 16-bit indices. PointNearSegment is the test behind the stripping.
 */
#include "Runtime/Math/Sprites/OutlineTriangulation.h"

#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Math/Triangulation.h"

bool PointNearSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    // h / len2 is the position of p's projection along the segment, with 0 at a and 1 at b. When a
    // equals b, h is 0 and the first branch is taken, so there is no division by zero.
    const float h = Dot(p - a, ab);
    const float len2 = SqrMagnitude(ab);
    float distance;
    if (h <= 0.0f)
        distance = Magnitude(p - a);
    else if (h >= len2)
        distance = Magnitude(p - b);
    else
        distance = Magnitude(p - (a + ab * (h / len2)));
    return distance <= 1e-4f;
}

void RemoveCollinearOutlinePoints(OutlinePointList& points)
{
    const size_t n = points.size();
    if (n >= 3)
    {
        // Points are only ever removed right after the current one, so one pass over the
        // original order with a write cursor does it.
        size_t write = 1; // points[0 .. write) are final; points[write - 1] is the current point
        // For (0,0), (5,0), (10,0), (10,10), the point (5,0) lies between (0,0) and (10,0) and is
        // skipped, then (10,0) is kept as the new current point. The last point has no successor
        // here, so it is copied over untested.
        size_t read = 1;
        while (read + 1 < n)
        {
            while (read + 1 < n && PointNearSegment(points[read].position, points[write - 1].position,
                                                    points[read + 1].position))
                ++read;
            if (read + 1 >= n)
                break;
            points[write++] = points[read++];
        }
        for (; read < n; ++read)
            points[write++] = points[read];
        while (points.size() > write)
            points.pop_back();
    }

    // The outline is closed, so the first and last points are tested across the seam. Each removal
    // needs three points, so an outline that had at least two keeps at least two.
    size_t count = points.size();
    if (count >= 3 && PointNearSegment(points[0].position, points[count - 1].position, points[1].position))
    {
        // Shifting keeps the order of the points, and with it the winding.
        for (size_t i = 0; i + 1 < count; ++i)
            points[i] = points[i + 1];
        points.pop_back();
        --count;
    }
    if (count >= 3 && PointNearSegment(points[count - 1].position, points[count - 2].position, points[0].position))
        points.pop_back();
}

bool TriangulateSpriteOutlines(const SpriteOutlineSet& set, dynamic_array<Vector2f>& outVertices,
                               dynamic_array<uint16_t>& outIndices, bool round)
{
    if (set.outlines.empty())
        return false;
    // From here on the outputs hold no old data, so a failed triangulation returns with both
    // empty.
    outVertices = dynamic_array<Vector2f>(outVertices.get_memory_label());
    outIndices = dynamic_array<uint16_t>(outIndices.get_memory_label());

    PolygonTriangulator triangulator;
    for (const SpriteOutline& outline : set.outlines)
    {
        // The set is const and keeps its points; stripping works on a copy.
        OutlinePointList points = outline.points;
        RemoveCollinearOutlinePoints(points);
        if (!points.empty())
            triangulator.AddContour(&points[0].position, sizeof(OutlinePoint), points.size());
    }
    if (!triangulator.Triangulate(kWindingNonZero))
        return false;

    const dynamic_array<Vector2f>& vertices = triangulator.GetVertices();
    const dynamic_array<int32_t>& indices = triangulator.GetIndices();
    outIndices.reserve(indices.size());
    for (int32_t index : indices)
    {
        const Vector2f v = vertices[index];
        size_t found = 0;
        // Linear search for the first vertex within the tolerance, so the cost grows with the
        // square of the vertex count.
        while (found < outVertices.size() &&
               !(std::fabs(v.x - outVertices[found].x) <= 1e-5f && std::fabs(v.y - outVertices[found].y) <= 1e-5f))
            ++found;
        if (found == outVertices.size())
        {
            // Checked before adding: 65536 vertices still fit, as the last one has index 65535.
            if (found >= kMaxSpriteMeshVertices)
            {
                ErrorString(FormatString("Sprite mesh needs more than %zu vertices; 16-bit indices cannot address them",
                                         kMaxSpriteMeshVertices)
                                .c_str());
                outVertices = dynamic_array<Vector2f>(outVertices.get_memory_label());
                outIndices = dynamic_array<uint16_t>(outIndices.get_memory_label());
                return false;
            }
            outVertices.push_back(v);
        }
        outIndices.push_back(uint16_t(found));
    }

    // Snapping comes after merging, so vertices that land on the same grid point stay separate and
    // the indices remain valid. Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
    if (round)
        for (Vector2f& v : outVertices)
            v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
    return true;
}
