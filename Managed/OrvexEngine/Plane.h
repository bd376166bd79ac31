#pragma once
// OrvexEngine.Plane: normal and distance, p on the plane when Dot(normal, p) + distance = 0;
// the layout of the native Plane.
#include <cstddef>

#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Plane.h"

namespace OrvexEngine
{
struct Plane
{
    Vector3 m_Normal;
    float m_Distance;
};
static_assert(offsetof(Plane, m_Normal) == offsetof(::Plane, normal) &&
                  offsetof(Plane, m_Distance) == offsetof(::Plane, distance),
              "Plane is the layout of the native Plane");

ORVEX_NATIVE_TWIN(Plane, ::Plane)

inline void Plane_ctor(Plane* self, Vector3 inNormal, Vector3 inPoint)
{
    self->m_Normal = Vector3_Normalize(inNormal);
    self->m_Distance = -Vector3_Dot(self->m_Normal, inPoint);
}
inline Vector3 Plane_get_normal(Plane* self)
{
    return self->m_Normal;
}
inline float Plane_get_distance(Plane* self)
{
    return self->m_Distance;
}
/// Where the ray meets the plane: true for a hit in front of the origin; a parallel ray
/// gives false and enter 0, one pointing away a negative enter and false.
inline bool Plane_Raycast(Plane* self, Ray ray, float* enter)
{
    const float a = Vector3_Dot(ray.m_Direction, self->m_Normal);
    const float b = -Vector3_Dot(ray.m_Origin, self->m_Normal) - self->m_Distance;
    if (Mathf_Approximately(a, 0.0f))
    {
        *enter = 0.0f;
        return false;
    }
    *enter = b / a;
    return *enter > 0.0f;
}

void DeclarePlane(QuarnImage* image);
} // namespace OrvexEngine
