/*
 * Sets up and tears down a world in which tests can render cameras into textures and inspect what
 * reached the graphics device. SetUp replaces process-wide state (capabilities, device, job
 * system, managers and settings objects), so TearDown has to run before other code relies on that
 * state. The Make helpers build cameras, materials and flat surfaces on top of it, and the
 * textures and materials they produce are kept in m_Assets until TearDown. Render then draws one
 * camera, after which the device's records and the shader keywords can be read.
 */
#include "Managed/Game/Tests/WaterScene.h"

#include "Managed/Game/GameLiterals.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// The cast is unchecked, so T and classID must name the same class. Reset is left to the caller.
template <class T> T* Produce(int classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void WaterSceneTest::SetUp()
{
    GameSceneTest::SetUp();
    // Saved before the edits below, so that TearDown can put the capabilities back.
    m_Caps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    caps.npotRenderTextureSupport = 2;
    caps.maxRenderTextureSize = 4096;
    for (uint16_t& mask : caps.supportsRenderTextureFormat)
        mask = 2;
    // Culling runs on the job queue.
    DestroyJobSystem();
    CreateJobSystem(1);
    m_PreviousDevice = GetGfxDeviceUnchecked();
    SetGfxDevice(&m_Device);
    CreateRenderManager();
    CreateLightManager();
    // Cameras reach their target textures through the class's services, and the render loop
    // clears and draws through the camera's hooks; renderers enter the scene as the player's
    // class start-up makes them.
    InitializeClass_RenderTexture();
    SetRenderLoopCameraHooks(true);
    // The static makes this run once per process, on the first SetUp, while the code around it
    // runs for each test.
    static const bool s_Renderers = [] {
        InitializeClass_Renderer();
        InitializeClass_MeshFilter();
        InitializeClass_MeshRenderer();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)s_Renderers;
    InitializeClass_MonoBehaviour();
    // Resolved again because the MonoBehaviour class was initialised after the block above, which
    // resolves on its first run only.
    GetMessageHandler().ResolveCallbacks();
    // Player settings are made only when none are registered. A non-null m_Player thus marks an
    // object owned by this fixture, and TearDown leaves a foreign one alone.
    if (!GetManagerByIndex(ManagerContext::kPlayerSettings))
    {
        m_Player = Produce<PlayerSettings>(ClassID(PlayerSettings));
        m_Player->Reset();
        SetManagerByIndex(ManagerContext::kPlayerSettings, m_Player);
    }
    m_Quality = Produce<QualitySettings>(ClassID(QualitySettings));
    m_Quality->Reset();
    SetManagerByIndex(ManagerContext::kQualitySettings, m_Quality);
    m_Settings = Produce<RenderSettings>(ClassID(RenderSettings));
    m_Settings->Reset();
    SetManagerByIndex(ManagerContext::kRenderSettings, m_Settings);
}

void WaterSceneTest::TearDown()
{
    // The base class cleans up first, while the assets, managers and device set up here still
    // exist.
    GameSceneTest::TearDown();
    for (Object* o : m_Assets)
        DestroyObjectImmediate(o);
    m_Assets.clear();
    if (m_Square)
        DestroyObjectImmediate(m_Square);
    // Each slot is emptied before its object is destroyed, so the manager table does not hold a
    // dangling pointer in between.
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
    DestroyObjectImmediate(m_Settings);
    SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
    DestroyObjectImmediate(m_Quality);
    if (m_Player)
    {
        SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
        DestroyObjectImmediate(m_Player);
        m_Player = nullptr;
    }
    SetRenderLoopCameraHooks(false);
    CleanupClass_RenderTexture();
    DestroyLightManager();
    DestroyRenderManager();
    // The old device returns after the render textures' class and the managers have been cleaned
    // up on the test device.
    SetGfxDevice(m_PreviousDevice);
    GetGraphicsCaps() = m_Caps;
    DestroyJobSystem();
}

// Angles are in degrees, and width and height are the size of the camera's own target texture.
// That texture belongs to m_Assets, not to the camera.
Camera& WaterSceneTest::MakeCamera(const char* name, const Vector3f& position, const Vector3f& angles, int width,
                                   int height)
{
    GameObject& object = MakeObject(name, "Camera");
    object.GetTransform().SetPosition(position);
    object.GetTransform().SetRotation(EulerToQuaternion(angles * (3.14159265f / 180)));
    auto& camera = *static_cast<Camera*>(object.FindComponentOfExactClass(ClassID(Camera)));
    camera.SetFov(60);
    camera.SetNear(0.3f);
    camera.SetFar(100);
    camera.SetClearFlags(Camera::kSolidColor);
    auto* target = Produce<RenderTexture>(ClassID(RenderTexture));
    target->SetWidth(width);
    target->SetHeight(height);
    // The size has to be set before the texture is created.
    target->Create();
    m_Assets.push_back(target);
    camera.SetTargetTexture(target);
    return camera;
}

// A null tag leaves the material without a water mode override.
Material& WaterSceneTest::MakeWaterMaterial(const char* tag)
{
    auto* material = Produce<Material>(ClassID(Material));
    material->Reset();
    if (tag)
        material->SetTagOverride(GameLiterals::kWaterModeTag, tag);
    // Enters a default slot for both textures straight into the saved properties, keyed by
    // property index.
    for (const char* property : {GameLiterals::kPropertyMirrorTexture, GameLiterals::kPropertySeeThroughTexture})
        material->GetSavedProperties().m_TexEnvs[FastPropertyName(property).index] = OrvexTexEnv();
    m_Assets.push_back(material);
    return *material;
}

// Made on first use and then shared by every surface, so changing it for one changes it for all.
// It spans 40 by 40 units at y = 0.
Mesh& WaterSceneTest::SquareMesh()
{
    if (m_Square)
        return *m_Square;
    m_Square = Produce<Mesh>(ClassID(Mesh));
    const Vector3f corners[] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    m_Square->SetVertices(corners, 4);
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way: for 0, 2,
    // 1 the edges (40, 0, 40) and (40, 0, 0) have a cross product along +y.
    const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
    m_Square->SetTriangles(triangles, 6, 0);
    m_Square->RecalculateBounds();
    return *m_Square;
}

GameObject& WaterSceneTest::MakeSurface(const char* name, float height, Material& material, int layer)
{
    GameObject& object = MakeObject(name, "MeshRenderer");
    object.SetLayer(layer);
    auto* renderer = static_cast<MeshRenderer*>(object.FindComponentOfExactClass(ClassID(MeshRenderer)));
    auto* filter = static_cast<MeshFilter*>(AddComponentByName(object, "MeshFilter", nullptr));
    filter->SetMesh(&SquareMesh());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, &material);
    // The mesh lies at y = 0, so the object's height is the height of the surface.
    object.GetTransform().SetPosition(Vector3f(0, height, 0));
    return object;
}

// Reads the shared pass context, not a material, so the answer is the state at the moment of the
// call.
bool WaterSceneTest::KeywordOn(const char* keyword)
{
    return GetSharedPassContext().keywords.IsEnabled(GetShaderKeywordIndex(keyword));
}

void WaterSceneTest::Render(Camera& camera)
{
    // Emptied first so that the records cover this render alone; a test comparing two renders must
    // copy the first result.
    m_Device.log.clear();
    m_Device.calls.clear();
    camera.StandaloneRender(kRenderFlagSetTarget, nullptr, "");
}
