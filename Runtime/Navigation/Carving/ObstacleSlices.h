#pragma once
// The part of a box or capsule obstacle inside an agent's vertical span, seen from above, as
// the crowd avoids it and pushes agents out of it. 2D points hold world (x, z); a segment is
// x0, z0, x1, z1. Stateless: safe on several workers at once.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace nav
{
/// A box slice has at most 12 corners; its hull needs one more while it is built.
constexpr int kMaxBoxSlicePoints = 12;

/// Points in fixed storage of N, moving onto the heap only when more are added.
template <int N>
class SlicePoints
{
public:
    int size() const { return m_Size; }
    Vector2f* data() { return m_Heap.empty() ? m_Inline : m_Heap.data(); }
    const Vector2f* data() const { return m_Heap.empty() ? m_Inline : m_Heap.data(); }
    Vector2f& operator[](int i) { return data()[i]; }
    const Vector2f& operator[](int i) const { return data()[i]; }
    void clear() { m_Size = 0; }
    void resize(int n)
    {
        if (n > N && int(m_Heap.size()) < n)
        {
            const bool wasInline = m_Heap.empty();
            m_Heap.resize_uninitialized(size_t(n));
            if (wasInline)
                std::copy(m_Inline, m_Inline + m_Size, m_Heap.data());
        }
        m_Size = n;
    }
    void push_back(const Vector2f& p)
    {
        resize(m_Size + 1);
        data()[m_Size - 1] = p;
    }
    bool OnHeap() const { return !m_Heap.empty(); }

private:
    Vector2f m_Inline[N];
    dynamic_array<Vector2f> m_Heap{kMemDynamicArray};
    int m_Size = 0;
};
typedef SlicePoints<kMaxBoxSlicePoints> BoxSliceOutlinePoints;
typedef SlicePoints<kMaxBoxSlicePoints + 1> BoxSliceHullPoints;

/// The (x, z) of corners strictly inside yMin..yMax and of the box edges' crossings of both
/// levels; empty unless cornerCount is 8 (corners as OrientedBoxCorners orders them).
void BoxSliceOutline(BoxSliceOutlinePoints& out, const Vector3f* corners, int cornerCount, float yMin, float yMax);
/// The slice's hull edges pushed out by radius into segments and its hull points into points
/// (both must hold kMaxBoxSlicePoints); answers the count, 0 for a hull of 2 points or fewer.
int BoxSliceEdges(float (*segments)[4], Vector2f* points, const Vector3f* corners, float yMin, float yMax,
                  float radius);
bool BoxSlicePenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius,
                         float yMin, float yMax);
/// Depth of a circle of radius at point into a clockwise convex polygon; a point on an edge
/// counts as outside.
bool ConvexPolygonPenetration2D(float& depth, const Vector2f* polygon, int count, const Vector2f& point,
                                float radius);
/// 0 nothing, 1 a circle at points[0], 2 a 2D capsule points[0] -> points[1], with radius.
int CapsuleSlice2D(Vector2f* points, float& radius, const Vector3f& centre, const Vector3f& extents,
                   const Vector3f& yAxis, float yMin, float yMax);
bool CapsulePenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& yAxis,
                        const Vector3f& position, float radius, float yMin, float yMax);
} // namespace nav
