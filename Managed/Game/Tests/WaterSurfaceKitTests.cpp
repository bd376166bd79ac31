// The water surface kit over the real engine API, rendered on the recording device (one clear
// per camera render): one mirror render per camera and frame however many tiles it draws, the
// half-size mirror texture, the oblique projection, the material's level of detail and soft
// edges on the game's water shader, the keyword switch and the light direction.
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/WaterScene.h"
#include "Managed/Game/World/LightDirectionFeed.h"
#include "Managed/Game/World/MeshBuffers.h"
#include "Managed/Game/World/SurfaceReflection.h"
#include "Managed/Game/World/WaterMaterialQuality.h"
#include "Managed/Game/World/WaterTileHook.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Object.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/SampleShaderLoading.h"

namespace
{
namespace M = OrvexEngine;
using Game::SurfaceReflection;
using Game::WaterDetail;
using Game::WaterMaterialQuality;

template <class T> T* Native(M::Object* wrapper)
{
    return wrapper ? static_cast<T*>(reinterpret_cast<Object*>(wrapper->m_CachedPtr.value)) : nullptr;
}

class WaterSurfaceKitTest : public WaterSceneTest
{
protected:
    void SetUp() override
    {
        WaterSceneTest::SetUp();
        m_Eye = &MakeCamera("Eye", Vector3f(0, 5, -10), Vector3f(30, 0, 0));
    }
    /// A material over the game's water shader, loaded as the player loads it.
    Material& SurfaceMaterial()
    {
        auto& shader = *static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(&shader);
        LoadBuiltShader(ReadSampleShaderSource("Water.shader"), "Water.shader", shader);
        Material& material = MakeWaterMaterial(nullptr);
        material.SetShader(&shader);
        return material;
    }
    /// "Water" with the kit's two components (the quality's material the given one) over four
    /// tiles on the water layer, each with its hook. The tiles' own material has no shader: the
    /// recording device culls them and sends their messages but draws nothing.
    void MakeTiledWater(Material& surface)
    {
        Material& material = MakeWaterMaterial(nullptr);
        GameObject& water = MakeObject("Water");
        m_Quality = Script<WaterMaterialQuality>(AddScript(water, "WaterMaterialQuality"));
        m_Quality->surfaceMaterial = Wrapper<M::Material>(surface);
        m_Mirror = Script<SurfaceReflection>(AddScript(water, "SurfaceReflection"));
        m_Mirror->mirrorLayers = M::LayerMask{-1};
        const float offsets[][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
        for (const auto& o : offsets)
        {
            GameObject& tile = MakeSurface("Tile", 0, material, GameLiterals::kWaterLayer);
            tile.GetTransform().SetParent(&water.GetTransform(), false);
            tile.GetTransform().SetLocalPosition(Vector3f(o[0], 0, o[1]));
            m_Hooks.push_back(Script<Game::WaterTileHook>(AddScript(tile, "WaterTileHook")));
        }
        Frame();
    }
    static void LateUpdate() { GetLateBehaviourManager().Update(); }

    Camera* m_Eye = nullptr;
    WaterMaterialQuality* m_Quality = nullptr;
    SurfaceReflection* m_Mirror = nullptr;
    std::vector<Game::WaterTileHook*> m_Hooks;
};

// Four tiles in view: the first a camera draws renders the mirror, the others reuse it; a
// second camera in the same frame gets its own render through the same mirror camera and
// texture (sized by the first camera); LateUpdate opens the next frame.
TEST_F(WaterSurfaceKitTest, OneMirrorRenderPerCameraAndFrameForAllTiles)
{
    Material& material = SurfaceMaterial();
    MakeTiledWater(material);
    m_Quality->softEdges = false; // no depth texture pass in the count
    ASSERT_EQ(m_Hooks[0]->surfaceReflection, m_Mirror) << "the hook found its parent's components";
    ASSERT_EQ(m_Hooks[0]->materialQuality, m_Quality);
    EXPECT_EQ(m_Mirror->waterMaterial, m_Quality->surfaceMaterial);

    Render(*m_Eye);
    EXPECT_EQ(Renders(), 2) << "the eye and one mirror render for four tiles";
    ASSERT_NE(m_Mirror->mirrorCamera, nullptr);
    Camera& mirror = *Native<Camera>(m_Mirror->mirrorCamera);
    EXPECT_EQ(mirror.GetGameObject().GetName(), std::string("Water") + GameLiterals::kSeparatorMirrorCamera + "Eye");
    EXPECT_FALSE(mirror.GetEnabled());
    EXPECT_EQ(mirror.GetCullingMask() & (1u << GameLiterals::kWaterLayer), 0u);
    RenderTexture* target = mirror.GetTargetTexture();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetDataWidth(), 320);
    EXPECT_EQ(target->GetDataHeight(), 240);
    EXPECT_EQ(material.GetTexture(FastPropertyName(GameLiterals::kPropertyMirrorTexture).index), target);
    EXPECT_EQ(m_Mirror->lastCameraPosition.y, 5.0f);

    Camera& other = MakeCamera("Other", Vector3f(3, 8, -12), Vector3f(40, -10, 0), 1024, 768);
    Render(other);
    EXPECT_EQ(Renders(), 2) << "its own render";
    EXPECT_EQ(Native<Camera>(m_Mirror->mirrorCamera), &mirror) << "through the same mirror camera";
    EXPECT_EQ(mirror.GetTargetTexture(), target) << "and texture";
    EXPECT_EQ(m_Mirror->lastCameraPosition.y, 8.0f);

    Render(*m_Eye);
    EXPECT_EQ(Renders(), 1) << "mirrored once this frame already";
    LateUpdate();
    Render(*m_Eye);
    EXPECT_EQ(Renders(), 2);
}

// The mirror keyword follows the component; a missing material quality fails Start with the
// engine's null-reference error, and the mirror still renders with no material to receive it.
TEST_F(WaterSurfaceKitTest, KeywordsFollowTheMirrorAndAMissingQualityOnlyLosesTheMaterial)
{
    GameObject& water = MakeObject("Water");
    auto* mirror = Script<SurfaceReflection>(AddScript(water, "SurfaceReflection"));
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordWaterReflect));
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordWaterBasic));
    Material& material = MakeWaterMaterial(nullptr);
    GameObject& tile = MakeSurface("Tile", 0, material, GameLiterals::kWaterLayer);
    tile.GetTransform().SetParent(&water.GetTransform(), false);
    AddScript(tile, "WaterTileHook");
    TakeLog();
    Frame();
    bool nullReference = false;
    for (const Logged& entry : TakeLog())
        nullReference |= entry.message.find("NullReferenceException") != std::string::npos;
    EXPECT_TRUE(nullReference) << "Start's null-reference error is logged";
    EXPECT_EQ(mirror->waterMaterial, nullptr);
    Render(*m_Eye);
    EXPECT_EQ(Renders(), 2) << "the mirror still renders";
    EXPECT_EQ(material.GetTexture(FastPropertyName(GameLiterals::kPropertyMirrorTexture).index), nullptr);

    M::Behaviour_set_enabled(mirror, false);
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordWaterBasic));
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordWaterReflect));
}

// Half the source's pixels, rounded down, with a 24-bit depth buffer and not saved.
TEST_F(WaterSurfaceKitTest, TheMirrorTextureIsHalfTheSourceRoundedDown)
{
    struct Case
    {
        int width, height, halfWidth, halfHeight;
    } cases[] = {{1024, 768, 512, 384}, {1023, 768, 511, 384}, {641, 479, 320, 239}};
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera("Source", Vector3f(0, 5, 0), Vector3f(0, 0, 0), c.width, c.height);
        auto& texture = *Native<RenderTexture>(Game::SurfaceReflection_MakeHalfSizeTarget(Wrapper<M::Camera>(camera)));
        EXPECT_EQ(texture.GetDataWidth(), c.halfWidth) << c.width;
        EXPECT_EQ(texture.GetDataHeight(), c.halfHeight) << c.height;
        EXPECT_EQ(texture.GetDepthFormat(), 2) << "24 bits";
        EXPECT_EQ(texture.GetHideFlags(), 52);
        m_Assets.push_back(&texture);
    }
}

// The near plane replaced by the camera-space plane as the engine's oblique matrix does; a
// plane with x = 0 (or y = 0) puts 0 in the corner vector, not a sign.
TEST_F(WaterSurfaceKitTest, TheObliqueProjectionUsesTheSignsOfThePlane)
{
    const Matrix4x4f projection = m_Eye->GetProjectionMatrix();
    M::Matrix4x4 managed = *reinterpret_cast<const M::Matrix4x4*>(&projection);
    const Vector4f planes[] = {{0, 0.866f, 0.5f, 4.9f}, {0.3f, -0.9f, 0.3f, 2}, {-0.6f, 0, -0.8f, 1},
                               {0, 0, -1, 0.5f}};
    for (const Vector4f& plane : planes)
    {
        M::Matrix4x4 got = Game::SurfaceReflection_ObliqueProjection(managed, M::Vector4{plane.x, plane.y, plane.z, plane.w});
        const Matrix4x4f want = CalculateObliqueMatrix(projection, plane);
        const float* g = got.Elements();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(g[i], want.m_Data[i], 1e-4f * (1 + std::fabs(want.m_Data[i]))) << plane.x << " " << i;
    }
    // By hand for x = 0: the corner (0, 1, 1, 1) through the inverse projection.
    const M::Vector4 plane{0, 0.866f, 0.5f, 4.9f};
    const M::Vector4 q = M::Matrix4x4_op_Multiply(M::Matrix4x4_Inverse(managed), M::Vector4{0, 1, 1, 1});
    const float scale = 2.0f / M::Vector4_Dot(plane, q);
    M::Matrix4x4 got = Game::SurfaceReflection_ObliqueProjection(managed, plane);
    EXPECT_NEAR(got.m20, plane.x * scale - managed.m30, 1e-5f);
    EXPECT_NEAR(got.m22, plane.z * scale - managed.m32, 1e-4f);
    for (float v : {-2.0f, 0.0f, 3.0f})
        EXPECT_EQ(Game::SurfaceReflection_Sign(v), v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f);
}

// The detail picks the water shader's sub-shader by its level (501, 301, 201; above Medium is
// High, at or below Low is Low); soft edges switch their keywords and give the main camera and
// each camera that draws a tile a depth texture, and a device without depth textures clears them.
TEST_F(WaterSurfaceKitTest, DetailAndSoftEdgesOnTheWaterShader)
{
    Material& material = SurfaceMaterial();
    Shader& shader = *material.GetShader();
    Tag(m_Eye->GetGameObject(), "MainCamera");
    MakeTiledWater(material);

    struct Case
    {
        int detail, level, subShader;
    } cases[] = {{2, 501, 0}, {1, 301, 1}, {0, 201, 2}, {7, 501, 0}, {-3, 201, 2}};
    for (const Case& c : cases)
    {
        m_Quality->detail = WaterDetail(c.detail);
        EXPECT_EQ(Game::WaterMaterialQuality_LevelOfDetail(m_Quality->detail), c.level);
        Frame();
        EXPECT_EQ(shader.GetActiveSubShaderIndex(), c.subShader) << c.detail;
    }
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordWaterSoftOn));
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordWaterSoftOff));
    EXPECT_EQ(m_Eye->GetDepthTextureMode() & 1u, 1u) << "the main camera";
    Camera& other = MakeCamera("Other", Vector3f(3, 8, -12), Vector3f(40, -10, 0));
    Render(other);
    EXPECT_EQ(other.GetDepthTextureMode() & 1u, 1u) << "a camera that draws a tile";

    m_Quality->softEdges = false;
    Frame();
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordWaterSoftOff));
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordWaterSoftOn));

    m_Quality->softEdges = true;
    GetGraphicsCaps().supportsRenderTextureFormat[1] = 0;
    Frame();
    EXPECT_FALSE(m_Quality->softEdges) << "no depth texture format";
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordWaterSoftOff));
}

// The caustics pair follows the switch's enabled state from Awake on; the light feed gives the
// material the light's forward direction.
TEST_F(WaterSurfaceKitTest, TheKeywordSwitchAndTheLightDirection)
{
    GameObject& holder = MakeObject("Caustics");
    auto* keywordSwitch = AddScript(holder, "ShaderKeywordSwitch").GetInstance();
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordCausticsOn));
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordCausticsOff));
    M::Behaviour_set_enabled(reinterpret_cast<M::Behaviour*>(keywordSwitch), false);
    EXPECT_FALSE(KeywordOn(GameLiterals::kKeywordCausticsOn));
    EXPECT_TRUE(KeywordOn(GameLiterals::kKeywordCausticsOff));

    Material& material = SurfaceMaterial();
    MakeTiledWater(material);
    GameObject& sun = MakeObject("Sun");
    sun.GetTransform().SetRotation(EulerToQuaternion(Vector3f(90, 0, 0) * (3.14159265f / 180)));
    GameObject& water = Native<Component>(m_Quality)->GetGameObject();
    auto* feed = Script<Game::LightDirectionFeed>(AddScript(water, "LightDirectionFeed"));
    feed->lightSource = Wrapper<M::Transform>(sun.GetTransform());
    Frame();
    EXPECT_EQ(feed->materialQuality, m_Quality);
    const ColorRGBAf direction = material.GetColor(FastPropertyName(GameLiterals::kPropertyLightDirection).index);
    EXPECT_NEAR(direction.r, 0, 1e-5f);
    EXPECT_NEAR(direction.g, -1, 1e-5f) << "the light looks down";
    EXPECT_NEAR(direction.b, 0, 1e-5f);
    EXPECT_EQ(direction.a, 0.0f);
}
} // namespace

namespace
{
// The buffers copy the mesh's vertices and normals; edits reach the mesh only at WriteBack.
TEST_F(WaterSurfaceKitTest, MeshBuffersWriteBackBothArrays)
{
    auto& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(&mesh);
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const Vector3f ups[] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(corners, 3);
    mesh.SetNormals(ups, 3);
    auto* buffers = static_cast<Game::MeshBuffers*>(quarn_object_new(QuarnClassOf<Game::MeshBuffers>));
    Game::MeshBuffers_ctor(buffers, Wrapper<M::Mesh>(mesh));
    ASSERT_EQ(quarn_array_length(buffers->vertices), 3);
    auto* vertices = static_cast<M::Vector3*>(quarn_array_element_address(buffers->vertices, sizeof(M::Vector3), 0));
    auto* normals = static_cast<M::Vector3*>(quarn_array_element_address(buffers->normals, sizeof(M::Vector3), 0));
    vertices[1].y = 0.5f;
    normals[1] = M::Vector3{1, 0, 0};
    Vector3f before[3];
    mesh.GetVertices(before);
    EXPECT_EQ(before[1].y, 0.0f) << "a copy";
    Game::MeshBuffers_WriteBack(buffers);
    Vector3f after[3], afterNormals[3];
    mesh.GetVertices(after);
    mesh.GetNormals(afterNormals);
    EXPECT_EQ(after[1].y, 0.5f);
    EXPECT_EQ(afterNormals[1].x, 1.0f);
}
} // namespace
