#pragma once
// The internal calls of OrvexEngine.RenderSettings (the current level's fog and skybox) and
// OrvexEngine.Skybox (a camera's own sky material). Main thread only.
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.RenderSettings ----
// With no level's settings loaded yet (slot 24 empty) the getters answer fog off, a
// transparent black colour, density 0 and no skybox, and the setters change nothing.
bool RenderSettings_Get_Custom_PropFog();
/// Stores the flag and re-applies the fog parameters.
void RenderSettings_Set_Custom_PropFog(bool value);
void RenderSettings_CUSTOM_INTERNAL_get_fogColor(ColorRGBAf* out);
/// Stored unclamped; re-applies the fog parameters.
void RenderSettings_CUSTOM_INTERNAL_set_fogColor(const ColorRGBAf* value);
float RenderSettings_Get_Custom_PropFogDensity();
void RenderSettings_Set_Custom_PropFogDensity(float value);
/// The level's sky material, or null.
ScriptingObjectPtr RenderSettings_Get_Custom_PropSkybox();

// ---- OrvexEngine.Skybox ----
ScriptingObjectPtr Skybox_Get_Custom_PropMaterial(ScriptingObjectPtr self);
/// The material is not resolved: null, or a wrapper whose material is gone, sets none.
void Skybox_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
