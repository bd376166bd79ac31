/*
 * Keeps one scene's fog, ambient light, halo, spot cookie, sun and default reflection, and turns
 * them into global shader state. Transfer fills the fields and upgrades older data,
 * CheckConsistency brings values into range, and ApplySettings pushes the result to the shared
 * pass context, the device's built-in parameters, the lights and the reflection probes. That push
 * happens when the object in the manager slot awakes in mode 0, or when the active scene changes.
 * The fog setters push the fog at once, while the other setters only store and wait for an update
 * call. SetupAmbient stands apart: ApplySettings does not run it, so the ambient vectors need
 * their own call.
 */
#include "Runtime/Camera/Lighting/RenderSettings.h"

#include <cmath>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RenderSettings, LevelGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(RenderSettings)

namespace
{
// The global fog keywords have fixed indices.
constexpr ShaderKeyword kFogLinearKeyword = 20;
constexpr ShaderKeyword kFogExpKeyword = 21;
constexpr ShaderKeyword kFogExp2Keyword = 22;

bool IsLinearProject()
{
    return GetProjectColorSpace() == kLinearColorSpace;
}

// The cast relies on the request asking for the Texture2D class by ID.
Texture2D* SoftCookie()
{
    return static_cast<Texture2D*>(GetBuiltinResourceManager().GetResource(ClassID(Texture2D), "Soft.psd"));
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

/// r, g, b times the intensity, linearised in linear projects; alpha times the intensity.
Vector4f AmbientVector(const ColorRGBAf& c, float intensity, bool linear)
{
    // The intensity goes in before the conversion. The gamma curve is not linear, so scaling
    // afterwards would give another colour.
    ColorRGBAf scaled(c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity);
    return ToVector(linear ? GammaToLinearSpace(scaled) : scaled);
}

// Unlike AmbientVector, this converts whatever the project's colour space and leaves alpha
// unscaled.
ColorRGBAf LinearisedScaled(const ColorRGBAf& c, float intensity)
{
    return ColorRGBAf(GammaToLinearSpace(c.r * intensity), GammaToLinearSpace(c.g * intensity),
                      GammaToLinearSpace(c.b * intensity), c.a);
}

// Channels may come out negative, and nothing clamps them: UpdateAmbientProbe uses that to take
// light away on one side.
ColorRGBAf Difference(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}

// Expects low <= high. A NaN fails both comparisons and comes back unchanged.
float Clamped(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

// Both scene arguments are ignored. The settings are looked up in the manager slot, so the slot
// must already hold the new scene's object when this hook runs.
void OnActiveSceneChanged(SceneRecord*, SceneRecord*)
{
    ApplyActiveRenderSettings();
}
} // namespace

RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Neither probe has an initialiser in the class, so both start from zero here.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInUse.SetZero();
}

// ---- Object slots ----

void RenderSettings::Reset()
{
    // Only stores defaults and pushes nothing to the shaders. The skybox material, the sun, the
    // generated reflection and both ambient probes are not touched and keep what they held.
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = SoftCookie();
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = Clamped(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = Clamped(m_HaloStrength, 0.0f, 1.0f);
    if (m_DefaultReflectionResolution < 2)
        m_DefaultReflectionResolution = 2;
    // An inverted range becomes a very short one: start 50 and end 10 give end 50.01. Equal values
    // pass through, and UpdateFogParams handles that zero range itself.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    // Held to 1 through 5: 0 becomes 1 and 9 becomes 5.
    m_ReflectionBounces = m_ReflectionBounces < 1 ? 1 : (m_ReflectionBounces > 5 ? 5 : m_ReflectionBounces);
}

// The slot test keeps settings of a scene that is not active from overwriting the global shader
// state of the one that is.
void RenderSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A scene read from a file gets its settings when it becomes the active scene.
    if (awakeMode == 0 && GetManagerByIndex(ManagerContext::kRenderSettings) == this)
        ApplySettings();
}

// One body serves reading and writing. Streamed binary data has no names to match by, so the order
// of these calls is the stored layout and must stay the same on both sides. A change to the layout
// needs a higher version and an upgrade step at the end.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", 0x800);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 0x800);
    transfer.Transfer(m_FogMode, "m_FogMode", 0x800);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 0x800);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 0x800);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", 0x800);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", 0x800);
    transfer.Transfer(m_Sun, "m_Sun");

    // The upgrade steps change members, so a write must leave before reaching them. They run from
    // the oldest version up, and very old data passes through each of them in turn.
    if (!transfer.IsReading())
        return;
    // Older data, by the version stored with it.
    if (transfer.IsVersionAtMost(1))
    {
        // Such data has one ambient colour. Copying it to all three and choosing flat mode keeps
        // its look, and the equator must be set here because the next step copies it back into the
        // sky colour.
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat mode takes its colour from the sky field, as UpdateAmbientProbe shows, while data up to
    // version 4 kept it in the equator field.
    if (transfer.IsVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionAtMost(5))
    {
        // The mode tested here is the upgraded one, so version 1 data counts as flat and has its
        // ambient intensity converted in a linear project.
        if (m_AmbientMode != kAmbientTrilight && IsLinearProject())
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
}

// ---- readers ----

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

ColorRGBAf RenderSettings::GetAmbientSkyColorScaled() const
{
    const float k = m_AmbientIntensity;
    return ColorRGBAf(m_AmbientSkyColor.r * k, m_AmbientSkyColor.g * k, m_AmbientSkyColor.b * k,
                      m_AmbientSkyColor.a * k);
}

ColorRGBAf RenderSettings::GetLightModelAmbient() const
{
    const float k = m_AmbientIntensity;
    // Alpha goes in as 0 and is worked out separately below from the plain product, so the colour
    // space has no effect on it.
    ColorRGBAf c(m_AmbientSkyColor.r * k, m_AmbientSkyColor.g * k, m_AmbientSkyColor.b * k, 0.0f);
    if (IsLinearProject())
        c = GammaToLinearSpace(c);
    // The halving follows the conversion; halving the gamma value first would give a darker result
    // in linear projects. With intensity 1 and sky alpha 1 the returned alpha is 0.5.
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.5f * k * m_AmbientSkyColor.a);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie;
}

Light* RenderSettings::GetSun() const
{
    // An unset reference and one whose light no longer resolves both fall through to the search.
    if (Light* sun = m_Sun)
        return sun;
    return FindBrightestDirectionalLight(false);
}

float RenderSettings::CalculateFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // With density 0.01 and distance 100, d is 1 and the factor is 1 - exp(-1), about 0.63.
    const float d = m_FogDensity * distance;
    return 1.0f - std::exp(-(d * d));
}

// ---- setters ----

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    UpdateFogParams();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    UpdateFogParams();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    UpdateFogParams();
}

// Whether a material is present also decides the ambient source in skybox mode, so
// UpdateAmbientProbe has to run before the probe in use follows this change.
void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
}

// Null is allowed: the next ApplySettings replaces it with the built-in soft cookie.
void RenderSettings::SetSpotCookie(Texture2D* cookie)
{
    m_SpotCookie = cookie;
}

// Null selects the built-in halo texture. The shaders see the change once UpdateHaloFalloffTexture
// runs.
void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = texture;
}

void RenderSettings::SetSun(Light* sun)
{
    m_Sun = sun;
}

// Mode 0 uses the generated cubemap and any other mode the custom one. The choice is made in
// ApplySettings, so the probes keep the old reflection until then.
void RenderSettings::SetDefaultReflection(int mode, Cubemap* custom, Cubemap* generated, float intensity)
{
    m_DefaultReflectionMode = mode;
    m_CustomReflection = custom;
    m_GeneratedSkyboxReflection = generated;
    m_ReflectionIntensity = intensity;
}

// ---- application ----

void RenderSettings::ApplySettings()
{
    ShaderPassContext& context = GetSharedPassContext();
    static const FastPropertyName kLightTextureB0("_LightTextureB0");
    context.properties.SetTexture(kLightTextureB0.index, GetAttenuationTexture());
    // Tests the resolved texture, so a stale reference is replaced as well as an empty one. The
    // fallback is stored in the member, and GetSpotCookie returns it from then on.
    if (!static_cast<Texture2D*>(m_SpotCookie))
        m_SpotCookie = SoftCookie();
    UpdateAmbientProbe();
    UpdateFogParams();
    UpdateHaloFalloffTexture();
    RefreshLightsForRenderSettings(0);
    // The probe system exists only between class start-up and clean-up, so settings applied
    // outside that span skip this step.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
    {
        const PPtr<Cubemap> reflection = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
        // The reference is rebuilt from its instance ID to change its type from Cubemap to
        // Texture. An ID that does not resolve is acceptable, since the probe system then falls
        // back to the black cube.
        probes->SetDefaultReflection(PPtr<Texture>::FromInstanceID(reflection.GetInstanceID()), m_ReflectionIntensity);
    }
}

void RenderSettings::UpdateAmbientProbe()
{
    // The stored probe is used as it is, without the intensity. Skybox mode without a material has
    // no sky to stand for, so it goes on to the colours below.
    if (m_AmbientMode == kAmbientCustom || (m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial()))
    {
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The probe is always built from linear colours, whatever the project's colour space.
    const ColorRGBAf sky = LinearisedScaled(m_AmbientSkyColor, m_AmbientIntensity);
    ColorRGBAf equator = LinearisedScaled(m_AmbientEquatorColor, m_AmbientIntensity);
    ColorRGBAf ground = LinearisedScaled(m_AmbientGroundColor, m_AmbientIntensity);
    // Flat mode, and skybox mode without a material, light every direction with the sky colour.
    // Both differences below are then zero and only the constant term remains.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    m_AmbientProbeInUse.SetZero();
    m_AmbientProbeInUse.AddAmbient(equator);
    // The equator colour is the base everywhere, and the two opposite lights add only what differs
    // from it. For sky 0.8, equator 0.5 and ground 0.2 in one channel, the upper light adds 0.3
    // and the lower one -0.3.
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0, 1, 0), Difference(sky, equator));
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0, -1, 0), Difference(ground, equator));
}

// Writes global state for whichever object it is called on, with no check that it holds the
// manager slot; AwakeAfterLoad makes that check before it gets here.
void RenderSettings::UpdateFogParams()
{
    // Switching fog off overrides the stored mode without losing it, so switching it on again
    // brings the same mode back.
    const int mode = m_Fog ? m_FogMode : kFogNone;
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device)
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        if (mode == kFogNone)
        {
            // Zero density and zero params take the fog out of the values, and start and end are
            // pushed far away, so nothing of an earlier fog stays behind.
            values.SetVectorParam(kShaderVecFogStart, Vector4f(10000, 10000, 10000, 10000));
            values.SetVectorParam(kShaderVecFogEnd, Vector4f(20000, 20000, 20000, 20000));
            values.SetVectorParam(kShaderVecFogDensity, Vector4f(0, 0, 0, 0));
            values.SetVectorParam(kShaderVecFogParams, Vector4f(0, 0, 0, 0));
        }
        else
        {
            const float start = m_LinearFogStart, end = m_LinearFogEnd, density = m_FogDensity;
            values.SetVectorParam(kShaderVecFogStart, Vector4f(start, start, start, start));
            values.SetVectorParam(kShaderVecFogEnd, Vector4f(end, end, end, end));
            values.SetVectorParam(kShaderVecFogDensity, Vector4f(density, density, density, density));
            float z = 0.0f, w = 0.0f;
            if (mode == kFogLinear)
            {
                const float range = end - start;
                // A range near zero gives 0 instead of a division by zero. Otherwise z * distance
                // + w falls from 1 at the start to 0 at the end: for 0 to 300, z is -1/300 and w
                // is 1, which makes 0.5 at distance 150.
                const float inverse = std::fabs(range) <= 0.0001f ? 0.0f : 1.0f / range;
                z = -inverse;
                w = end * inverse;
            }
            values.SetVectorParam(kShaderVecFogParams, Vector4f(density * 1.2011224f, density * 1.442695f, z, w));
        }
        // Written with fog off too, so the colour parameter always matches the settings last
        // pushed.
        const ColorRGBAf color = IsLinearProject() ? GammaToLinearSpace(m_FogColor) : m_FogColor;
        values.SetVectorParam(kShaderVecFogColor, ToVector(color));
    }
    // The keywords are updated even without a device. All three go off first, so at most one is on
    // afterwards, and a mode outside the three leaves them all off.
    ShaderKeywordSet& keywords = GetSharedPassContext().keywords;
    keywords.Disable(kFogLinearKeyword);
    keywords.Disable(kFogExpKeyword);
    keywords.Disable(kFogExp2Keyword);
    if (mode == kFogLinear)
        keywords.Enable(kFogLinearKeyword);
    else if (mode == kFogExp)
        keywords.Enable(kFogExpKeyword);
    else if (mode == kFogExp2)
        keywords.Enable(kFogExp2Keyword);
}

void RenderSettings::UpdateHaloFalloffTexture()
{
    static const FastPropertyName kHaloFalloff("_HaloFalloff");
    const Texture2D* texture = m_HaloTexture;
    // The fallback is chosen at each call and not stored, so m_HaloTexture stays null and
    // GetHaloTexture is asked again next time.
    GetSharedPassContext().properties.SetTexture(kHaloFalloff.index, texture ? texture : GetHaloTexture());
}

void RenderSettings::SetupAmbient() const
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const bool linear = IsLinearProject();
    // This colour is already linearised by its getter, so it goes through ToVector; AmbientVector
    // would scale and convert it a second time.
    values.SetVectorParam(kShaderVecLightModelAmbient, ToVector(GetLightModelAmbient()));
    // The three colours are sent as stored, whatever the ambient mode. The flat-mode replacement
    // in UpdateAmbientProbe affects only the probe.
    values.SetVectorParam(kShaderVecAmbientSky, AmbientVector(m_AmbientSkyColor, m_AmbientIntensity, linear));
    values.SetVectorParam(kShaderVecAmbientEquator, AmbientVector(m_AmbientEquatorColor, m_AmbientIntensity, linear));
    values.SetVectorParam(kShaderVecAmbientGround, AmbientVector(m_AmbientGroundColor, m_AmbientIntensity, linear));
}

RenderSettings* GetRenderSettingsPtr()
{
    Object* manager = GetManagerByIndex(ManagerContext::kRenderSettings);
    // The slot holds a plain Object, so its class is checked before the cast; an empty slot or an
    // object of another class gives null.
    return manager && manager->IsDerivedFrom(ClassID(RenderSettings)) ? static_cast<RenderSettings*>(manager)
                                                                       : nullptr;
}

void ApplyActiveRenderSettings()
{
    // Without settings in the slot nothing is pushed, and the shader state of the last applied
    // scene stays in force.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplySettings();
}

// ---- registration ----

void InitializeClass_RenderSettings()
{
    // The second name of each pair is one that Transfer asks for, so data stored under the first
    // name still finds its field.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbes();
    // Engine clean-up releases the sky geometry after the classes are gone.
    GetPlayerServices().releaseSkyboxBuffers = &ReleaseSkyboxBuffers;
    ActiveSceneCallbackArray& hook = GetRuntimeHooks().activeSceneChanged;
    // The check keeps a repeated start-up from adding the hook twice, which would apply the
    // settings twice per scene change.
    if (!hook.IsRegistered(&OnActiveSceneChanged))
        hook.Register(&OnActiveSceneChanged);
}

void PostInitializeClass_RenderSettings()
{
    CreateBuiltinTextures();
}

// Undoes the managers and the hook from start-up. The sky buffer callback stays set, because it is
// needed after this point.
void CleanupClass_RenderSettings()
{
    DestroyLightManager();
    DestroyReflectionProbes();
    GetRuntimeHooks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
}
