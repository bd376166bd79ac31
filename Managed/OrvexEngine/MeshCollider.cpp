/*
 * Lets scripts read and write the convex setting by forwarding both accessors to engine functions,
 * then declares them to the runtime. Nothing is stored here: each accessor fetches its function
 * pointer from a slot and calls it with the wrapper.
 */
#include "Managed/OrvexEngine/MeshCollider.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_MESH_COLLIDER_INTERNAL_CALLS(X)                                                                \
    X(GetConvex, "OrvexEngine.MeshCollider::get_convex()", bool (*)(MeshCollider*))                          \
    X(SetConvex, "OrvexEngine.MeshCollider::set_convex(System.Boolean)", void (*)(MeshCollider*, bool))

namespace
{
// The first parentheses at a use, as in GetConvex()(self), fetch the pointer; the second call it.
ORVEX_MESH_COLLIDER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

bool MeshCollider_get_convex(MeshCollider* self) { return GetConvex()(self); }
void MeshCollider_set_convex(MeshCollider* self, bool value) { SetConvex()(self, value); }

void DeclareMeshCollider(QuarnImage* image)
{
    QuarnDeclareClass<MeshCollider>(image, "OrvexEngine", "MeshCollider")
        .Parent(QuarnClassOf<Collider>)
        .Method("get_convex", &MeshCollider_get_convex)
        .Method("set_convex", &MeshCollider_set_convex);
}
} // namespace OrvexEngine
