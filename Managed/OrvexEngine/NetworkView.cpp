/*
 * Finds a network view by its ID through a native call bound by name, and registers the class,
 * whose parent Behaviour must already be declared by then.
 */
#include "Managed/OrvexEngine/NetworkView.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
NetworkView* INTERNAL_CALL_Find(NetworkViewID* viewID)
{
    // Static, so one slot serves every call; the name spells out the native signature.
    static InternalCallSlot<NetworkView* (*)(NetworkViewID*)> s_Call;
    return s_Call.Get("OrvexEngine.NetworkView::INTERNAL_CALL_Find(OrvexEngine.NetworkViewID&)")(viewID);
}
} // namespace

NetworkView* NetworkView_Find(NetworkViewID viewID)
{
    return INTERNAL_CALL_Find(&viewID);
}

void DeclareNetworkView(QuarnImage* image)
{
    QuarnDeclareClass<NetworkView>(image, "OrvexEngine", "NetworkView")
        .Parent(QuarnClassOf<Behaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .StaticMethod("Find", &NetworkView_Find)
        .StaticMethod("INTERNAL_CALL_Find", &INTERNAL_CALL_Find, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
