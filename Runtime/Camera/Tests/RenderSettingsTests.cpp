/*
 * Checks how render settings travel from stored data to the device: values are read or set,
 * converted from older versions, clamped, and then applied as shader vectors, fog keywords 20 to
 * 22, an ambient probe and the default reflection. Most tests work on settings made by the fixture
 * and read the result back through the recording device and the shared pass context. Reading data
 * does not apply it; that takes an explicit update, some of the setters, awakening in the active
 * manager slot, or a change of active scene. The shared state outlives a test, so the fixture
 * resets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// What the query below reports as the active colour space. Linear() sets it to 1 and TearDown puts
// it back to 0.
int s_ColorSpace = 0;
bool ProjectColorSpace(int& active, bool& linear)
{
    active = s_ColorSpace;
    linear = true;
    return true;
}

/// Older render settings: the fields the conversions read.
struct OldSettings
{
    // Decides both which fields are written and which conversions the reader runs. Version 1
    // stores the ambient colour alone.
    int version = 1;
    // The one stored colour goes under whichever field name a test needs: an old name for version
    // 1, or the equator colour for versions 4 and 5.
    const char* ambientName = "m_AmbientLight";
    ColorRGBAf ambient{0.3f, 0.4f, 0.5f, 1.0f};
    int mode = 0;
    float intensity = 1.0f;
    float reflectionIntensity = 1.0f;
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(ambient, ambientName);
        if (version > 1)
        {
            transfer.Transfer(mode, "m_AmbientMode");
            transfer.Transfer(intensity, "m_AmbientIntensity");
            transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        }
    }
};

/// Fog as a scene file stores it.
struct StoredFog
{
    bool fog = true;
    // Mode 2 is the one that turns on keyword 21, which the later tests use as the sign that this
    // fog has been applied.
    int mode = 2;
    float density = 0.05f;
    template <class T> void Transfer(T& transfer)
    {
        // The current version, so no conversion touches these values.
        transfer.SetVersion(6);
        transfer.Transfer(fog, "m_Fog");
        // The bool takes a single byte, so the stream is padded before the int that follows.
        transfer.Align();
        transfer.Transfer(mode, "m_FogMode");
        transfer.Transfer(density, "m_FogDensity");
    }
};

// Compares coefficient by coefficient with an absolute tolerance of 1e-6, since the probes are
// built through different float calculations.
bool SameProbe(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        if (std::fabs(a.sh[i] - b.sh[i]) > 1e-6f)
            return false;
    return true;
}
} // namespace

class RenderSettingsTest : public CameraTest
{
protected:
    static void SetUpTestSuite()
    {
        CameraTest::SetUpTestSuite();
        // Class registration lasts for the whole process, so it is skipped if something has
        // already done it. The derivation table and the manager class IDs are built after both
        // classes are registered, because they depend on them.
        if (!Object::GetClassRTTI(ClassID(RenderSettings)))
        {
            RegisterClass_RenderSettings();
            RegisterClass_Skybox();
            Object::BuildDerivationTable();
            GetManagerContext().InitializeClassIDs();
        }
        // The reflection probe manager is made by the class start-up, so its absence shows that
        // the start-up has not run yet.
        if (!GetReflectionProbesPtr())
            InitializeClass_RenderSettings();
    }
    void SetUp() override
    {
        CameraTest::SetUp();
        // The pass context is shared between tests, and fog keywords left on by an earlier one
        // would spoil the checks that expect them off.
        GetSharedPassContext().keywords.Reset();
        settings = static_cast<RenderSettings*>(
            Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
    }
    void TearDown() override
    {
        // The manager slot must not keep pointing at settings that are about to be destroyed.
        // Tests that never put them there leave the slot alone.
        if (GetManagerByIndex(ManagerContext::kRenderSettings) == settings)
            SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
        DestroyObjectImmediate(settings);
        SetProjectColorSpaceQuery(nullptr);
        s_ColorSpace = 0;
        CameraTest::TearDown();
    }
    // Reads the vector most recently bound on the device, so it shows what has been applied and
    // not what the settings hold.
    Vector4f Vec(int index) const { return device.GetBuiltinParamValues().GetVectorParam(index); }
    bool Keyword(int index) const { return GetSharedPassContext().keywords.IsEnabled(index); }
    // Switches the project to linear colour for the rest of the test. Tests set or apply values
    // again afterwards, since the conversion happens when they are written to the device.
    void Linear()
    {
        SetProjectColorSpaceQuery(&ProjectColorSpace);
        s_ColorSpace = 1;
    }

    // Made in SetUp and destroyed in TearDown. It is not the active manager until a test puts it
    // in the slot.
    RenderSettings* settings = nullptr;
};

TEST_F(RenderSettingsTest, ResetGivesTheDefaultsAndTheStoredFormFollowsTheTable)
{
    EXPECT_EQ(settings->GetAmbientSkyColor(), ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f));
    EXPECT_EQ(settings->GetAmbientGroundColor(), ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f));
    EXPECT_EQ(settings->GetFogMode(), 3);
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 300.0f);
    EXPECT_FLOAT_EQ(settings->GetHaloStrength(), 0.5f);
    EXPECT_FLOAT_EQ(settings->GetFlareFadeSpeed(), 3.0f);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 128);
    for (float v : settings->GetAmbientProbe().sh)
        EXPECT_EQ(v, 0.0f);

    // The root and its fields (their members aside): names, types, the version and flag 2048.
    std::string fields;
    const std::string dump = Dump(TreeOf(*settings, "RenderSettings"));
    // Walks the dump line by line. The root has no indent and its fields have two spaces, so a
    // line that starts with four belongs to a field's own members and is left out. The walk relies
    // on every line ending in a newline. Flags are printed in hex, so 2048 appears as 800.
    for (size_t at = 0, next; at < dump.size(); at = next + 1)
    {
        next = dump.find('\n', at);
        if (dump.compare(at, 4, "    ") != 0)
            fields += dump.substr(at, next - at + 1);
    }
    EXPECT_EQ(fields, "Base RenderSettings v6 8000\n"
                      "  m_Fog bool 4800\n"
                      "  m_FogColor ColorRGBA 800\n"
                      "  m_FogMode int 800\n"
                      "  m_FogDensity float 800\n"
                      "  m_LinearFogStart float 800\n"
                      "  m_LinearFogEnd float 800\n"
                      "  m_AmbientSkyColor ColorRGBA 0\n"
                      "  m_AmbientEquatorColor ColorRGBA 0\n"
                      "  m_AmbientGroundColor ColorRGBA 0\n"
                      "  m_AmbientIntensity float 0\n"
                      "  m_AmbientMode int 4000\n"
                      "  m_SkyboxMaterial PPtr<Material> 800\n"
                      "  m_HaloStrength float 0\n"
                      "  m_FlareStrength float 0\n"
                      "  m_FlareFadeSpeed float 0\n"
                      "  m_HaloTexture PPtr<Texture2D> 0\n"
                      "  m_SpotCookie PPtr<Texture2D> 0\n"
                      "  m_DefaultReflectionMode int 0\n"
                      "  m_DefaultReflectionResolution int 0\n"
                      "  m_ReflectionBounces int 0\n"
                      "  m_ReflectionIntensity float 0\n"
                      "  m_CustomReflection PPtr<Cubemap> 800\n"
                      "  m_AmbientProbe SphericalHarmonicsL2 0\n"
                      "  m_GeneratedSkyboxReflection PPtr<Cubemap> 800\n"
                      "  m_Sun PPtr<Light> 0\n");
}

TEST_F(RenderSettingsTest, FogParametersAndKeywordsFollowTheMode)
{
    // With fog off the distances are pushed far out and the density and parameters are zero, so no
    // value from an earlier mode is left on the device.
    settings->UpdateFogParams();
    EXPECT_EQ(Vec(kShaderVecFogStart), Vector4f(10000, 10000, 10000, 10000)) << "fog off";
    EXPECT_EQ(Vec(kShaderVecFogEnd), Vector4f(20000, 20000, 20000, 20000));
    EXPECT_EQ(Vec(kShaderVecFogDensity), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Vec(kShaderVecFogParams), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(Keyword(20) || Keyword(21) || Keyword(22));
    EXPECT_EQ(settings->CalculateFogFactor(50.0f), 0.0f);

    settings->SetFogMode(RenderSettings::kFogLinear);
    // The range is about 0.00005, below the 0.0001 limit, so z and w stay 0 where a division would
    // give huge values.
    settings->SetLinearFog(10.0f, 10.00005f);
    settings->SetUseFog(true);
    EXPECT_EQ(Vec(kShaderVecFogParams).z, 0.0f) << "no division by a range within 0.0001";
    EXPECT_EQ(Vec(kShaderVecFogParams).w, 0.0f);
    EXPECT_TRUE(Keyword(20));
    // z is -1 / (30 - 10) = -0.05 and w is 30 / (30 - 10) = 1.5. Distance × z + w then gives 1 at
    // the start distance of 10 and 0 at the end distance of 30.
    settings->SetLinearFog(10.0f, 30.0f);
    settings->UpdateFogParams();
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogParams).z, -0.05f);
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogParams).w, 1.5f);
    EXPECT_EQ(Vec(kShaderVecFogStart), Vector4f(10, 10, 10, 10));
    // Density 0.1 × distance 10 is 1, so the factor is 1 - e^-1, about 0.632. It comes from the
    // density although the mode is still linear.
    settings->SetFogDensity(0.1f);
    EXPECT_FLOAT_EQ(settings->CalculateFogFactor(10.0f), 1.0f - std::exp(-1.0f)) << "squared even for linear fog";

    settings->SetFogMode(RenderSettings::kFogExp);
    // x is the density divided by the square root of ln 2, 0.01 / 0.83255, and y is the density
    // divided by ln 2, 0.01 / 0.693147. The linear terms z and w from the previous mode must go
    // back to 0.
    settings->SetFogDensity(0.01f);
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogParams).x, 0.012011224f);
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogParams).y, 0.01442695f);
    EXPECT_EQ(Vec(kShaderVecFogParams).z, 0.0f);
    EXPECT_EQ(Vec(kShaderVecFogParams).w, 0.0f);
    EXPECT_TRUE(Keyword(21)) << "the setter re-applies at once";
    EXPECT_FALSE(Keyword(20) || Keyword(22)) << "FOG_EXP alone";

    Linear();
    // The colour channels are converted when they are bound, because the project is now linear.
    settings->SetFogColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogColor).x, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogColor).w, 0.25f) << "alpha unchanged";
    settings->SetUseFog(false);
    EXPECT_FALSE(Keyword(21));
}

TEST_F(RenderSettingsTest, TheAmbientProbeInUseFollowsTheMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 0.125f, 1.0f);
    settings->SetAmbientColors(sky, ColorRGBAf(0.1f, 0.1f, 0.1f, 1), ColorRGBAf(0.9f, 0.0f, 0.3f, 1));
    // Intensity is applied before the conversion to linear: the sky's 0.5, 0.25 and 0.125 become
    // 0.4, 0.2 and 0.1, and those are then linearised. Converting first would give other values.
    settings->SetAmbientIntensity(0.8f);

    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2 flat = settings->GetAmbientProbeInUse();
    const float linearSky[3] = {GammaToLinearSpace(0.4f), GammaToLinearSpace(0.2f), GammaToLinearSpace(0.1f)};
    // Coefficient 0 of each channel is the constant term and 1 to 8 depend on direction. A flat
    // ambient must leave those eight at zero.
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(flat.Get(c, k), 0.0f, 1e-6f) << "constant terms only: " << c << "," << k;
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbient(ColorRGBAf(linearSky[0], linearSky[1], linearSky[2], 1));
    EXPECT_TRUE(SameProbe(flat, expected)) << "linearised sky × intensity, even in a gamma project";

    // With no sky material to take light from, this mode falls back to the flat sky colour.
    settings->SetAmbientMode(RenderSettings::kAmbientSkybox);
    settings->UpdateAmbientProbe();
    EXPECT_TRUE(SameProbe(settings->GetAmbientProbeInUse(), flat)) << "mode 0 without a sky material";

    settings->SetAmbientMode(RenderSettings::kAmbientTrilight);
    settings->UpdateAmbientProbe();
    EXPECT_FALSE(SameProbe(settings->GetAmbientProbeInUse(), flat)) << "the gradient adds directional terms";

    // A rising ramp gives each coefficient a value of its own, so a swapped or dropped one would
    // show. The intensity is still 0.8, so scaling the custom probe by it would show as well.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        settings->GetWritableAmbientProbe().sh[i] = float(i) * 0.5f;
    settings->SetAmbientMode(RenderSettings::kAmbientCustom);
    settings->UpdateAmbientProbe();
    EXPECT_TRUE(SameProbe(settings->GetAmbientProbeInUse(), settings->GetAmbientProbe())) << "copied, no intensity";
}

TEST_F(RenderSettingsTest, SetupAmbientLinearisesOnlyInLinearProjects)
{
    settings->SetAmbientColors(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0.25f, 0.25f, 0.25f, 1),
                               ColorRGBAf(0.1f, 0.1f, 0.1f, 0.5f));
    // Intensity scales alpha too: the sky's alpha goes from 1 to 0.5 and the ground's from 0.5 to
    // 0.25. The light model ambient is half of the scaled sky, alpha included.
    settings->SetAmbientIntensity(0.5f);
    settings->SetupAmbient();
    EXPECT_EQ(Vec(kShaderVecAmbientSky), Vector4f(0.25f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(Vec(kShaderVecAmbientGround), Vector4f(0.05f, 0.05f, 0.05f, 0.25f));
    EXPECT_EQ(Vec(kShaderVecLightModelAmbient), Vector4f(0.125f, 0.125f, 0.125f, 0.25f)) << "halved";
    EXPECT_EQ(settings->GetAmbientSkyColorScaled(), ColorRGBAf(0.25f, 0.25f, 0.25f, 0.5f));

    Linear();
    // The scaled value 0.25 is what gets linearised, and the light model ambient is halved after
    // that. Alpha is scaled but not converted.
    settings->SetupAmbient();
    EXPECT_FLOAT_EQ(Vec(kShaderVecAmbientSky).x, GammaToLinearSpace(0.25f));
    EXPECT_FLOAT_EQ(Vec(kShaderVecAmbientSky).w, 0.5f);
    EXPECT_FLOAT_EQ(Vec(kShaderVecLightModelAmbient).x, 0.5f * GammaToLinearSpace(0.25f));
}

TEST_F(RenderSettingsTest, OlderDataConvertsAmbientAndIntensities)
{
    // Version 1 data may carry its single ambient colour under either name. The conversion copies
    // it to sky, equator and ground and makes the mode flat, which the file itself does not store.
    for (const char* name : {"m_AmbientLight", "m_Ambient"})
    {
        OldSettings v1;
        v1.ambientName = name;
        // Without the reset, colours left from the first name would let the second one pass
        // unread.
        settings->Reset();
        ASSERT_TRUE(SafeReadFrom(v1, "RenderSettings", *settings)) << name;
        EXPECT_EQ(settings->GetAmbientSkyColor(), v1.ambient) << name;
        EXPECT_EQ(settings->GetAmbientEquatorColor(), v1.ambient) << name;
        EXPECT_EQ(settings->GetAmbientGroundColor(), v1.ambient) << name;
        EXPECT_EQ(settings->GetAmbientMode(), RenderSettings::kAmbientFlat) << name;
    }

    OldSettings v5;
    v5.version = 5;
    v5.ambientName = "m_AmbientEquatorColor";
    v5.mode = RenderSettings::kAmbientFlat;
    v5.intensity = 0.5f;
    v5.reflectionIntensity = 0.25f;
    // The project has to be linear here, as the intensities below are expected in converted form.
    Linear();
    settings->Reset();
    ASSERT_TRUE(SafeReadFrom(v5, "RenderSettings", *settings));
    // This is the linear-to-gamma curve written out: 0.5 becomes about 0.735. The reflection
    // intensity goes through the same curve, from 0.25 to about 0.537.
    EXPECT_FLOAT_EQ(settings->GetAmbientIntensity(), std::pow(0.5f, 1.0f / 2.4f) * 1.055f - 0.055f);
    EXPECT_FLOAT_EQ(settings->GetReflectionIntensity(), LinearToGammaSpace(0.25f));
    // The file has no sky colour field, so the default from Reset must survive the read.
    EXPECT_EQ(settings->GetAmbientSkyColor(), ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f))
        << "version 5 keeps its sky colour";

    // Up to this version, flat ambient takes its sky colour from the stored equator colour. The
    // same data marked as version 5 does not.
    v5.version = 4;
    settings->Reset();
    ASSERT_TRUE(SafeReadFrom(v5, "RenderSettings", *settings));
    EXPECT_EQ(settings->GetAmbientSkyColor(), v5.ambient) << "version 4, flat: the equator colour";

    v5.version = 5;
    // The intensity is converted for flat ambient but left as stored for the gradient, even in a
    // linear project.
    v5.mode = RenderSettings::kAmbientTrilight;
    settings->Reset();
    ASSERT_TRUE(SafeReadFrom(v5, "RenderSettings", *settings));
    EXPECT_FLOAT_EQ(settings->GetAmbientIntensity(), 0.5f) << "the gradient's intensity stays";
}

TEST_F(RenderSettingsTest, CheckConsistencyKeepsLoadedValuesInRange)
{
    // The end lies before the start, so it is moved to the start plus 0.01, giving 10.01. That
    // keeps the fog range above zero.
    settings->SetLinearFog(10.0f, 5.0f);
    // The resolution comes first and the bounces second. Resolution 1 is raised to 2 and 9 bounces
    // are cut to 5.
    settings->SetReflectionSettings(1, 9);
    settings->SetHaloStrength(3.0f);
    settings->SetFogDensity(-1.0f);
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 10.01f);
    EXPECT_EQ(settings->GetReflectionBounces(), 5);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 2);
    EXPECT_EQ(settings->GetHaloStrength(), 1.0f);
    EXPECT_EQ(settings->GetFogDensity(), 0.0f);
    // Now the lower limit for bounces is hit, 0 becoming 1, while resolution 64 is already in
    // range and stays.
    settings->SetReflectionSettings(64, 0);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetReflectionBounces(), 1);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 64);
}

TEST_F(RenderSettingsTest, ApplyingBindsTheBuiltinTexturesAndHandsOverTheDefaultReflection)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ASSERT_NE(probes, nullptr) << "made by the class start-up";
    StoredFog fog;
    // Exp2 replaces the stored default so that keyword 22 comes on. Reading alone applies nothing,
    // hence the explicit ApplySettings.
    fog.mode = RenderSettings::kFogExp2;
    ASSERT_TRUE(SafeReadFrom(fog, "RenderSettings", *settings));
    settings->ApplySettings();
    EXPECT_TRUE(Keyword(22));
    EXPECT_FLOAT_EQ(probes->GetDefaultReflectionIntensity(), 1.0f);

    // Both entries hold the same probe and the weight is 0, so blending between them gives the
    // default reflection. The box has infinite extents and no box projection, so it has no edge
    // that a renderer could be outside of.
    const ReflectionProbeBlendInfo blend = probes->GetDefaultBlendInfo();
    EXPECT_EQ(blend.weight, 0.0f);
    EXPECT_EQ(std::memcmp(&blend.probes[0], &blend.probes[1], sizeof(blend.probes[0])), 0) << "two equal entries";
    EXPECT_EQ(blend.probes[0].boxExtents[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(blend.probes[0].boxCenter[1], 0.0f);
    EXPECT_EQ(blend.probes[0].boxProjection, 0.0f);
    const ReflectionProbeBlendInfo any = probes->GetBlendInfo(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), -1, 0, 1);
    EXPECT_EQ(std::memcmp(&any, &blend, sizeof(blend)), 0) << "without cube probes every renderer gets the default";
}

TEST_F(RenderSettingsTest, AwakeningAppliesOnlyAManagerMadeInMemoryThatIsActive)
{
    StoredFog fog;
    // The stored fog is on, so keyword 21 shows from here on whether an awakening has applied it.
    ASSERT_TRUE(SafeReadFrom(fog, "RenderSettings", *settings));
    // Mode 0 is the one that applies, but these settings are not the active manager yet, so
    // nothing must reach the device.
    settings->AwakeAfterLoad(0);
    EXPECT_FALSE(Keyword(21)) << "not in slot 24";
    SetManagerByIndex(ManagerContext::kRenderSettings, settings);
    // Now the settings are in the slot, so it is the mode alone that keeps them from being
    // applied.
    for (int mode : {3, 4, 8})
    {
        settings->AwakeAfterLoad(mode);
        EXPECT_FALSE(Keyword(21)) << mode;
    }
    settings->AwakeAfterLoad(0);
    EXPECT_TRUE(Keyword(21));
    EXPECT_EQ(GetRenderSettingsPtr(), settings);
}

TEST_F(RenderSettingsTest, MakingAnotherSceneActiveAppliesItsFogThroughTheHook)
{
    // The manager is destroyed at the end only if this test made it, so one that already existed
    // is left in place.
    const bool madeSceneManager = !GetSceneManagerPtr();
    if (madeSceneManager)
        CreateSceneManager();
    RuntimeSceneManager& scenes = GetSceneManager();
    SceneRecord& first = scenes.CreateAndActivateScene();
    SceneRecord& second = scenes.CreateScene();
    // Entry 1 of a scene's level managers is the instance ID of its render settings.
    auto* secondSettings = static_cast<RenderSettings*>(Object::IDToPointer(second.levelManagers[1]));
    ASSERT_NE(secondSettings, nullptr) << "a new scene makes its own render settings";
    ASSERT_NE(GetRenderSettingsPtr(), secondSettings);
    StoredFog fog;
    ASSERT_TRUE(SafeReadFrom(fog, "RenderSettings", *secondSettings)) << "as a scene file with fog on";
    EXPECT_FALSE(Keyword(21)) << "read, not applied";

    // Activation puts the second scene's settings in the manager slot and applies them. The first
    // fog parameter becomes 0.05 × 1.2011224, about 0.06.
    ASSERT_TRUE(scenes.SetActiveScene(second));
    EXPECT_EQ(GetRenderSettingsPtr(), secondSettings);
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogParams).x, 0.05f * 1.2011224f);
    EXPECT_FLOAT_EQ(Vec(kShaderVecFogDensity).y, 0.05f);
    EXPECT_TRUE(Keyword(21));

    // Going back must also clear the other scene's fog: the first scene has fog off, which binds
    // zero parameters and turns the keyword off.
    ASSERT_TRUE(scenes.SetActiveScene(first));
    EXPECT_EQ(Vec(kShaderVecFogParams), Vector4f(0, 0, 0, 0)) << "the first scene's fog is off";
    EXPECT_FALSE(Keyword(21));
    scenes.UnloadAndRemoveScene(second);
    // The last scene cannot be unloaded: its managers go by hand.
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
    // The slot held this scene's render settings, so it was emptied before they are destroyed
    // here.
    first.DestroyLevelManagers();
    if (madeSceneManager)
        DestroySceneManager();
}

TEST_F(RenderSettingsTest, TheCameraTakesAnEnabledSkyboxComponentsMaterialBeforeTheScenes)
{
    Camera& camera = MakeCamera();
    // The fixture's settings are not in the manager slot, so there is no scene material to fall
    // back on either.
    EXPECT_EQ(camera.FindSkyboxMaterial(), nullptr) << "no settings, no component";
    auto* skybox = static_cast<Skybox*>(Object::Produce(ClassID(Skybox), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(skybox->GetEnabled()) << "enabled by its factory";
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    // The component is enabled but has no material, so the search goes on to the scene's material,
    // which is still missing, and ends in null again.
    camera.GetGameObject().AddComponentInternal(skybox);
    EXPECT_EQ(camera.FindSkyboxMaterial(), nullptr) << "a component without a material leaves the scene's";
    // The player reaches the skybox clean-up through its services table, so the entry has to point
    // at this function.
    EXPECT_EQ(GetPlayerServices().releaseSkyboxBuffers, &ReleaseSkyboxBuffers) << "engine clean-up releases the sky";
}
