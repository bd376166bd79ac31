/*
 * Switches the fog, the water plane's rotation and the skybox tint by comparing this object's
 * height with the plane's. Start must run before Update, because it finds the plane by its tag and
 * saves the scene's fog and the plane's angles as the above-water values. Update then writes one
 * full set of values every frame and keeps no record of the previous side, so a change made
 * elsewhere to these settings lasts only until the next Update.
 */
#include "Managed/Game/World/UnderwaterFog.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_WaterTag(GameLiterals::kTagWater);
QuarnStringLiteral s_SkyTint(GameLiterals::kPropertySkyTint);

// The above-water tint is a fixed default here, unlike the above-water fog and angles, which Start
// reads from the scene. The under tint gets no value in this constructor.
void UnderwaterFog_ctor(UnderwaterFog* self)
{
    self->underFogColour = M::Color{0.22f, 0.65f, 0.77f, 0.5f};
    self->underFogDensity = 0.03f;
    self->aboveSkyTint = M::Color{0.5f, 0.5f, 0.5f, 0.5f};
    self->underWaterAngles = M::Vector3{0, 0, 180};
}
} // namespace

void UnderwaterFog_Start(UnderwaterFog* self)
{
    M::GameObject* water = M::GameObject_FindGameObjectWithTag(s_WaterTag.Get());
    if (!M::Object_op_Implicit(water))
        quarn_throw_null_reference();
    self->waterPlane = M::GameObject_get_transform(water);
    // Must be read before Update first turns the plane, or the turned angles would be kept as the
    // ones to go back to.
    self->aboveWaterAngles = M::Transform_get_eulerAngles(self->waterPlane);
    self->aboveFogColour = M::RenderSettings_get_fogColor();
    self->aboveFogDensity = M::RenderSettings_get_fogDensity();
}

void UnderwaterFog_Update(UnderwaterFog* self)
{
    if (!M::Object_op_Implicit(self->waterPlane))
        quarn_throw_null_reference();
    const float y = M::Transform_get_position(M::Component_get_transform(self)).y;
    // The comparison is strict: with the plane at 5, a height of 4.9 is under and 5 itself is not.
    const bool under = y < M::Transform_get_position(self->waterPlane).y;
    M::RenderSettings_set_fogColor(under ? self->underFogColour : self->aboveFogColour);
    M::RenderSettings_set_fogDensity(under ? self->underFogDensity : self->aboveFogDensity);
    // These are absolute angles and not a turn added to the current ones, so writing them every
    // frame does not build up.
    M::Transform_set_eulerAngles(self->waterPlane, under ? self->underWaterAngles : self->aboveWaterAngles);
    // A scene without a skybox goes without the tint only; the fog and the plane are already set
    // by now.
    if (M::Material* sky = M::RenderSettings_get_skybox(); M::Object_op_Implicit(sky))
        M::Material_SetColor(sky, s_SkyTint.Get(), under ? self->underSkyTint : self->aboveSkyTint);
}

void DeclareUnderwaterFog(QuarnImage* image)
{
    s_WaterTag.Declare();
    s_SkyTint.Declare();
    QuarnDeclareClass<UnderwaterFog>(image, "", "UnderwaterFog")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("waterPlane", &UnderwaterFog::waterPlane)
        .Field("aboveFogColour", &UnderwaterFog::aboveFogColour)
        .Field("aboveFogDensity", &UnderwaterFog::aboveFogDensity)
        .Field("underFogColour", &UnderwaterFog::underFogColour)
        .Field("underFogDensity", &UnderwaterFog::underFogDensity)
        .Field("aboveSkyTint", &UnderwaterFog::aboveSkyTint)
        .Field("underSkyTint", &UnderwaterFog::underSkyTint)
        .Field("aboveWaterAngles", &UnderwaterFog::aboveWaterAngles)
        .Field("underWaterAngles", &UnderwaterFog::underWaterAngles)
        .Method(".ctor", &UnderwaterFog_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &UnderwaterFog_Start, kQuarnMethodPrivate)
        .Method("Update", &UnderwaterFog_Update, kQuarnMethodPrivate);
}
} // namespace Game
