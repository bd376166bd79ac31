/*
 * Builds the scenes that the canvas tests work on and takes them down again. Process-wide services
 * and classes start once, while the screen manager and the graphics device are swapped in before a
 * test and out after it. The Make functions create an object, attach its components through Add
 * and return a reference that the fixture still owns. Root objects and assets are listed for
 * teardown, and children go with their root, so a test that destroys a listed object itself must
 * take it off the list first.
 */
#pragma once
// Canvases, renderers and groups on real GameObjects with RectTransforms in the process's
// registry, with their message handlers resolved and the canvas manager created by the
// Canvas class's own initialisation; a fixed 640 x 480 screen, a device that records draws
// over real buffer memory, and two job workers for the batch jobs.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace canvastest
{
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

class CanvasTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        // The registry outlives this suite, so classes that are already registered are left alone.
        // Transform comes before RectTransform, and the derivation table is built once the classes
        // are in.
        if (!Object::GetClassRTTI(ClassID(Canvas)))
        {
            RegisterClass_GameObject();
            RegisterClass_Transform();
            RegisterClass_RectTransform();
            RegisterClass_Camera();
            RegisterClass_Mesh();
            RegisterClass_Material();
            RegisterClass_Canvas();
            RegisterClass_CanvasRenderer();
            RegisterClass_CanvasGroup();
            Object::BuildDerivationTable();
        }
        // gtest can run this again for another suite on this fixture or for a repeated run; the
        // static keeps the job system and the class initialisation to one start per process.
        static bool s_Initialized = false;
        if (s_Initialized)
            return;
        s_Initialized = true;
        CreateJobSystem(2);
        // Before the classes take their property names, so none waits in the start-up queue.
        InitializeFastPropertyNames();
        if (!GetMessageHandlerPtr())
            MessageHandler::Initialize();
        InitializeClass_RectTransform();
        InitializeClass_Camera();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();
    }

    void SetUp() override
    {
        SetScreenManagerFactory([]() -> ScreenManager* { return new FixedScreen(); });
        CreateScreenManager();
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Roots go last-made first, and before the meshes and materials, so the renderers are gone
        // before the assets they refer to.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Made.clear();
        for (Object* object : m_Objects)
            DestroyObjectImmediate(object);
        m_Objects.clear();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        // m_Device dies with the fixture, so the global pointer must go back to the earlier
        // device; by now the objects made by the test are gone.
        SetGfxDevice(m_PreviousDevice);
        EXPECT_TRUE(GetCanvasManager().GetRootCanvases().empty()) << "every canvas left the manager";
    }

    /// The canvas's batches once its jobs are done.
    static CanvasBatchData& Built(Canvas& canvas)
    {
        // Reading the batch data while jobs still write it would be a race. A later update may
        // start new jobs, so call this again after one.
        WaitForCanvasBatchJobs(canvas.GetBatchData());
        return canvas.GetBatchData();
    }

    /// An active GameObject with a RectTransform under the parent.
    GameObject& MakeObject(GameObject* parent = nullptr, bool active = true)
    {
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* rect = static_cast<RectTransform*>(
            Object::Produce(ClassID(RectTransform), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(rect);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        // Parenting comes before activation, so the object does not become active as a root and
        // then move.
        if (parent)
            rect->SetParent(&parent->GetTransform(), 0);
        if (active)
            gameObject->Activate();
        else
            gameObject->SetActive(false);
        // Only roots are listed: a child is destroyed with its root, and listing it as well would
        // destroy it twice.
        if (!parent)
            m_Made.push_back(gameObject);
        return *gameObject;
    }

    template <class T> T& Add(GameObject& gameObject, bool enabled = true)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        // A Behaviour is held disabled while it is attached and woken, so it becomes enabled in
        // the last step, with its game object in place. For other types `enabled` has no effect.
        if constexpr (std::is_base_of_v<Behaviour, T>)
            component->SetEnabled(false);
        gameObject.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreate);
        if constexpr (std::is_base_of_v<Behaviour, T>)
            component->SetEnabled(enabled);
        return *component;
    }

    Canvas& MakeCanvas(GameObject* parent = nullptr, int mode = kCanvasOverlay)
    {
        GameObject& gameObject = MakeObject(parent);
        // Made disabled so that the canvas is first enabled in the mode asked for, not in its
        // default one.
        Canvas& canvas = Add<Canvas>(gameObject, false);
        canvas.SetRenderMode(mode);
        canvas.SetEnabled(true);
        return canvas;
    }

    CanvasRenderer& MakeRenderer(GameObject& parent, bool active = true)
    {
        GameObject& gameObject = MakeObject(&parent, active);
        return Add<CanvasRenderer>(gameObject);
    }

    /// Sub-mesh i holds one triangle of its own three vertices.
    Mesh& MakeMesh(int subMeshCount)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(&mesh);
        std::vector<Vector3f> positions;
        // Triangle i starts at x = i: for i = 1 the vertices are (1, 0), (2, 0) and (1, 1), with
        // indices 3, 4 and 5 below. No vertex is shared between sub-meshes.
        for (int i = 0; i < subMeshCount; ++i)
            positions.insert(positions.end(), {{float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}});
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetSubMeshCount(subMeshCount, false);
        for (int i = 0; i < subMeshCount; ++i)
        {
            const uint32_t base = uint32_t(3 * i);
            const uint32_t indices[3] = {base, base + 1, base + 2};
            mesh.SetTriangles(indices, 3, i);
        }
        mesh.RecalculateBounds();
        mesh.AwakeAfterLoad(kInstantiateOrCreate);
        return mesh;
    }

    Material& MakeMaterial()
    {
        auto& material = *static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(&material);
        material.Reset();
        return material;
    }

    static GameObject& ObjectOf(Component& component) { return component.GetGameObject(); }

    std::vector<GameObject*> m_Made;
    std::vector<Object*> m_Objects;
    DrawRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace canvastest
