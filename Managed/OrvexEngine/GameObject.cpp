#include "Managed/OrvexEngine/GameObject.h"

namespace OrvexEngine
{
void DeclareGameObject(QuarnImage* image)
{
    QuarnDeclareClass<GameObject>(image, "OrvexEngine", "GameObject").Parent(QuarnClassOf<Object>);
}
} // namespace OrvexEngine
