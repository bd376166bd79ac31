/*
 * Registers the engine classes once for the process, then gives each test a renderer scene and a
 * recording device of its own. The factories produce objects and note them in two lists,
 * GameObjects in one and meshes and materials in the other. TearDown destroys what the lists hold,
 * flushes the deferred scene work and expects an empty scene before it puts the earlier device
 * back.
 */
#include "Runtime/Renderers/Tests/RendererTestFixture.h"

#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/Shader.h"

// Kept at global scope because both classes are declared there, outside the test namespace.
ORVEX_IMPLEMENT_OBJECT_CLASS(VisibilityProbe, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestMeshRenderer, MeshRenderer)

namespace renderertest
{
namespace
{
void HeardVisible(Object*, int, MessageData&)
{
    Heard().push_back("OnBecameVisible");
}
void HeardInvisible(Object*, int, MessageData&)
{
    Heard().push_back("OnBecameInvisible");
}
} // namespace

void RendererTest::SetUpTestSuite()
{
    InitializeObjectStatics();
    // Class registration outlives a suite, so a second suite built on this fixture finds
    // MeshRenderer known and stops here.
    if (Object::GetClassRTTI(ClassID(MeshRenderer)))
        return;
    // Base classes come before those derived from them: Renderer before MeshRenderer, and that
    // before TestMeshRenderer.
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_Mesh();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_Renderer();
    RegisterClass_MeshFilter();
    RegisterClass_MeshRenderer();
    RegisterClass_SkinnedMeshRenderer();
    RegisterClass_VisibilityProbe();
    RegisterClass_TestMeshRenderer();
    RegisterClass_Texture2D();
    RegisterClass_Sprite();
    RegisterClass_Camera();
    RegisterClass_LineRenderer();
    RegisterClass_SpriteRenderer();
    Object::BuildDerivationTable();
    if (!GetMessageHandlerPtr())
        MessageHandler::Initialize();
    InitializeClass_Renderer();
    InitializeClass_MeshFilter();
    InitializeClass_MeshRenderer();
    InitializeClass_SkinnedMeshRenderer();
    InitializeClass_LineRenderer();
    InitializeClass_SpriteRenderer();
    // The probe's handlers have to be registered before ResolveCallbacks runs.
    RegisterMessageHandler(VisibilityProbe::kClassIDStatic, kBecameVisible, HeardVisible, kMessageParamNone);
    RegisterMessageHandler(VisibilityProbe::kClassIDStatic, kBecameInvisible, HeardInvisible, kMessageParamNone);
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    PostInitializeClass_Renderer();
}

void RendererTest::SetUp()
{
    Heard().clear();
    CreateRendererScene();
    m_PreviousDevice = GetGfxDeviceUnchecked();
    SetGfxDevice(&m_Device);
}

void RendererTest::TearDown()
{
    // GameObjects go first, so the renderers are gone before the meshes and materials they use.
    // The lists hold plain pointers, so an object that a test destroys itself must also leave its
    // list.
    for (GameObject* gameObject : m_Made)
        DestroyObjectImmediate(gameObject);
    m_Made.clear();
    for (Object* object : m_Objects)
        DestroyObjectImmediate(object);
    m_Objects.clear();
    // Updates and removals are queued, so they are applied before the nodes are counted.
    ProcessPendingRendererUpdates(true);
    GetRendererScene().ApplyPendingRemovals();
    GetRendererScene().ApplyPendingBoundsUpdates();
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 0u) << "every renderer left the scene";
    SetGfxDevice(m_PreviousDevice);
}

GameObject& RendererTest::MakeGameObject(const char* name, bool active)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    // The Transform is attached before the object awakes and is activated.
    gameObject->AddComponentInternal(transform);
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    if (active)
        gameObject->Activate();
    else
        gameObject->SetActive(false);
    m_Made.push_back(gameObject);
    return *gameObject;
}

Mesh& RendererTest::MakeMesh(int subMeshCount)
{
    Mesh& mesh = Track(*static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault)));
    // Sub-mesh i: one triangle of its own three vertices, from x = 2i to 2i + 1.
    std::vector<Vector3f> positions;
    for (int i = 0; i < subMeshCount; ++i)
    {
        const float x = 2.0f * float(i);
        positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetSubMeshCount(subMeshCount, false);
    for (int i = 0; i < subMeshCount; ++i)
    {
        // Indices count from the start of the shared vertex array, so sub-mesh 1 uses 3, 4 and 5.
        const uint32_t base = uint32_t(3 * i);
        const uint32_t indices[3] = {base, base + 1, base + 2};
        mesh.SetTriangles(indices, 3, i);
    }
    // Needs the vertices in place; two sub-meshes span x from 0 to 3.
    mesh.RecalculateBounds();
    mesh.AwakeAfterLoad(kInstantiateOrCreate);
    return mesh;
}

Material& RendererTest::MakeMaterial(const char* name)
{
    auto& material =
        Track(*static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault)));
    material.Reset();
    material.SetName(name);
    return material;
}
} // namespace renderertest
