#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace OrvexEngine
{
void DeclareMonoBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<MonoBehaviour>(image, "OrvexEngine", "MonoBehaviour").Parent(QuarnClassOf<Behaviour>);
}
} // namespace OrvexEngine
