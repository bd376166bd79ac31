/*
 * Registers the AssemblyIsEditorAssembly class with the runtime's attribute class as its parent,
 * which makes it usable as an attribute.
 */
#include "Managed/OrvexEngine/AssemblyIsEditorAssembly.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareAssemblyIsEditorAssembly(QuarnImage* image)
{
    QuarnDeclareClass<AssemblyIsEditorAssembly>(image, "OrvexEngine", "AssemblyIsEditorAssembly")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine
