#pragma once
// Small alpha images drawn as text, a log listener, and polygon checks for the outline tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"
#include "Runtime/Testing/LogCapture.h"

namespace OutlineTest
{
/// '#' opaque, anything else transparent; rows[0] is pixel row 0.
inline std::vector<uint8_t> Image(const std::vector<std::string>& rows, int& width, int& height)
{
    height = int(rows.size());
    width = height ? int(rows[0].size()) : 0;
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[(size_t(y) * width + x) * 4 + 3] = rows[y][x] == '#' ? 255 : 0;
    return pixels;
}

/// A w x h image with the box [x0, x1) x [y0, y1) opaque, optionally with a transparent box inside.
inline std::vector<uint8_t> Box(int w, int h, int x0, int y0, int x1, int y1, int hx0 = 0, int hy0 = 0, int hx1 = 0,
                                int hy1 = 0)
{
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(x >= hx0 && x < hx1 && y >= hy0 && y < hy1))
                pixels[(size_t(y) * w + x) * 4 + 3] = 200;
    return pixels;
}

inline double SignedArea(const OutlinePointList& p)
{
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector2f& a = p[i].position;
        const Vector2f& b = p[(i + 1) % p.size()].position;
        sum += double(a.x) * b.y - double(a.y) * b.x;
    }
    return sum * 0.5;
}

inline bool Inside(const OutlinePointList& p, float x, float y)
{
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    {
        const Vector2f& a = p[i].position;
        const Vector2f& b = p[j].position;
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

/// Whether two edges that are not neighbours cross or touch.
inline bool SelfIntersects(const OutlinePointList& p)
{
    const size_t n = p.size();
    auto orient = [](const Vector2f& a, const Vector2f& b, const Vector2f& c) {
        const double v = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        return (v > 0) - (v < 0);
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j)
        {
            if (i == 0 && j == n - 1)
                continue;
            const Vector2f &a = p[i].position, &b = p[(i + 1) % n].position;
            const Vector2f &c = p[j].position, &d = p[(j + 1) % n].position;
            if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0)
                return true;
        }
    return false;
}

using ::LogCapture;
} // namespace OutlineTest
