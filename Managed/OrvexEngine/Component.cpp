#include "Managed/OrvexEngine/Component.h"

namespace OrvexEngine
{
void DeclareComponent(QuarnImage* image)
{
    QuarnDeclareClass<Component>(image, "OrvexEngine", "Component").Parent(QuarnClassOf<Object>);
}
} // namespace OrvexEngine
