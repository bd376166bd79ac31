/*
 * Supplies the boxed operations of Rect (equality, hash and text) and registers the type with the
 * Quarn image. Arithmetic and overlap tests stay inline in the header, and the registration binds
 * them by address. Both Overlaps forms share one managed name and reach it through small wrappers.
 */
#include "Managed/OrvexEngine/Rect.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
bool Rect_Equals(Rect* self, QuarnObject* other)
{
    // A null result from the unboxing makes the comparison false before any field is read.
    const Rect* r = UnboxExact<Rect>(other);
    return r && FloatEquals(self->m_XMin, r->m_XMin) && FloatEquals(self->m_YMin, r->m_YMin) &&
           FloatEquals(self->m_Width, r->m_Width) && FloatEquals(self->m_Height, r->m_Height);
}

int32_t Rect_GetHashCode(Rect* self)
{
    // Covers the same four fields as Rect_Equals, though width comes before y here, unlike the
    // field order.
    return CombineHashes(FloatHash(self->m_XMin), FloatHash(self->m_Width), FloatHash(self->m_YMin),
                         FloatHash(self->m_Height));
}

QuarnString* Rect_ToString(Rect* self)
{
    // Shows the stored values, so a negative width or height appears as it is. Corner (1, 2) with
    // size 3 by 4 reads (x:1.00, y:2.00, width:3.00, height:4.00).
    return FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})",
                        {self->m_XMin, self->m_YMin, self->m_Width, self->m_Height});
}

namespace
{
// Rect_Overlaps has two overloads, so its bare address would be ambiguous in the registration;
// these wrappers give each form a single address.
bool Rect_Overlaps1(Rect* self, Rect other)
{
    return Rect_Overlaps(self, other);
}
bool Rect_Overlaps2(Rect* self, Rect other, bool allowInverse)
{
    return Rect_Overlaps(self, other, allowInverse);
}
} // namespace

void DeclareRect(QuarnImage* image)
{
    // The four fields carry no private flag here, unlike those of Ray and Plane.
    QuarnDeclareValueType<Rect>(image, "OrvexEngine", "Rect")
        .Field("m_XMin", &Rect::m_XMin)
        .Field("m_YMin", &Rect::m_YMin)
        .Field("m_Width", &Rect::m_Width)
        .Field("m_Height", &Rect::m_Height)
        .Method(".ctor", &Rect_ctor)
        .Method("get_x", &Rect_get_x)
        .Method("get_y", &Rect_get_y)
        .Method("get_width", &Rect_get_width)
        .Method("get_height", &Rect_get_height)
        .Method("get_position", &Rect_get_position)
        .Method("get_min", &Rect_get_min)
        .Method("get_max", &Rect_get_max)
        .Method("get_center", &Rect_get_center)
        .Method("get_size", &Rect_get_size)
        .Method("set_xMin", &Rect_set_xMin)
        .Method("set_yMin", &Rect_set_yMin)
        .Method("set_xMax", &Rect_set_xMax)
        .Method("set_yMax", &Rect_set_yMax)
        .Method("Contains", &Rect_Contains)
        .Method("Overlaps", &Rect_Overlaps1)
        .Method("Overlaps", &Rect_Overlaps2)
        .StaticMethod("OrderMinMax", &Rect_OrderMinMax)
        .StaticMethod("op_Equality", &Rect_op_Equality)
        .StaticMethod("op_Inequality", &Rect_op_Inequality)
        .Virtual("Equals", &Rect_Equals)
        .Virtual("GetHashCode", &Rect_GetHashCode)
        .Virtual("ToString", &Rect_ToString);
}
} // namespace OrvexEngine
