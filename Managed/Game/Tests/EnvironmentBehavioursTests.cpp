// The environment behaviours over the real engine API, on a virtual clock: the underwater
// fog and its switch at the water's height, the texture scroll, the spinner, the velocity
// clamp per physics step, the distance logger and the Bezier curve.
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameScene.h"
#include "Managed/Game/World/BezierPathGizmo.h"
#include "Managed/Game/World/DistanceLogger.h"
#include "Managed/Game/World/Spinner.h"
#include "Managed/Game/World/TextureScroll.h"
#include "Managed/Game/World/UnderwaterFog.h"
#include "Managed/Game/World/VelocityClamp.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"

namespace
{
namespace M = OrvexEngine;

class EnvironmentBehaviours : public GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        SetManagerByIndex(ManagerContext::kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
        GameSceneTest::TearDown();
        for (Object* o : m_Assets)
            DestroyObjectImmediate(o);
        DestroyObjectImmediate(m_Settings);
    }
    Material& NewMaterial()
    {
        auto* material =
            static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        m_Assets.push_back(material);
        return *material;
    }
    static M::Vector3 Angles(GameObject& go) { return M::Transform_get_eulerAngles(Wrapper<M::Transform>(go.GetTransform())); }

    RenderSettings* m_Settings = nullptr;
    std::vector<Object*> m_Assets;
};

bool Same(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
           std::fabs(a.a - b.a) < 1e-6f;
}

// Below the water's height the fog, the plane's angles and the sky's tint switch to the
// water's; exactly at the height counts as above; surfacing brings the stored values back.
// Without a skybox material only fog and plane change.
TEST_F(EnvironmentBehaviours, UnderwaterFogSwitchesAtTheWaterHeight)
{
    const ColorRGBAf aboveFog(0.6f, 0.7f, 0.8f, 1);
    m_Settings->SetFogColor(aboveFog);
    m_Settings->SetFogDensity(0.002f);
    Material& sky = NewMaterial();
    m_Settings->SetSkyboxMaterial(&sky);
    GameObject& water = MakeObject("Water");
    Tag(water, GameLiterals::kTagWater);
    water.GetTransform().SetPosition(Vector3f(0, 2, 0));
    water.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 90, 0) * (3.14159265f / 180)));
    GameObject& camera = MakeObject("RigCamera");
    camera.GetTransform().SetPosition(Vector3f(0, 2, 0));
    auto* fog = Script<Game::UnderwaterFog>(AddScript(camera, "UnderwaterFog"));
    fog->underSkyTint = M::Color{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(fog->underFogDensity, 0.03f);
    EXPECT_EQ(fog->underWaterAngles.z, 180.0f);
    const int tint = FastPropertyName(GameLiterals::kPropertySkyTint).index;

    struct Step
    {
        float y;
        bool under;
    } steps[] = {{2, false}, {1.99f, true}, {-5, true}, {2, false}, {3, false}};
    for (const Step& s : steps)
    {
        camera.GetTransform().SetPosition(Vector3f(0, s.y, 0));
        Frame();
        const ColorRGBAf wantFog = s.under ? ColorRGBAf(0.22f, 0.65f, 0.77f, 0.5f) : aboveFog;
        EXPECT_TRUE(Same(m_Settings->GetFogColor(), wantFog)) << s.y;
        EXPECT_FLOAT_EQ(m_Settings->GetFogDensity(), s.under ? 0.03f : 0.002f) << s.y;
        EXPECT_NEAR(Angles(water).z, s.under ? 180.0f : 0.0f, 1e-3f) << s.y;
        EXPECT_NEAR(Angles(water).y, s.under ? 0.0f : 90.0f, 1e-3f) << s.y;
        const ColorRGBAf wantTint = s.under ? ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f) : ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_TRUE(Same(sky.GetColor(tint), wantTint)) << s.y;
    }

    m_Settings->SetSkyboxMaterial(nullptr);
    camera.GetTransform().SetPosition(Vector3f(0, 0, 0));
    Frame();
    EXPECT_FLOAT_EQ(m_Settings->GetFogDensity(), 0.03f);
    EXPECT_TRUE(Same(sky.GetColor(tint), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f))) << "the old sky is left alone";
    for (const Logged& entry : TakeLog())
        EXPECT_NE(entry.type, int(kLogTypeException)) << entry.message;
}

// The offset grows by speed x frame time past 1 without wrapping, on the shared material;
// a disabled renderer keeps the material's offset while the script's own goes on.
TEST_F(EnvironmentBehaviours, TextureScrollGrowsTheSharedOffset)
{
    GameObject& sea = MakeObject("Sea", "MeshRenderer");
    auto& renderer = *static_cast<MeshRenderer*>(sea.FindComponentOfExactClass(ClassID(MeshRenderer)));
    Material& shared = NewMaterial();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &shared);
    auto* scroll = Script<Game::TextureScroll>(AddScript(sea, "TextureScroll"));
    scroll->scrollSpeed = M::Vector2{0.5f, -0.25f};
    const int mainTex = FastPropertyName("_MainTex").index;
    for (int i = 0; i < 90; ++i)
        Frame(1.0 / 30.0);
    EXPECT_NEAR(scroll->textureOffset.x, 1.5f, 1e-3f);
    EXPECT_NEAR(scroll->textureOffset.y, -0.75f, 1e-3f);
    Vector4f st = shared.GetTextureScaleAndOffset(mainTex);
    EXPECT_NEAR(st.z, 1.5f, 1e-3f) << "not wrapped";
    EXPECT_NEAR(st.w, -0.75f, 1e-3f);
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), shared.GetInstanceID()) << "no instance made";

    renderer.SetEnabled(false);
    Frame(0.25);
    EXPECT_NEAR(scroll->textureOffset.x, 1.625f, 1e-3f);
    EXPECT_NEAR(shared.GetTextureScaleAndOffset(mainTex).z, 1.5f, 1e-3f);
}

// The spinner turns by rate x frame time about its own axes: a parent's turn does not change
// the local rotation it adds.
TEST_F(EnvironmentBehaviours, SpinnerTurnsInLocalSpace)
{
    const float d = 3.14159265f / 180;
    GameObject& buoy = MakeObject("Buoy");
    buoy.GetTransform().SetRotation(EulerToQuaternion(Vector3f(90, 0, 0) * d));
    GameObject& lamp = MakeObject("Lamp");
    lamp.GetTransform().SetParent(&buoy.GetTransform(), false);
    Script<Game::Spinner>(AddScript(lamp, "Spinner"))->spinRate = M::Vector3{0, 90, 0};
    Frame(0.25);
    const Quaternionf want = EulerToQuaternion(Vector3f(0, 22.5f, 0) * d);
    const Quaternionf got = lamp.GetTransform().GetLocalRotation();
    EXPECT_NEAR(std::fabs(want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w), 1.0f, 1e-5f);
}

// Each physics step clamps every axis to +-100 on its own: speeds within stay, a diagonal of
// 100 on each axis keeps its total above 100.
TEST_F(EnvironmentBehaviours, VelocityClampClampsEachAxisPerStep)
{
    GameObject& body = MakeObject("Body");
    auto& rigidbody = physicsworld::AddComponent<Rigidbody>(body);
    rigidbody.SetUseGravity(false);
    auto* clamp = Script<Game::VelocityClamp>(AddScript(body, "VelocityClamp"));
    Frame();
    ASSERT_EQ(clamp->clampedBody, Wrapper<M::Rigidbody>(rigidbody));
    struct Case
    {
        Vector3f in, out;
    } cases[] = {{{50, -99.5f, 100}, {50, -99.5f, 100}},
                 {{250, -300, 0}, {100, -100, 0}},
                 {{101, 101, -101}, {100, 100, -100}}};
    for (const Case& c : cases)
    {
        rigidbody.SetVelocity(c.in);
        GetFixedBehaviourManager().Update();
        const Vector3f v = rigidbody.GetVelocity();
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(v[a], c.out[a], 1e-3f) << c.in[0] << " axis " << a;
        EXPECT_NEAR(clamp->clampedVelocity.x, c.out.x, 1e-3f);
    }
    EXPECT_GT(Magnitude(rigidbody.GetVelocity()), 100.0f) << "the total may pass 100";
}

// The logger finds its two children and logs their distance every frame.
TEST_F(EnvironmentBehaviours, DistanceLoggerLogsTheChildrensDistance)
{
    GameObject& ruler = MakeObject("Ruler");
    GameObject& a = MakeObject(GameLiterals::kNamePointA);
    GameObject& b = MakeObject(GameLiterals::kNamePointB);
    a.GetTransform().SetParent(&ruler.GetTransform(), false);
    b.GetTransform().SetParent(&ruler.GetTransform(), false);
    b.GetTransform().SetLocalPosition(Vector3f(3, 4, 0));
    AddScript(ruler, "DistanceLogger");
    TakeLog();
    Frame();
    b.GetTransform().SetLocalPosition(Vector3f(0, 0, 2.5f));
    Frame();
    std::vector<std::string> lines;
    for (const Logged& entry : TakeLog())
        lines.push_back(entry.message.substr(0, entry.message.find('\n')));
    EXPECT_EQ(lines, (std::vector<std::string>{"5", "2.5"}));
}

// m = RoundToInt(max(s, 1)) x n points from t = 0 to 1: smoothness below 1 uses 1, halves
// round to even; the ends are the end points and the middle of a quadratic is its de
// Casteljau point.
TEST(BezierPathGizmo, SmoothCurveSamplesTheCurveEvenly)
{
    StartGameRuntimeOnce();
    QuarnArray* p = quarn_array_new(QuarnClassOf<M::Vector3>, 3);
    M::Vector3* points = static_cast<M::Vector3*>(quarn_array_element_address(p, sizeof(M::Vector3), 0));
    points[0] = {0, 0, 0};
    points[1] = {1, 2, 0};
    points[2] = {2, 0, 4};
    const struct
    {
        float smoothness;
        int count;
    } cases[] = {{0.5f, 3}, {-4, 3}, {1, 3}, {2.5f, 6}, {3.5f, 12}, {10, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(int(quarn_array_length(Game::BezierPathGizmo_SmoothCurve(p, c.smoothness))), c.count)
            << c.smoothness;
    QuarnArray* curve = Game::BezierPathGizmo_SmoothCurve(p, 0.5f);
    const M::Vector3* out = static_cast<M::Vector3*>(quarn_array_element_address(curve, sizeof(M::Vector3), 0));
    EXPECT_EQ(out[0].x, 0.0f);
    EXPECT_EQ(out[2].x, 2.0f);
    EXPECT_EQ(out[2].z, 4.0f);
    EXPECT_FLOAT_EQ(out[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out[1].y, 1.0f);
    EXPECT_FLOAT_EQ(out[1].z, 1.0f);

    QuarnArray* one = quarn_array_new(QuarnClassOf<M::Vector3>, 1);
    *static_cast<M::Vector3*>(quarn_array_element_address(one, sizeof(M::Vector3), 0)) = {7, 8, 9};
    QuarnArray* single = Game::BezierPathGizmo_SmoothCurve(one, 1);
    ASSERT_EQ(quarn_array_length(single), 1u);
    EXPECT_EQ(static_cast<M::Vector3*>(quarn_array_element_address(single, sizeof(M::Vector3), 0))->y, 8.0f);
    EXPECT_EQ(quarn_array_length(Game::BezierPathGizmo_SmoothCurve(quarn_array_new(QuarnClassOf<M::Vector3>, 0), 3)), 0u);
}
} // namespace
