#pragma once
// Axis-aligned boxes in the two forms the engine uses: centre/half-extent and min/max.
#include <limits>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class MinMaxAABB;

/// Centre and half size per axis. An extent of exactly (0, 0, 0) counts as empty where a caller asks.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    /// Centre and extent zero: the neutral box.
    static const AABB zero;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    bool IsEmpty() const { return m_Extent.x == 0.0f && m_Extent.y == 0.0f && m_Extent.z == 0.0f; }

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }
};

/// Inclusive bounds. Starts inverted (min +inf, max -inf) so that the first point sets it.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        const float inf = std::numeric_limits<float>::infinity();
        m_Min = Vector3f(inf, inf, inf);
        m_Max = Vector3f(-inf, -inf, -inf);
    }
    void Encapsulate(const Vector3f& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (p[i] < m_Min[i])
                m_Min[i] = p[i];
            if (p[i] > m_Max[i])
                m_Max[i] = p[i];
        }
    }
    /// False while inverted on any axis.
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    Vector3f GetCenter() const { return (m_Max + m_Min) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
};

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

/// centre +- extent, corner i taking + on axis k when bit k of i is set.
void GetAABBCorners(const AABB& box, Vector3f out[8]);
/// min/max combinations in frustum-corner order (near face 0-3, far face 4-7).
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8]);

/// Centre through M, extent through abs(upper 3x3 of M); conservative for rotations.
AABB TransformAABBByMatrix(const AABB& box, const Matrix4x4f& m);
/// Tight box of the 8 transformed corners.
AABB TransformAABBExact(const AABB& box, const Matrix4x4f& m);
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m);
AABB TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
AABB InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation);

/// Inclusive: boxes touching on a face overlap.
bool AABBsOverlap(const AABB& a, const AABB& b);
/// Touching boxes do not overlap.
bool AABBsOverlapStrict(const AABB& a, const AABB& b);
bool MinMaxAABBsOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
/// The common part of a and b; out is untouched when they do not overlap.
bool IntersectMinMaxAABBs(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool AABBInsideAABB(const AABB& inner, const AABB& outer);

/// 0 inside the box.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
/// The nearest point of the box; a point inside is returned as it is with distance 0.
void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
