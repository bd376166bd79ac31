/*
 * Checks how intermediate renderers are created, listed, drawn and told about changes to their
 * mesh. A canvas batch made with a camera joins that camera's list, and one made without a camera
 * joins the renderer scene's list; nodes and world bounds in a list share their index. Drawing is
 * checked by swapping in a device that records each buffer draw together with the property sheet
 * set for it. The buffers and the vertex declaration are made-up pointer values that the tests
 * only compare.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct Draw
{
    GfxBuffer* indexBuffer;
    GfxBuffer* vertexBuffer;
    uint32_t stride;
    uint32_t firstIndexByte;
    VertexDeclaration* declaration;
    const ShaderPropertySheet* properties;
};

// Pairs a property sheet with the draw that follows it. Only the first stream and range are
// recorded, so a draw must come with exactly one of each.
class DrawCapture : public RecordingGfxDevice
{
public:
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override { pending = &properties; }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ShaderChannelBindings*) override
    {
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        draws.push_back({indexBuffer, streams[0].buffer, streams[0].stride, ranges[0].firstIndexByte, declaration,
                         pending});
        // Cleared after each draw, so an entry without a sheet is recorded with null and not with
        // the sheet of the entry before it.
        pending = nullptr;
    }
    const ShaderPropertySheet* pending = nullptr;
    std::vector<Draw> draws;
};

GfxBuffer* FakeBuffer(uintptr_t n)
{
    // Gives 16 and 32 for the two buffers in use, which stay distinct from each other and from the
    // declaration value 48.
    return reinterpret_cast<GfxBuffer*>(n * 16);
}

CanvasBatchIntermediateRenderer* Batch(uint64_t layerAndShadows, Camera* camera, float x = 0.0f)
{
    Matrix4x4f matrix;
    matrix.SetTranslation(Vector3f(x, 0, 0));
    return CreateCanvasBatchIntermediateRenderer(FakeBuffer(1), reinterpret_cast<VertexDeclaration*>(48), 24,
                                                 FakeBuffer(2), matrix, 7, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                                 PPtr<Material>(), layerAndShadows, 1, camera);
}
} // namespace

class IntermediateRendererTest : public CameraTest
{
};

TEST_F(IntermediateRendererTest, CanvasBatchesInitialiseAndDrawTheirEntries)
{
    Camera& camera = MakeCamera();
    // The low 32 bits hold the layer and the high ones the shadow mode, so this asks for layer 40,
    // which is out of range, and mode 2.
    CanvasBatchIntermediateRenderer* batch = Batch((uint64_t(2) << 32) | 40, &camera, 3.0f);
    EXPECT_EQ(batch->RendererLayer(), 0u) << "a layer of 32 or more becomes 0";
    EXPECT_EQ(batch->m_CastShadows, 2);
    EXPECT_EQ(batch->GetRendererType(), 10);
    EXPECT_TRUE(batch->IsVisibleInScene());
    EXPECT_EQ(batch->GetBatchSortingValue(), 7);
    EXPECT_EQ(batch->MaterialSlotCount(), 1);
    EXPECT_EQ(batch->GetWorldAABB().GetCenter().x, 3.0f) << "the local bounds moved by the matrix, kept";
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetBounds()[0].GetCenter().x, 3.0f);

    ShaderPropertySheet sheet(kMemTempAlloc);
    DrawBuffersRange first, second;
    first.firstIndexByte = 0;
    second.firstIndexByte = 96;
    batch->AddBatchEntry(first, &sheet);
    batch->AddBatchEntry(second, nullptr);
    DrawCapture capture;
    SetGfxDevice(&capture);
    const int noChannels = 0;
    batch->Render(0, reinterpret_cast<const ChannelAssigns&>(noChannels));
    // The capture is a local object, so the fixture's device goes back before the first ASSERT,
    // which would leave the test early on failure.
    SetGfxDevice(&device);
    ASSERT_EQ(capture.draws.size(), 2u);
    EXPECT_EQ(capture.draws[0].properties, &sheet);
    EXPECT_EQ(capture.draws[1].properties, nullptr);
    EXPECT_EQ(capture.draws[1].firstIndexByte, 96u);
    for (const Draw& draw : capture.draws)
    {
        EXPECT_EQ(draw.indexBuffer, FakeBuffer(1));
        EXPECT_EQ(draw.vertexBuffer, FakeBuffer(2));
        EXPECT_EQ(draw.stride, 24u);
        EXPECT_EQ(draw.declaration, reinterpret_cast<VertexDeclaration*>(48));
    }

    batch->OnMeshDeleted();
    EXPECT_TRUE(batch->GetEntries().empty());
    camera.ClearIntermediateRenderers();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u);
}

TEST_F(IntermediateRendererTest, ClearingFromAnIndexKeepsTheFirstEntries)
{
    IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    std::vector<CanvasBatchIntermediateRenderer*> made;
    // Layer and x position both equal the index, so each survivor can be recognised in the nodes
    // and in the bounds alike.
    for (int i = 0; i < 4; ++i)
        made.push_back(Batch(uint64_t(i), nullptr, float(i)));
    ASSERT_EQ(list.GetCount(), 4u) << "no camera: the scene's list";
    list.Clear(2);
    ASSERT_EQ(list.GetCount(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(list.GetNodes()[i].renderer, made[i]);
        EXPECT_EQ(list.GetNodes()[i].layer, uint32_t(i));
        EXPECT_EQ(list.GetBounds()[i].GetCenter().x, float(i));
    }
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(IntermediateRendererTest, MeshNotificationsReachLinkedRenderers)
{
    struct Watcher : IntermediateRenderer
    {
        void Render(int, const ChannelAssigns&) override {}
        void OnMeshDeleted() override { ++deleted; }
        void OnMeshChanged() override { ++changed; }
        int deleted = 0, changed = 0;
    };
    List<IntermediateRenderer> users;
    {
        // Lives in an inner scope so that it is destroyed before the list; its destructor has to
        // unlink the node, or the list would keep a link to a dead object.
        Watcher w;
        // Layer 3 becomes the mask 1 << 3 = 8.
        w.Initialize(Matrix4x4f(), AABB(), PPtr<Material>::FromInstanceID(-5), 3, 0, 0);
        users.push_back(w.GetMeshNode());
        // Three events lead to one change and one deletion in total, so an event code without a
        // callback is passed over.
        for (int event : {1, 0, 5})
            NotifyIntermediateRenderers(users, event);
        EXPECT_EQ(w.changed, 1);
        EXPECT_EQ(w.deleted, 1);
        EXPECT_EQ(w.MaterialInSlot(3).GetInstanceID(), -5) << "one material whatever the index";
        EXPECT_EQ(w.GetLayerMask(), 8u);
    }
    EXPECT_TRUE(users.empty()) << "unlinked at destruction";
}
