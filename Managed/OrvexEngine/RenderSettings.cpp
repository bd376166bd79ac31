/*
 * Exposes fog and skybox state to managed code by forwarding to the engine's internal calls. The
 * macro list pairs each slot with its signature text and function pointer type, and the accessors
 * made from it return the pointer to call. Scalars and the skybox pass directly, while the fog
 * colour travels by address through a private INTERNAL_ wrapper. No setting is stored here, so a
 * getter asks the engine again on every call.
 */
#include "Managed/OrvexEngine/RenderSettings.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Material.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RENDER_SETTINGS_INTERNAL_CALLS(X)                                                              \
    X(GetFog, "OrvexEngine.RenderSettings::get_fog()", bool (*)())                                           \
    X(SetFog, "OrvexEngine.RenderSettings::set_fog(System.Boolean)", void (*)(bool))                         \
    X(InternalGetFogColor, "OrvexEngine.RenderSettings::INTERNAL_get_fogColor(OrvexEngine.Color&)",          \
      void (*)(Color*))                                                                                      \
    X(InternalSetFogColor, "OrvexEngine.RenderSettings::INTERNAL_set_fogColor(OrvexEngine.Color&)",          \
      void (*)(Color*))                                                                                      \
    X(GetFogDensity, "OrvexEngine.RenderSettings::get_fogDensity()", float (*)())                            \
    X(SetFogDensity, "OrvexEngine.RenderSettings::set_fogDensity(System.Single)", void (*)(float))           \
    X(GetSkybox, "OrvexEngine.RenderSettings::get_skybox()", Material* (*)())

namespace
{
// Expands the list into one accessor per entry. An accessor returns a function pointer, which is
// why the callers below have two pairs of parentheses: the first fetches the pointer, the second
// makes the call.
ORVEX_RENDER_SETTINGS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_get_fogColor(Color* value) { InternalGetFogColor()(value); }
// The signature string, the pointer type in the list and this parameter must agree, since the
// internal call takes the colour by reference.
void INTERNAL_set_fogColor(Color* value) { InternalSetFogColor()(value); }
} // namespace

bool RenderSettings_get_fog() { return GetFog()(); }
void RenderSettings_set_fog(bool value) { SetFog()(value); }
Color RenderSettings_get_fogColor()
{
    // Zeroed first, so the colour has a defined value before the internal call writes through the
    // pointer.
    Color value{};
    INTERNAL_get_fogColor(&value);
    return value;
}
// The address taken is that of this function's own by-value copy, which lives until the call
// returns. The caller's colour is out of the internal call's reach.
void RenderSettings_set_fogColor(Color value) { INTERNAL_set_fogColor(&value); }
float RenderSettings_get_fogDensity() { return GetFogDensity()(); }
void RenderSettings_set_fogDensity(float value) { SetFogDensity()(value); }
Material* RenderSettings_get_skybox() { return GetSkybox()(); }

void DeclareRenderSettings(QuarnImage* image)
{
    QuarnDeclareClass<RenderSettings>(image, "OrvexEngine", "RenderSettings")
        .StaticMethod("get_fog", &RenderSettings_get_fog)
        .StaticMethod("set_fog", &RenderSettings_set_fog)
        .StaticMethod("get_fogColor", &RenderSettings_get_fogColor)
        .StaticMethod("set_fogColor", &RenderSettings_set_fogColor)
        .StaticMethod("get_fogDensity", &RenderSettings_get_fogDensity)
        .StaticMethod("set_fogDensity", &RenderSettings_set_fogDensity)
        .StaticMethod("get_skybox", &RenderSettings_get_skybox)
        .StaticMethod("INTERNAL_get_fogColor", &INTERNAL_get_fogColor, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_fogColor", &INTERNAL_set_fogColor, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
