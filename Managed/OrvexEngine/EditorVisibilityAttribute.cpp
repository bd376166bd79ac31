/*
 * Registers HideInInspector as a class derived from the core library's attribute class, with no
 * members.
 */
#include "Managed/OrvexEngine/EditorVisibilityAttribute.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareHideInInspector(QuarnImage* image)
{
    QuarnDeclareClass<HideInInspector>(image, "OrvexEngine", "HideInInspector")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine
