/*
 * Registers a behaviour class whose two callbacks have empty bodies, so being started and updated
 * changes nothing in the object that carries it.
 */
#include "Managed/Game/World/EmptyBehaviour.h"

namespace Game
{
namespace
{
void EmptyBehaviour_Start(EmptyBehaviour*)
{
}
void EmptyBehaviour_Update(EmptyBehaviour*)
{
}
} // namespace

void DeclareEmptyBehaviour(QuarnImage* image)
{
    QuarnDeclareClass<EmptyBehaviour>(image, "", "EmptyBehaviour")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &EmptyBehaviour_Start, kQuarnMethodPrivate)
        .Method("Update", &EmptyBehaviour_Update, kQuarnMethodPrivate);
}
} // namespace Game
