/*
 * Copies a light's direction into the water material every frame, so the highlight follows a light
 * that turns. Start looks up the quality component on the same object, and Update reaches the
 * material through it, writing nothing while the light, the component or the material is missing.
 */
#include "Managed/Game/World/LightDirectionFeed.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_LightDirection(GameLiterals::kPropertyLightDirection);
} // namespace

void LightDirectionFeed_Start(LightDirectionFeed* self)
{
    self->materialQuality = M::Component_GetComponent<WaterMaterialQuality>(self);
}

void LightDirectionFeed_Update(LightDirectionFeed* self)
{
    // Looked up again while missing, so a component added after Start, or one that replaces a
    // destroyed one, is still picked up.
    if (!M::Object_op_Implicit(self->materialQuality))
        self->materialQuality = M::Component_GetComponent<WaterMaterialQuality>(self);
    if (!M::Object_op_Implicit(self->lightSource) || !M::Object_op_Implicit(self->materialQuality) ||
        !M::Object_op_Implicit(self->materialQuality->surfaceMaterial))
        return;
    const M::Vector3 forward = M::Transform_get_forward(self->lightSource);
    // The fourth component is 0, as usual for a direction as opposed to a position.
    M::Material_SetVector(self->materialQuality->surfaceMaterial, s_LightDirection.Get(),
                          M::Vector4{forward.x, forward.y, forward.z, 0});
}

void DeclareLightDirectionFeed(QuarnImage* image)
{
    s_LightDirection.Declare();
    QuarnDeclareClass<LightDirectionFeed>(image, "", "LightDirectionFeed")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("lightSource", &LightDirectionFeed::lightSource)
        .Field("materialQuality", &LightDirectionFeed::materialQuality)
        .Method("Start", &LightDirectionFeed_Start)
        .Method("Update", &LightDirectionFeed_Update);
}
} // namespace Game
