/*
 * Registers a data-only class with the Quarn image: four field names are tied to the members of
 * the C++ struct, and no methods are declared.
 */
#include "Managed/OrvexEngine/ProceduralPropertyDescription.h"

namespace OrvexEngine
{
void DeclareProceduralPropertyDescription(QuarnImage* image)
{
    QuarnDeclareClass<ProceduralPropertyDescription>(image, "OrvexEngine", "ProceduralPropertyDescription")
        .Field("name", &ProceduralPropertyDescription::name)
        .Field("label", &ProceduralPropertyDescription::label)
        .Field("group", &ProceduralPropertyDescription::group)
        .Field("type", &ProceduralPropertyDescription::type);
}
} // namespace OrvexEngine
