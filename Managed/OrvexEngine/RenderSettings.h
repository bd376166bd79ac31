/*
 * Declares the fog and skybox accessors as free functions with no instance parameter, matching
 * their registration as static methods by DeclareRenderSettings.
 */
#pragma once
// OrvexEngine.RenderSettings: the current level's fog and skybox.
#include "Managed/OrvexEngine/Color.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// Used only as a pointer return type here, so the full Material definition is not needed.
struct Material;

struct RenderSettings : QuarnObject
{
};

bool RenderSettings_get_fog();
void RenderSettings_set_fog(bool value);
Color RenderSettings_get_fogColor();
void RenderSettings_set_fogColor(Color value);
float RenderSettings_get_fogDensity();
void RenderSettings_set_fogDensity(float value);
Material* RenderSettings_get_skybox();

void DeclareRenderSettings(QuarnImage* image);
} // namespace OrvexEngine
