/*
 * Exposes the Skybox material property to managed code by forwarding both accessors to engine
 * internal calls. The native side keeps the value, as Skybox has no field for it here.
 */
#include "Managed/OrvexEngine/Skybox.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Material.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SKYBOX_INTERNAL_CALLS(X)                                                                       \
    X(GetMaterial, "OrvexEngine.Skybox::get_material()", Material* (*)(Skybox*))                             \
    X(SetMaterial, "OrvexEngine.Skybox::set_material(OrvexEngine.Material)", void (*)(Skybox*, Material*))

namespace
{
// Makes one accessor per table row. GetMaterial() yields the function pointer and the second pair
// of parentheses calls it.
ORVEX_SKYBOX_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

Material* Skybox_get_material(Skybox* self) { return GetMaterial()(self); }
void Skybox_set_material(Skybox* self, Material* value) { SetMaterial()(self, value); }

void DeclareSkybox(QuarnImage* image)
{
    QuarnDeclareClass<Skybox>(image, "OrvexEngine", "Skybox")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("get_material", &Skybox_get_material)
        .Method("set_material", &Skybox_set_material);
}
} // namespace OrvexEngine
