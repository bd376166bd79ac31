/*
 * Connects script properties to the native fog, sky and camera-sky objects. The fog and level-sky
 * calls fetch the settings pointer anew on each use and keep nothing between calls, so a level
 * change needs no refresh here. They test that pointer before use, whereas the Skybox calls work
 * on the instance passed in as self. Materials go back to scripts as wrappers, made on first
 * request if needed.
 */
#include "Runtime/Camera/Lighting/LightingBindings.h"

#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"

bool RenderSettings_Get_Custom_PropFog()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings && settings->GetUseFog();
}

void RenderSettings_Set_Custom_PropFog(bool value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetUseFog(value);
}

void RenderSettings_CUSTOM_INTERNAL_get_fogColor(ColorRGBAf* out)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    *out = settings ? settings->GetFogColor() : ColorRGBAf();
}

void RenderSettings_CUSTOM_INTERNAL_set_fogColor(const ColorRGBAf* value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetFogColor(*value);
}

float RenderSettings_Get_Custom_PropFogDensity()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings ? settings->GetFogDensity() : 0.0f;
}

void RenderSettings_Set_Custom_PropFogDensity(float value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetFogDensity(value);
}

ScriptingObjectPtr RenderSettings_Get_Custom_PropSkybox()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings ? GetOrCreateScriptingWrapper(settings->GetSkyboxMaterial()) : nullptr;
}

ScriptingObjectPtr Skybox_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    // The resolved Skybox is dereferenced without a test, so self must stand for a live component.
    return GetOrCreateScriptingWrapper(ResolveScriptingWrapper<Skybox>(self)->GetMaterial());
}

void Skybox_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Skybox& skybox = *ResolveScriptingWrapper<Skybox>(self);
    skybox.SetMaterial(static_cast<Material*>(GetCachedPtrFromScriptingObject(material)));
}
