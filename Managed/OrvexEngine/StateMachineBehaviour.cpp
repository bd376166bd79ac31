#include "Managed/OrvexEngine/StateMachineBehaviour.h"

namespace OrvexEngine
{
void DeclareStateMachineBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<StateMachineBehaviour>(image, "OrvexEngine", "StateMachineBehaviour")
        .Parent(QuarnClassOf<ScriptableObject>);
}
} // namespace OrvexEngine
