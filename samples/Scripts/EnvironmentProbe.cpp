/*
 * Logs the scene's camera, water, fog, sky and lamp values every frame while moving the water
 * through a short script. Start looks the objects up once and keeps their Transforms; LateUpdate
 * reads everything, logs it and only then moves the water, so a move first shows in the next
 * frame's line. A missing object or skybox ends the call with a null reference exception.
 */
#include "samples/Scripts/EnvironmentProbe.h"

#include <cstdio>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnException.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_CameraName(GameLiterals::kNameRigCamera);
QuarnStringLiteral s_WaterName("Water");
QuarnStringLiteral s_BuoyName("Buoy");
QuarnStringLiteral s_LampName("Lamp");
QuarnStringLiteral s_Tint(GameLiterals::kPropertySkyTint);

// Never returns null: an object that is absent or fails ProbeAlive throws here, so callers use the
// result unchecked.
M::Transform* Found(QuarnString* path)
{
    M::GameObject* found = M::GameObject_Find(path);
    if (!ProbeAlive(found))
        quarn_throw_null_reference();
    return M::GameObject_get_transform(found);
}

void EnvironmentProbe_Start(EnvironmentProbe* self)
{
    self->m_Camera = Found(s_CameraName.Get());
    self->m_Water = Found(s_WaterName.Get());
    // Searched from the buoy's Transform and not by a global find, so a "Lamp" elsewhere in the
    // scene is not taken by mistake.
    self->m_Lamp = M::Transform_Find(Found(s_BuoyName.Get()), s_LampName.Get());
    if (!ProbeAlive(self->m_Lamp))
        quarn_throw_null_reference();
    // Kept so that the water can be put back after the moves in LateUpdate.
    self->m_WaterStart = M::Transform_get_position(self->m_Water);
}

void EnvironmentProbe_LateUpdate(EnvironmentProbe* self)
{
    const float cameraY = M::Transform_get_position(self->m_Camera).y;
    const M::Vector3 water = M::Transform_get_position(self->m_Water);
    const M::Vector3 angles = M::Transform_get_eulerAngles(self->m_Water);
    const M::Color fog = M::RenderSettings_get_fogColor();
    // Fetched anew each frame, so a skybox swapped during the run is followed. Without one the
    // method throws before logging, and neither the frame count nor the water changes.
    M::Material* sky = M::RenderSettings_get_skybox();
    if (!ProbeAlive(sky))
        quarn_throw_null_reference();
    const M::Color tint = M::Material_GetColor(sky, s_Tint.Get());
    char text[384];
    std::snprintf(
        text, sizeof text,
        "EnvironmentProbe: camera y %.4f water y %.4f fog %s (%.3f, %.3f, %.3f, %.3f) density %.4f water "
        "angles (%.1f, %.1f, %.1f) tint (%.3f, %.3f, %.3f, %.3f) lamp yaw %.3f frame time %.5f",
        double(cameraY), double(water.y), M::RenderSettings_get_fog() ? "on" : "off", double(fog.r),
        double(fog.g), double(fog.b), double(fog.a), double(M::RenderSettings_get_fogDensity()),
        double(angles.x), double(angles.y), double(angles.z), double(tint.r), double(tint.g), double(tint.b),
        double(tint.a), double(M::Transform_get_localEulerAngles(self->m_Lamp).y),
        double(M::Time_get_deltaTime()));
    LogFromSampleScript(text);
    // The count is 0 in the first frame that gets this far and goes on rising after the moves are
    // over.
    const int32_t frame = self->m_Frames++;
    // With the camera at y 5 and the water starting at y 0, the first three frames set the water
    // to 6, 5 and 0: above the camera, level with it, then back. Frame 2 keeps the stored start
    // unchanged; later frames return without moving anything.
    M::Vector3 moved = self->m_WaterStart;
    if (frame == 0)
        moved.y = cameraY + 1;
    else if (frame == 1)
        moved.y = cameraY;
    else if (frame != 2)
        return;
    M::Transform_set_position(self->m_Water, moved);
}
} // namespace

// Declares the string literals along with the class, ahead of the Get calls in Start and
// LateUpdate.
void DeclareEnvironmentProbe(QuarnImage* image)
{
    s_CameraName.Declare();
    s_WaterName.Declare();
    s_BuoyName.Declare();
    s_LampName.Declare();
    s_Tint.Declare();
    QuarnDeclareClass<EnvironmentProbe>(image, "", "EnvironmentProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("m_Camera", &EnvironmentProbe::m_Camera, kQuarnFieldPrivate)
        .Field("m_Water", &EnvironmentProbe::m_Water, kQuarnFieldPrivate)
        .Field("m_Lamp", &EnvironmentProbe::m_Lamp, kQuarnFieldPrivate)
        .Field("m_WaterStart", &EnvironmentProbe::m_WaterStart, kQuarnFieldPrivate)
        .Field("m_Frames", &EnvironmentProbe::m_Frames, kQuarnFieldPrivate)
        .Method("Start", &EnvironmentProbe_Start, kQuarnMethodPrivate)
        .Method("LateUpdate", &EnvironmentProbe_LateUpdate, kQuarnMethodPrivate);
}
