// CanvasRenderer: dirty bits of the setters, attach and sync into its elements, the
// contributions to the canvas totals, material and sub-mesh limits, inactive objects, and
// the mesh data references it holds.
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Tests/CanvasTestFixture.h"

using namespace canvastest;

TEST_F(CanvasTest, SettersMarkTheirBitsAndQueueTheRenderer)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    // The first update syncs the new renderer and clears its bits, so the masks below come from
    // one setter call at a time.
    canvas.UpdateCanvas(false);
    ASSERT_EQ(renderer.GetCanvas(), &canvas);
    ASSERT_EQ(renderer.GetDirty(), 0);

    for (int i = 0; i < 2; ++i)
    {
        renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
        EXPECT_EQ(renderer.GetDirty(), 0x840) << "the same colour marks again";
        EXPECT_TRUE(GetCanvasManager().IsPending(&canvas, &renderer));
        canvas.UpdateCanvas(false);
        EXPECT_EQ(canvas.GetRenderData().elements[0].color, ColorRGBAf(1, 0, 0, 1));
    }
    // The rows run in order and build on the state the earlier ones left: repeating a clip
    // rectangle, a material count or a cull value marks nothing, while a null mesh marks its bits
    // even though no mesh was set. Every mask that is not zero includes 0x800. Clear's 0xC6D
    // covers the bits of the colour, the material count and the mesh, but not 0x10 from clipping
    // or 0x200 from culling.
    const struct
    {
        void (*set)(CanvasRenderer&);
        uint16_t bits;
    } cases[] = {
        {[](CanvasRenderer& r) { r.EnableRectClipping(Rectf(0, 0, 10, 10)); }, 0x810},
        {[](CanvasRenderer& r) { r.EnableRectClipping(Rectf(0, 0, 10, 10)); }, 0},
        {[](CanvasRenderer& r) { r.DisableRectClipping(); }, 0x810},
        {[](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0x808},
        {[](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0},
        {[](CanvasRenderer& r) { r.SetTexture(nullptr); }, 0},
        {[](CanvasRenderer& r) { r.SetMesh(nullptr); }, 0x825},
        {[](CanvasRenderer& r) { r.SetCull(true); }, 0xA00},
        {[](CanvasRenderer& r) { r.SetCull(true); }, 0},
        {[](CanvasRenderer& r) { r.Clear(); }, 0xC6D},
    };
    for (const auto& c : cases)
    {
        c.set(renderer);
        EXPECT_EQ(renderer.GetDirty(), c.bits);
        canvas.UpdateCanvas(false);
    }
}

TEST_F(CanvasTest, RendererWithoutCanvasRecordsNothingAndAttachAppliesEverything)
{
    GameObject& loose = MakeObject();
    CanvasRenderer& renderer = Add<CanvasRenderer>(loose);
    // With no canvas the colour is kept in the renderer alone. The change needs no record, because
    // attaching marks kRendererAll and the next sync then copies the full state.
    renderer.SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(renderer.GetCanvas(), nullptr);

    Canvas& canvas = MakeCanvas();
    EXPECT_FALSE(GetCanvasManager().IsPending(&canvas, &renderer));
    renderer.AttachToCanvas(canvas, false);
    EXPECT_EQ(renderer.GetDirty(), kRendererAll);
    EXPECT_TRUE(GetCanvasManager().IsPending(&canvas, &renderer));
    GetCanvasManager().SyncDirtyRenderers(&canvas);
    EXPECT_EQ(canvas.GetRenderData().elements[0].color, ColorRGBAf(0, 1, 0, 1));
    // The renderer was attached by hand, outside the canvas's hierarchy, so its element is also
    // dropped by hand before teardown destroys either object.
    canvas.GetRenderData().Reset();
}

TEST_F(CanvasTest, RendererIsQueuedOnlyWhileItsCanvasHoldsItsSlot)
{
    Canvas& canvas = MakeCanvas();
    GameObject& holder = MakeObject(&ObjectOf(canvas));
    CanvasRenderer& renderer = MakeRenderer(holder);
    canvas.UpdateCanvas(false);

    // A canvas added above the renderer takes it over at the next rebuild; until then the
    // old list keeps the slot but takes no changes.
    Canvas& nested = Add<Canvas>(holder);
    // Adding the nested canvas does not move the slot. The slot's owner and the renderer's nearest
    // canvas disagree until WillRenderCanvases rebuilds the lists.
    ASSERT_EQ(renderer.GetSlot().renderData, &canvas.GetRenderData());
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_FALSE(GetCanvasManager().IsPending(&canvas, &renderer));

    GetCanvasManager().WillRenderCanvases();
    ASSERT_EQ(renderer.GetSlot().renderData, &nested.GetRenderData());
    renderer.SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_TRUE(GetCanvasManager().IsPending(&nested, &renderer));
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(nested.GetRenderData().elements[size_t(renderer.GetSlot().elementIndex)].color, ColorRGBAf(0, 1, 0, 1));
}

TEST_F(CanvasTest, ContributionsFollowCullAndPop)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    renderer.SetMesh(&MakeMesh(2));
    canvas.UpdateCanvas(false);
    // Two sub-meshes of one triangle give 2 * 3 = 6 vertices and 6 indices. No material count has
    // been set, so these totals do not depend on one.
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 6);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 6);

    renderer.SetCull(true);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 0) << "a culled renderer adds nothing";

    renderer.SetCull(false);
    renderer.SetHasPopInstruction(true);
    canvas.UpdateCanvas(false);
    // The same 6 vertices are counted for the renderer's normal element and for its pop element,
    // which is why the list grows to two.
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 12) << "a pop renderer counts twice";
    EXPECT_EQ(canvas.GetRenderData().elements.size(), 2u);
}

TEST_F(CanvasTest, ElementCountIsLimitedByMaterialsAndEightSubMeshes)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    {
        LogCapture log;
        renderer.SetMesh(&MakeMesh(10));
        EXPECT_TRUE(log.Contains("Mesh has more than the 8 submeshes. Extra submeshes will be ignored."));
    }
    EXPECT_EQ(renderer.GetSubMeshCount(), 10) << "every sub-mesh is kept";
    Material& material = MakeMaterial();
    renderer.SetMaterialCount(3);
    for (int i = 0; i < 3; ++i)
        renderer.SetMaterial(&material, i);
    canvas.UpdateCanvas(false);
    // The element's count is the smallest of the sub-mesh count, the material count and 8: here
    // min(10, 3, 8) = 3, and with ten materials min(10, 10, 8) = 8.
    EXPECT_EQ(canvas.GetRenderData().elements[0].count, 3);

    renderer.SetMaterialCount(10);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(canvas.GetRenderData().elements[0].count, 8);
    EXPECT_EQ(canvas.GetRenderData().elements[0].materials[2], material.GetInstanceID());

    // A mesh change alone counts the materials as they stand, after a shrink and after a clear.
    renderer.SetMaterialCount(2);
    canvas.UpdateCanvas(false);
    renderer.SetMesh(&MakeMesh(4));
    canvas.UpdateCanvas(false);
    // Setting a mesh does not mark 0x8, the bit a new material count marks, so this sync has to
    // use the count left by the shrink: min(4, 2) = 2. After the clear no materials remain and
    // min(4, 0) gives 0.
    EXPECT_EQ(canvas.GetRenderData().elements[0].count, 2);
    renderer.Clear();
    canvas.UpdateCanvas(false);
    renderer.SetMesh(&MakeMesh(4));
    canvas.UpdateCanvas(false);
    EXPECT_EQ(canvas.GetRenderData().elements[0].count, 0);
    // Three slots put index 10 out of range, and the update empties the mask so that the last
    // check sees just the rejected call.
    renderer.SetMaterialCount(3);
    canvas.UpdateCanvas(false);

    LogCapture log;
    renderer.SetMaterial(&material, 10);
    EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds."));
    EXPECT_EQ(renderer.GetDirty(), 0) << "nothing changes";
}

TEST_F(CanvasTest, InactiveRendererKeepsItsChangesExceptAfterClear)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    canvas.UpdateCanvas(false);
    ObjectOf(renderer).SetActive(false);

    renderer.SetColor(ColorRGBAf(0, 0, 1, 1));
    canvas.UpdateCanvas(false);
    EXPECT_EQ(renderer.GetDirty(), 0x840) << "pending while inactive";
    // Clear is the exception: the sync handles it although the object is inactive, so the old
    // contents do not stay in the canvas. The blue set before it does not reach the element, which
    // shows white.
    renderer.Clear();
    GetCanvasManager().SyncDirtyRenderers(&canvas);
    EXPECT_EQ(renderer.GetDirty(), 0);
    EXPECT_EQ(canvas.GetRenderData().elements[0].color, ColorRGBAf(1, 1, 1, 1));
}

TEST_F(CanvasTest, MeshReferencesAreReleasedOnSetClearAndDestruction)
{
    Mesh& mesh = MakeMesh(1);
    SharedMeshData* shared = mesh.AcquireSharedMeshData();
    // This count includes the reference just acquired, so base - 1 is what stands without it.
    // After the release `shared` is a plain pointer that stays valid because the mesh outlives the
    // checks.
    const int base = shared->GetRefCount();
    shared->Release(kMemVertexData);

    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    renderer.SetMesh(&mesh);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(shared->GetRefCount(), base + 1) << "the renderer and its element hold one each";
    renderer.SetMesh(nullptr);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(shared->GetRefCount(), base - 1);

    renderer.SetMesh(&mesh);
    canvas.UpdateCanvas(false);
    renderer.Clear();
    canvas.UpdateCanvas(false);
    EXPECT_EQ(shared->GetRefCount(), base - 1);

    renderer.SetMesh(&mesh);
    canvas.UpdateCanvas(false);
    // No update follows, so destroying the object has to release both the renderer's reference and
    // the element's at once.
    DestroyObjectImmediate(&ObjectOf(renderer));
    EXPECT_EQ(shared->GetRefCount(), base - 1) << "back to the mesh's own reference";
}

TEST_F(CanvasTest, MeshSetAgainKeepsItsOneReferenceUntilTheMeshChanges)
{
    Mesh& mesh = MakeMesh(1);
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    renderer.SetMesh(&mesh);
    canvas.UpdateCanvas(false);
    SharedMeshData* first = renderer.GetMeshData();
    const int held = first->GetRefCount();
    renderer.SetMesh(&mesh);
    EXPECT_EQ(renderer.GetMeshData(), first);
    EXPECT_EQ(first->GetRefCount(), held) << "the same data is not taken twice";
    EXPECT_EQ(renderer.GetDirty() & 0x825, 0x825) << "and the set still marks its bits";
    canvas.UpdateCanvas(false);
    EXPECT_EQ(first->GetRefCount(), held);

    // An edit while the renderer holds the data gives the mesh new data: set again, the
    // renderer takes it and lets the old go.
    first->Retain();
    const Vector3f moved[4] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    mesh.SetVertices(moved, 4);
    // The bounds are recomputed after the new vertices are in; the sync brings them to the
    // element, whose maximum x goes from 1 to 5.
    mesh.RecalculateBounds();
    ASSERT_NE(&mesh.GetSharedMeshData(), first);
    renderer.SetMesh(&mesh);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(renderer.GetMeshData(), &mesh.GetSharedMeshData());
    EXPECT_EQ(canvas.GetRenderData().elements[0].meshData, &mesh.GetSharedMeshData());
    // The Retain above keeps the old data alive after the mesh, the renderer and the element have
    // released it; without it this would read the count of freed memory.
    EXPECT_EQ(first->GetRefCount(), 1) << "only the test's own reference is left on the old data";
    EXPECT_FLOAT_EQ(canvas.GetRenderData().elements[0].localBounds.m_Max.x, 5.0f);
    first->Release(kMemVertexData);
}

TEST_F(CanvasTest, MeshDataSetBetweenSyncsOutlivesItsMeshAndItsFirstHolders)
{
    Mesh& mesh = MakeMesh(1);
    Canvas& canvas = MakeCanvas();
    CanvasRenderer* renderers[3] = {&MakeRenderer(ObjectOf(canvas)), &MakeRenderer(ObjectOf(canvas)),
                                    &MakeRenderer(ObjectOf(canvas))};
    canvas.UpdateCanvas(false);

    // Set, then edited before the sync: the edit must see the data shared and copy it.
    for (CanvasRenderer* renderer : renderers)
        renderer->SetMesh(&mesh);
    const SharedMeshData* set = &mesh.GetSharedMeshData();
    const Vector3f moved[3] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
    mesh.SetVertices(moved, 3);
    EXPECT_NE(&mesh.GetSharedMeshData(), set) << "the renderers' data is not edited under them";
    canvas.UpdateCanvas(false);
    EXPECT_EQ(renderers[2]->GetMeshData(), set);
    EXPECT_EQ(set->GetRefCount(), 6) << "the renderers and their elements, the mesh having let go";

    // The mesh and two renderers gone before the sync: the last one keeps the data.
    Mesh& gone = MakeMesh(1);
    for (CanvasRenderer* renderer : renderers)
        renderer->SetMesh(&gone);
    SharedMeshData* held = renderers[2]->GetMeshData();
    // The mesh was the last object made, so pop_back takes it off the teardown list, which would
    // otherwise destroy it a second time. The renderers' objects have a parent and are not on a
    // list.
    m_Objects.pop_back();
    DestroyObjectImmediate(&gone);
    DestroyObjectImmediate(&ObjectOf(*renderers[0]));
    DestroyObjectImmediate(&ObjectOf(*renderers[1]));
    canvas.UpdateCanvas(false);
    EXPECT_EQ(held->GetRefCount(), 2) << "the last renderer and its element";
    EXPECT_EQ(held->subMeshes.size(), 1u);
    EXPECT_EQ(canvas.GetRenderData().elements[size_t(renderers[2]->GetSlot().elementIndex)].meshData, held);
}

TEST_F(CanvasTest, RenderersTradingMeshesInOneSyncKeepEveryCount)
{
    Mesh& a = MakeMesh(1);
    Mesh& b = MakeMesh(1);
    // Acquiring adds a reference of its own, hence the minus one; releasing it at once leaves the
    // count as it was.
    const auto count = [](Mesh& mesh)
    {
        SharedMeshData* shared = mesh.AcquireSharedMeshData();
        const int value = shared->GetRefCount() - 1;
        shared->Release(kMemVertexData);
        return value;
    };
    const int baseA = count(a), baseB = count(b);
    Canvas& canvas = MakeCanvas();
    CanvasRenderer* renderers[3] = {&MakeRenderer(ObjectOf(canvas)), &MakeRenderer(ObjectOf(canvas)),
                                    &MakeRenderer(ObjectOf(canvas))};
    renderers[0]->SetMesh(&a);
    renderers[1]->SetMesh(&a);
    renderers[2]->SetMesh(&b);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(count(a), baseA + 4) << "two renderers and their elements";
    EXPECT_EQ(count(b), baseB + 2);

    // The trade happens in one sync, so data released by one element is taken by another in the
    // same pass. Taking and releasing must balance whatever order the elements are visited in: a
    // drops from +4 to +2 and b rises from +2 to +4.
    renderers[0]->SetMesh(&b);
    renderers[1]->SetMesh(&b);
    renderers[2]->SetMesh(&a);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(count(a), baseA + 2);
    EXPECT_EQ(count(b), baseB + 4);

    // A mesh gone while an element still holds its data: the sync's release is the last one.
    Mesh& gone = MakeMesh(1);
    renderers[0]->SetMesh(&gone);
    canvas.UpdateCanvas(false);
    m_Objects.pop_back();
    DestroyObjectImmediate(&gone);
    // This gives up the renderer's reference, and with the mesh destroyed the element's is the
    // last one; the data must live until the sync replaces it.
    renderers[0]->SetMesh(&a);
    canvas.UpdateCanvas(false);
    EXPECT_EQ(count(a), baseA + 4);
    EXPECT_EQ(canvas.GetRenderData().elements[size_t(renderers[0]->GetSlot().elementIndex)].meshData,
              &a.GetSharedMeshData());
}
