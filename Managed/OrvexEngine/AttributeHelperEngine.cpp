#include "Managed/OrvexEngine/AttributeHelperEngine.h"

namespace OrvexEngine
{
namespace
{
bool AttributeHelperEngine_CheckIsEditorScript(QuarnReflectionType*)
{
    return false;
}
QuarnReflectionType* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(QuarnReflectionType*)
{
    return nullptr;
}
QuarnArray* AttributeHelperEngine_GetRequiredComponents(QuarnReflectionType*)
{
    return nullptr;
}
} // namespace

void DeclareAttributeHelperEngine(QuarnImage* image)
{
    QuarnDeclareClass<AttributeHelperEngine>(image, "OrvexEngine", "AttributeHelperEngine")
        .StaticMethod("CheckIsEditorScript", &AttributeHelperEngine_CheckIsEditorScript)
        .StaticMethod("GetParentTypeDisallowingMultipleInclusion",
                      &AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion)
        .StaticMethod("GetRequiredComponents", &AttributeHelperEngine_GetRequiredComponents);
}
} // namespace OrvexEngine
