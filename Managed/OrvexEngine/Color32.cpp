#include "Managed/OrvexEngine/Color32.h"

namespace OrvexEngine
{
void DeclareColor32(QuarnImage* image)
{
    QuarnDeclareValueType<Color32>(image, "OrvexEngine", "Color32")
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a);
}
} // namespace OrvexEngine
