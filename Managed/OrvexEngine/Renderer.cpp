/*
 * Forwards a renderer's enabled state, materials and sorting values to internal calls, with the
 * renderer itself as the first argument. Nothing is cached, so each getter asks the engine anew.
 * The declaration functions register Renderer under Component and MeshRenderer under Renderer,
 * which gives the mesh type these methods by inheritance.
 */
#include "Managed/OrvexEngine/Renderer.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Material.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RENDERER_INTERNAL_CALLS(X)                                                                     \
    X(GetEnabled, "OrvexEngine.Renderer::get_enabled()", bool (*)(Renderer*))                                \
    X(SetEnabled, "OrvexEngine.Renderer::set_enabled(System.Boolean)", void (*)(Renderer*, bool))            \
    X(GetMaterial, "OrvexEngine.Renderer::get_material()", Material* (*)(Renderer*))                         \
    X(GetSharedMaterial, "OrvexEngine.Renderer::get_sharedMaterial()", Material* (*)(Renderer*))             \
    X(GetSortingLayerID, "OrvexEngine.Renderer::get_sortingLayerID()", int32_t (*)(Renderer*))               \
    X(GetSortingOrder, "OrvexEngine.Renderer::get_sortingOrder()", int32_t (*)(Renderer*))

namespace
{
// Each generated accessor returns a typed function pointer, and the functions below call it at
// once.
ORVEX_RENDERER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

bool Renderer_get_enabled(Renderer* self) { return GetEnabled()(self); }
void Renderer_set_enabled(Renderer* self, bool value) { SetEnabled()(self, value); }
// Reading this can have a side effect, because the renderer's own material copy is made on first
// use. It is therefore not interchangeable with Renderer_get_sharedMaterial, which goes to a
// different internal call.
Material* Renderer_get_material(Renderer* self) { return GetMaterial()(self); }
Material* Renderer_get_sharedMaterial(Renderer* self) { return GetSharedMaterial()(self); }
int32_t Renderer_get_sortingLayerID(Renderer* self) { return GetSortingLayerID()(self); }
int32_t Renderer_get_sortingOrder(Renderer* self) { return GetSortingOrder()(self); }

void DeclareRenderer(QuarnImage* image)
{
    QuarnDeclareClass<Renderer>(image, "OrvexEngine", "Renderer")
        .Parent(QuarnClassOf<Component>)
        .Method("get_enabled", &Renderer_get_enabled)
        .Method("set_enabled", &Renderer_set_enabled)
        .Method("get_material", &Renderer_get_material)
        .Method("get_sharedMaterial", &Renderer_get_sharedMaterial)
        .Method("get_sortingLayerID", &Renderer_get_sortingLayerID)
        .Method("get_sortingOrder", &Renderer_get_sortingOrder);
}

// Registers no members of its own; the parent link supplies them.
void DeclareMeshRenderer(QuarnImage* image)
{
    QuarnDeclareClass<MeshRenderer>(image, "OrvexEngine", "MeshRenderer").Parent(QuarnClassOf<Renderer>);
}
} // namespace OrvexEngine
