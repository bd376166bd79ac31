/*
 * Registers BoxCollider as a class whose parent is Collider, adding no members.
 */
#include "Managed/OrvexEngine/BoxCollider.h"

namespace OrvexEngine
{
void DeclareBoxCollider(QuarnImage* image)
{
    QuarnDeclareClass<BoxCollider>(image, "OrvexEngine", "BoxCollider").Parent(QuarnClassOf<Collider>);
}
} // namespace OrvexEngine
