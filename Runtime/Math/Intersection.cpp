/*
 * Answers overlap, culling and ray queries on simple shapes. Plane culling has two routes: plain
 * Plane arrays are tested one plane at a time, while the four-wide route needs
 * PrepareOptimizedPlanes first and then takes its buffer and returned count. The four-wide
 * functions choose a template instance by group count, load the planes once into a PlaneGroups and
 * run the whole range through it. Planes face inward, so an object is rejected only when it lies
 * wholly behind a single plane.
 */
#include "Runtime/Math/Intersection.h"

#include <cmath>

#include <emmintrin.h>

bool IntersectSphereAABB(const Sphere& sphere, const AABB& box)
{
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

// With non-uniform scale the test runs in world space along the box's own directions. Otherwise
// the sphere is moved into local space, where the box is axis-aligned and a sphere stays a sphere.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, TransformType type, const Sphere& sphere)
{
    if (type & kNonUniformScaleTransform)
    {
        const Vector3f delta = sphere.center - m.MultiplyPoint3(localBox.m_Center);
        const float r2 = sphere.radius * sphere.radius;
        // The box centre is inside the sphere, so they overlap whatever the axes are.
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
        // The largest absolute cosine between two axes; it is 0 when all three are perpendicular.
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
                // A row too short to normalise becomes a zero direction, whose gap below is 0, so
                // it cannot separate the shapes.
                unit[i] = len > 1e-5f ? column / len : Vector3f(0.0f, 0.0f, 0.0f);
                // The thickness is measured along the face normal, not along the slanted edge.
                // With axes (1,0,0), (1,1,0), (0,0,1) and extent 1, the second normal is (0,1,0)
                // and the half thickness is 1, although the edge is about 1.41 long.
                halfThickness[i] = localBox.m_Extent[i] * Dot(axis[i], unit[i]);
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
                halfThickness[i] = localBox.m_Extent[i] * length[i];
        }

        float gap[3];
        // How far the sphere centre lies beyond the slab in each direction, 0 when it is within. A
        // projection of 5 against a half thickness of 3 leaves a gap of 2.
        for (int i = 0; i < 3; ++i)
            gap[i] = std::fmax(0.0f, std::fabs(Dot(delta, unit[i])) - std::fabs(halfThickness[i]));
        // Skewed normals are not perpendicular, so their squared gaps cannot be summed. The
        // largest gap never exceeds the real distance, so an overlapping sphere is not rejected.
        if (skewed)
            return std::fmax(gap[0], std::fmax(gap[1], gap[2])) < sphere.radius;
        return gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2] < r2;
    }

    const Vector3f axisX = m.GetAxisX();
    // One axis gives the scale for all three, which holds only because non-uniform scale was
    // handled above.
    const float f = type != kNoScaleTransform ? 1.0f / Magnitude(axisX) : 1.0f;
    const Vector3f delta = sphere.center - m.GetPosition();
    // Each dot product carries the scale twice, once from delta and once from the axis, hence f *
    // f. At scale 2, a local x of 3 gives delta 6 and dot 12, and 12 * 0.25 is 3 again.
    const Vector3f localCenter = Vector3f(Dot(delta, axisX), Dot(delta, m.GetAxisY()), Dot(delta, m.GetAxisZ())) * (f * f);
    const float localRadius = f * sphere.radius;
    return SqrDistancePointAABB(localCenter, localBox) < localRadius * localRadius;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f d = b - a;
    const float length = Magnitude(d);
    // A shorter segment keeps its tiny d undivided; when a equals b, t is 0 and the result is a.
    if (length > 1e-5f)
        d /= length;
    float t = Dot(p - a, d);
    // With d normalised, t is a distance along the segment, so the upper limit is length and not
    // 1.
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    return a + d * t;
}

namespace
{
// Half the box's size along n. The absolute values select the corner farthest along n without
// trying all eight.
inline float ProjectedExtent(const Vector3f& n, const Vector3f& e)
{
    return std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
}

inline bool BoxBehindPlane(const AABB& box, const Plane& p)
{
    // This is the signed distance of the box corner farthest along the normal. For normal (1,0,0),
    // distance 0 and centre x -3, extent 2 gives -1 (behind) and extent 4 gives 1 (kept). A corner
    // exactly on the plane is kept.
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
    // The loop ends after the highest set bit, so planes needs to reach only that far; a mask of 0
    // reads no plane and returns true.
    for (int k = 0; k < 31 && (1u << k) <= mask; ++k)
        if ((mask & (1u << k)) && BoxBehindPlane(box, planes[k]))
            return false;
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, float* out)
{
    if (count <= 0)
        return 0;
    // Rounds up to a multiple of four: 6 becomes 8 and 8 stays 8.
    const int padded = (count + 3) & ~3;
    for (int g = 0; g < padded / 4; ++g)
    {
        float* group = out + g * kOptimizedPlaneGroupFloats;
        for (int i = 0; i < 4; ++i)
        {
            // With 6 planes, lanes 6 and 7 repeat plane 5. Testing a real plane again cannot
            // change a result, whereas leftover values in those lanes could reject objects.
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

// ---- four planes at a time (SSE2, the x86-64 baseline) ----
// Every four-wide plane test of the engine lives here, so that culling, shadow casters and
// culling groups share one kernel. A group is four registers: normal x, y, z and distance.
// The loops are instantiated per group count so that the planes stay in registers.
namespace
{
constexpr int kMaxPlaneGroups = 4; // up to 16 planes; culling uses at most 12 after padding

// Holds the transposed planes, plus the absolute normals that the box test needs, so both are
// computed once for a whole range of objects.
template <int Groups>
struct PlaneGroups
{
    // C++ has no zero-length arrays, so the instance for 0 groups keeps one slot that its loops
    // never touch.
    static constexpr int kStorage = Groups > 0 ? Groups : 1;
    __m128 x[kStorage], y[kStorage], z[kStorage], d[kStorage];
    __m128 ax[kStorage], ay[kStorage], az[kStorage];

    explicit PlaneGroups(const float* planes)
    {
        // -0.0f has only the sign bit set, so the and-not below yields absolute values.
        const __m128 signMask = _mm_set1_ps(-0.0f);
        for (int g = 0; g < Groups; ++g)
        {
            const float* p = planes + g * kOptimizedPlaneGroupFloats;
            // Unaligned loads, so the plane buffer may be an ordinary float array.
            x[g] = _mm_loadu_ps(p);
            y[g] = _mm_loadu_ps(p + 4);
            z[g] = _mm_loadu_ps(p + 8);
            d[g] = _mm_loadu_ps(p + 12);
            ax[g] = _mm_andnot_ps(signMask, x[g]);
            ay[g] = _mm_andnot_ps(signMask, y[g]);
            az[g] = _mm_andnot_ps(signMask, z[g]);
        }
    }

    /// Lanes set where the box lies wholly behind a plane.
    int BoxOutsideMask(const AABB& box) const
    {
        // Two loads inside the box's 24 bytes: (cx, cy, cz, ex) and (cz, ex, ey, ez).
        const __m128 a = _mm_loadu_ps(&box.m_Center.x), b = _mm_loadu_ps(&box.m_Center.z);
        const __m128 cx = _mm_shuffle_ps(a, a, 0x00), cy = _mm_shuffle_ps(a, a, 0x55),
                     cz = _mm_shuffle_ps(a, a, 0xAA);
        const __m128 ex = _mm_shuffle_ps(a, a, 0xFF), ey = _mm_shuffle_ps(b, b, 0xAA),
                     ez = _mm_shuffle_ps(b, b, 0xFF);
        __m128 outside = _mm_setzero_ps();
        for (int g = 0; g < Groups; ++g)
        {
            const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[g], cx), _mm_mul_ps(y[g], cy)),
                                           _mm_add_ps(_mm_mul_ps(z[g], cz), d[g]));
            const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax[g], ex), _mm_mul_ps(ay[g], ey)),
                                             _mm_mul_ps(az[g], ez));
            // Results of all groups are merged into the same four lanes, so callers can only
            // compare the mask with 0 and cannot tell which plane rejected the box.
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(dist, radius), _mm_setzero_ps()));
        }
        return _mm_movemask_ps(outside);
    }

    /// The sphere as (x, y, z, radius).
    int SphereOutsideMask(const float* sphere) const
    {
        const __m128 s = _mm_loadu_ps(sphere);
        const __m128 cx = _mm_shuffle_ps(s, s, 0x00), cy = _mm_shuffle_ps(s, s, 0x55),
                     cz = _mm_shuffle_ps(s, s, 0xAA);
        // Flipping the sign bit gives -radius, and a centre farther behind than that puts the
        // whole sphere outside. The radius is not scaled by the normal, so unlike the box test
        // this one needs unit normals.
        const __m128 negativeRadius = _mm_xor_ps(_mm_shuffle_ps(s, s, 0xFF), _mm_set1_ps(-0.0f));
        __m128 outside = _mm_setzero_ps();
        for (int g = 0; g < Groups; ++g)
        {
            const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[g], cx), _mm_mul_ps(y[g], cy)),
                                           _mm_add_ps(_mm_mul_ps(z[g], cz), d[g]));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(dist, negativeRadius));
        }
        return _mm_movemask_ps(outside);
    }
};

template <int Groups>
int CullBoxRange(const AABB* boxes, int first, int end, const float* planes, int32_t* out)
{
    const PlaneGroups<Groups> groups(planes);
    int kept = 0;
    for (int i = first; i < end; ++i)
    {
        out[kept] = i; // written unconditionally: the branch-free store is the fast one
        // The slot advances only for kept boxes, so the next index overwrites a rejected one. If 6
        // is outside in the range 5 to 7, out holds 5, then 5 6, then 5 7, and 2 is returned.
        kept += groups.BoxOutsideMask(boxes[i]) == 0 ? 1 : 0;
    }
    return kept;
}

template <int Groups>
int FilterBoxIndices(const AABB* boxes, int32_t* indices, int count, const float* planes)
{
    const PlaneGroups<Groups> groups(planes);
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        // Compacting in place works because kept never passes i: the index is read before its
        // slot, or an earlier one, is written.
        const int32_t index = indices[i];
        indices[kept] = index;
        kept += groups.BoxOutsideMask(boxes[index]) == 0 ? 1 : 0;
    }
    return kept;
}

template <int Groups>
void CullSphereStates(const Vector4f* spheres, int first, int end, const float* planes, uint8_t* states,
                      uint8_t bit, bool clear)
{
    const PlaneGroups<Groups> groups(planes);
    // Outside spheres are masked with this: all ones leaves the state as it was, ~bit removes only
    // the one flag.
    const uint8_t keepWhenOutside = clear ? static_cast<uint8_t>(~bit) : 0xFF;
    for (int i = first; i < end; ++i)
    {
        // Branch-free: about half the spheres of a view are outside, in no order.
        const uint32_t inside = 0u - static_cast<uint32_t>(groups.SphereOutsideMask(&spheres[i].x) == 0);
        const uint32_t state = states[i];
        // inside is all ones or all zeros and so selects one of the two halves. With state 0x05
        // and bit 0x04, an outside sphere ends as 0x01 when clear is set and stays 0x05 when it is
        // not.
        states[i] = static_cast<uint8_t>(((state | bit) & inside) | (state & keepWhenOutside & ~inside));
    }
}

template <int Groups>
int CullSphereIndices(const Vector4f* spheres, int first, int end, const float* planes, int32_t* out)
{
    const PlaneGroups<Groups> groups(planes);
    int kept = 0;
    for (int i = first; i < end; ++i)
    {
        out[kept] = i;
        kept += groups.SphereOutsideMask(&spheres[i].x) == 0 ? 1 : 0;
    }
    return kept;
}

// The division drops a partial group, so the count must already be padded: 6 would give one group
// and test four planes. Zero or negative counts give no groups, and then nothing is rejected.
inline int GroupCount(int paddedCount)
{
    const int groups = paddedCount / 4;
    return groups < 0 ? 0 : (groups > kMaxPlaneGroups ? kMaxPlaneGroups : groups);
}

// Calls kernel<G>(args...) for the group count of the padded plane count.
#define ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, kernel, ...)                                                 \
    switch (GroupCount(paddedCount))                                                                         \
    {                                                                                                        \
    case 0: return kernel<0>(__VA_ARGS__);                                                                   \
    case 1: return kernel<1>(__VA_ARGS__);                                                                   \
    case 2: return kernel<2>(__VA_ARGS__);                                                                   \
    case 3: return kernel<3>(__VA_ARGS__);                                                                   \
    default: return kernel<4>(__VA_ARGS__);                                                                  \
    }

template <int Groups>
bool BoxInside(const AABB& box, const float* planes)
{
    return PlaneGroups<Groups>(planes).BoxOutsideMask(box) == 0;
}

template <int Groups>
bool SphereInside(const Vector4f& sphere, const float* planes)
{
    return PlaneGroups<Groups>(planes).SphereOutsideMask(&sphere.x) == 0;
}
} // namespace

bool AABBInsideOptimizedPlanes(const AABB& box, const float* planes, int paddedCount)
{
    // Each case of the switch returns, so the function needs no return after it.
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, BoxInside, box, planes)
}

bool SphereInsideOptimizedPlanes(const Sphere& sphere, const float* planes, int paddedCount)
{
    // Packed into four adjacent floats because SphereOutsideMask loads centre and radius at once.
    const Vector4f packed(sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius);
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, SphereInside, packed, planes)
}

int CullAABBRangeByOptimizedPlanes(const AABB* boxes, int first, int end, const float* planes, int paddedCount,
                                   int32_t* outIndices)
{
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, CullBoxRange, boxes, first, end, planes, outIndices)
}

int FilterAABBIndicesByOptimizedPlanes(const AABB* boxes, int32_t* indices, int count, const float* planes,
                                       int paddedCount)
{
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, FilterBoxIndices, boxes, indices, count, planes)
}

void CullSphereRangeByOptimizedPlanes(const Vector4f* spheres, int first, int end, const float* planes,
                                      int paddedCount, uint8_t* states, uint8_t bit, bool clear)
{
    // The kernel returns void, so returning its call is valid in this void function.
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, CullSphereStates, spheres, first, end, planes, states, bit, clear)
}

int CullSphereRangeToIndices(const Vector4f* spheres, int first, int end, const float* planes, int paddedCount,
                             int32_t* outIndices)
{
    ORVEX_DISPATCH_PLANE_GROUPS(paddedCount, CullSphereIndices, spheres, first, end, planes, outIndices)
}
#undef ORVEX_DISPATCH_PLANE_GROUPS

float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count)
{
    bool found = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(p);
        // Among negative distances the nearest is the largest: -5 and -2 give a result of 2. The
        // found flag is needed because no negative value exceeds the initial 0.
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
    // Solves normal · (origin + t * direction) + distance = 0. From 5 above a ground plane looking
    // straight down, den is -1 and t is 5. It counts in lengths of direction, so it is a distance
    // only for a unit direction.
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
    // Both ends are included, so a segment that merely touches the plane with an endpoint hits;
    // outPoint is written only on a hit.
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = a + ab * t;
    return true;
}

// The Möller–Trumbore test: u and w are the hit point's weights for b and c, and a gets the
// remaining 1 - u - w. Edges and corners count as hits, and outT is left alone on a miss.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // Taking the absolute value accepts both faces of the triangle. A determinant near 0 means
    // that the ray runs along the triangle's plane or that the triangle has almost no area.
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
    // Hits behind the origin are dropped, while one exactly at the origin counts with t 0.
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
