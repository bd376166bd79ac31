/*
 * Does two separate jobs, depending on what the component sits on. Around a camera's rendering,
 * OnPreRender saves the global fog switch in savedFog and replaces it, and OnPostRender puts it
 * back, so the two must run as a pair in that order. Update uses none of that state: it takes
 * speed and scale from the renderer's material and writes back an offset computed from the current
 * time.
 */
#include "Managed/Game/World/FogAndWaveScroller.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_ScrollWaveSpeed(GameLiterals::kPropertyWaveSpeed);
QuarnStringLiteral s_ScrollWaveScale(GameLiterals::kPropertyWaveScale);
QuarnStringLiteral s_ScrollWaveOffset(GameLiterals::kPropertyWaveOffset);
} // namespace

void FogAndWaveScroller_OnPreRender(FogAndWaveScroller* self)
{
    // Saved before it is overwritten, since fog is one global setting that other cameras use too.
    self->savedFog = M::RenderSettings_get_fog();
    M::RenderSettings_set_fog(M::Behaviour_get_enabled(self));
}

void FogAndWaveScroller_OnPostRender(FogAndWaveScroller* self)
{
    M::RenderSettings_set_fog(self->savedFog);
}

// Wrapping keeps the offset small however long the game runs. A speed of 1.5 at t 1.5 gives 2.25,
// which wraps to 0.25.
float FogAndWaveScroller_WaveOffset(float product, float t)
{
    return M::Mathf_Repeat(product * t, 1.0f);
}

void FogAndWaveScroller_Update(FogAndWaveScroller* self)
{
    M::Renderer* renderer = M::Component_GetComponent<M::Renderer>(self);
    if (!M::Object_op_Implicit(renderer))
        return;
    // The shared material is changed in place, so other renderers using it scroll as well. Two
    // scrollers on one material don't add up, because the offset comes from absolute time and not
    // from the previous offset.
    M::Material* material = M::Renderer_get_sharedMaterial(renderer);
    if (!M::Object_op_Implicit(material))
        return;
    const M::Vector4 speed = M::Material_GetVector(material, s_ScrollWaveSpeed.Get());
    // With a scale of 0.5, 60 seconds give t = 0.5 x 3 = 1.5.
    const float t = M::Material_GetFloat(material, s_ScrollWaveScale.Get()) * (M::Time_get_time() / 20.0f);
    M::Material_SetVector(material, s_ScrollWaveOffset.Get(),
                          M::Vector4{FogAndWaveScroller_WaveOffset(speed.x, t), FogAndWaveScroller_WaveOffset(speed.y, t),
                                     FogAndWaveScroller_WaveOffset(speed.z, t),
                                     FogAndWaveScroller_WaveOffset(speed.w, t)});
}

void DeclareFogAndWaveScroller(QuarnImage* image)
{
    s_ScrollWaveSpeed.Declare();
    s_ScrollWaveScale.Declare();
    s_ScrollWaveOffset.Declare();
    QuarnDeclareClass<FogAndWaveScroller>(image, "", "FogAndWaveScroller")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("savedFog", &FogAndWaveScroller::savedFog, kQuarnFieldPrivate)
        .Method("OnPreRender", &FogAndWaveScroller_OnPreRender, kQuarnMethodPrivate)
        .Method("OnPostRender", &FogAndWaveScroller_OnPostRender, kQuarnMethodPrivate)
        .Method("Update", &FogAndWaveScroller_Update, kQuarnMethodPrivate);
}
} // namespace Game
