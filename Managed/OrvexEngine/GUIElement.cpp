/*
 * Registers GUIElement with the runtime as a Behaviour without members of its own.
 */
#include "Managed/OrvexEngine/GUIElement.h"

namespace OrvexEngine
{
void DeclareGUIElement(QuarnImage* image)
{
    QuarnDeclareClass<GUIElement>(image, "OrvexEngine", "GUIElement").Parent(QuarnClassOf<Behaviour>);
}
} // namespace OrvexEngine
