/*
 * Computes frustum corners, clips polygons against planes, and derives screen bounds, extruded
 * points and bounding spheres. ClipPolygonByPlane is the shared step: its callers pack the
 * surviving vertices of many polygons into fixed stack arrays, while the plane crossings collect
 * in a separate list. The extrusion runs one pass per box plane between two buffers and feeds the
 * crossings back as a new face. When an array is full, further points are dropped and the work
 * continues.
 */
#include "Runtime/Math/Frustum.h"

#include <cmath>

#include "Runtime/Math/Intersection.h"

namespace
{
const float kCubeCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    // The test below looks only at the magnitude of w. A negative w still divides and flips the
    // point's signs, so a caller that wants screen positions has to clip such points away first.
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m.MultiplyPoint3(p) / w;
}

inline void Append(ClipPointList& list, const Vector3f& p)
{
    if (list.count < list.capacity)
        list.points[list.count++] = p;
}
} // namespace

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = ProjectPoint(clipToWorld, Vector3f(kCubeCorners[i]));
}

void GetFrustumSliceCorners(const Vector3f in[8], float t0, float t1, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Copies, not references, so in and out may be the same array. With near z 1 and far z 11,
        // t0 = 0.2 and t1 = 0.5 give z 3 and 6.
        const Vector3f a = in[i], b = in[i + 4];
        out[i] = b * t0 + a * (1.0f - t0);
        out[i + 4] = b * t1 + a * (1.0f - t1);
    }
}

void GetPyramidCorners(const Matrix4x4f& m, float depth, float cotangent, Vector3f out[5])
{
    // Half the base's side: depth 10 with cotangent 2 gives 5. The cotangent must not be 0.
    const float h = depth / cotangent;
    out[0] = m.GetPosition();
    out[1] = m.MultiplyPoint3(Vector3f(-h, -h, depth));
    out[2] = m.MultiplyPoint3(Vector3f(h, -h, depth));
    out[3] = m.MultiplyPoint3(Vector3f(h, h, depth));
    out[4] = m.MultiplyPoint3(Vector3f(-h, h, depth));
}

// Walks the edges a to b, emitting the crossing first and then b if it is inside; the closing edge
// takes care of polygon[0]. Out must not overlap polygon, because input vertices are still read
// after output has been written. The square (-1,0), (1,0), (1,2), (-1,2) clipped to x >= 0 gives
// (0,0), (1,0), (1,2), (0,2), and two new points.
bool ClipPolygonByPlane(const Vector3f* polygon, int count, const Plane& plane, Vector3f* out, int& outCount,
                        int outCapacity, ClipPointList& newPoints)
{
    outCount = 0;
    if (count <= 2)
        return false;
    ClipPointList output = {out, 0, outCapacity < 255 ? outCapacity : 255};
    bool startOutside = plane.GetDistanceToPoint(polygon[0]) < 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const Vector3f& a = polygon[k];
        const Vector3f& b = polygon[k + 1 < count ? k + 1 : 0];
        const bool endOutside = plane.GetDistanceToPoint(b) < 0.0f;
        if (startOutside != endOutside)
        {
            Vector3f hit;
            if (IntersectSegmentPlane(a, b, plane, hit))
            {
                Append(output, hit);
                Append(newPoints, hit);
            }
        }
        if (!endOutside)
            Append(output, b);
        startOutside = endOutside;
    }
    outCount = output.count;
    return outCount > 0;
}

void GetClippedPolygonsScreenBounds(const Vector3f* vertices, const int* counts, int polygonCount, const Plane& plane,
                                    const Matrix4x4f& m, MinMaxAABB& ioBounds)
{
    Vector3f clipped[kMaxScreenBoundsClippedVertices];
    Vector3f newPointStorage[kMaxScreenBoundsNewPoints];
    ClipPointList newPoints = {newPointStorage, 0, kMaxScreenBoundsNewPoints};
    int clippedTotal = 0;
    if (polygonCount > kMaxScreenBoundsPolygons)
        polygonCount = kMaxScreenBoundsPolygons;

    const Vector3f* polygon = vertices;
    for (int i = 0; i < polygonCount; ++i)
    {
        int outCount = 0;
        // Each call gets only the room left in the shared array, so once it is full later polygons
        // add nothing.
        ClipPolygonByPlane(polygon, counts[i], plane, clipped + clippedTotal, outCount,
                           kMaxScreenBoundsClippedVertices - clippedTotal, newPoints);
        clippedTotal += outCount;
        // Input advances by the original count, whatever survived; a negative count must not move
        // the pointer backwards.
        polygon += counts[i] > 0 ? counts[i] : 0;
    }
    for (int i = 0; i < clippedTotal; ++i)
        ioBounds.Encapsulate(ProjectPoint(m, clipped[i]));

    // Runs even if nothing survived. The clamp only raises minima and lowers maxima, so bounds
    // that came in inverted stay inverted.
    ioBounds.m_Min.x = std::fmax(ioBounds.m_Min.x, -1.0f);
    ioBounds.m_Min.y = std::fmax(ioBounds.m_Min.y, -1.0f);
    ioBounds.m_Max.x = std::fmin(ioBounds.m_Max.x, 1.0f);
    ioBounds.m_Max.y = std::fmin(ioBounds.m_Max.y, 1.0f);
}

namespace
{
const int kExtrudeMaxPolygons = 128;
const int kExtrudeMaxVertices = 256;
const int kExtrudeMaxNewPoints = 255;

// Polygons lie back to back without start offsets, so a reader finds polygon i by adding up the
// counts before it.
struct PolygonBuffer
{
    Vector3f vertices[kExtrudeMaxVertices];
    int counts[kExtrudeMaxPolygons];
    int polygonCount = 0;
    int vertexCount = 0;

    void Clear()
    {
        polygonCount = 0;
        vertexCount = 0;
    }
    void Add(const Vector3f* points, int count)
    {
        if (count <= 0 || polygonCount >= kExtrudeMaxPolygons)
            return;
        // A polygon that does not fit is cut short, possibly to no vertices; a later clip discards
        // what has 2 or fewer.
        if (count > kExtrudeMaxVertices - vertexCount)
            count = kExtrudeMaxVertices - vertexCount;
        for (int i = 0; i < count; ++i)
            vertices[vertexCount + i] = points[i];
        counts[polygonCount++] = count;
        vertexCount += count;
    }
};

// Where q - s * direction (s >= 0) leaves the box; false when it never lies inside.
bool ExitAlongNegativeDirection(const Vector3f& q, const Vector3f& direction, const MinMaxAABB& bounds, float& outExit)
{
    const float kParallel = 1e-10f;
    const float kOpenEnd = 1e30f;
    float entry = 0.0f, exit = kOpenEnd;
    for (int axis = 2; axis >= 0; --axis)
    {
        const float m = direction[axis], o = q[axis], lo = bounds.m_Min[axis], hi = bounds.m_Max[axis];
        float axisEntry, axisExit;
        if (m < -kParallel)
        {
            axisEntry = std::fmax((o - lo) / m, 0.0f);
            if (axisEntry > kOpenEnd)
                return false;
            axisExit = std::fmin((hi - o) / -m, kOpenEnd);
        }
        else if (m > kParallel)
        {
            const float toLow = (o - lo) / m;
            if (toLow < 0.0f)
                return false;
            axisExit = std::fmin(toLow, kOpenEnd);
            axisEntry = std::fmax((hi - o) / -m, 0.0f);
        }
        else
        {
            // Movement along this axis is negligible, so q has to lie between the faces already.
            // The ends are included because clipped points sit on them.
            if (!(lo <= o && o <= hi))
                return false;
            axisEntry = 0.0f;
            axisExit = kOpenEnd;
        }
        entry = std::fmax(entry, axisEntry);
        exit = std::fmin(exit, axisExit);
        if (exit < entry)
            return false;
    }
    outExit = exit;
    return true;
}
} // namespace

void ClipFrustumToBoundsAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& bounds,
                                   dynamic_array<Vector3f>& out)
{
    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    // Normals point into the box, which makes the distance non-negative inside, the side the
    // clipper keeps.
    const Plane planes[6] = {Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
                             Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};
    // Each corner belongs to three faces, so the output repeats points: a frustum wholly inside
    // the box leaves 24 vertices.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    PolygonBuffer buffers[2];
    for (const int* face : kFaces)
    {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        buffers[0].Add(quad, 4);
    }

    int current = 0;
    for (int p = 0; p < 6; ++p)
    {
        const PolygonBuffer& from = buffers[current];
        PolygonBuffer& to = buffers[current ^ 1];
        to.Clear();
        Vector3f newPointStorage[kExtrudeMaxNewPoints];
        ClipPointList newPoints = {newPointStorage, 0, kExtrudeMaxNewPoints};
        const Vector3f* polygon = from.vertices;
        for (int i = 0; i < from.polygonCount; ++i)
        {
            // Must hold 255 points: the capacity passed below can be 256, but the clipper caps it
            // at 255.
            Vector3f clipped[255];
            int clippedCount = 0;
            if (to.polygonCount < kExtrudeMaxPolygons &&
                ClipPolygonByPlane(polygon, from.counts[i], planes[p], clipped, clippedCount,
                                   kExtrudeMaxVertices - to.vertexCount, newPoints))
                to.Add(clipped, clippedCount);
            polygon += from.counts[i];
        }
        // The cut face closes the volume for the remaining planes.
        if (p < 5 && newPoints.count > 0)
            to.Add(newPoints.points, newPoints.count);
        current ^= 1;
    }

    const PolygonBuffer& result = buffers[current];
    if (result.polygonCount == 0)
        return;
    // Room for the worst case, in which every vertex also gets an exit point.
    out.reserve(out.size() + 2 * result.vertexCount);
    for (int i = 0; i < result.vertexCount; ++i)
    {
        const Vector3f& q = result.vertices[i];
        out.push_back(q);
        float exit;
        if (ExitAlongNegativeDirection(q, direction, bounds, exit))
            out.push_back(q - direction * exit);
    }
}

void GetFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    // Corners 5 and 7 are a diagonal of the far face, 0 and 3 an edge of the near face. The other
    // four corners are not tested, so the result relies on the frustum being symmetric about its
    // axis.
    const Vector3f p[4] = {corners[0], corners[3], corners[5], corners[7]};

    // First candidate: the far diagonal as diameter. Near corners (±1, ±1, 1) and far corners
    // (±10, ±10, 10) give centre (0, 0, 10) and squared radius 200; the near corners are at 83, so
    // it is accepted.
    Vector3f c = (p[2] + p[3]) * 0.5f;
    float r2 = SqrMagnitude(p[2] - c);
    if (SqrMagnitude(p[0] - c) <= r2 && SqrMagnitude(p[1] - c) <= r2)
    {
        outCenter = c;
        outRadius = std::sqrt(r2);
        return;
    }
    c = (p[0] + p[1]) * 0.5f;
    r2 = SqrMagnitude(p[0] - c);
    if (SqrMagnitude(p[2] - c) <= r2 && SqrMagnitude(p[3] - c) <= r2)
    {
        outCenter = c;
        outRadius = std::sqrt(r2);
        return;
    }

    // The sphere through the four points, by Cramer's rule on x^2 + y^2 + z^2 + Dx x + ... = 0.
    Matrix4x4f a, dx, dy, dz, cm;
    for (int i = 0; i < 4; ++i)
    {
        const float x = p[i].x, y = p[i].y, z = p[i].z, s = SqrMagnitude(p[i]);
        a.SetRow(i, Vector4f(x, y, z, 1.0f));
        dx.SetRow(i, Vector4f(s, y, z, 1.0f));
        dy.SetRow(i, Vector4f(x, s, z, 1.0f));
        dz.SetRow(i, Vector4f(x, y, s, 1.0f));
        cm.SetRow(i, Vector4f(s, x, y, z));
    }
    const float detA = a.Determinant();
    if (detA != 0.0f)
    {
        // The centre is the three determinants over 2 * detA, and the squared radius is the
        // centre's squared length minus cm's determinant over detA.
        outCenter = Vector3f(dx.Determinant(), dy.Determinant(), dz.Determinant()) * (0.5f / detA);
        outRadius = std::sqrt(SqrMagnitude(outCenter) - cm.Determinant() / detA);
        // A determinant close to 0 can overflow the quotients or put a negative number under the
        // root; the resulting infinity or NaN falls through to the mean-based sphere.
        if (std::isfinite(outCenter.x) && std::isfinite(outCenter.y) && std::isfinite(outCenter.z) &&
            std::isfinite(outRadius))
            return;
    }
    // Coplanar points (a flattened frustum) have no circumsphere: enclose them around their mean.
    outCenter = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    float largest = 0.0f;
    for (const Vector3f& q : p)
        largest = std::fmax(largest, SqrMagnitude(q - outCenter));
    outRadius = std::sqrt(largest);
}
