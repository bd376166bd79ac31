#include "Managed/OrvexEngine/Color.h"

namespace OrvexEngine
{
void DeclareColor(QuarnImage* image)
{
    QuarnDeclareValueType<Color>(image, "OrvexEngine", "Color")
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a);
}
} // namespace OrvexEngine
