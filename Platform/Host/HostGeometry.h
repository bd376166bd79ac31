#pragma once
// Points, sizes, rectangles and affine transforms of the view tree, in points (double).
#include <cmath>

struct HostPoint
{
    double x = 0, y = 0;
    bool operator==(const HostPoint& o) const { return x == o.x && y == o.y; }
};

struct HostSize
{
    double width = 0, height = 0;
    bool operator==(const HostSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const HostSize& o) const { return !(*this == o); }
};

struct HostRect
{
    HostPoint origin;
    HostSize size;
    bool operator==(const HostRect& o) const { return origin == o.origin && size == o.size; }
    bool Contains(HostPoint p) const
    {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
    }
};

inline HostRect MakeHostRect(double x, double y, double w, double h)
{
    return HostRect{{x, y}, {w, h}};
}

/// The 2D affine transform [a b 0; c d 0; tx ty 1], applied to row vectors (x, y, 1).
struct HostAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static HostAffineTransform Identity() { return {}; }
    static HostAffineTransform Zero() { return {0, 0, 0, 0, 0, 0}; }
    static HostAffineTransform Rotation(double radians)
    {
        const double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

    /// this, then t.
    HostAffineTransform Concat(const HostAffineTransform& t) const
    {
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
                tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    /// The inverse; a singular transform is returned unchanged.
    HostAffineTransform Invert() const
    {
        const double det = a * d - b * c;
        if (det == 0)
            return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    HostSize ApplyToSize(HostSize s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    HostPoint ApplyToPoint(HostPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};
