/*
 * Registers SerializePrivateVariables as a marker class: an attribute by its parent, with no
 * fields or methods.
 */
#include "Managed/OrvexEngine/SerializePrivateVariables.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareSerializePrivateVariables(QuarnImage* image)
{
    QuarnDeclareClass<SerializePrivateVariables>(image, "OrvexEngine", "SerializePrivateVariables")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine
