// The reflective water on Mesa. BM_ReflectiveWater is one ReflectiveWater.OnWillRenderObject in
// the reflect-refract mode, as the eye's culling calls it, on the first level's scene (the
// ground, the root, the red pillar and the water plane, seen by the rig camera's pose): the
// mode from the device and the material's tag, the kept cameras and textures, the settings
// copied from the eye, the mirror and the see-through render with their oblique near planes
// into the 256 x 256 targets, the textures handed to the material and the keywords. The
// reference issues the same two renders through the engine's C++ camera API on two cameras
// of its own, with the same matrices, masks, targets, culling switch and pixel-light budget.
// Both read back the mirror's centre pixel after each call, which waits for the GPU; the
// label shows it, the same on both sides.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/ReflectiveWater.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "bench/BenchDeviceGLES.h"
#include "bench/BenchGameWorld.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTargetSize = 256;
// ReferenceRenders clears this bit in both culling masks, so the water plane is left out of the
// pictures that its own material shows.
constexpr uint32_t kWaterBit = 1u << GameLiterals::kWaterLayer;
// Lifts the working plane above the water along its normal. Both the mirror matrix and the clip
// planes use it, so they must keep the same value: with the water at height 0, both lie at 0.07.
constexpr float kPlaneOffset = 0.07f;

// Handed to StartScriptComponentClasses as a callback and not called directly. The World
// constructor runs the InitializeClass_ calls after that.
void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_TimeManager();
    RegisterClass_PhysicsManager();
    RegisterClass_Camera();
    RegisterClass_Mesh();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_RenderTexture();
    RegisterClass_Skybox();
    RegisterClass_FlareLayer();
    RegisterClass_QualitySettings();
    RegisterClass_PlayerSettings();
    RegisterClass_RenderSettings();
}

// The cast holds because the class ID comes from the same T. The object comes back unfinished: the
// caller still has to fill it and then wake it, or call Create for a render texture.
template <class T> T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
}

// Builds the shader from its source text, then writes the built asset to memory and reads it back
// into a Shader, so that the object is filled by the same serialized path as a loaded one. Gives
// null if the build or the write fails, and MakeScene then stops.
Shader* LoadShader(const char* fileName)
{
    std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/" + fileName);
    std::stringstream text;
    text << in.rdbuf();
    BuiltShader built;
    std::string error;
    if (!BuildShaderFromSource(text.str(), fileName, built, error))
        return nullptr;
    auto* shader = Make<Shader>();
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    built.asset.Transfer(writer);
    // The writer is cached, so the bytes are complete only after Finish. The reader below takes
    // its pointer and size from the array and must come later.
    if (!writer.GetCachedWriter().Finish())
        return nullptr;
    MemoryCacheReader source(bytes.data(), bytes.size());
    StreamedBinaryReader reader;
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    shader->SerializeWith(reader);
    // The reader lets go of the local buffer before the shader wakes. The threaded half of the
    // awake comes first, then the main one.
    reader.GetCachedReader().Detach();
    shader->AwakeAfterLoadThreaded();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    return shader;
}

// The size is the full edge length, halved here, so the box is centred on its object's position.
// Corners 0 to 3 lie on the -z side and 4 to 7 on the +z side, each four in the same order.
Mesh* BoxMesh(const Vector3f& size)
{
    auto* mesh = Make<Mesh>();
    const Vector3f h = size * 0.5f;
    const Vector3f corners[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                                 {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    // Each triangle a, b, c is ordered so that (b - a) x (c - a) points out of the box. For 0, 2,
    // 1 that is -z, the side these corners lie on. A triangle listed the other way round would be
    // culled from outside.
    const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    mesh->SetVertices(corners, 8);
    mesh->SetTriangles(faces, 36, 0);
    mesh->RecalculateBounds();
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    return mesh;
}

// A flat square in the xz plane, seen from above only: both triangles are wound to face +y. The
// argument is half the edge, so 8 gives a ground of 16 by 16 and 150 a water plane of 300 by 300.
Mesh* SquareMesh(float half)
{
    auto* mesh = Make<Mesh>();
    const Vector3f corners[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const uint32_t faces[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(corners, 4);
    mesh->SetTriangles(faces, 6, 0);
    mesh->RecalculateBounds();
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    return mesh;
}

// Mirrors points in the plane whose unit normal is p.xyz and whose offset is p.w: x becomes x -
// 2(n.x + w)n. With (0, 1, 0, -0.07) the second row is 0, -1, 0, 0.14, so height 1 goes to -0.86.
// A normal that is not of unit length would also scale the scene. The last row stays that of the
// identity.
Matrix4x4f Reflection(const Vector4f& p)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 1 - 2 * p.x * p.x;
    m.Get(0, 1) = -2 * p.x * p.y;
    m.Get(0, 2) = -2 * p.x * p.z;
    m.Get(0, 3) = -2 * p.x * p.w;
    m.Get(1, 0) = -2 * p.y * p.x;
    m.Get(1, 1) = 1 - 2 * p.y * p.y;
    m.Get(1, 2) = -2 * p.y * p.z;
    m.Get(1, 3) = -2 * p.y * p.w;
    m.Get(2, 0) = -2 * p.z * p.x;
    m.Get(2, 1) = -2 * p.z * p.y;
    m.Get(2, 2) = 1 - 2 * p.z * p.z;
    m.Get(2, 3) = -2 * p.z * p.w;
    return m;
}

// Gives the lifted water plane in the camera's space as a normal and an offset. It reads the
// camera's current view matrix, so that matrix must be set before the call. With side 1 the
// plane's value is positive above the water; -1 negates all four numbers, which is the same plane
// facing down.
Vector4f CameraSpacePlane(const Camera& camera, const Vector3f& point, const Vector3f& normal, float side)
{
    const Matrix4x4f& m = camera.GetWorldToCameraMatrix();
    const Vector3f cp = m.MultiplyPoint3(point + normal * kPlaneOffset);
    const Vector3f cn = Normalize(m.MultiplyVector3(normal)) * side;
    return Vector4f(cn.x, cn.y, cn.z, -Dot(cp, cn));
}

// Holds what both benchmarks share: the device, the scene, the eye and the water's material. The
// pointers start as null and are filled in order, so a step that fails leaves the later ones null
// for Valid to find.
struct World
{
    GfxDeviceGLES* device = nullptr;
    HostVirtualClock clock;
    Camera* eye = nullptr;
    GameObject* water = nullptr;
    Material* waterMaterial = nullptr;
    Game::ReflectiveWater* script = nullptr;
    // The reference's own pair.
    Camera* mirror = nullptr;
    Camera* seeThrough = nullptr;
    RenderTexture* mirrorTarget = nullptr;
    RenderTexture* seeThroughTarget = nullptr;

    World()
    {
        if (!(device = StartBenchDeviceGLES(kScreenWidth, kScreenHeight)))
            return;
        CreateJobSystem(2);
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetOrvexEngineUIImage(), GetGameImage()});
        LoadDeclaredMetadata(); // the scripts' literals, as the player loads them
        StartScriptComponentClasses(&RegisterBenchClasses);
        InitializeClass_Camera();
        InitializeClass_Renderer();
        InitializeClass_MeshFilter();
        InitializeClass_MeshRenderer();
        InitializeClass_RenderTexture();
        GetMessageHandler().ResolveCallbacks();
        CreateRendererScene();
        CreateRenderManager();
        CreateLightManager();
        InstallIPhoneScreenManager();
        CreateScreenManager();
        // The same size as the device was started with, set before any camera exists.
        SetIPhoneRenderingSize(kScreenWidth, kScreenHeight);
        StartBenchGameManagers(clock, 1.0 / 30.0);
        // No project data is loaded here, so these three managers are produced by hand, given
        // their Reset values and put in their slots. ReferenceRenders later changes the
        // pixel-light count through the quality settings.
        for (auto [index, classID] : {std::pair{ManagerContext::kPlayerSettings, ClassID(PlayerSettings)},
                                      std::pair{ManagerContext::kQualitySettings, ClassID(QualitySettings)},
                                      std::pair{ManagerContext::kRenderSettings, ClassID(RenderSettings)}})
        {
            Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
            manager->Reset();
            SetManagerByIndex(index, manager);
        }
        // Comes last, since it creates objects, materials and cameras that need the classes, the
        // managers and the renderer scene set up above.
        MakeScene();
    }

    // The component names end with a null pointer. The casts rely on the exact classes just named
    // in that list.
    GameObject& Place(const char* name, const Vector3f& position, Mesh* mesh, Material* material, int layer = 0)
    {
        GameObject& object = CreateGameObject(name, "Transform", "MeshRenderer", "MeshFilter", nullptr);
        object.SetLayer(layer);
        object.GetTransform().SetPosition(position);
        static_cast<MeshFilter*>(object.FindComponentOfExactClass(ClassID(MeshFilter)))->SetMesh(mesh);
        auto* renderer = static_cast<MeshRenderer*>(object.FindComponentOfExactClass(ClassID(MeshRenderer)));
        // The material slot has to exist before slot 0 can be set.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        return object;
    }

    Material* Colour(Shader* shader, const ColorRGBAf& colour)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color").index, colour);
        return material;
    }

    // The reference's two cameras start with these values too, but CopySettings overwrites them
    // from the eye on each call.
    Camera& MakeCamera(const char* name)
    {
        GameObject& object = CreateGameObject(name, "Transform", "Camera", nullptr);
        auto& camera = *static_cast<Camera*>(object.FindComponentOfExactClass(ClassID(Camera)));
        camera.SetFov(60);
        camera.SetNear(0.3f);
        camera.SetFar(100);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.55f, 0.75f, 0.95f, 1));
        return camera;
    }

    // Size and depth format are set before Create, which makes the surface from them.
    RenderTexture* MakeTarget()
    {
        auto* texture = Make<RenderTexture>();
        texture->SetWidth(kTargetSize);
        texture->SetHeight(kTargetSize);
        texture->SetDepthFormat(1);
        texture->Create();
        return texture;
    }

    // Without both shaders nothing is placed, so script and eye stay null and both benchmarks skip
    // with an error.
    void MakeScene()
    {
        Shader* unlit = LoadShader("Unlit-Color.shader");
        Shader* waterShader = LoadShader("Water.shader");
        if (!unlit || !waterShader)
            return;
        Place("Ground", Vector3f(0, 0.5f, 2), SquareMesh(8), Colour(unlit, ColorRGBAf(0.35f, 0.6f, 0.3f, 1)));
        Place("Root", Vector3f(0, 1, 0), BoxMesh(Vector3f(1, 1, 1)), Colour(unlit, ColorRGBAf(0.9f, 0.55f, 0.15f, 1)));
        Place("Pillar", Vector3f(11.5f, 0.5f, 4), BoxMesh(Vector3f(1.2f, 2, 1.2f)),
              Colour(unlit, ColorRGBAf(0.9f, 0.1f, 0.1f, 1)));
        waterMaterial = Material::CreateMaterial(waterShader, 0);
        // Asks for the mode that ReferenceRenders reproduces. With another mode the two benchmarks
        // would not do the same work.
        waterMaterial->SetTagOverride(GameLiterals::kWaterModeTag, GameLiterals::kWaterModeReflectRefract);
        water = &Place("Water", Vector3f(0, 0, 0), SquareMesh(150), waterMaterial, GameLiterals::kWaterLayer);
        script = static_cast<Game::ReflectiveWater*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(*water, QuarnClassOf<Game::ReflectiveWater>)));
        // World keeps a raw pointer to the managed script, so a handle holds the object for the
        // whole run. Its value is dropped because nothing frees it.
        quarn_gc_handle_new(script, false);
        // Applies the renderer changes that the Place calls left pending, before any camera
        // renders.
        ProcessPendingRendererUpdates(true);

        // The rig camera's pose in level0.
        eye = &MakeCamera("RigCamera");
        eye->GetGameObject().GetTransform().SetPosition(Vector3f(0, 7.660765f, -10.937742f));
        // Both parts are negative, which is the same rotation as with both positive: about 31.3
        // degrees around x. From this position that aims the eye at the root's centre, 6.66 below
        // and 10.94 ahead.
        eye->GetGameObject().GetTransform().SetRotation(Quaternionf(-0.27009795f, 0, 0, -0.96283285f));
        eye->ResetAspect();
        mirror = &MakeCamera("Reference Mirror");
        seeThrough = &MakeCamera("Reference See-Through");
        // Disabled, so that these two draw only when ReferenceRenders calls StandaloneRender.
        mirror->SetEnabled(false);
        seeThrough->SetEnabled(false);
        mirrorTarget = MakeTarget();
        seeThroughTarget = MakeTarget();
        // Stands in for the eye's culling, during which the script's callback would find the eye
        // as the current camera.
        GetRenderManager().SetCurrentCamera(eye);
    }

    // The eye is created after the script, so a scene that stopped early fails here.
    bool Valid() const { return device && script && eye; }

    /// The centre pixel of the target's picture, once the GPU has drawn it.
    uint32_t CentreOf(RenderTexture* target)
    {
        RenderTexture::SetActive(target);
        uint8_t pixel[4] = {};
        device->CaptureScreenshot(kTargetSize / 2, kTargetSize / 2, 1, 1, pixel);
        RenderTexture::SetActive(nullptr);
        // Packs red, green and blue from the low byte up and leaves alpha out: 10, 20, 30 gives 10
        // + 5120 + 1966080 = 1971210. The 24 bits fit a double exactly, as the counter needs.
        return pixel[0] | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    }

    // Leaves out the matrices, the culling mask and the target, which ReferenceRenders sets for
    // each camera itself.
    void CopySettings(Camera& destination)
    {
        destination.SetClearFlags(eye->GetClearFlags());
        destination.SetBackgroundColor(eye->GetBackgroundColor());
        destination.SetFar(eye->GetFar());
        destination.SetNear(eye->GetNear());
        destination.SetOrthographic(eye->GetOrthographic());
        destination.SetFov(eye->GetFov());
        destination.SetAspect(eye->GetAspect());
        destination.SetOrthographicSize(eye->GetOrthographicSize());
    }

    /// The two renders as the script issues them, through the C++ camera API.
    void ReferenceRenders()
    {
        QualitySettings& quality = GetQualitySettings();
        // Kept so that the count can be put back after both renders; in between no per-pixel
        // lights are allowed.
        const int lights = quality.GetCurrent().pixelLightCount;
        quality.SetPixelLightCount(0);
        CopySettings(*mirror);
        CopySettings(*seeThrough);
        Transform& waterTransform = water->GetTransform();
        const Vector3f pos = waterTransform.GetPosition();
        const Vector3f normal = waterTransform.TransformDirection(Vector3f(0, 1, 0));
        Transform& eyeTransform = eye->GetGameObject().GetTransform();

        // For the water at the origin this is the plane (0, 1, 0, -0.07), so a height y is
        // mirrored to 0.14 - y.
        const Matrix4x4f reflection = Reflection(Vector4f(normal.x, normal.y, normal.z, -Dot(normal, pos) - kPlaneOffset));
        const Vector3f old = eyeTransform.GetPosition();
        // The reflection applies first and the eye's view second, so the camera sees the mirrored
        // world from the eye's place. This comes before CameraSpacePlane, which reads the matrix
        // back.
        mirror->SetWorldToCameraMatrix(eye->GetWorldToCameraMatrix() * reflection);
        mirror->SetProjectionMatrix(
            CalculateObliqueMatrix(eye->GetProjectionMatrix(), CameraSpacePlane(*mirror, pos, normal, 1)));
        mirror->SetCullingMask(~kWaterBit);
        mirror->SetTargetTexture(mirrorTarget);
        GfxDevice& gfx = GetGfxDevice();
        const bool invert = gfx.GetInvertCulling();
        // A reflection reverses the winding of every triangle, so without the switch the front
        // faces would be culled. The old state is flipped, not set to true, and put back after the
        // render.
        gfx.SetInvertCulling(!invert);
        Transform& mirrorTransform = mirror->GetGameObject().GetTransform();
        // The view matrix is already set explicitly; the transform is moved to match it. The eye's
        // height of 7.660765 becomes -7.520765, and the pitch below changes sign so that the
        // camera looks up.
        mirrorTransform.SetPosition(reflection.MultiplyPoint3(old));
        const Vector3f angles = QuaternionToEuler(eyeTransform.GetRotation());
        mirrorTransform.SetRotation(EulerToQuaternion(Vector3f(-angles.x, angles.y, angles.z)));
        mirror->StandaloneRender(kRenderFlagSetTarget, nullptr, "");
        mirrorTransform.SetPosition(old);
        gfx.SetInvertCulling(invert);
        waterMaterial->SetTexture(FastPropertyName(GameLiterals::kPropertyMirrorTexture).index, mirrorTarget);

        seeThrough->SetWorldToCameraMatrix(eye->GetWorldToCameraMatrix());
        // Side -1 turns the plane to face down, for the part of the scene below the water. There
        // is no reflection here, so the culling switch stays as it was.
        seeThrough->SetProjectionMatrix(
            CalculateObliqueMatrix(eye->GetProjectionMatrix(), CameraSpacePlane(*seeThrough, pos, normal, -1)));
        seeThrough->SetCullingMask(~kWaterBit);
        seeThrough->SetTargetTexture(seeThroughTarget);
        Transform& seeThroughTransform = seeThrough->GetGameObject().GetTransform();
        seeThroughTransform.SetPosition(old);
        seeThroughTransform.SetRotation(eyeTransform.GetRotation());
        seeThrough->StandaloneRender(kRenderFlagSetTarget, nullptr, "");
        waterMaterial->SetTexture(FastPropertyName(GameLiterals::kPropertySeeThroughTexture).index, seeThroughTarget);
        quality.SetPixelLightCount(lights);
        // The keywords live in the shared pass context, not in the material. The other two modes
        // are turned off so that only the refracting one is left on.
        ShaderKeywordSet& keywords = GetSharedPassContext().keywords;
        keywords.Disable(GetShaderKeywordIndex(GameLiterals::kKeywordWaterBasic));
        keywords.Disable(GetShaderKeywordIndex(GameLiterals::kKeywordWaterReflect));
        keywords.Enable(GetShaderKeywordIndex(GameLiterals::kKeywordWaterRefract));
    }
};

// Built on the first call, before that benchmark's timed loop, and then shared, so the process
// starts the device and the engine once.
World& TheWorld()
{
    static World s_World;
    return s_World;
}

void BM_ReflectiveWater(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.Valid())
    {
        state.SkipWithError("no GL device or scene");
        return;
    }
    uint32_t centre = 0;
    for (auto _ : state)
    {
        Game::ReflectiveWater_OnWillRenderObject(world.script);
        // Goes from the script's managed texture to the native object behind it, since CentreOf
        // takes the native one.
        centre = world.CentreOf(static_cast<RenderTexture*>(
            reinterpret_cast<Object*>(world.script->mirrorTexture ? world.script->mirrorTexture->m_CachedPtr.value : nullptr)));
    }
    state.counters["centre"] = double(centre);
    // Shows the mode the script settled on, to be compared with the fixed number the reference
    // reports.
    state.counters["mode"] = double(int(world.script->supportedMode));
}
// target: <= 1.2x
BENCHMARK(BM_ReflectiveWater)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReflectiveWater_Reference(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.Valid())
    {
        state.SkipWithError("no GL device or scene");
        return;
    }
    uint32_t centre = 0;
    for (auto _ : state)
    {
        world.ReferenceRenders();
        // Reads the mirror only, as the script's side does, so that both loops pay for one
        // readback per iteration.
        centre = world.CentreOf(world.mirrorTarget);
    }
    state.counters["centre"] = double(centre);
    state.counters["mode"] = 2;
}
// reference: the same two auxiliary renders set up and issued through the C++ camera API
BENCHMARK(BM_ReflectiveWater_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
