/*
 * Registers a class that adds nothing to its parent, Behaviour.
 */
#include "Managed/OrvexEngine/FlareLayer.h"

namespace OrvexEngine
{
void DeclareFlareLayer(QuarnImage* image)
{
    QuarnDeclareClass<FlareLayer>(image, "OrvexEngine", "FlareLayer").Parent(QuarnClassOf<Behaviour>);
}
} // namespace OrvexEngine
