/*
 * Registers BareComponent with the image as a MonoBehaviour subclass without members.
 */
#include "Managed/Game/World/BareComponent.h"

namespace Game
{
void DeclareBareComponent(QuarnImage* image)
{
    QuarnDeclareClass<BareComponent>(image, "", "BareComponent").Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>);
}
} // namespace Game
