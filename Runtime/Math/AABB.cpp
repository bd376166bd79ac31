/*
 * Turns boxes into corners, moves them through matrices or poses, and tests them for overlap,
 * containment and distance. A move takes one of two routes: the centre is transformed and the
 * extent goes through AbsMultiply, or eight corners are transformed and enclosed again by a
 * MinMaxAABB. The overlap and containment tests go axis by axis and leave at the first axis that
 * fails.
 */
#include "Runtime/Math/AABB.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

const AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

void GetAABBCorners(const AABB& box, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        // Corner 5 is binary 101, so it takes +x, -y and +z.
        out[i] = Vector3f(i & 1 ? c.x + e.x : c.x - e.x, i & 2 ? c.y + e.y : c.y - e.y, i & 4 ? c.z + e.z : c.z - e.z);
    }
}

// The corners walk around each face, so indices do not match GetAABBCorners: corner 2 is (hi, hi,
// lo) here but (lo, hi, lo) there.
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8])
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    out[0] = Vector3f(lo.x, lo.y, lo.z);
    out[1] = Vector3f(hi.x, lo.y, lo.z);
    out[2] = Vector3f(hi.x, hi.y, lo.z);
    out[3] = Vector3f(lo.x, hi.y, lo.z);
    out[4] = Vector3f(lo.x, lo.y, hi.z);
    out[5] = Vector3f(hi.x, lo.y, hi.z);
    out[6] = Vector3f(hi.x, hi.y, hi.z);
    out[7] = Vector3f(lo.x, hi.y, hi.z);
}

namespace
{
// Gives the half size along each new axis as the sum of absolute contributions, because signed
// ones could cancel and shrink the box. An extent of (1, 1, 0) turned 45 degrees about z gets
// 0.707 + 0.707 = 1.414 in x.
Vector3f AbsMultiply(const Matrix3x3f& r, const Vector3f& v)
{
    Vector3f out;
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(r.Get(row, 0)) * v.x + std::fabs(r.Get(row, 1)) * v.y + std::fabs(r.Get(row, 2)) * v.z;
    return out;
}
} // namespace

AABB TransformAABBByMatrix(const AABB& box, const Matrix4x4f& m)
{
    AABB out;
    out.m_Center = m.MultiplyPoint3(box.m_Center);
    out.m_Extent = AbsMultiply(Matrix3x3f(m), box.m_Extent);
    return out;
}

AABB TransformAABBExact(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& c : corners)
        bounds.Encapsulate(m.MultiplyPoint3(c));
    return AABB(bounds);
}

MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    MinMaxAABB out;
    for (const Vector3f& c : corners)
        out.Encapsulate(m.MultiplyPoint3(c));
    return out;
}

AABB TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(r.MultiplyVector3(box.m_Center) + position, AbsMultiply(r, box.m_Extent));
}

AABB InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    // Undoes the pose in reverse order: the position is subtracted first, then the conjugate turns
    // the result back. The conjugate is the inverse only for a unit quaternion.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), AbsMultiply(r, box.m_Extent));
}

bool AABBsOverlap(const AABB& a, const AABB& b)
{
    // The negated comparison makes a NaN on any axis count as no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool AABBsOverlapStrict(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool MinMaxAABBsOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Equal faces count as overlapping. The comparisons look for a gap, so a NaN bound does not
    // separate the boxes here, unlike in AABBsOverlap.
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    return true;
}

bool IntersectMinMaxAABBs(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    // Touching boxes pass this test and give a flat result, with min equal to max on the shared
    // axis.
    if (!MinMaxAABBsOverlap(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        out.m_Min[i] = std::fmax(a.m_Min[i], b.m_Min[i]);
        out.m_Max[i] = std::fmin(a.m_Max[i], b.m_Max[i]);
    }
    return true;
}

bool AABBInsideAABB(const AABB& inner, const AABB& outer)
{
    // Shared faces are allowed, so a box lies inside itself.
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (!(innerMin[i] >= outerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    return true;
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    // Only the part beyond the half extent counts on each axis. With centre 0 and extent 1, the
    // point (3, 0.5, -2) gives 4 + 0 + 1 = 5.
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = p[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        if (d < -e)
            sum += (d + e) * (d + e);
        else if (d > e)
            sum += (d - e) * (d - e);
    }
    return sum;
}

void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    outSqrDistance = SqrDistancePointAABB(p, box);
    // The sum is exactly 0 when no axis overshoots. Copying p avoids the rounding of subtracting
    // the centre and adding it back.
    if (outSqrDistance == 0.0f)
    {
        outPoint = p;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        const float d = p[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        // Clamps the offset to the half extent per axis: (3, 0.5, -2) against a unit extent at the
        // origin becomes (1, 0.5, -1).
        outPoint[i] = box.m_Center[i] + (d < -e ? -e : (d > e ? e : d));
    }
}
