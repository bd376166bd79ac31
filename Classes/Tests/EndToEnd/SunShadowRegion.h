#pragma once
// Where the sun's hard shadow of level0's lit cube must fall on the wall behind it in a
// 640 x 480 frame of the sample: the cube's corners carried along the sun's direction onto the
// wall's front face (z = 1.2) and projected through the camera (five units back, 60 degrees of
// view), and the check that the region is darker than the lit wall around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"

namespace sunshadow
{
struct P2
{
    double x, y;
};
struct P3
{
    double x, y, z;
};

inline P3 Rotate(const double q[4], const P3& v)
{
    // v + 2 w (u x v) + 2 u x (u x v), u = (x, y, z) of the quaternion
    const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const P3 c{uy * v.z - uz * v.y, uz * v.x - ux * v.z, ux * v.y - uy * v.x};
    const P3 cc{uy * c.z - uz * c.y, uz * c.x - ux * c.z, ux * c.y - uy * c.x};
    return {v.x + 2 * (w * c.x + cc.x), v.y + 2 * (w * c.y + cc.y), v.z + 2 * (w * c.z + cc.z)};
}

/// The camera's pixel of a world point, y up from the bottom row.
inline P2 ToPixel(const P3& p)
{
    const double t = std::tan(30.0 * M_PI / 180.0), depth = p.z + 5.0;
    return {320.0 + 320.0 * p.x / (depth * t * 640.0 / 480.0), 240.0 + 240.0 * p.y / (depth * t)};
}

/// The convex hull of the points, counter-clockwise.
inline std::vector<P2> Hull(std::vector<P2> points)
{
    std::sort(points.begin(), points.end(), [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

/// Signed distance to the hull's boundary: positive inside.
inline double Inside(const std::vector<P2>& hull, const P2& p)
{
    double d = 1e9;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const P2& a = hull[i];
        const P2& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
        d = std::min(d, (ex * (p.y - a.y) - ey * (p.x - a.x)) / length);
    }
    return d;
}

/// The eight corners of a unit cube at the centre, turned about y by the quaternion.
inline std::vector<P3> CubeCorners(const P3& centre, const double q[4])
{
    std::vector<P3> corners;
    for (int i = 0; i < 8; ++i)
    {
        const P3 local{i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5};
        const P3 r = Rotate(q, local);
        corners.push_back({centre.x + r.x, centre.y + r.y, centre.z + r.z});
    }
    return corners;
}

constexpr double kWallZ = 1.2;

inline std::vector<P2> ShadowOnWall(const std::vector<P3>& corners, const P3& sun)
{
    std::vector<P2> pixels;
    for (const P3& c : corners)
    {
        const double t = (kWallZ - c.z) / sun.z;
        pixels.push_back(ToPixel({c.x + sun.x * t, c.y + sun.y * t, kWallZ}));
    }
    return Hull(pixels);
}

inline std::vector<P2> OnScreen(const std::vector<P3>& corners)
{
    std::vector<P2> pixels;
    for (const P3& c : corners)
        pixels.push_back(ToPixel(c));
    return Hull(pixels);
}

/// The lit cube's shadow region on the wall and what else hides or darkens the wall.
class Region
{
public:
    Region()
    {
        static const double kSun[4] = {0.27984814, 0.36470520, -0.11591690, 0.88047624};
        static const double kLitCube[4] = {0, 0.20956062, 0, 0.97779566};
        static const double kOrangeCube[4] = {0, 0.25881905, 0, 0.96592583};
        const P3 sun = Rotate(kSun, {0, 0, 1});
        const std::vector<P3> lit = CubeCorners({-1.9, 0, 0}, kLitCube);
        const std::vector<P3> orange = CubeCorners({0, 0, 0}, kOrangeCube);
        m_Shadow = ShadowOnWall(lit, sun);
        m_Others = {OnScreen(lit), OnScreen(orange), ShadowOnWall(orange, sun)};
        m_Wall = OnScreen({{-2.8, -2.6, kWallZ}, {1.6, -2.6, kWallZ}, {-2.8, 0.8, kWallZ}, {1.6, 0.8, kWallZ}});
    }

    /// The wall's pixels at least 2 pixels inside (inside = true) or 2 to 12 pixels outside the
    /// shadow region, 3 pixels clear of everything else on the wall.
    std::vector<P2> Pixels(bool inside) const
    {
        std::vector<P2> pixels;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const P2 p{x + 0.5, y + 0.5};
                const double d = Inside(m_Shadow, p);
                if (inside ? d < 2 : (d > -2 || d < -12))
                    continue;
                if (Inside(m_Wall, p) < 3)
                    continue;
                bool clear = true;
                for (const std::vector<P2>& other : m_Others)
                    clear = clear && Inside(other, p) < -3;
                if (clear)
                    pixels.push_back({double(x), double(y)});
            }
        return pixels;
    }

    static int Luma(const DumpedFrame& frame, const P2& p)
    {
        const uint8_t* c = frame.At(int(p.x), int(p.y));
        return (c[0] + c[1] + c[2]) / 3;
    }

    /// Every pixel inside darker by 24 than the darkest lit pixel outside.
    void ExpectShadow(const DumpedFrame& frame, const char* what) const
    {
        const std::vector<P2> inside = Pixels(true), outside = Pixels(false);
        ASSERT_GT(inside.size(), 200u);
        ASSERT_GT(outside.size(), 200u);
        int darkestLit = 255, brightestShadow = 0;
        for (const P2& p : outside)
            darkestLit = std::min(darkestLit, Luma(frame, p));
        for (const P2& p : inside)
            brightestShadow = std::max(brightestShadow, Luma(frame, p));
        EXPECT_GE(darkestLit - brightestShadow, 24) << what << ": shadow up to " << brightestShadow
                                                    << ", lit wall down to " << darkestLit;
    }

private:
    std::vector<P2> m_Shadow, m_Wall;
    std::vector<std::vector<P2>> m_Others;
};
} // namespace sunshadow
