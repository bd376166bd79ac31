// The mesh filter and mesh renderer: connecting the two, the cached mesh and its messages,
// local bounds in and out of a static batch and in the GameObject's space, render nodes and
// their references, and references that do not resolve to their class.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace renderertest
{
using namespace transfertest;

/// A filter as older data stores it: the mesh under "m_LodMesh".
struct OldFilter
{
    PPtr<GameObject> gameObject;
    PPtr<Mesh> lodMesh;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        // Only the mesh's field name is the older one; the filter below gets its mesh from this
        // data only if its own reading accepts "m_LodMesh".
        transfer.Transfer(lodMesh, "m_LodMesh", 0x800);
    }
};

TEST_F(RendererTest, AddingEitherComponentAfterTheOtherConnectsThem)
{
    Mesh& mesh = MakeMesh();
    {
        GameObject& gameObject = MakeGameObject();
        MeshFilter& filter = Add<MeshFilter>(gameObject);
        filter.SetMesh(&mesh);
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        // The filter already held its mesh when the renderer arrived, so the renderer must have
        // fetched it while being added, with no further SetMesh.
        EXPECT_EQ(renderer.GetMeshReference(), PPtr<Mesh>(&mesh)) << "renderer added after the filter";
        EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
        // Filter and renderer both refer to the mesh, yet it counts a single user.
        EXPECT_EQ(mesh.GetObjectUserCount(), 1u);
    }
    {
        GameObject& gameObject = MakeGameObject();
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        MeshFilter& filter = Add<MeshFilter>(gameObject);
        // A filter without a mesh gives the renderer nothing, so the mesh seen below can only have
        // come from the later SetMesh.
        EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
        filter.SetMesh(&mesh);
        EXPECT_EQ(renderer.GetCachedMesh(), &mesh) << "SetMesh reaches the renderer";
    }
}

TEST_F(RendererTest, LoadingBothConnectsThemAndTheOldFieldNameStillReads)
{
    Mesh& mesh = MakeMesh();
    GameObject& gameObject = MakeGameObject();
    OldFilter stored{&gameObject, &mesh};
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    ASSERT_TRUE(SafeReadFrom(stored, "MeshFilter", filter));
    EXPECT_EQ(filter.GetMesh(), PPtr<Mesh>(&mesh));
    // Reading fills in the filter's own reference; the renderer is checked only after this call,
    // which is the step that hands the mesh on after a load.
    filter.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
}

TEST_F(RendererTest, ReferencesOfAnotherClassAreEmpty)
{
    GameObject& gameObject = MakeGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    Material& notAMesh = MakeMaterial("NotAMesh");
    // The reference is typed as a mesh, but its instance ID belongs to a material. It has to
    // resolve to null and not to a material treated as a mesh.
    renderer.SetMeshReference(PPtr<Mesh>::FromInstanceID(notAMesh.GetInstanceID()));
    renderer.SetAdditionalVertexStreams(PPtr<Mesh>::FromInstanceID(notAMesh.GetInstanceID()));
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), nullptr);
    RenderNodeQueue queue;
    // An index of -1 means that no node was added, so callers must test the result before using it
    // with the queue.
    EXPECT_EQ(renderer.AddAsRenderNode(queue, 0, 0, -1), -1);
    renderer.UpdateLocalAABB();
    // Without a mesh the local bounds collapse to a box of no size at the origin.
    EXPECT_EQ(renderer.GetCachedTransform().localAABB, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_EQ(renderer.GetMeshID(), 0);
}

TEST_F(RendererTest, ChangingTheFiltersMeshLeavesTheStaticBatch)
{
    Mesh& first = MakeMesh(3);
    Mesh& second = MakeMesh(1);
    GameObject& gameObject = MakeGameObject();
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    filter.SetMesh(&first);
    renderer.SetMaterialCount(3);
    // Giving a slot a sub-mesh index is what puts the renderer in a static batch: slot 0 now draws
    // sub-mesh 2, and the batch is identified by the mesh's instance ID.
    renderer.SetSubsetIndex(0, 2);
    EXPECT_EQ(renderer.GetStaticBatchMeshID(), first.GetInstanceID());
    // The new mesh has only sub-mesh 0, so the stored index 2 would mean nothing there. The change
    // therefore drops the indices and the batch ID, and moves the user count from the old mesh to
    // the new.
    filter.SetMesh(&second);
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    EXPECT_EQ(renderer.GetStaticBatchMeshID(), 0);
    EXPECT_EQ(first.GetObjectUserCount(), 0u);
    EXPECT_EQ(second.GetObjectUserCount(), 1u);
}

TEST_F(RendererTest, LocalBoundsCoverTheBatchedSubMeshesExactly)
{
    Mesh& mesh = MakeMesh(4);
    MeshRenderer& renderer = MakeMeshRenderer();
    renderer.SetMeshReference(&mesh);
    renderer.UpdateLocalAABB();
    EXPECT_EQ(renderer.GetCachedTransform().localAABB, mesh.GetLocalAABB()) << "outside a batch";

    renderer.SetMaterialCount(3);
    // Slots 0 to 2 take sub-meshes 1 to 3. Sub-mesh 0 is left out on purpose, so that falling back
    // to the whole mesh's bounds would give a different box.
    renderer.SetSubsetIndex(0, 1);
    renderer.SetSubsetIndex(1, 2);
    renderer.SetSubsetIndex(2, 3);
    renderer.UpdateLocalAABB();
    // Sub-meshes 1 to 3 span x 2 to 7, y 0 to 1.
    EXPECT_EQ(renderer.GetCachedTransform().localAABB, AABB(Vector3f(4.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0)));

    // Cutting the slots down to one keeps slot 0 and its sub-mesh 1, so the bounds must shrink to
    // that sub-mesh alone.
    renderer.SetMaterialCount(1);
    renderer.UpdateLocalAABB();
    EXPECT_EQ(renderer.GetCachedTransform().localAABB, mesh.GetSubMesh(1).localAABB) << "one slot";
}

TEST_F(RendererTest, BoundsInTheGameObjectsSpaceComeThroughTheMatrixItIsDrawnWith)
{
    Mesh& mesh = MakeMesh(2);
    GameObject& gameObject = MakeGameObject();
    gameObject.GetTransform().SetPosition(Vector3f(10, 0, 0));
    Add<MeshFilter>(gameObject).SetMesh(&mesh);
    Add<MeshRenderer>(gameObject);
    AABB bounds;
    // The box comes back in the GameObject's own space. Here the move to x = 10 is applied by the
    // drawing matrix and undone again, which leaves the mesh's local bounds.
    ASSERT_TRUE(GetRendererWorldAABB(gameObject, bounds));
    EXPECT_EQ(bounds, mesh.GetLocalAABB()) << "drawn with the GameObject's own matrix";

    // A batched renderer is drawn at the identity: its sub-mesh sits at world x 2 to 3.
    GameObject& batched = MakeGameObject();
    batched.GetTransform().SetPosition(Vector3f(10, 0, 0));
    Add<MeshFilter>(batched).SetMesh(&mesh);
    MeshRenderer& inBatch = Add<MeshRenderer>(batched);
    inBatch.SetMaterialCount(1);
    inBatch.SetSubsetIndex(0, 1);
    ASSERT_TRUE(GetRendererWorldAABB(batched, bounds));
    // World x 2 to 3 seen from a GameObject at x = 10 is -8 to -7, which gives centre -7.5 and
    // extent 0.5.
    EXPECT_EQ(bounds, AABB(Vector3f(-7.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));
}

TEST_F(RendererTest, MeshMessagesMarkBoundsAndTheDeleteForgetsTheMesh)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeMeshRenderer();
    renderer.SetMeshReference(&mesh);
    ProcessPendingRendererUpdates(false);
    RendererScene& scene = GetRendererScene();
    // Bounds updates left over from registering are applied first, so that the count of 1 below
    // comes from the mesh change alone.
    scene.ApplyPendingBoundsUpdates();
    const Vector3f moved[3] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
    mesh.SetVertices(moved, 3);
    mesh.RecalculateBounds();
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 1u);
    scene.ApplyPendingBoundsUpdates();
    // The moved triangle spans 0 to 5 in x and y, hence centre 2.5 and extent 2.5. The renderer
    // itself was not touched; the mesh's message alone brought its scene bounds up to date.
    EXPECT_EQ(scene.GetBounds()[size_t(renderer.GetSceneHandle())], AABB(Vector3f(2.5f, 2.5f, 0), Vector3f(2.5f, 2.5f, 0)));

    // The test destroys the mesh itself, so it leaves the fixture's list first; otherwise the list
    // would keep a pointer to a destroyed object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &mesh));
    DestroyObjectImmediate(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
}

TEST_F(RendererTest, TwoMaterialsOnAOneSubMeshMeshAddBothNodesAndDrawTheLastSubMesh)
{
    Mesh& mesh = MakeMesh(1);
    MeshRenderer& renderer = MakeMeshRenderer();
    renderer.SetMeshReference(&mesh);
    renderer.SetMaterialCount(2);
    renderer.GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, 4));
    // Called for its effect and not its result: the renderer gets a property sheet for the node
    // and both draws to carry.
    renderer.GetWritableCustomProperties();

    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, 1, 0, -1);
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.materialCount, 2);
    // The node holds only an offset; the indices themselves lie in the queue's custom data, one
    // per material. They are stored as 0 and 1 although the mesh has no sub-mesh 1, since clamping
    // is left to the draw.
    const int32_t* subsets = queue.GetCustomData<int32_t>(node.subsetIndicesOffset);
    EXPECT_EQ(subsets[0], 0);
    EXPECT_EQ(subsets[1], 1);
    EXPECT_EQ(node.rendererKind, kRendererMesh);
    EXPECT_EQ(node.flags & RenderNode::kCanBatch, RenderNode::kCanBatch);
    EXPECT_EQ(node.worldMatrix.GetPosition(), Vector3f(0, 0, 4));
    EXPECT_EQ(node.properties, renderer.GetCustomProperties());
    EXPECT_EQ(renderer.GetMeshID(), int32_t(mesh.GetMeshHandle()));
    EXPECT_NE(renderer.GetMeshID(), 0);
    EXPECT_EQ(renderer.StaticBatchValue(), renderer.GetMeshID()) << "slot 14 answers the mesh handle";

    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    node.singleDraw(queue, index, bindings, subsets[0]);
    // Index 1 is past the mesh's only sub-mesh, so this draw repeats sub-mesh 0 and its three
    // indices under the second material's slot.
    node.singleDraw(queue, index, bindings, subsets[1]);
    ASSERT_EQ(m_Device.drawn.size(), 2u);
    EXPECT_EQ(m_Device.drawn[1].indexCount, 3u) << "clamped to sub-mesh 0";
    EXPECT_EQ(m_Device.drawnAt[1], Vector3f(0, 0, 4)) << "with the node's world matrix";
    // Each draw hands the device the same sheet, so two draws leave two equal entries.
    EXPECT_EQ(m_Device.sharedProperties,
              (std::vector<const ShaderPropertySheet*>{renderer.GetCustomProperties(), renderer.GetCustomProperties()}));
}

TEST_F(RendererTest, NodeDataKeepsItsReferencesAfterTheMeshIsDestroyed)
{
    Mesh& mesh = MakeMesh(2);
    Mesh& extra = MakeMesh(1);
    MeshRenderer& renderer = MakeMeshRenderer();
    renderer.SetMeshReference(&mesh);
    renderer.SetAdditionalVertexStreams(&extra);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, 1, 0, -1);
    ASSERT_GE(index, 0);
    // This refers to a record kept by the queue, not by the mesh, so it can still be read after
    // the meshes are destroyed. It must not be used after Cleanup.
    const MeshRenderingData& data = queue.GetNodeData<MeshRenderingData>(index);
    EXPECT_EQ(data.rendererInstanceID, renderer.GetInstanceID());
    EXPECT_NE(data.additionalSharedMeshData, nullptr);
    EXPECT_EQ(data.replacementFirstStream.buffer, nullptr);

    for (Mesh* gone : {&mesh, &extra})
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gone));
        DestroyObjectImmediate(gone);
    }
    // The records outlive the mesh; its clean-up has released the device buffers, so a late
    // draw reads the geometry safely and draws nothing.
    EXPECT_EQ(data.GetSubMeshCount(), 2);
    EXPECT_EQ(data.GetSubMeshRange(1, false).indexCount, 3u);
    // Sub-mesh 9 is clamped to sub-mesh 1, which starts after the three indices of sub-mesh 0; at
    // two bytes each that is byte 6.
    EXPECT_EQ(data.GetSubMeshRange(9, false).firstIndexByte, 6u) << "clamped to the last sub-mesh";
    // The mesh is gone, so a count of at least 1 shows that the node's record holds a reference of
    // its own and keeps the geometry alive.
    EXPECT_GE(data.sharedMeshData->GetRefCount(), 1);
    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    queue.GetNode(index).singleDraw(queue, index, bindings, 1);
    EXPECT_TRUE(m_Device.drawn.empty());
    // Cleanup comes after the late draw because it empties the queue, and the draw still needs the
    // node.
    queue.Cleanup();
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(RendererTest, MeshBuffersWithoutGeometryAreEmptyAndStreamsStayWithinFour)
{
    MeshRenderingData empty;
    MeshBuffers buffers;
    // The count starts at a wrong value, so the check for 0 proves that the failing call resets it
    // and does not merely leave it alone.
    buffers.streamCount = 3;
    EXPECT_FALSE(empty.GetMeshBuffers(1, buffers, 0));
    EXPECT_EQ(buffers.streamCount, 0u);

    Mesh& mesh = MakeMesh(1);
    // The upload comes before the two acquire calls, so that the rendering data taken below has
    // device buffers to describe.
    mesh.UploadMeshData();
    MeshRenderingData data;
    // The record takes its references by hand here, and the Release at the end of the test gives
    // them back and clears the pointers.
    data.sharedMeshData = mesh.AcquireSharedMeshData();
    data.sharedRenderingData = mesh.AcquireSharedMeshRenderingData();
    // Eight channel bits are requested at once, to press against the limit on streams.
    const uint32_t everyChannel = 0xFF;
    ASSERT_TRUE(data.GetMeshBuffers(everyChannel, buffers, 0));
    EXPECT_GE(buffers.streamCount, 1u);
    EXPECT_LE(buffers.streamCount, uint32_t(MeshBuffers::kMaxStreams));

    MeshBuffers bare;
    // With this flag channels the mesh lacks get no default streams, so only the mesh's own stream
    // is counted, and the vertex declaration stays null.
    ASSERT_TRUE(data.GetMeshBuffers(everyChannel, bare, MeshRenderingData::kNoDefaultStreams));
    EXPECT_EQ(bare.streamCount, 1u) << "the mesh's one stream, no defaults";
    EXPECT_EQ(bare.vertexDeclaration, nullptr);
    data.Release();
    EXPECT_EQ(data.sharedMeshData, nullptr);
}
} // namespace renderertest
