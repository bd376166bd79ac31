/*
 * Passes a tile's draw callback on to the water components of its host. Start looks the two
 * components up, and OnWillRenderObject hands the tile and the current camera to whichever of them
 * exist. Either one may be absent, and then only its own call is left out.
 */
#include "Managed/Game/World/WaterTileHook.h"

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

/// The host is the tile's parent, or the tile itself at the top of its hierarchy.
void FindWaterComponents(WaterTileHook* self)
{
    M::Transform* tile = M::Component_get_transform(self);
    M::Transform* parent = M::Transform_get_parent(tile);
    // The cast gives both arms of the conditional one type, since a component lookup works from
    // the parent or from the tile alike.
    M::Component* host = M::Object_op_Implicit(parent) ? static_cast<M::Component*>(parent) : tile;
    // A reference that is already set is kept, so the lookup only fills gaps and a host chosen by
    // hand is not replaced.
    if (!M::Object_op_Implicit(self->surfaceReflection))
        self->surfaceReflection = M::Component_GetComponent<SurfaceReflection>(host);
    if (!M::Object_op_Implicit(self->materialQuality))
        self->materialQuality = M::Component_GetComponent<WaterMaterialQuality>(host);
}
} // namespace

void WaterTileHook_Start(WaterTileHook* self)
{
    FindWaterComponents(self);
}

void WaterTileHook_OnWillRenderObject(WaterTileHook* self)
{
    // The camera is handed on untested; WaterMaterialQuality_OnTileRendering makes its own test
    // before using it.
    M::Camera* camera = M::Camera_get_current();
    M::Transform* tile = M::Component_get_transform(self);
    if (M::Object_op_Implicit(self->surfaceReflection))
        SurfaceReflection_OnTileRendering(self->surfaceReflection, tile, camera);
    if (M::Object_op_Implicit(self->materialQuality))
        WaterMaterialQuality_OnTileRendering(self->materialQuality, tile, camera);
}

void DeclareWaterTileHook(QuarnImage* image)
{
    QuarnDeclareClass<WaterTileHook>(image, "", "WaterTileHook")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("surfaceReflection", &WaterTileHook::surfaceReflection)
        .Field("materialQuality", &WaterTileHook::materialQuality)
        .Method("Start", &WaterTileHook_Start)
        .Method("OnWillRenderObject", &WaterTileHook_OnWillRenderObject);
}
} // namespace Game
