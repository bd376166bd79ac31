/*
 * Supplies the parts of Bounds that need more than inline arithmetic: the closest-point query,
 * exact equality, hashing, text and registration. The query copies its input, passes addresses to
 * an internal call looked up by its signature text, and returns the local that call filled.
 * Equality and hashing both work from the center and the extents, and must go on using the same
 * fields.
 */
#include "Managed/OrvexEngine/Bounds.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(Bounds* bounds, Vector3* point, Vector3* value)
{
    // The slot is a static local, so repeated calls share one slot object. Its function type has
    // to agree with the signature text below, where & marks an argument passed by address.
    static InternalCallSlot<void (*)(Bounds*, Vector3*, Vector3*)> s_Call;
    s_Call.Get(
        "OrvexEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(OrvexEngine.Bounds&,OrvexEngine.Vector3&,"
        "OrvexEngine.Vector3&)")(bounds, point, value);
}

Vector3 Bounds_ClosestPoint(Bounds* self, Vector3 point)
{
    // The internal call receives the address of this copy, so nothing it does through that pointer
    // can alter the caller's box.
    Bounds bounds = *self;
    Vector3 value{};
    Bounds_INTERNAL_CALL_Internal_GetClosestPoint(&bounds, &point, &value);
    return value;
}

bool Bounds_Equals(Bounds* self, QuarnObject* other)
{
    // A null result from the unboxing makes the whole expression false before any field of b is
    // read.
    const Bounds* b = UnboxExact<Bounds>(other);
    return b && FloatEquals(self->m_Center.x, b->m_Center.x) &&
           FloatEquals(self->m_Center.y, b->m_Center.y) && FloatEquals(self->m_Center.z, b->m_Center.z) &&
           FloatEquals(self->m_Extents.x, b->m_Extents.x) && FloatEquals(self->m_Extents.y, b->m_Extents.y) &&
           FloatEquals(self->m_Extents.z, b->m_Extents.z);
}

int32_t Bounds_GetHashCode(Bounds* self)
{
    // Built from the same two vectors that Bounds_Equals compares. A field added to one must be
    // added to the other, or equal boxes could land in different hash buckets.
    return CombineHashes(Vector3_GetHashCode(&self->m_Center), Vector3_GetHashCode(&self->m_Extents));
}

QuarnString* Bounds_ToString(Bounds* self)
{
    // The list order must follow placeholders 0 to 5. Center (1, 2, 3) with extents (0.5, 0.5,
    // 0.5) prints as "Center: (1.0, 2.0, 3.0), Extents: (0.5, 0.5, 0.5)".
    const Vector3 c = self->m_Center, e = self->m_Extents;
    return FormatFloats("Center: ({0:F1}, {1:F1}, {2:F1}), Extents: ({3:F1}, {4:F1}, {5:F1})",
                        {c.x, c.y, c.z, e.x, e.y, e.z});
}

void DeclareBounds(QuarnImage* image)
{
    // The internal call is registered as a private static taking the box as an explicit argument,
    // while Equals, GetHashCode and ToString go in as virtuals.
    QuarnDeclareValueType<Bounds>(image, "OrvexEngine", "Bounds")
        .Field("m_Center", &Bounds::m_Center)
        .Field("m_Extents", &Bounds::m_Extents)
        .Method(".ctor", &Bounds_ctor)
        .Method("get_center", &Bounds_get_center)
        .Method("set_center", &Bounds_set_center)
        .Method("get_extents", &Bounds_get_extents)
        .Method("set_extents", &Bounds_set_extents)
        .Method("get_size", &Bounds_get_size)
        .Method("set_size", &Bounds_set_size)
        .Method("get_min", &Bounds_get_min)
        .Method("get_max", &Bounds_get_max)
        .Method("SetMinMax", &Bounds_SetMinMax)
        .Method("Encapsulate", &Bounds_Encapsulate)
        .Method("ClosestPoint", &Bounds_ClosestPoint)
        .StaticMethod("INTERNAL_CALL_Internal_GetClosestPoint",
                      &Bounds_INTERNAL_CALL_Internal_GetClosestPoint, kQuarnMethodPrivate)
        .StaticMethod("op_Equality", &Bounds_op_Equality)
        .StaticMethod("op_Inequality", &Bounds_op_Inequality)
        .Virtual("Equals", &Bounds_Equals)
        .Virtual("GetHashCode", &Bounds_GetHashCode)
        .Virtual("ToString", &Bounds_ToString);
}
} // namespace OrvexEngine
