#include "Managed/OrvexEngine/Behaviour.h"

namespace OrvexEngine
{
void DeclareBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<Behaviour>(image, "OrvexEngine", "Behaviour").Parent(QuarnClassOf<Component>);
}
} // namespace OrvexEngine
