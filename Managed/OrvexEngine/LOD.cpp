/*
 * Registers LOD as a value type. The renderers field is declared by offset with an explicit array
 * type, since a bare QuarnArray* does not reveal its element class.
 */
#include "Managed/OrvexEngine/LOD.h"

namespace OrvexEngine
{
void DeclareLOD(QuarnImage* image)
{
    QuarnDeclareValueType<LOD>(image, "OrvexEngine", "LOD")
        .Field("screenRelativeTransitionHeight", &LOD::screenRelativeTransitionHeight)
        .Field("fadeTransitionWidth", &LOD::fadeTransitionWidth)
        .Field("renderers", QUARN_OFFSETOF(LOD, renderers),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<Object>, 1)));
}
} // namespace OrvexEngine
