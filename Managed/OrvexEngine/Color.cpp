/*
 * Holds the comparison, hashing and text form of the managed Color and registers the type with its
 * constructors, constants and operators. Equality works channel by channel, while the hash goes
 * through the Vector4 form, so a change to either should be weighed against the other.
 */
#include "Managed/OrvexEngine/Color.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
bool Color_Equals(Color* self, QuarnObject* other)
{
    const Color* c = UnboxExact<Color>(other);
    // Testing c first makes a null from UnboxExact give false before any channel is read.
    return c && FloatEquals(self->r, c->r) && FloatEquals(self->g, c->g) && FloatEquals(self->b, c->b) &&
           FloatEquals(self->a, c->a);
}

int32_t Color_GetHashCode(Color* self)
{
    // A named local, because the hash function takes its vector by address.
    Vector4 v = Color_op_Implicit(*self);
    return Vector4_GetHashCode(&v);
}

QuarnString* Color_ToString(Color* self)
{
    // Three decimals per channel: get_yellow's value prints as RGBA(1.000, 0.922, 0.016, 1.000).
    return FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", {self->r, self->g, self->b, self->a});
}

namespace
{
// Color_ctor is overloaded, so each constructor gets a name whose address is unambiguous.
void Color_ctor4(Color* self, float r, float g, float b, float a)
{
    Color_ctor(self, r, g, b, a);
}
void Color_ctor3(Color* self, float r, float g, float b)
{
    Color_ctor(self, r, g, b);
}
} // namespace

void DeclareColor(QuarnImage* image)
{
    // The gray and grey spellings share one function.
    QuarnDeclareValueType<Color>(image, "OrvexEngine", "Color")
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Method(".ctor", &Color_ctor4)
        .Method(".ctor", &Color_ctor3)
        .StaticMethod("get_red", &Color_get_red)
        .StaticMethod("get_green", &Color_get_green)
        .StaticMethod("get_white", &Color_get_white)
        .StaticMethod("get_black", &Color_get_black)
        .StaticMethod("get_yellow", &Color_get_yellow)
        .StaticMethod("get_cyan", &Color_get_cyan)
        .StaticMethod("get_gray", &Color_get_gray)
        .StaticMethod("get_grey", &Color_get_gray)
        .StaticMethod("get_clear", &Color_get_clear)
        .StaticMethod("Lerp", &Color_Lerp)
        .StaticMethod("op_Multiply", &Color_op_Multiply)
        .StaticMethod("op_Implicit", &Color_op_Implicit)
        .Virtual("Equals", &Color_Equals)
        .Virtual("GetHashCode", &Color_GetHashCode)
        .Virtual("ToString", &Color_ToString);
}
} // namespace OrvexEngine
