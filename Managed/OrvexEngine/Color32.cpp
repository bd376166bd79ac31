/*
 * Formats Color32 as text and registers the type together with its conversions to and from Color.
 */
#include "Managed/OrvexEngine/Color32.h"

#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
QuarnString* Color32_ToString(Color32* self)
{
    // Channels print as whole numbers, so opaque red reads RGBA(255, 0, 0, 255).
    return FormatBoxed("RGBA({0}, {1}, {2}, {3})",
                       {BoxByte(self->r), BoxByte(self->g), BoxByte(self->b), BoxByte(self->a)});
}

namespace
{
// The two conversions are C++ overloads; separate names let each be registered by address under
// op_Implicit.
Color32 Color32_FromColor(Color c)
{
    return Color32_op_Implicit(c);
}
Color Color32_ToColor(Color32 c)
{
    return Color32_op_Implicit(c);
}
} // namespace

void DeclareColor32(QuarnImage* image)
{
    QuarnDeclareValueType<Color32>(image, "OrvexEngine", "Color32")
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .Method(".ctor", &Color32_ctor)
        .StaticMethod("op_Implicit", &Color32_FromColor)
        .StaticMethod("op_Implicit", &Color32_ToColor)
        .Virtual("ToString", &Color32_ToString);
}
} // namespace OrvexEngine
