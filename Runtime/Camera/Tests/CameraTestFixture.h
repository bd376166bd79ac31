/*
 * Sets up and tears down the surroundings a camera test runs in. Classes and messages are
 * registered once per process, while the light manager, device and service hooks are installed
 * anew for each test. The hooks are lambdas without captures, so they find textures through a
 * static list that AddTexture fills. MakeCamera and MakeLight note their GameObjects in m_Made,
 * and TearDown destroys these before it removes the hooks, the device and the light manager.
 */
#pragma once
// Cameras on real GameObjects with Transforms, in the process's registry, with the
// camera's message handler resolved; a stand-in render texture through the camera's
// service hooks; and a recording device as the main device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraSeams.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Tests/GUITestElement.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

/// What the camera needs of a render texture: a size, two surfaces, an ID, persistence.
class RenderTexture
{
public:
    // The key by which the camera's hook finds the texture. The lookup returns the first match, so
    // IDs have to differ within a test.
    int instanceID = 0;
    int width = 0, height = 0;
    bool persistent = false;
    RenderSurfaceBase color{}, depth{};
    // Counts calls of the release hook; nothing is freed.
    int released = 0;
};

/// A renderer component as the renderer classes are: a Component and a BaseRenderer; class 321.
/// It records the "OnWillRenderObject" messages its GameObject receives.
class TestRendererComponent : public Component, public BaseRenderer
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestRendererComponent, Component, 321, false)
    TestRendererComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode), BaseRenderer(1) {}

    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    void RefreshCachedTransform() override { ++refreshes; }

    int refreshes = 0;
    /// Called from the message handler; null records nothing.
    static void (*s_OnWillRenderObject)(TestRendererComponent& receiver);
    /// "OnPreCull", "OnPreRender" and "OnPostRender" on the component's GameObject.
    static void (*s_OnCameraMessage)(TestRendererComponent& receiver, const char* message);
};
void RegisterClass_TestRendererComponent();
void RegisterTestRendererMessages();

// A derived fixture calls the base SetUp before its own, and in TearDown keeps whatever the
// cameras still refer to until the base has destroyed them.
class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        // Classes are registered in groups, each guarded by one of its members, because the
        // registry outlives the suite and a class already present must not be registered twice.
        // The derivation table is rebuilt after each group that was added.
        if (!Object::GetClassRTTI(ClassID(Camera)))
        {
            RegisterClass_GameObject();
            RegisterClass_Transform();
            RegisterClass_Camera();
            Object::BuildDerivationTable();
        }
        if (!Object::GetClassRTTI(ClassID(Light)))
        {
            RegisterClass_Light();
            Object::BuildDerivationTable();
        }
        if (!Object::GetClassRTTI(TestRendererComponent::kClassIDStatic))
        {
            RegisterClass_TestRendererComponent();
            Object::BuildDerivationTable();
        }
        if (!Object::GetClassRTTI(TestGUIElement::kClassIDStatic))
        {
            RegisterClass_GUILayer();
            RegisterClass_FlareLayer();
            RegisterClass_TestGUIElement();
            Object::BuildDerivationTable();
        }
        // This function runs once for each suite, derived ones included, but the steps below
        // belong to the process. When a second suite starts, the flag is already set and the
        // function ends here.
        static bool s_Initialized = false;
        if (s_Initialized)
            return;
        s_Initialized = true;
        if (!GetMessageHandlerPtr())
            MessageHandler::Initialize();
        InitializeClass_Camera();
        InitializeClass_Light();
        RegisterTestRendererMessages();
        // Comes after the camera, the light and the test renderer have registered their messages,
        // so that their handlers are among those resolved.
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
    }

    void SetUp() override
    {
        // Has to exist before MakeLight is called, since an enabled light enters the manager when
        // it is activated.
        CreateLightManager();
        SetGfxDevice(&device);
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        // An ID that was not added with AddTexture gives null, as for a texture that no longer
        // exists.
        hooks.renderTextureFromInstanceID = [](int id) -> RenderTexture* {
            for (RenderTexture* t : Textures())
                if (t->instanceID == id)
                    return t;
            return nullptr;
        };
        hooks.renderTextureInstanceID = [](const RenderTexture& t) { return t.instanceID; };
        hooks.renderTextureIsPersistent = [](const RenderTexture& t) { return t.persistent; };
        hooks.renderTextureSize = [](const RenderTexture& t, int& w, int& h) { w = t.width; h = t.height; };
        hooks.renderTextureColorSurface = [](RenderTexture& t) { return &t.color; };
        hooks.renderTextureDepthSurface = [](RenderTexture& t) { return &t.depth; };
        hooks.releaseRenderTexture = [](RenderTexture& t) { ++t.released; };
    }
    void TearDown() override
    {
        // The cameras and lights go first, while the hooks, the device and the light manager they
        // may use are still in place.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        // The list is static but its pointers lead into m_TextureStore, which dies with this
        // fixture object. Left filled, it would hand dangling textures to the next test.
        Textures().clear();
        GetCameraServiceHooks() = CameraServiceHooks();
        SetGfxDevice(nullptr);
        DestroyLightManager();
    }

    /// A light of the type on an active GameObject at the position, facing along forward;
    /// enabled lights are in the light manager.
    Light& MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0),
                     const Quaternionf& rotation = Quaternionf::Identity(), bool enabled = true)
    {
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* light = static_cast<Light*>(Object::Produce(ClassID(Light), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the type and the enabled state are set, so the values asked for are
        // written last.
        light->Reset();
        light->GetWritableLightData().m_Type = type;
        light->SetEnabled(enabled);
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(light);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        light->AwakeAfterLoad(kInstantiateOrCreate);
        m_Made.push_back(gameObject);
        return *light;
    }

    // With active false the GameObject stays inactive, so a test can load data into the camera
    // before activation acts on it. Components are added and the position is set before activation
    // in either case.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0, 0, 0), bool active = true)
    {
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* camera = static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(camera);
        transform->SetPosition(position);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        if (active)
            gameObject->Activate();
        m_Made.push_back(gameObject);
        return *camera;
    }

    /// A surface of the given size as the camera's only target: the pixel rectangle's base.
    void TargetSize(Camera& camera, int width, int height)
    {
        // The fixture has one such surface, so a second call also changes the size seen by a
        // camera given it earlier.
        m_Surface.width = width;
        m_Surface.height = height;
        RenderSurfaceBase* color = &m_Surface;
        camera.SetTargetSurfaces(nullptr, 1, &color, nullptr, nullptr);
    }

    // The texture is owned by the fixture and lasts until the test ends. Each one is allocated on
    // its own, so the returned reference and the pointers in Textures() stay valid when the store
    // grows.
    RenderTexture& AddTexture(int id, int width, int height, bool persistent)
    {
        m_TextureStore.push_back(std::make_unique<RenderTexture>());
        RenderTexture& t = *m_TextureStore.back();
        t.instanceID = id;
        t.width = width;
        t.height = height;
        t.persistent = persistent;
        Textures().push_back(&t);
        return t;
    }

    // Static so that the hooks can reach it without a capture; being local to the function, it
    // needs no definition outside this header.
    static std::vector<RenderTexture*>& Textures()
    {
        static std::vector<RenderTexture*> s_Textures;
        return s_Textures;
    }

    // A member, so it is still alive when TearDown takes it out of use as the main device.
    RecordingGfxDevice device;
    RenderSurfaceBase m_Surface{};
    std::vector<std::unique_ptr<RenderTexture>> m_TextureStore;
    std::vector<GameObject*> m_Made;
};
