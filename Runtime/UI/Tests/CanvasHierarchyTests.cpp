// Canvases and renderers following hierarchy changes: the consistency check's repair, a
// renderer moving between canvases, transform changes reaching the elements, and the device's
// release of every canvas's batches.
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/UI/Tests/CanvasTestFixture.h"

using namespace canvastest;

TEST_F(CanvasTest, ConsistencyCheckGivesTheCanvasARectTransform)
{
    auto* gameObject =
        static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AddComponentInternal(
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault)));
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    gameObject->Activate();
    m_Made.push_back(gameObject);
    Canvas& canvas = Add<Canvas>(*gameObject);
    ASSERT_FALSE(gameObject->GetTransform().IsDerivedFrom<RectTransform>());
    canvas.CheckConsistency();
    EXPECT_TRUE(gameObject->GetTransform().IsDerivedFrom<RectTransform>());
}

TEST_F(CanvasTest, RendererMovedToAnotherCanvasLeavesTheFirstList)
{
    Canvas& first = MakeCanvas();
    Canvas& second = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(first));
    GetCanvasManager().WillRenderCanvases();
    ASSERT_EQ(first.GetRenderData().elements.size(), 1u);

    ObjectOf(renderer).GetTransform().SetParent(&ObjectOf(second).GetTransform());
    EXPECT_TRUE(first.GetRenderData().IsDirty(kCanvasElementListDirty));
    EXPECT_TRUE(second.GetRenderData().IsDirty(kCanvasElementListDirty));
    GetCanvasManager().WillRenderCanvases();
    EXPECT_TRUE(first.GetRenderData().elements.empty());
    ASSERT_EQ(second.GetRenderData().elements.size(), 1u);
    EXPECT_EQ(renderer.GetCanvas(), &second);
    EXPECT_EQ(renderer.GetAbsoluteDepth(), 0);

    // A move inside the canvas reaches the element's matrix and bounds.
    renderer.SetMesh(&MakeMesh(1));
    GetCanvasManager().WillRenderCanvases();
    ObjectOf(renderer).GetTransform().SetLocalPosition(Vector3f(5, 0, 0));
    EXPECT_TRUE(renderer.HasMoved());
    GetCanvasManager().WillRenderCanvases();
    const CanvasRenderElement& element = second.GetRenderData().elements[0];
    EXPECT_FLOAT_EQ(element.canvasBounds.m_Min.x, 5.0f);
    EXPECT_FLOAT_EQ(element.rectA[2], -6.0f) << "rectangle A holds the negated maximum";
    EXPECT_TRUE(element.flat);
}

TEST_F(CanvasTest, DeviceReleaseDropsEveryCanvasBatches)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    renderer.SetMesh(&MakeMesh(1));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&MakeMaterial(), 0);
    GetCanvasManager().WillRenderCanvases();
    ASSERT_EQ(Built(canvas).usedBatchCount, 1);
    ASSERT_NE(canvas.GetBatchData().vertexBuffer, nullptr);
    GetGfxDeviceCallbackLists().lists[2].Invoke();
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer, nullptr);
    EXPECT_TRUE(canvas.GetBatchData().drawGroups.empty());
    EXPECT_TRUE(canvas.GetRenderData().IsDirty(kCanvasBatchesDirty));
    EXPECT_TRUE(canvas.GetRenderData().IsDirty(kCanvasElementListDirty));
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(Built(canvas).usedBatchCount, 1) << "the next update rebuilds";
    EXPECT_NE(canvas.GetBatchData().vertexBuffer, nullptr);
}

TEST_F(CanvasTest, RendererDestroyedWhileQueuedForItsOldCanvasLeavesTheQueue)
{
    Canvas& canvas = MakeCanvas();
    CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
    GetCanvasManager().WillRenderCanvases();
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer.OnCanvasHierarchyChanged();
    ASSERT_EQ(renderer.GetCanvas(), nullptr);
    ASSERT_TRUE(GetCanvasManager().IsPending(&canvas, &renderer)) << "still queued for the old canvas";
    DestroyObjectImmediate(&ObjectOf(renderer));
    GetCanvasManager().WillRenderCanvases(); // syncs nothing that was destroyed
    EXPECT_TRUE(canvas.GetRenderData().elements.empty());
}
