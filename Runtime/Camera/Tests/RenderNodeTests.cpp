/*
 * Turns a renderer into render nodes and checks that each node is a self-contained snapshot
 * holding counted references to its materials and properties. Stub material hooks stand in for the
 * material system: the queue asks them for shared data per slot and takes the default when a slot
 * yields none. Reference counts are compared after adding and after cleanup to show that nothing
 * is leaked or released twice. A separate test covers the offsets that the queue's custom data
 * buffer hands out.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct SharedData : ThreadSharedObject
{
};

// Material instance ID 1 is a material whose shader has the tag with value 42; 0 is an empty slot.
struct Materials
{
    static inline SharedData* material = nullptr;
    static inline SharedData* fallback = nullptr;
};

// Slot 0 names material 1 and slot 1 is empty, so one node goes through both the normal and the
// default material path. The slots' mesh subsets are 10 and 11.
class TwoSlotRenderer : public BaseRenderer
{
public:
    TwoSlotRenderer() : BaseRenderer(1) {}
    void Render(int, const ChannelAssigns&) override {}
    bool CanBatch() const override { return true; }
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 2; }
    PPtr<Material> MaterialInSlot(int index) const override
    {
        return PPtr<Material>::FromInstanceID(index == 0 ? 1 : 0);
    }
    int32_t GetMeshSubset(int index) const override { return 10 + index; }
    void RefreshCachedTransform() override
    {
        m_CachedTransform.worldMatrix.SetTranslation(Vector3f(1, 2, 3));
        m_CachedTransform.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    }
};

class RenderNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Materials::material = ORVEX_NEW(SharedData, kMemMaterial)();
        Materials::fallback = ORVEX_NEW(SharedData, kMemMaterial)();
        RenderNodeMaterialHooks& hooks = GetRenderNodeMaterialHooks();
        // The returned reference is already retained and belongs to the node, which gives it back
        // in Cleanup. Null sends the slot to the default material hook. Tag 5 gives 42 and other
        // tags give -1.
        hooks.acquireMaterial = [](PPtr<Material> m, int tag, int32_t& value) -> ThreadSharedObject* {
            if (m.GetInstanceID() != 1)
                return nullptr;
            value = tag == 5 ? 42 : -1;
            Materials::material->Retain();
            return Materials::material;
        };
        hooks.acquireDefaultMaterial = []() -> ThreadSharedObject* {
            Materials::fallback->Retain();
            return Materials::fallback;
        };
    }
    void TearDown() override
    {
        // The hooks are reset before the objects they hand out are released.
        GetRenderNodeMaterialHooks() = RenderNodeMaterialHooks();
        Materials::material->Release(kMemMaterial);
        Materials::fallback->Release(kMemMaterial);
    }
};
} // namespace

TEST_F(RenderNodeTest, ANodeSnapshotsTheRendererAndCleanupGivesEveryReferenceBack)
{
    TwoSlotRenderer renderer;
    renderer.m_CastShadows = 2;
    renderer.m_ReceiveShadows = 0;
    renderer.m_LightmapIndex = 3;
    renderer.m_CustomProperties = new ShaderPropertySheet(kMemTempAlloc);

    RenderNodeQueue queue;
    int cleanups = 0;
    // A static local can be used in a lambda without a capture, so the cleanup callback can still
    // reach this test's counter.
    static int* s_Cleanups;
    s_Cleanups = &cleanups;
    // The third argument becomes the scene index, so node 2 gets 7 + 2 = 9. The last one is the
    // tag passed to the material hook.
    for (int i = 0; i < 3; ++i) // the arrays grow under the nodes
        EXPECT_EQ(renderer.AddAsRenderNode(queue, 1, 7 + i, 5), i);
    queue.GetNode(1).cleanup = [](RenderNodeQueue&, int index) { *s_Cleanups += index; };

    const RenderNode& node = queue.GetNode(2);
    EXPECT_EQ(node.sceneIndex, 9);
    // Element 13 is the y of the translation (1, 2, 3) set by RefreshCachedTransform, so the node
    // was built from the refreshed transform.
    EXPECT_EQ(node.worldMatrix.m_Data[13], 2.0f);
    EXPECT_EQ(node.materialCount, 2);
    // The low half holds the static index 3, and the high half is the 0xFFFF marker for no
    // realtime lightmap.
    EXPECT_EQ(node.lightmapIndices, 0xFFFF0003u);
    EXPECT_EQ(node.flags, RenderNode::kCanBatch | RenderNode::kTwoSidedShadows) << "castShadows 2 is bit 1";
    EXPECT_EQ(node.reflectionProbeData, -1);
    EXPECT_EQ(node.dataOffset, -1);
    EXPECT_EQ(node.rendererKind, 1);
    EXPECT_EQ(node.renderer, &renderer);
    EXPECT_EQ(node.properties, renderer.m_CustomProperties);
    const RenderNodeMaterial* materials = queue.GetCustomData<RenderNodeMaterial>(node.materialsOffset);
    EXPECT_EQ(materials[0].sharedMaterialData, Materials::material);
    EXPECT_EQ(materials[0].tagValue, 42);
    EXPECT_EQ(materials[1].sharedMaterialData, Materials::fallback) << "an empty slot takes the default material";
    EXPECT_EQ(materials[1].tagValue, -1);
    EXPECT_EQ(queue.GetCustomData<int32_t>(node.subsetIndicesOffset)[1], 11);
    // One reference belongs to the fixture and one to each of the three nodes. The property sheet
    // counts the same way, with the renderer as its first holder.
    EXPECT_EQ(Materials::material->GetRefCount(), 4);
    EXPECT_EQ(renderer.m_CustomProperties->GetRefCount(), 4);

    queue.Cleanup();
    // The callback adds its node's index, so a total of 1 means that it ran once, for node 1.
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    EXPECT_EQ(Materials::material->GetRefCount(), 1);
    EXPECT_EQ(Materials::fallback->GetRefCount(), 1);
    EXPECT_EQ(renderer.m_CustomProperties->GetRefCount(), 1);
    renderer.m_CustomProperties->ReleaseAndDelete();
}

TEST(RenderNodeQueueTest, CustomDataReturnsThePreviousEnd)
{
    RenderNodeQueue queue;
    // Allocations follow each other without padding: 12, 4 and 100 bytes start at 0, 12 and 16 and
    // end at 116.
    EXPECT_EQ(queue.AllocateCustomData(12), 0u);
    EXPECT_EQ(queue.AllocateCustomData(4), 12u);
    EXPECT_EQ(queue.AllocateCustomData(100), 16u);
    EXPECT_EQ(queue.GetData().size(), 116u);
}
