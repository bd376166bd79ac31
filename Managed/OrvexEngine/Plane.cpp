/*
 * Registers the value type Plane with the Quarn image, binding managed names to the header's
 * inline functions; both fields are registered private and read through getters.
 */
#include "Managed/OrvexEngine/Plane.h"

namespace OrvexEngine
{
void DeclarePlane(QuarnImage* image)
{
    QuarnDeclareValueType<Plane>(image, "OrvexEngine", "Plane")
        .Field("m_Normal", &Plane::m_Normal, kQuarnFieldPrivate)
        .Field("m_Distance", &Plane::m_Distance, kQuarnFieldPrivate)
        .Method(".ctor", &Plane_ctor)
        .Method("get_normal", &Plane_get_normal)
        .Method("get_distance", &Plane_get_distance)
        .Method("Raycast", &Plane_Raycast);
}
} // namespace OrvexEngine
