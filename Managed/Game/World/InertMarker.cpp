/*
 * Registers a component class whose Start and Update have empty bodies, so an object can carry it
 * without any behaviour being added.
 */
#include "Managed/Game/World/InertMarker.h"

namespace Game
{
namespace
{
void InertMarker_Start(InertMarker*)
{
}
void InertMarker_Update(InertMarker*)
{
}
} // namespace

void DeclareInertMarker(QuarnImage* image)
{
    QuarnDeclareClass<InertMarker>(image, "", "InertMarker")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &InertMarker_Start, kQuarnMethodPrivate)
        .Method("Update", &InertMarker_Update, kQuarnMethodPrivate);
}
} // namespace Game
