/*
 * Registers SerializeField as a marker class derived from the runtime's attribute class, without
 * fields.
 */
#include "Managed/OrvexEngine/SerializeField.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareSerializeField(QuarnImage* image)
{
    QuarnDeclareClass<SerializeField>(image, "OrvexEngine", "SerializeField")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine
