#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
void DeclareObject(QuarnImage* image)
{
    QuarnDeclareClass<Object>(image, "OrvexEngine", "Object")
        .Field("m_InstanceID", &Object::m_InstanceID, kQuarnFieldPrivate)
        .Field("m_CachedPtr", &Object::m_CachedPtr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
