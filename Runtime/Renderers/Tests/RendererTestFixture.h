#pragma once
// Renderers on real GameObjects in the process's registry with their messages resolved, the
// renderer scene, a null device that records draws, and one log of what listeners heard:
// object events and the visibility messages a probe component receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"

/// Records "OnBecameVisible" and "OnBecameInvisible" sent to its GameObject; class 324.
class VisibilityProbe : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(VisibilityProbe, Component, 324, false)
    VisibilityProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// A MeshRenderer that queues another renderer whenever its own registration is refreshed,
/// and shows its sub-mesh index list as stored data may leave it; class 325.
class TestMeshRenderer : public MeshRenderer
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMeshRenderer, MeshRenderer, 325, false)
    TestMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : MeshRenderer(label, mode) {}
    void UpdateSceneRegistration() override
    {
        MeshRenderer::UpdateSceneRegistration();
        if (queueOnUpdate)
            queueOnUpdate->SetPendingUpdate(true);
    }
    dynamic_array<uint32_t>& StoredSubsetIndices() { return m_SubsetIndices; }

    Renderer* queueOnUpdate = nullptr;
};

void RegisterClass_VisibilityProbe();
void RegisterClass_TestMeshRenderer();

namespace renderertest
{
inline std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

/// The null device, recording each drawn range and the world matrix it was drawn with.
class DrawRecordingDevice : public GfxDeviceNull
{
public:
    ~DrawRecordingDevice() override { DestroyImmediateAndScratchBuffers(); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings* bindings) override
    {
        for (int i = 0; i < rangeCount; ++i)
            drawn.push_back(ranges[i]);
    }
    std::vector<DrawBuffersRange> drawn;
};

class RendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// An active GameObject with a Transform.
    GameObject& MakeGameObject(const char* name = "Renderer", bool active = true);
    template <class T>
    T& Add(GameObject& gameObject)
    {
        EngineString error;
        return *static_cast<T*>(AddComponent(gameObject, T::kClassIDStatic, nullptr, nullptr, &error));
    }
    /// A MeshRenderer with one empty material slot on a new active GameObject.
    template <class T = MeshRenderer>
    T& MakeMeshRenderer(bool active = true)
    {
        GameObject& gameObject = MakeGameObject("Renderer", active);
        T& renderer = Add<T>(gameObject);
        renderer.SetMaterialCount(1);
        return renderer;
    }
    Mesh& MakeMesh(int subMeshCount = 1);
    Material& MakeMaterial(const char* name);
    template <class T>
    T& Track(T& object)
    {
        m_Objects.push_back(&object);
        return object;
    }

    static void RecordEvent(void*, Object*, int eventType) { Heard().push_back("event " + std::to_string(eventType)); }

    DrawRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<Object*> m_Objects;
};
} // namespace renderertest
