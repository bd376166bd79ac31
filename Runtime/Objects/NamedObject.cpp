/*
 * Defines the class's registration and serialization entry points, plus a name setter that treats
 * null as empty.
 */
#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NamedObject, EditorExtension)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NamedObject)

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}
