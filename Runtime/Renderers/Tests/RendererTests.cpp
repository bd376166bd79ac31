// The renderer base: sorting keys, deferred scene registration and the pending lists,
// visibility and its messages, materials and sub-mesh indices, custom properties, and the
// serialized form shared by all renderers.
#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace renderertest
{
using namespace transfertest;

// The layer value goes in the high half of the key and the order in the low half, each offset by
// 0x8000, so comparing two keys as signed integers compares layers first and orders second.
TEST(RendererSortingKey, LayerValueAboveOrder)
{
    struct Case
    {
        uint16_t layerValue;
        int16_t order;
        uint32_t key;
    };
    // The low half is order + 32768: -32768 gives 0x0000, 0 gives 0x8000 and 32767 gives 0xFFFF.
    // Layer value 0 gives the high half 0x8000 and layer value 1 gives 0x8001.
    const Case cases[] = {
        {0, 0, 0x80008000u}, {0, -32768, 0x80000000u}, {0, 32767, 0x8000FFFFu}, {1, 0, 0x80018000u}};
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(ComputeSortingKey(c.layerValue, c.order)), c.key) << c.layerValue << " " << c.order;
    // The tightest pair: 0x8000FFFF against 0x80010000. Adding one to the largest order of a layer
    // gives the smallest key of the next, so no order can carry a renderer out of its layer.
    EXPECT_LT(ComputeSortingKey(0, 32767), ComputeSortingKey(1, -32768)) << "signed order: layer first";
}

TEST_F(RendererTest, ANewRendererHasTheDefaultsAndAwakeComputesItsSortingKey)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    EXPECT_EQ(renderer.GetRendererType(), kRendererMesh);
    EXPECT_EQ(renderer.m_LightProbeUsage, 1);
    EXPECT_EQ(renderer.m_ReflectionProbeUsage, 1);
    EXPECT_EQ(renderer.GetSceneHandle(), kInvalidSceneHandle);
    // The lowest order is used because its key, 0x80000000, differs from the 0x80008000 of order
    // 0. A key left over from the default order would therefore fail the check below.
    renderer.SetSortingOrder(-32768);
    renderer.AwakeAfterLoad(kInstantiateOrCreate);
    EXPECT_EQ(uint32_t(renderer.GetSortingKey()), 0x80000000u);
}

// Walks one renderer through the registration states: inactive and skipped, activated but only
// queued, in the scene after the next walk, and out again on deactivation without any walk.
TEST_F(RendererTest, RegistrationWaitsForTheNextCullingAndNeedsAnActiveGameObject)
{
    MeshRenderer& renderer = MakeMeshRenderer(false);
    EXPECT_FALSE(renderer.IsInScene());
    ProcessPendingRendererUpdates(false);
    EXPECT_FALSE(renderer.IsInScene()) << "inactive GameObject";

    renderer.GetGameObject().SetActive(true);
    EXPECT_FALSE(renderer.IsInScene()) << "not at once";
    EXPECT_TRUE(renderer.IsPendingUpdate());
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsPendingUpdate());
    // The scene handle doubles as the index of the renderer's node, so it may only be used as one
    // while the renderer is in the scene; hence the ASSERT before this line.
    const SceneNode& node = GetRendererScene().GetNodes()[size_t(renderer.GetSceneHandle())];
    EXPECT_EQ(node.renderer, static_cast<BaseRenderer*>(&renderer));
    // A node added by the walk is not also queued for a bounds update.
    EXPECT_EQ(node.pendingBoundsUpdate, 0);

    renderer.GetGameObject().SetActive(false);
    EXPECT_FALSE(renderer.IsInScene()) << "deactivation removes at once";
}

// Two kinds of listener are attached, a component that hears messages and a callback added with
// AddEvent, and both write to the same Heard() list, so the list also shows their relative order.
TEST_F(RendererTest, DisablingAVisibleRendererRemovesItAndTellsListenersTwice)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    Add<VisibilityProbe>(renderer.GetGameObject());
    renderer.AddEvent(&RecordEvent, nullptr);
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(renderer.IsInScene());

    renderer.OnBecameVisible();
    // The callback runs before the message when the renderer becomes visible. On disabling, below,
    // the message comes first and the callback is then told twice.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"event 0", "OnBecameVisible"}));
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // Emptied so that the next comparison holds just what disabling the renderer causes.
    Heard().clear();

    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"OnBecameInvisible", "event 1", "event 1"}));
    renderer.RemoveEvent(&RecordEvent, nullptr);
}

// The walker queues another renderer from inside its own update. That renderer must go to a
// separate deferred list, because the pending list is being walked at that moment, and only a call
// with true empties the deferred list.
TEST_F(RendererTest, RenderersQueuedDuringTheWalkWaitForTheFlush)
{
    TestMeshRenderer& walker = MakeMeshRenderer<TestMeshRenderer>();
    MeshRenderer& late = MakeMeshRenderer();
    // A new renderer is already pending. It is taken off first, otherwise this walk would register
    // it in the ordinary way and the deferral would not be seen.
    late.SetPendingUpdate(false);
    walker.queueOnUpdate = &late;
    ProcessPendingRendererUpdates(false);
    // Reset so that later walks cannot queue the second renderer again and blur which call
    // registered it.
    walker.queueOnUpdate = nullptr;
    EXPECT_TRUE(walker.IsInScene());
    EXPECT_FALSE(late.IsInScene());
    EXPECT_TRUE(late.IsPendingUpdate()) << "deferred";

    ProcessPendingRendererUpdates(false);
    EXPECT_FALSE(late.IsInScene()) << "culling leaves the deferred list alone";
    ProcessPendingRendererUpdates(true);
    EXPECT_TRUE(late.IsInScene()) << "the flush takes it";
}

// The removal lock makes the scene refuse the new node. The renderer still leaves the pending
// list, so neither a later walk nor a flush retries it; SetPendingUpdate(true) has to queue it
// again.
TEST_F(RendererTest, ARefusedAdditionWaitsUntilQueuedAgain)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    GetRendererScene().SetRemovalLock(true);
    ProcessPendingRendererUpdates(false);
    // Unlocked before the flush, so that the flush fails to add the renderer because it is no
    // longer queued and not because the scene still refuses it.
    GetRendererScene().SetRemovalLock(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsPendingUpdate());
    ProcessPendingRendererUpdates(true);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetPendingUpdate(true);
    ProcessPendingRendererUpdates(false);
    EXPECT_TRUE(renderer.IsInScene());
}

// With three materials, an empty list stays empty, a short one is filled up with each missing
// slot's own index, a long one is cut, and one of the right length is left alone. So {5} becomes
// {5, 1, 2} and {4, 5, 6, 7} loses its 7.
TEST_F(RendererTest, CheckConsistencyRepairsTheSubMeshIndexList)
{
    struct Case
    {
        std::vector<uint32_t> stored, repaired;
    };
    const Case cases[] = {{{}, {}}, {{5}, {5, 1, 2}}, {{4, 5, 6, 7}, {4, 5, 6}}, {{9, 8, 7}, {9, 8, 7}}};
    for (const Case& c : cases)
    {
        TestMeshRenderer& renderer = MakeMeshRenderer<TestMeshRenderer>();
        renderer.SetMaterialCount(3);
        // Written straight into the stored list, as loaded data would be. SetSubsetIndex would
        // already keep the list at the material count and leave nothing to repair.
        renderer.StoredSubsetIndices().assign(c.stored.data(), c.stored.data() + c.stored.size());
        renderer.CheckConsistency();
        const dynamic_array<uint32_t>& after = renderer.GetSubsetIndices();
        EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.end()), c.repaired) << c.stored.size();
    }
}

TEST_F(RendererTest, MaterialCountAndSubsetIndicesMarkBoundsOnlyWhenTheyChange)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    ProcessPendingRendererUpdates(false);
    RendererScene& scene = GetRendererScene();
    // The walk that registered the renderer left no bounds work behind, so the counts below come
    // from the calls under test.
    ASSERT_EQ(scene.GetPendingBoundsUpdateCount(), 0u);

    renderer.SetMaterialCount(1);
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 0u) << "same count";
    renderer.SetMaterialCount(2);
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 1u);
    EXPECT_TRUE(renderer.GetMaterial(1).IsNull());
    scene.ApplyPendingBoundsUpdates();

    // The list was empty until now. Setting slot 1 creates it for both materials and gives slot 0
    // its own index, hence {0, 7}.
    renderer.SetSubsetIndex(1, 7);
    EXPECT_EQ(std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()),
              (std::vector<uint32_t>{0, 7}));
    renderer.SetSubsetIndex(5, 1);
    renderer.SetSubsetIndex(-1, 1);
    EXPECT_EQ(renderer.GetSubsetIndex(1), 7) << "out of range ignored";
    // The valid SetSubsetIndex above queued the node; the two ignored calls added nothing, and a
    // node that is already queued is not queued twice.
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 1u) << "queued once until recomputed";

    renderer.SetMaterialCount(3);
    EXPECT_EQ(renderer.GetSubsetIndex(2), 2) << "grown with its own index";
    renderer.ClearSubsetIndices();
    // Without a list, a slot's sub-mesh is its own index, so slot 1 falls back from 7 to 1.
    EXPECT_EQ(renderer.GetSubsetIndex(1), 1);
}

TEST_F(RendererTest, GetInstantiatedMaterialGrowsTheListAndKeepsOneInstance)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    Material& shared = MakeMaterial("Shared");
    renderer.SetMaterial(0, &shared);

    // The first request copies the shared material, marks the copy's name and puts it in the slot.
    // Later requests find that the slot's material already belongs to this renderer and return it
    // unchanged.
    Material* instance = renderer.GetInstantiatedMaterial(0);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, &shared);
    EXPECT_STREQ(instance->GetName(), "Shared (Instance)");
    EXPECT_EQ(renderer.GetMaterial(0), PPtr<Material>(instance));
    EXPECT_EQ(renderer.GetInstantiatedMaterial(0), instance) << "already this renderer's";

    // Asking for slot 3 of a one-slot list grows it to four. The slots passed over stay null,
    // while the requested slot receives a material even though it had none to copy.
    Material* fourth = renderer.GetInstantiatedMaterial(3);
    ASSERT_NE(fourth, nullptr);
    ASSERT_EQ(renderer.GetMaterialCount(), 4);
    EXPECT_TRUE(renderer.GetMaterial(1).IsNull());
    EXPECT_TRUE(renderer.GetMaterial(2).IsNull());
    EXPECT_EQ(renderer.GetMaterial(3), PPtr<Material>(fourth));
    Track(*instance);
    Track(*fourth);
}

TEST_F(RendererTest, CustomPropertiesAreCopiedBeforeAWriteWhenShared)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    ShaderPropertySheet& sheet = renderer.GetWritableCustomProperties();
    EXPECT_EQ(&renderer.GetWritableCustomProperties(), &sheet) << "held only by the renderer";
    // The second reference raises the count to 2, so the next request for a writable sheet must
    // copy it. The renderer then drops its own reference to the old sheet, which leaves 1.
    sheet.Retain(); // as a render node holds it
    ShaderPropertySheet& copy = renderer.GetWritableCustomProperties();
    EXPECT_NE(&copy, &sheet);
    EXPECT_EQ(sheet.GetRefCount(), 1);
    // Gives back the reference taken by Retain, the last one on the old sheet.
    sheet.ReleaseAndDelete();
    renderer.ClearCustomProperties();
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
}

TEST_F(RendererTest, TransformAndLayerMessagesReachTheSceneNode)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    ProcessPendingRendererUpdates(false);
    RendererScene& scene = GetRendererScene();
    // Moving the transform just queues the node. The cached world matrix is not refreshed until
    // ApplyPendingBoundsUpdates runs, whereas the layer further down is written to the node at
    // once.
    renderer.GetGameObject().GetTransform().SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 1u);
    scene.ApplyPendingBoundsUpdates();
    EXPECT_EQ(renderer.GetCachedTransform().worldMatrix.GetPosition(), Vector3f(1, 2, 3));

    renderer.GetGameObject().SetLayer(5);
    EXPECT_EQ(scene.GetNodes()[size_t(renderer.GetSceneHandle())].layer, 5u);
}

TEST_F(RendererTest, StaticallyBatchedRenderersDrawWithTheBatchRootOrTheIdentity)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    EXPECT_EQ(&renderer.GetRenderingTransform(), &renderer.GetGameObject().GetTransform());
    // A non-empty sub-mesh index list is what marks the renderer as statically batched, even when
    // the index equals the default. Without a batch root it then draws with the shared identity
    // transform.
    renderer.SetSubsetIndex(0, 0);
    Transform* identity = GetRendererIdentityTransform();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(&renderer.GetRenderingTransform(), identity);
    EXPECT_EQ(identity->GetGameObject().GetHideFlags(), 61);
    GameObject& root = MakeGameObject("Root");
    renderer.SetStaticBatchRoot(&root.GetTransform());
    EXPECT_EQ(&renderer.GetRenderingTransform(), &root.GetTransform());
}

TEST_F(RendererTest, SerializedFormSharedByAllRenderers)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    const std::string dump = Dump(TreeOf(renderer, "MeshRenderer"));
    // Each line holds a field's name, type and hexadecimal flags, indented by depth. The
    // comparison is literal, so a change of order, type or flags in the shared fields fails here.
    // The light probe usage appears as the bool m_UseLightProbes.
    const char* const expected = "Base MeshRenderer 8000\n"
                                 "  m_GameObject PPtr<GameObject> 10041\n"
                                 "    m_FileID int 10041\n"
                                 "    m_PathID SInt64 10041\n"
                                 "  m_Enabled bool 4001\n"
                                 "  m_CastShadows UInt8 0\n"
                                 "  m_ReceiveShadows bool 4000\n"
                                 "  m_LightmapIndex UInt16 800001\n"
                                 "  m_LightmapIndexDynamic UInt16 800001\n"
                                 "  m_LightmapTilingOffset Vector4f a00001\n"
                                 "    x float a00001\n"
                                 "    y float a00001\n"
                                 "    z float a00001\n"
                                 "    w float a00001\n"
                                 "  m_LightmapTilingOffsetDynamic Vector4f a00001\n"
                                 "    x float a00001\n"
                                 "    y float a00001\n"
                                 "    z float a00001\n"
                                 "    w float a00001\n"
                                 "  m_Materials vector 0\n"
                                 "    Array Array 0\n"
                                 "      size int 0\n"
                                 "      data PPtr<Material> 0\n"
                                 "        m_FileID int 1\n"
                                 "        m_PathID SInt64 1\n"
                                 "  m_SubsetIndices vector 1\n"
                                 "    Array Array 1\n"
                                 "      size int 1\n"
                                 "      data unsigned int 1\n"
                                 "  m_StaticBatchRoot PPtr<Transform> 1\n"
                                 "    m_FileID int 1\n"
                                 "    m_PathID SInt64 1\n"
                                 "  m_UseLightProbes bool 4000\n"
                                 "  m_ReflectionProbeUsage int 0\n"
                                 "  m_ProbeAnchor PPtr<Transform> 4000\n"
                                 "    m_FileID int 1\n"
                                 "    m_PathID SInt64 1\n"
                                 "  m_SortingLayerID int 1\n"
                                 "  m_SortingOrder SInt16 4001\n"
                                 "  m_AdditionalVertexStreams PPtr<Mesh> 1\n"
                                 "    m_FileID int 1\n"
                                 "    m_PathID SInt64 1\n";
    EXPECT_EQ(dump, expected);
}

TEST_F(RendererTest, LightProbeUsageTravelsAsABoolThroughEveryKind)
{
    MeshRenderer& written = MakeMeshRenderer();
    MeshRenderer& scratch = MakeMeshRenderer();
    // A usage of 2 does not survive the stored bool: it reads back as 0. The other fields get
    // values away from their defaults so that a field skipped by a reader shows up in the byte
    // comparison.
    written.m_LightProbeUsage = 2;
    written.SetMaterialCount(2);
    written.SetSubsetIndex(1, 4);
    written.SetSortingOrder(-5);
    written.m_LightmapIndex = 3;
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "streamed";
    MeshRenderer& fromTree = MakeMeshRenderer();
    ASSERT_TRUE(SafeRead(TreeOf(written, "MeshRenderer"), bytes, fromTree));
    EXPECT_EQ(Write(fromTree), bytes) << "tree-driven";
    EXPECT_EQ(scratch.m_LightProbeUsage, 0);
    EXPECT_EQ(scratch.GetSortingOrder(), -5);
    EXPECT_EQ(scratch.GetSubsetIndex(1), 4);
    EXPECT_EQ(scratch.m_LightmapIndex, 3);

    // Set to 2 again so that the remapper starts from a value the bool cannot hold, whatever the
    // earlier transfers left in the field.
    written.m_LightProbeUsage = 2;
    PPtrRemapper remapper(0, false);
    written.Transfer(remapper);
    EXPECT_EQ(written.m_LightProbeUsage, 0) << "the remapper stores it back too";
}
} // namespace renderertest
