#include "Managed/OrvexEngine/ScriptableObject.h"

namespace OrvexEngine
{
void DeclareScriptableObject(QuarnImage* image)
{
    QuarnDeclareClass<ScriptableObject>(image, "OrvexEngine", "ScriptableObject")
        .Parent(QuarnClassOf<Object>);
}
} // namespace OrvexEngine
