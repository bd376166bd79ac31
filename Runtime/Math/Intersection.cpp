#include "Runtime/Math/Intersection.h"

#include <cmath>

bool IntersectSphereAABB(const Sphere& sphere, const AABB& box)
{
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, TransformType type, const Sphere& sphere)
{
    if (type & kNonUniformScaleTransform)
    {
        const Vector3f delta = sphere.center - m.MultiplyPoint3(localBox.m_Center);
        const float r2 = sphere.radius * sphere.radius;
        if (SqrMagnitude(delta) < r2)
            return true;

        Vector3f axis[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
        Vector3f unit[3];
        float length[3];
        for (int i = 0; i < 3; ++i)
        {
            length[i] = Magnitude(axis[i]);
            unit[i] = length[i] > 0.0f ? axis[i] / length[i] : axis[i];
        }
        const float skew = std::fmax(std::fabs(Dot(unit[0], unit[1])),
                                     std::fmax(std::fabs(Dot(unit[1], unit[2])), std::fabs(Dot(unit[2], unit[0]))));
        const bool skewed = skew > 1e-4f;
        float halfThickness[3];
        if (skewed)
        {
            // Separating directions of a sheared box are the face normals: the rows of the inverse.
            Matrix4x4f axes, inverse;
            axes.SetAxes(unit[0], unit[1], unit[2]);
            InvertAffineMatrix4x4(axes, inverse);
            inverse.TransposeInPlace();
            for (int i = 0; i < 3; ++i)
            {
                Vector3f column(inverse.Get(0, i), inverse.Get(1, i), inverse.Get(2, i));
                const float len = Magnitude(column);
                unit[i] = len > 1e-5f ? column / len : Vector3f(0.0f, 0.0f, 0.0f);
                halfThickness[i] = localBox.m_Extent[i] * Dot(axis[i], unit[i]);
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
                halfThickness[i] = localBox.m_Extent[i] * length[i];
        }

        float gap[3];
        for (int i = 0; i < 3; ++i)
            gap[i] = std::fmax(0.0f, std::fabs(Dot(delta, unit[i])) - std::fabs(halfThickness[i]));
        if (skewed)
            return std::fmax(gap[0], std::fmax(gap[1], gap[2])) < sphere.radius;
        return gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2] < r2;
    }

    const Vector3f axisX = m.GetAxisX();
    const float f = type != kNoScaleTransform ? 1.0f / Magnitude(axisX) : 1.0f;
    const Vector3f delta = sphere.center - m.GetPosition();
    const Vector3f localCenter = Vector3f(Dot(delta, axisX), Dot(delta, m.GetAxisY()), Dot(delta, m.GetAxisZ())) * (f * f);
    const float localRadius = f * sphere.radius;
    return SqrDistancePointAABB(localCenter, localBox) < localRadius * localRadius;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f d = b - a;
    const float length = Magnitude(d);
    if (length > 1e-5f)
        d /= length;
    float t = Dot(p - a, d);
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    return a + d * t;
}

namespace
{
inline float ProjectedExtent(const Vector3f& n, const Vector3f& e)
{
    return std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
}

inline bool BoxBehindPlane(const AABB& box, const Plane& p)
{
    return Dot(p.normal, box.m_Center) + p.distance + ProjectedExtent(p.normal, box.m_Extent) < 0.0f;
}
} // namespace

bool AABBInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool AABBInsidePlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit 31 is outside the contract; never read a 32nd plane for it.
    mask &= 0x7FFFFFFFu;
    for (int k = 0; k < 31 && (1u << k) <= mask; ++k)
        if ((mask & (1u << k)) && BoxBehindPlane(box, planes[k]))
            return false;
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, float* out)
{
    if (count <= 0)
        return 0;
    const int padded = (count + 3) & ~3;
    for (int g = 0; g < padded / 4; ++g)
    {
        float* group = out + g * kOptimizedPlaneGroupFloats;
        for (int i = 0; i < 4; ++i)
        {
            const int source = 4 * g + i < count ? 4 * g + i : count - 1;
            const Plane& p = planes[source];
            group[i] = p.normal.x;
            group[4 + i] = p.normal.y;
            group[8 + i] = p.normal.z;
            group[12 + i] = p.distance;
        }
    }
    return padded;
}

bool AABBInsideOptimizedPlanes(const AABB& box, const float* planes, int paddedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const float* p = planes + g * kOptimizedPlaneGroupFloats;
        bool outside = false;
        for (int i = 0; i < 4; ++i)
        {
            const float d = p[i] * c.x + p[4 + i] * c.y + p[8 + i] * c.z + p[12 + i];
            const float r = std::fabs(p[i]) * e.x + std::fabs(p[4 + i]) * e.y + std::fabs(p[8 + i]) * e.z;
            outside |= d + r < 0.0f;
        }
        if (outside)
            return false;
    }
    return true;
}

bool SphereInsideOptimizedPlanes(const Sphere& sphere, const float* planes, int paddedCount)
{
    const Vector3f& c = sphere.center;
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const float* p = planes + g * kOptimizedPlaneGroupFloats;
        bool outside = false;
        for (int i = 0; i < 4; ++i)
            outside |= p[i] * c.x + p[4 + i] * c.y + p[8 + i] * c.z + p[12 + i] < -sphere.radius;
        if (outside)
            return false;
    }
    return true;
}

float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count)
{
    bool found = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(p);
        if (s < 0.0f && (!found || s > nearest))
        {
            nearest = s;
            found = true;
        }
    }
    return found ? -nearest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    const float den = Dot(ray.direction, plane.normal);
    if (std::fabs(den) <= 1e-6f)
        return false;
    outT = -(Dot(plane.normal, ray.origin) + plane.distance) / den;
    return outT > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f ab = b - a;
    const float den = Dot(ab, plane.normal);
    if (std::fabs(den) <= 1e-6f)
        return false;
    const float t = -(Dot(a, plane.normal) + plane.distance) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = a + ab * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float w = Dot(ray.direction, q) / det;
    if (w < 0.0f || u + w > 1.0f)
        return false;
    const float t = Dot(e2, q) / det;
    if (t < 0.0f)
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}
