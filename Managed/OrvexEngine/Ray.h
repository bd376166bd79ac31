/*
 * Represents a ray and computes points along it. The constructor's normalisation is what lets
 * GetPoint treat its argument as a length, and the layout check ties the struct to its native
 * counterpart.
 */
#pragma once
// OrvexEngine.Ray: origin and a direction normalised by the constructor; the layout of the
// native Ray.
#include <cstddef>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Ray.h"

namespace OrvexEngine
{
struct Ray
{
    Vector3 m_Origin;
    // Unit length is set up by Ray_ctor only; filling the struct directly skips it.
    Vector3 m_Direction;
};
static_assert(offsetof(Ray, m_Origin) == offsetof(::Ray, origin) &&
                  offsetof(Ray, m_Direction) == offsetof(::Ray, direction),
              "Ray is the layout of the native Ray");

ORVEX_NATIVE_TWIN(Ray, ::Ray)

inline void Ray_ctor(Ray* self, Vector3 origin, Vector3 direction)
{
    self->m_Origin = origin;
    self->m_Direction = Vector3_get_normalized(&direction);
}
inline Vector3 Ray_get_origin(Ray* self)
{
    return self->m_Origin;
}
inline Vector3 Ray_get_direction(Ray* self)
{
    return self->m_Direction;
}
// Origin (1, 0, 0) with direction (0, 0, 2) is stored with direction (0, 0, 1), so distance 5
// gives (1, 0, 5). A negative distance gives a point behind the origin.
inline Vector3 Ray_GetPoint(Ray* self, float distance)
{
    return Vector3_op_Addition(self->m_Origin, Vector3_op_Multiply(self->m_Direction, distance));
}
QuarnString* Ray_ToString(Ray* self);

void DeclareRay(QuarnImage* image);
} // namespace OrvexEngine
