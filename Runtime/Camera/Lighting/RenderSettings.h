#pragma once
// RenderSettings: the per-scene look of a level (fog, ambient light, skybox, halos and flares,
// the default spot cookie, the sun and the default reflection). The active scene's settings
// sit in manager slot 24; applying them pushes global shader state.
//
// Index of this file
//   1. RenderSettings
//   2. Registration
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"

class Cubemap;
class Light;
namespace Orvex
{
class Material;
}
using Orvex::Material;
class Texture2D;

// ---------------------------------------------------------------------------------------
// 1. RenderSettings

class RenderSettings : public LevelGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)

    enum AmbientMode
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    enum FogMode
    {
        kFogNone = 0,
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3,
    };

    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- readers ----
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    Material* GetSkyboxMaterial() const;
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }

    /// Sky colour times intensity, all four channels, no colour-space conversion.
    ColorRGBAf GetAmbientSkyColorScaled() const;
    /// Sky colour times intensity (linear in linear projects), halved; alpha 0.5·intensity·a.
    ColorRGBAf GetLightModelAmbient() const;
    Texture2D* GetSpotCookie() const;
    /// m_Sun when it resolves, else the brightest directional light of all.
    Light* GetSun() const;
    /// 1 − exp(−(density·distance)²) whatever the mode; 0 with fog off.
    float CalculateFogFactor(float distance) const;

    // ---- setters (each re-applies the fog at once) ----
    void SetUseFog(bool fog);
    void SetFogColor(const ColorRGBAf& color);
    void SetFogDensity(float density);

    // ---- editing, for code that builds settings in memory ----
    void SetAmbientColors(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
    {
        m_AmbientSkyColor = sky;
        m_AmbientEquatorColor = equator;
        m_AmbientGroundColor = ground;
    }
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; }
    void SetAmbientMode(int mode) { m_AmbientMode = mode; }
    SphericalHarmonicsL2& GetWritableAmbientProbe() { return m_AmbientProbe; }
    void SetSkyboxMaterial(Material* material);
    void SetFogMode(int mode) { m_FogMode = mode; }
    void SetLinearFog(float start, float end)
    {
        m_LinearFogStart = start;
        m_LinearFogEnd = end;
    }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    void SetSpotCookie(Texture2D* cookie);
    void SetHaloTexture(Texture2D* texture);
    void SetSun(Light* sun);
    void SetDefaultReflection(int mode, Cubemap* custom, Cubemap* generated, float intensity);
    void SetReflectionSettings(int resolution, int bounces)
    {
        m_DefaultReflectionResolution = resolution;
        m_ReflectionBounces = bounces;
    }

    // ---- application ----
    void ApplySettings();
    void UpdateAmbientProbe();
    void UpdateFogParams();
    void UpdateHaloFalloffTexture();
    /// The four ambient built-in vectors; the forward loop calls it once per camera.
    void SetupAmbient() const;

private:
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = 0;
    SphericalHarmonicsL2 m_AmbientProbeInUse;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExp2;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
};

/// The active scene's settings (manager slot 24), null when none is loaded.
RenderSettings* GetRenderSettingsPtr();
/// Applies the settings now in slot 24; the scene manager runs it (hook 38) when the active
/// scene changes.
void ApplyActiveRenderSettings();

// ---------------------------------------------------------------------------------------
// 2. Registration

void RegisterClass_RenderSettings();
/// The two field renames, the light manager, the reflection-probe system and hook 38.
void InitializeClass_RenderSettings();
/// The built-in textures.
void PostInitializeClass_RenderSettings();
void CleanupClass_RenderSettings();
