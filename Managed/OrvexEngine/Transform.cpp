#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
void DeclareTransform(QuarnImage* image)
{
    QuarnDeclareClass<Transform>(image, "OrvexEngine", "Transform").Parent(QuarnClassOf<Component>);
}
} // namespace OrvexEngine
