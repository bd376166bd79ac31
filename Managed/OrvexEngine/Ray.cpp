/*
 * Formats a ray as text and registers the value type, whose private fields are read through the
 * getters.
 */
#include "Managed/OrvexEngine/Ray.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
QuarnString* Ray_ToString(Ray* self)
{
    const Vector3 o = self->m_Origin, d = self->m_Direction;
    // A ray from zero along z reads Origin: (0.0, 0.0, 0.0), Dir: (0.0, 0.0, 1.0); rounding to one
    // decimal can make a unit direction look shorter or longer.
    return FormatFloats("Origin: ({0:F1}, {1:F1}, {2:F1}), Dir: ({3:F1}, {4:F1}, {5:F1})",
                        {o.x, o.y, o.z, d.x, d.y, d.z});
}

void DeclareRay(QuarnImage* image)
{
    QuarnDeclareValueType<Ray>(image, "OrvexEngine", "Ray")
        .Field("m_Origin", &Ray::m_Origin, kQuarnFieldPrivate)
        .Field("m_Direction", &Ray::m_Direction, kQuarnFieldPrivate)
        .Method(".ctor", &Ray_ctor)
        .Method("get_origin", &Ray_get_origin)
        .Method("get_direction", &Ray_get_direction)
        .Method("GetPoint", &Ray_GetPoint)
        .Virtual("ToString", &Ray_ToString);
}
} // namespace OrvexEngine
