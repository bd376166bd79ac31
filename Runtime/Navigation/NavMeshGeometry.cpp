/*
 * Answers geometric questions with plain float arithmetic: closest points, distances, clipping,
 * containment, heights and overlap. Each function works from its arguments alone and returns a
 * value or fills the caller's buffers, so no state is kept and no order of calls matters. Clipping
 * and the convex containment test need the same winding, the one that makes an edge's cross term
 * non-negative inside, while the even-odd and overlap tests accept either winding.
 */
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cmath>

namespace nav
{
namespace
{
inline void Sub(float* d, const float* a, const float* b)
{
    d[0] = a[0] - b[0];
    d[1] = a[1] - b[1];
    d[2] = a[2] - b[2];
}
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Dot2D(const float* a, const float* b) { return a[0] * b[0] + a[2] * b[2]; }
inline void Copy(float* d, const float* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}
inline void MulAdd(float* d, const float* a, const float* v, float s)
{
    d[0] = a[0] + v[0] * s;
    d[1] = a[1] + v[1] * s;
    d[2] = a[2] + v[2] * s;
}
} // namespace

// Sorts p into one of seven regions (three corners, three edges, the face) by the signs of dot
// products. Corners are ruled out first, which the edge tests rely on. The work is in full 3D, so
// p need not lie in the triangle's plane.
void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3];
    Sub(ab, b, a);
    Sub(ac, c, a);
    Sub(ap, p, a);
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return Copy(closest, a);

    float bp[3];
    Sub(bp, p, b);
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return Copy(closest, b);

    float cp[3];
    Sub(cp, p, c);
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return Copy(closest, c);

    // vc, vb and va are the unscaled barycentric weights of c, b and a. A weight of zero or less
    // puts p on or beyond the opposite edge, here ab. With d1 = 1 and d3 = -3 the result lies 1 /
    // 4 of the way from a to b.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return MulAdd(closest, a, ab, d1 / (d1 - d3));

    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return MulAdd(closest, a, ac, d2 / (d2 - d6));

    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        float bc[3];
        Sub(bc, c, b);
        return MulAdd(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }

    // Face region: dividing by the sum makes the weights add up to 1, and starting from a leaves
    // its weight implicit.
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom, w = vc * denom;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}

bool IntersectSegmentPolygon2D(const float* p0, const float* p1, const float* verts, int n, float& tmin,
                               float& tmax, int& segMin, int& segMax)
{
    tmin = 0;
    tmax = 1;
    segMin = -1;
    segMax = -1;
    float dir[3];
    Sub(dir, p1, p0);
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        float edge[3], diff[3];
        Sub(edge, &verts[i * 3], &verts[j * 3]);
        Sub(diff, p0, &verts[j * 3]);
        const float num = edge[2] * diff[0] - edge[0] * diff[2];
        const float den = dir[2] * edge[0] - dir[0] * edge[2];
        // A parallel edge never bounds t: either the whole segment is outside it, or the edge can
        // be ignored.
        if (std::fabs(den) < 1e-8f)
        {
            if (num < 0)
                return false;
            continue;
        }
        // A negative den means the segment crosses this edge inwards. For the square (0,0), (0,2),
        // (2,2), (2,0) in xz and a segment from (-1,1) to (3,1), edge 0 gives -2 / -8 = 0.25 as
        // tmin and edge 2 gives 6 / 8 = 0.75 as tmax.
        const float t = num / den;
        if (den < 0)
        {
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            segMax = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

float DistancePointSegmentSqr2D(const float* pt, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0], pqz = q[2] - p[2];
    float dx = pt[0] - p[0], dz = pt[2] - p[2];
    const float d = pqx * pqx + pqz * pqz;
    // Still scaled by the squared length d. A segment of zero length gives 0 here, so the distance
    // is measured to p.
    t = pqx * dx + pqz * dz;
    // Clamped before dividing: the same t, and most edges of a search end at a corner.
    if (d > 0)
    {
        if (t <= 0)
            t = 0;
        else if (t >= d)
            t = 1;
        else
            t /= d;
    }
    else if (t < 0)
        t = 0;
    else if (t > 1)
        t = 1;
    dx = p[0] + t * pqx - pt[0];
    dz = p[2] + t * pqz - pt[2];
    return dx * dx + dz * dz;
}

float DistancePointSegmentSqr(const float* pt, const float* p, const float* q, float& t)
{
    float pq[3], d[3];
    Sub(pq, q, p);
    Sub(d, pt, p);
    const float len = Dot(pq, pq);
    if (len == 0)
    {
        t = 0;
        return Dot(d, d);
    }
    t = Dot(pq, d) / len;
    if (t < 0)
        t = 0;
    else if (t > 1)
        t = 1;
    float c[3];
    MulAdd(c, p, pq, t);
    Sub(d, c, pt);
    return Dot(d, d);
}

// Solves for the weights u along ac and v along ab in xz, then applies them to the heights. When
// den is zero the weights become infinite or NaN and fail the range test, so h stays unwritten.
bool HeightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    float ac[3], ab[3], ap[3];
    Sub(ac, c, a);
    Sub(ab, b, a);
    Sub(ap, p, a);
    const float dot00 = Dot2D(ac, ac), dot01 = Dot2D(ac, ab), dot02 = Dot2D(ac, ap);
    const float dot11 = Dot2D(ab, ab), dot12 = Dot2D(ab, ap);
    const float den = dot00 * dot11 - dot01 * dot01;
    const float u = (dot11 * dot02 - dot01 * dot12) / den;
    const float v = (dot00 * dot12 - dot01 * dot02) / den;
    const float eps = 1e-4f;
    if (u >= -eps && v >= -eps && (u + v) <= 1 + eps)
    {
        h = a[1] + ac[1] * u + ab[1] * v;
        return true;
    }
    return false;
}

bool PointInConvexPolygon2D(const float* pt, const float* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* prev = &verts[j * 3];
        const float* cur = &verts[i * 3];
        // The strict comparison lets points exactly on an edge count as inside.
        if ((cur[2] - prev[2]) * (pt[0] - prev[0]) < (cur[0] - prev[0]) * (pt[2] - prev[2]))
            return false;
    }
    return true;
}

bool DistancePointPolygonEdgesSqr(const float* pt, const float* verts, int n, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Counts crossings of a ray towards +x. Comparing both ends with the same > counts a
        // shared corner once and skips edges of constant z, which keeps the divisor non-zero.
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) &&
            (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        ed[j] = DistancePointSegmentSqr2D(pt, vj, vi, et[j]);
    }
    return inside;
}

namespace
{
void ProjectPolygon(const float* axis, const float* poly, int n, float& rmin, float& rmax)
{
    rmin = rmax = axis[0] * poly[0] + axis[1] * poly[2];
    for (int i = 1; i < n; i++)
    {
        const float d = axis[0] * poly[i * 3] + axis[1] * poly[i * 3 + 2];
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

bool SeparatedOnEdgesOf(const float* edges, int ne, const float* a, int na, const float* b, int nb)
{
    const float eps = 1e-4f;
    for (int i = 0, j = ne - 1; i < ne; j = i++)
    {
        const float* vi = &edges[i * 3];
        const float* vj = &edges[j * 3];
        // The edge's normal in xz, not normalised: eps therefore corresponds to an overlap of 1e-4
        // divided by the edge length.
        const float axis[2] = {vi[2] - vj[2], -(vi[0] - vj[0])};
        float amin, amax, bmin, bmax;
        ProjectPolygon(axis, a, na, amin, amax);
        ProjectPolygon(axis, b, nb, bmin, bmax);
        if (amin + eps > bmax || amax - eps < bmin)
            return true;
    }
    return false;
}
} // namespace

// Two convex shapes are disjoint exactly when some edge normal of one of them separates their
// projections, so both edge sets have to be tried.
bool OverlapConvexPolygons2D(const float* a, int na, const float* b, int nb)
{
    return !SeparatedOnEdgesOf(a, na, a, na, b, nb) && !SeparatedOnEdgesOf(b, nb, a, na, b, nb);
}

void OrientedBoxCorners(float* corners, const float* centre, const float* extents, const float* axisX,
                        const float* axisY, const float* axisZ)
{
    for (int k = 0; k < 8; k++)
    {
        // The extents are half sizes, measured along axes that should be of unit length.
        const float sx = (k & 1) ? extents[0] : -extents[0];
        const float sy = (k & 2) ? extents[1] : -extents[1];
        const float sz = (k & 4) ? extents[2] : -extents[2];
        for (int c = 0; c < 3; c++)
            corners[k * 3 + c] = centre[c] + sx * axisX[c] + sy * axisY[c] + sz * axisZ[c];
    }
}
} // namespace nav
