/*
 * Implements a rectangle stored as one corner and a size, with the opposite edges computed on
 * demand. Because the far edges are not stored, moving a minimum edge must also change the size,
 * while moving a maximum edge changes the size alone. Sizes may be negative, and the plain tests
 * do not correct for that; Rect_OrderMinMax does, on behalf of the overlap test that allows
 * inverse rectangles.
 */
#pragma once
// OrvexEngine.Rect: x and y the minimum corner, width and height; the layout of the native
// Rectf. Contains is half-open, Overlaps strict, == exact.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Rect.h"

namespace OrvexEngine
{
struct Rect
{
    // With a negative width this is the right edge, not the left; the same holds for m_YMin and a
    // negative height.
    float m_XMin;
    float m_YMin;
    float m_Width;
    float m_Height;
};
// Reordering the fields on one side only stops the build here.
static_assert(offsetof(Rect, m_XMin) == offsetof(Rectf, x) && offsetof(Rect, m_YMin) == offsetof(Rectf, y) &&
                  offsetof(Rect, m_Width) == offsetof(Rectf, width) &&
                  offsetof(Rect, m_Height) == offsetof(Rectf, height),
              "Rect is the layout of Rectf");

ORVEX_NATIVE_TWIN(Rect, Rectf)

inline void Rect_ctor(Rect* self, float x, float y, float width, float height)
{
    *self = Rect{x, y, width, height};
}
inline float Rect_get_x(Rect* self)
{
    return self->m_XMin;
}
inline float Rect_get_y(Rect* self)
{
    return self->m_YMin;
}
inline float Rect_get_width(Rect* self)
{
    return self->m_Width;
}
inline float Rect_get_height(Rect* self)
{
    return self->m_Height;
}
inline Vector2 Rect_get_position(Rect* self)
{
    return Vector2{self->m_XMin, self->m_YMin};
}
inline Vector2 Rect_get_min(Rect* self)
{
    return Rect_get_position(self);
}
inline Vector2 Rect_get_max(Rect* self)
{
    return Vector2{self->m_XMin + self->m_Width, self->m_YMin + self->m_Height};
}
inline Vector2 Rect_get_center(Rect* self)
{
    return Vector2{self->m_XMin + self->m_Width * 0.5f, self->m_YMin + self->m_Height * 0.5f};
}
inline Vector2 Rect_get_size(Rect* self)
{
    return Vector2{self->m_Width, self->m_Height};
}
/// Keeps the right edge.
inline void Rect_set_xMin(Rect* self, float value)
{
    // The width must be computed first, while m_XMin still holds the old edge. With x 2 and width
    // 3, a value of 4 gives width 5 - 4 = 1 and then x 4; a value of 6 gives width -1.
    self->m_Width = (self->m_XMin + self->m_Width) - value;
    self->m_XMin = value;
}
/// Keeps the top edge.
inline void Rect_set_yMin(Rect* self, float value)
{
    // Same order as in Rect_set_xMin: the height needs the old m_YMin.
    self->m_Height = (self->m_YMin + self->m_Height) - value;
    self->m_YMin = value;
}
// The left edge stays put: x 2 and value 7 give width 5. A value below m_XMin makes the width
// negative.
inline void Rect_set_xMax(Rect* self, float value)
{
    self->m_Width = value - self->m_XMin;
}
inline void Rect_set_yMax(Rect* self, float value)
{
    self->m_Height = value - self->m_YMin;
}

// With x 0 and width 10, a point at 0 is inside and one at 10 is outside, so adjoining rectangles
// do not share edge points. A zero or negative size contains nothing.
inline bool Rect_Contains(Rect* self, Vector2 point)
{
    return point.x >= self->m_XMin && point.x < self->m_XMin + self->m_Width && point.y >= self->m_YMin &&
           point.y < self->m_YMin + self->m_Height;
}
// Rectangles that only touch do not overlap: spans 0 to 2 and 2 to 4 fail on 2 < 2. A zero-width
// span strictly inside the other still passes.
inline bool Rect_Overlaps(Rect* self, Rect other)
{
    return other.m_XMin < self->m_XMin + self->m_Width && self->m_XMin < other.m_XMin + other.m_Width &&
           other.m_YMin < self->m_YMin + self->m_Height && self->m_YMin < other.m_YMin + other.m_Height;
}
/// The same corners with width and height not negative.
inline Rect Rect_OrderMinMax(Rect r)
{
    const float xMax = r.m_XMin + r.m_Width, yMax = r.m_YMin + r.m_Height;
    // Swaps the edges of an inverted axis: x 5 and width -3 have xMax 2 and become x 2, width 3.
    // The y values are carried over unchanged, so yMax still holds for the next test.
    if (r.m_XMin > xMax)
        r = Rect{xMax, r.m_YMin, r.m_XMin - xMax, r.m_Height};
    if (r.m_YMin > yMax)
        r = Rect{r.m_XMin, yMax, r.m_Width, r.m_YMin - yMax};
    return r;
}
// Ordering matters for inverted input: on the x axis, x 3 with width -2 against x 1.5 with width
// 0.5 fails the plain test (1.5 < 1), but once ordered to 1 to 3 it passes.
inline bool Rect_Overlaps(Rect* self, Rect other, bool allowInverse)
{
    if (!allowInverse)
        return Rect_Overlaps(self, other);
    // Works on a copy, so the caller's rectangle keeps its signs.
    Rect ordered = Rect_OrderMinMax(*self);
    return Rect_Overlaps(&ordered, Rect_OrderMinMax(other));
}
// No tolerance is applied, and a NaN in any field makes a rectangle unequal even to itself.
inline bool Rect_op_Equality(Rect a, Rect b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}
inline bool Rect_op_Inequality(Rect a, Rect b)
{
    return !Rect_op_Equality(a, b);
}

bool Rect_Equals(Rect* self, QuarnObject* other);
/// x, width, y, height in that order.
int32_t Rect_GetHashCode(Rect* self);
QuarnString* Rect_ToString(Rect* self);

void DeclareRect(QuarnImage* image);
} // namespace OrvexEngine
