#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/ObjectSerializeWith.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NamedObject, EditorExtension)
ORVEX_IMPLEMENT_STREAMED_SERIALIZE_WITH(NamedObject)

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}
