// The reflective water over the real engine API, rendered on the recording device (one clear
// per camera render): the mode by device, tag and request with its keywords, the auxiliary
// textures and cameras and their life, the shared guard against nested reflections, the
// mirror's numbers and the wave offsets of both scrollers.
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/WaterScene.h"
#include "Managed/Game/World/FogAndWaveScroller.h"
#include "Managed/Game/World/ReflectiveWater.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
namespace M = OrvexEngine;
using Game::ReflectiveWater;
using Game::WaterRenderMode;

class ReflectiveWaterTest : public WaterSceneTest
{
protected:
    void SetUp() override
    {
        WaterSceneTest::SetUp();
        m_Eye = &MakeCamera("Eye", Vector3f(0, 5, -10), Vector3f(30, 0, 0));
    }
    /// A 40 x 40 surface at height 0 with ReflectiveWater, by default on the water layer.
    ReflectiveWater& MakeWater(const char* name, Material& material, int layer = GameLiterals::kWaterLayer)
    {
        GameObject& surface = MakeSurface(name, 0, material, layer);
        return *Script<ReflectiveWater>(AddScript(surface, "ReflectiveWater"));
    }
    static MeshRenderer& RendererOf(ReflectiveWater& water)
    {
        return *static_cast<MeshRenderer*>(Native<Component>(&water)->GetGameObject().FindComponentOfExactClass(
            ClassID(MeshRenderer)));
    }
    static M::Camera* Auxiliary(QuarnDictionary* cameras, Camera& source)
    {
        M::Camera* camera = nullptr;
        QuarnDictionaryTryGetValue(cameras, Wrapper<M::Camera>(source), &camera);
        return camera;
    }
    template <class T> static T* Native(M::Object* wrapper)
    {
        return wrapper ? static_cast<T*>(reinterpret_cast<Object*>(wrapper->m_CachedPtr.value)) : nullptr;
    }
    static void ExpectModeKeywords(WaterRenderMode mode)
    {
        EXPECT_EQ(KeywordOn(GameLiterals::kKeywordWaterBasic), mode == WaterRenderMode::Basic);
        EXPECT_EQ(KeywordOn(GameLiterals::kKeywordWaterReflect), mode == WaterRenderMode::Reflect);
        EXPECT_EQ(KeywordOn(GameLiterals::kKeywordWaterRefract), mode == WaterRenderMode::ReflectRefract);
        EXPECT_EQ(M::Shader_IsKeywordEnabled(quarn_string_new(GameLiterals::kKeywordWaterRefract)),
                  mode == WaterRenderMode::ReflectRefract)
            << "as scripts read it";
    }

    Camera* m_Eye = nullptr;
};

// The mode is the smaller of what the request asks and what the device and the material's own
// tag allow; the keywords follow the mode run, the auxiliary cameras only what it needs, and a
// swapped material changes the mode at the next render.
TEST_F(ReflectiveWaterTest, TheModeFollowsTheDeviceTheTagAndTheRequest)
{
    Material& both = MakeWaterMaterial(GameLiterals::kWaterModeReflectRefract);
    Material& mirrorOnly = MakeWaterMaterial(GameLiterals::kWaterModeReflect);
    Material& untagged = MakeWaterMaterial(nullptr);
    ReflectiveWater& water = MakeWater("Water", mirrorOnly);
    MeshRenderer& renderer = RendererOf(water);
    ASSERT_EQ(water.requestedMode, WaterRenderMode::ReflectRefract);

    Render(*m_Eye);
    EXPECT_EQ(water.supportedMode, WaterRenderMode::Reflect);
    EXPECT_EQ(Renders(), 2) << "the eye and the reflection";
    ExpectModeKeywords(WaterRenderMode::Reflect);
    EXPECT_NE(Auxiliary(water.mirrorCameras, *m_Eye), nullptr);
    EXPECT_EQ(Auxiliary(water.seeThroughCameras, *m_Eye), nullptr);
    EXPECT_EQ(water.seeThroughTexture, nullptr);
    ASSERT_NE(water.mirrorTexture, nullptr);
    EXPECT_EQ(mirrorOnly.GetTexture(FastPropertyName(GameLiterals::kPropertyMirrorTexture).index),
              Native<Texture>(water.mirrorTexture));

    renderer.SetMaterial(0, &both);
    Render(*m_Eye);
    EXPECT_EQ(Renders(), 3) << "the eye, the reflection and the refraction";
    ExpectModeKeywords(WaterRenderMode::ReflectRefract);
    EXPECT_NE(Auxiliary(water.seeThroughCameras, *m_Eye), nullptr);
    EXPECT_EQ(both.GetTexture(FastPropertyName(GameLiterals::kPropertySeeThroughTexture).index),
              Native<Texture>(water.seeThroughTexture));

    water.requestedMode = WaterRenderMode::Reflect;
    Render(*m_Eye);
    EXPECT_EQ(Renders(), 2);
    ExpectModeKeywords(WaterRenderMode::Reflect);

    water.requestedMode = WaterRenderMode::ReflectRefract;
    renderer.SetMaterial(0, &untagged);
    Render(*m_Eye);
    EXPECT_EQ(water.supportedMode, WaterRenderMode::Basic);
    EXPECT_EQ(Renders(), 1) << "no auxiliary camera";
    ExpectModeKeywords(WaterRenderMode::Basic);

    renderer.SetMaterial(0, &both);
    GetGraphicsCaps().hasRenderTextures = false;
    Render(*m_Eye);
    EXPECT_EQ(water.supportedMode, WaterRenderMode::Basic) << "a device without render textures";
    EXPECT_EQ(Renders(), 1);
    ExpectModeKeywords(WaterRenderMode::Basic);
}

// The textures are made at the first render, square, 16-bit depth, power of two and not
// saved; a new target size remakes both once and leaves the hidden cameras (with their sky,
// flare layer, disabled camera and source-copied settings) as they were; OnDisable destroys
// all of them.
TEST_F(ReflectiveWaterTest, TexturesFollowTheTargetSizeAndCamerasLiveUntilDisabled)
{
    ReflectiveWater& water = MakeWater("Water", MakeWaterMaterial(GameLiterals::kWaterModeReflectRefract));
    m_Eye->SetFar(60);
    Render(*m_Eye);
    M::Camera* mirror = Auxiliary(water.mirrorCameras, *m_Eye);
    M::Camera* seeThrough = Auxiliary(water.seeThroughCameras, *m_Eye);
    ASSERT_TRUE(mirror && seeThrough);
    const int mirrorID = Native<Camera>(mirror)->GetInstanceID();
    const int seeThroughID = Native<Camera>(seeThrough)->GetInstanceID();
    for (M::RenderTexture* texture : {water.mirrorTexture, water.seeThroughTexture})
    {
        auto& native = *Native<RenderTexture>(texture);
        EXPECT_EQ(native.GetDataWidth(), 256);
        EXPECT_EQ(native.GetDataHeight(), 256);
        EXPECT_EQ(native.GetDepthFormat(), 1) << "16 bits";
        EXPECT_EQ(native.GetHideFlags(), 52);
    }
    const std::string id = std::to_string(Native<Component>(&water)->GetInstanceID());
    EXPECT_EQ(Native<RenderTexture>(water.mirrorTexture)->GetName(), GameLiterals::kPrefixMirrorTexture + id);
    EXPECT_EQ(Native<RenderTexture>(water.seeThroughTexture)->GetName(),
              GameLiterals::kPrefixSeeThroughTexture + id);
    for (M::Camera* camera : {mirror, seeThrough})
    {
        Camera& native = *Native<Camera>(camera);
        GameObject& object = native.GetGameObject();
        EXPECT_EQ(object.GetHideFlags(), 61);
        EXPECT_FALSE(native.GetEnabled());
        EXPECT_NE(object.FindComponentOfExactClass(ClassID(Skybox)), nullptr);
        EXPECT_NE(object.FindComponentOfExactClass(ClassID(FlareLayer)), nullptr);
        EXPECT_EQ(native.GetFar(), 60.0f) << "copied from the eye";
        EXPECT_EQ(native.GetCullingMask() & (1u << GameLiterals::kWaterLayer), 0u);
    }
    EXPECT_EQ(Native<Camera>(mirror)->GetGameObject().GetName(),
              GameLiterals::kPrefixMirrorCamera + id + GameLiterals::kSeparatorWaterCamera +
                  std::to_string(m_Eye->GetInstanceID()));

    M::RenderTexture* first[] = {water.mirrorTexture, water.seeThroughTexture};
    const int firstIDs[] = {Native<RenderTexture>(first[0])->GetInstanceID(),
                            Native<RenderTexture>(first[1])->GetInstanceID()};
    water.targetSize = 512;
    Render(*m_Eye);
    M::RenderTexture* second[] = {water.mirrorTexture, water.seeThroughTexture};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(M::Object_op_Implicit(first[i])) << "the old texture is destroyed";
        EXPECT_EQ(Native<RenderTexture>(second[i])->GetDataWidth(), 512);
        EXPECT_NE(Native<RenderTexture>(second[i])->GetInstanceID(), firstIDs[i]);
    }
    Render(*m_Eye);
    EXPECT_EQ(water.mirrorTexture, second[0]) << "made once";
    EXPECT_EQ(water.seeThroughTexture, second[1]);
    EXPECT_EQ(Native<Camera>(Auxiliary(water.mirrorCameras, *m_Eye))->GetInstanceID(), mirrorID);
    EXPECT_EQ(Native<Camera>(Auxiliary(water.seeThroughCameras, *m_Eye))->GetInstanceID(), seeThroughID);

    Game::ReflectiveWater_OnDisable(&water);
    EXPECT_EQ(water.mirrorTexture, nullptr);
    EXPECT_EQ(water.seeThroughTexture, nullptr);
    EXPECT_FALSE(M::Object_op_Implicit(second[0]));
    EXPECT_FALSE(M::Object_op_Implicit(mirror)) << "the camera's object is destroyed";
    EXPECT_FALSE(M::Object_op_Implicit(seeThrough));
    EXPECT_EQ(quarn_dictionary_count(water.mirrorCameras), 0);
    EXPECT_EQ(quarn_dictionary_count(water.seeThroughCameras), 0);
}

// Two waters on a layer the auxiliary cameras draw, both in view: each renders its own pair
// once for the eye, with cameras of its own, and the other water seen in a reflection starts
// no render of its own inside it.
TEST_F(ReflectiveWaterTest, TwoWatersRenderTheirOwnReflectionsAndNoNestedOne)
{
    Material& material = MakeWaterMaterial(GameLiterals::kWaterModeReflectRefract);
    ReflectiveWater& a = MakeWater("Lake", material, 0);
    ReflectiveWater& b = MakeWater("Pond", material, 0);
    Render(*m_Eye);
    EXPECT_EQ(Renders(), 5) << "the eye and two renders for each water";
    ASSERT_TRUE(Auxiliary(a.mirrorCameras, *m_Eye) && Auxiliary(b.mirrorCameras, *m_Eye));
    EXPECT_NE(Auxiliary(a.mirrorCameras, *m_Eye), Auxiliary(b.mirrorCameras, *m_Eye));
    EXPECT_NE(Auxiliary(a.seeThroughCameras, *m_Eye), Auxiliary(b.seeThroughCameras, *m_Eye));
    EXPECT_EQ(quarn_dictionary_count(a.mirrorCameras), 1) << "no camera for another water's auxiliary camera";
    EXPECT_EQ(quarn_dictionary_count(b.mirrorCameras), 1);
    EXPECT_FALSE(Game::ReflectiveWater_Statics()->renderingWater);

    // A second eye gets cameras of its own.
    Camera& other = MakeCamera("Other", Vector3f(5, 5, -10), Vector3f(30, -20, 0));
    Render(other);
    EXPECT_EQ(Renders(), 5);
    EXPECT_EQ(quarn_dictionary_count(a.mirrorCameras), 2);
}

// The mirror of the plane y = 0 and of a slanted plane; the clip plane in camera space lies
// on the offset point and faces by the side's sign.
TEST_F(ReflectiveWaterTest, TheReflectionMatrixAndTheCameraSpaceClipPlane)
{
    struct Case
    {
        M::Vector4 plane;
        M::Vector3 in, out;
    } cases[] = {{{0, 1, 0, 0}, {1, 2, 3}, {1, -2, 3}},
                 {{0, 1, 0, -2}, {1, 5, 3}, {1, -1, 3}},
                 {{1, 0, 0, 0}, {4, 1, -2}, {-4, 1, -2}},
                 {{0.70710678f, 0.70710678f, 0, 0}, {1, 0, 0}, {0, -1, 0}}};
    for (const Case& c : cases)
    {
        M::Matrix4x4 m = Game::ReflectiveWater_ReflectionMatrix(c.plane);
        const M::Vector3 got = M::Matrix4x4_MultiplyPoint(&m, c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f) << c.plane.x << " " << c.plane.y;
        EXPECT_NEAR(got.y, c.out.y, 1e-5f);
        EXPECT_NEAR(got.z, c.out.z, 1e-5f);
    }

    // The eye at (0, 5, -10) looking down 30 degrees: the plane y = 0.07 (offset 0.07) in its
    // space has the camera-space up as normal and the eye 4.93 above it.
    M::Camera* eye = Wrapper<M::Camera>(*m_Eye);
    for (float side : {1.0f, -1.0f})
    {
        const M::Vector4 p = Game::ReflectiveWater_ClipPlaneInCameraSpace(eye, M::Vector3{0, 0, 0}, M::Vector3{0, 1, 0},
                                                                          side, 0.07f);
        EXPECT_NEAR(p.x, 0, 1e-5f);
        EXPECT_NEAR(p.y, side * 0.8660254f, 1e-5f);
        EXPECT_NEAR(p.z, side * 0.5f, 1e-5f) << "the camera looks along -z";
        EXPECT_NEAR(p.w, side * 4.93f, 1e-4f) << "the eye's distance from the plane";
    }
}

// ReflectiveWater's offset is the IEEE remainder (halves to even), the scroller's wraps into
// [0, 1); both through Update on a material, by their own clocks.
TEST_F(ReflectiveWaterTest, WaveOffsetsOfBothScrollers)
{
    struct Case
    {
        float product;
        float remainder, wrapped;
    } cases[] = {{2.5f, 0.5f, 0.5f}, {3.5f, -0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}, {-1.25f, -0.25f, 0.75f},
                 {4.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Game::ReflectiveWater_WaveOffset(c.product, 1.0), c.remainder) << c.product;
        EXPECT_EQ(Game::FogAndWaveScroller_WaveOffset(c.product, 1.0f), c.wrapped) << c.product;
    }

    Material& material = MakeWaterMaterial(GameLiterals::kWaterModeReflectRefract);
    const int speed = FastPropertyName(GameLiterals::kPropertyWaveSpeed).index;
    material.SetColor(speed, ColorRGBAf(2, -3, 10, 4));
    material.SetFloat(FastPropertyName(GameLiterals::kPropertyWaveScale).index, 0.5f);
    GameObject& surface = MakeSurface("Water", 0, material, GameLiterals::kWaterLayer);
    AddScript(surface, "ReflectiveWater");
    Frame(0.5);
    const double t = double(M::Time_get_timeSinceLevelLoad()) / 20.0;
    const ColorRGBAf scale4 = material.GetColor(FastPropertyName(GameLiterals::kPropertyWaveScale4).index);
    EXPECT_EQ(scale4.r, 0.5f);
    EXPECT_EQ(scale4.g, 0.5f);
    EXPECT_EQ(scale4.b, 0.5f * 0.4f);
    EXPECT_EQ(scale4.a, 0.5f * 0.45f);
    const ColorRGBAf offset = material.GetColor(FastPropertyName(GameLiterals::kPropertyWaveOffset).index);
    const float products[] = {2 * 0.5f, -3 * 0.5f, 10 * (0.5f * 0.4f), 4 * (0.5f * 0.45f)};
    const float offsets[] = {offset.r, offset.g, offset.b, offset.a};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(offsets[i], float(std::remainder(double(products[i]) * t, 1.0))) << i;

    GameObject& other = MakeSurface("Sea", 0, material, GameLiterals::kWaterLayer);
    AddScript(other, "FogAndWaveScroller");
    material.SetColor(speed, ColorRGBAf(2, -3, 10, 4));
    Frame(0.5);
    const ColorRGBAf offset2 = material.GetColor(FastPropertyName(GameLiterals::kPropertyWaveOffset).index);
    const float wrapped[] = {offset2.r, offset2.g, offset2.b, offset2.a};
    const float scaled = 0.5f * (M::Time_get_time() / 20.0f);
    const float speeds[] = {2, -3, 10, 4};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(wrapped[i], speeds[i] * scaled - std::floor(speeds[i] * scaled)) << i;
        EXPECT_GE(wrapped[i], 0.0f);
    }
}

// On a camera the scroller turns the fog to its own enabled state for the render and back.
TEST_F(ReflectiveWaterTest, TheFogFollowsTheScrollerAroundItsCamerasRender)
{
    auto* scroller = Script<Game::FogAndWaveScroller>(AddScript(m_Eye->GetGameObject(), "FogAndWaveScroller"));
    RenderSettings& settings = *GetRenderSettingsPtr();
    for (bool enabled : {true, false})
    {
        settings.SetUseFog(!enabled);
        M::Behaviour_set_enabled(scroller, enabled);
        Game::FogAndWaveScroller_OnPreRender(scroller);
        EXPECT_EQ(settings.GetUseFog(), enabled);
        Game::FogAndWaveScroller_OnPostRender(scroller);
        EXPECT_EQ(settings.GetUseFog(), !enabled);
    }
}
} // namespace
