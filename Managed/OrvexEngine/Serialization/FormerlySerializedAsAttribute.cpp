/*
 * Registers the managed class OrvexEngine.Serialization.FormerlySerializedAsAttribute with a
 * runtime image, deriving it from the corlib attribute class and binding its one private string
 * field to the native struct member.
 */
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::Serialization
{
void DeclareFormerlySerializedAsAttribute(QuarnImage* image)
{
    QuarnDeclareClass<FormerlySerializedAsAttribute>(image, "OrvexEngine.Serialization",
                                                     "FormerlySerializedAsAttribute")
        .Parent(quarn_corlib().attributeClass)
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, kQuarnFieldPrivate);
}
} // namespace OrvexEngine::Serialization
