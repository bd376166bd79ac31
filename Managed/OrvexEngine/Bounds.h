/*
 * Stores just the center and extents and derives size, min and max on request, so there is no
 * cached corner to keep in step. Setters that take a full size or two corners convert to extents
 * first. Growing the box reads both corners, widens them and rebuilds center and extents through
 * the min/max setter. The simple arithmetic is inline, and the rest is implemented in the source
 * file.
 */
#pragma once
// OrvexEngine.Bounds: an axis-aligned box as centre and extents (half the size), the layout
// of the native AABB. == compares approximately, Equals exactly.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/AABB.h"

namespace OrvexEngine
{
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extents; ///< half the size
};
// Compares member offsets, not just the total size, so swapping the two vectors fails to compile.
// The native type names its second member m_Extent, without the s.
static_assert(offsetof(Bounds, m_Center) == offsetof(AABB, m_Center) &&
                  offsetof(Bounds, m_Extents) == offsetof(AABB, m_Extent),
              "Bounds is the layout of AABB");

ORVEX_NATIVE_TWIN(Bounds, AABB)

inline void Bounds_ctor(Bounds* self, Vector3 center, Vector3 size)
{
    // Takes the full size, not the extents: size (2, 4, 6) is stored as extents (1, 2, 3).
    self->m_Center = center;
    self->m_Extents = Vector3_op_Multiply(size, 0.5f);
}
inline Vector3 Bounds_get_center(Bounds* self)
{
    return self->m_Center;
}
inline void Bounds_set_center(Bounds* self, Vector3 value)
{
    self->m_Center = value;
}
inline Vector3 Bounds_get_extents(Bounds* self)
{
    return self->m_Extents;
}
inline void Bounds_set_extents(Bounds* self, Vector3 value)
{
    self->m_Extents = value;
}
inline Vector3 Bounds_get_size(Bounds* self)
{
    return Vector3_op_Multiply(self->m_Extents, 2.0f);
}
inline void Bounds_set_size(Bounds* self, Vector3 value)
{
    // The center is left alone, so the box grows or shrinks evenly on both sides.
    self->m_Extents = Vector3_op_Multiply(value, 0.5f);
}
inline Vector3 Bounds_get_min(Bounds* self)
{
    return Vector3_op_Subtraction(self->m_Center, self->m_Extents);
}
inline Vector3 Bounds_get_max(Bounds* self)
{
    return Vector3_op_Addition(self->m_Center, self->m_Extents);
}
inline void Bounds_SetMinMax(Bounds* self, Vector3 min, Vector3 max)
{
    // Extents must be written first, because the center is computed from them. Min (0, 0, 0) and
    // max (4, 2, 6) give extents (2, 1, 3) and then center (2, 1, 3). The corners are not
    // reordered: on an axis with min 4 and max 0 the extent becomes -2.
    self->m_Extents = Vector3_op_Multiply(Vector3_op_Subtraction(max, min), 0.5f);
    self->m_Center = Vector3_op_Addition(min, self->m_Extents);
}
inline void Bounds_Encapsulate(Bounds* self, Vector3 point)
{
    // Both corners are read before the call writes to self. A box at the origin with extents (1,
    // 1, 1) and the point (3, 0, 0) gets corners (-1, -1, -1) and (3, 1, 1), hence center (1, 0,
    // 0) and extents (2, 1, 1).
    Bounds_SetMinMax(self, Vector3_Min(Bounds_get_min(self), point),
                     Vector3_Max(Bounds_get_max(self), point));
}
inline bool Bounds_op_Equality(Bounds a, Bounds b)
{
    return Vector3_op_Equality(a.m_Center, b.m_Center) && Vector3_op_Equality(a.m_Extents, b.m_Extents);
}
inline bool Bounds_op_Inequality(Bounds a, Bounds b)
{
    // Defined as the negation, so the two operators cannot disagree.
    return !Bounds_op_Equality(a, b);
}

/// The point clamped into the box (the point itself when inside); an internal call.
Vector3 Bounds_ClosestPoint(Bounds* self, Vector3 point);
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(Bounds* bounds, Vector3* point, Vector3* value);

bool Bounds_Equals(Bounds* self, QuarnObject* other);
int32_t Bounds_GetHashCode(Bounds* self);
QuarnString* Bounds_ToString(Bounds* self);

void DeclareBounds(QuarnImage* image);
} // namespace OrvexEngine
