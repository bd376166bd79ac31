// Canvases and renderers following hierarchy changes: the consistency check's repair, a
// renderer moving between canvases, transform changes reaching the elements, and the device's
// release of every canvas's batches.
#include <map>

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

// While attached, a renderer's state lives in its canvas's array: every hierarchy change must
// leave each attached renderer's entry pointing back at it, its setters landing there, and the
// synced elements matching what the renderer reports, including changes made while detached.
TEST_F(CanvasTest, RendererStateFollowsItsSlotThroughHierarchyChanges)
{
    Canvas& first = MakeCanvas();
    Canvas& second = MakeCanvas();
    Mesh* meshes[2] = {&MakeMesh(1), &MakeMesh(3)};
    std::vector<CanvasRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
        renderers.push_back(&MakeRenderer(ObjectOf(first)));
    for (CanvasRenderer* renderer : renderers)
        renderer->SetMaterialCount(3);
    // What each renderer was last given.
    std::map<const CanvasRenderer*, std::pair<ColorRGBAf, Mesh*>> given;
    const auto give = [&](CanvasRenderer& renderer, const ColorRGBAf& color, Mesh* mesh)
    {
        renderer.SetColor(color);
        renderer.SetMesh(mesh);
        given[&renderer] = {color, mesh};
    };
    int frame = 0;
    const auto inStep = [&](const char* step)
    {
        SCOPED_TRACE(step);
        for (Canvas* canvas : {&first, &second})
        {
            const CanvasRenderData& data = canvas->GetRenderData();
            ASSERT_EQ(data.states.size(), data.slots.size());
            for (size_t i = 0; i < data.states.size(); ++i)
                if (const CanvasRenderer* owner = data.states[i].renderer)
                {
                    EXPECT_EQ(owner->GetSlot().renderData, &data);
                    EXPECT_EQ(size_t(owner->GetSlot().slotIndex), i);
                    EXPECT_EQ(data.states[i].elementIndex, owner->GetSlot().elementIndex);
                }
        }
        for (CanvasRenderer* renderer : renderers)
        {
            const CanvasRendererSlot& slot = renderer->GetSlot();
            ASSERT_TRUE(slot.IsAttached());
            EXPECT_EQ(slot.renderData->states[size_t(slot.slotIndex)].renderer, renderer);
            const auto& [color, givenMesh] = given[renderer];
            EXPECT_EQ(renderer->GetColor(), color);
            EXPECT_EQ(renderer->GetMeshData(), &givenMesh->GetSharedMeshData());
            if (!ObjectOf(*renderer).IsActive())
            {
                EXPECT_EQ(renderer->GetDirty() & kRendererColor, kRendererColor) << "kept while inactive";
                continue;
            }
            EXPECT_EQ(renderer->GetDirty(), 0);
            const CanvasRenderElement& e = slot.renderData->elements[size_t(slot.elementIndex)];
            EXPECT_EQ(e.color, color);
            EXPECT_EQ(e.meshData, &givenMesh->GetSharedMeshData());
            ASSERT_EQ(e.count, givenMesh->GetSubMeshCount());
            for (int k = 0; k < e.count; ++k)
                EXPECT_EQ(e.subMeshes[k].firstVertex, givenMesh->GetSubMesh(k).firstVertex) << "sub-mesh " << k;
        }
    };
    // Each step changes the hierarchy, then every renderer gets a colour and a mesh of its own
    // before the frame syncs them.
    const auto frameAfter = [&](const char* step, auto&& change)
    {
        change();
        ++frame;
        for (size_t i = 0; i < renderers.size(); ++i)
            give(*renderers[i], ColorRGBAf(float(i) / 8, float(frame) / 16, 0, 1), meshes[(i + size_t(frame)) & 1]);
        GetCanvasManager().WillRenderCanvases();
        inStep(step);
    };

    frameAfter("first frame", [] {});
    frameAfter("renderer added",
               [&]
               {
                   renderers.push_back(&MakeRenderer(ObjectOf(first)));
                   renderers.back()->SetMaterialCount(3);
               });
    frameAfter("renderer destroyed",
               [&]
               {
                   DestroyObjectImmediate(&ObjectOf(*renderers[1]));
                   renderers.erase(renderers.begin() + 1);
               });
    frameAfter("reparented to the other canvas",
               [&] { ObjectOf(*renderers[0]).GetTransform().SetParent(&ObjectOf(second).GetTransform()); });
    // The first canvas rebuilds before the second lets the renderer go.
    frameAfter("moved back, taken before released",
               [&] { ObjectOf(*renderers[0]).GetTransform().SetParent(&ObjectOf(first).GetTransform()); });
    frameAfter("deactivated", [&] { ObjectOf(*renderers[2]).SetActive(false); });
    frameAfter("activated again", [&] { ObjectOf(*renderers[2]).SetActive(true); });
    EXPECT_EQ(renderers[2]->GetSlot().renderData->elements[size_t(renderers[2]->GetSlot().elementIndex)].color,
              renderers[2]->GetColor());

    // Set while the canvas is disabled, with every slot detached: the renderers keep the
    // changes themselves and carry them into the array when the canvas takes them back; the
    // others keep what they were given while attached.
    first.SetEnabled(false);
    EXPECT_FALSE(renderers[1]->GetSlot().IsAttached());
    give(*renderers[1], ColorRGBAf(0, 0, 1, 1), meshes[1]);
    EXPECT_EQ(renderers[1]->GetSubMeshCount(), 3);
    first.SetEnabled(true);
    GetCanvasManager().WillRenderCanvases();
    inStep("canvas enabled again");

    // A canvas added between the renderer and its canvas takes the renderer over.
    frameAfter("nested canvas added",
               [&]
               {
                   GameObject& holder = MakeObject(&ObjectOf(first));
                   Add<Canvas>(holder);
                   ObjectOf(*renderers[1]).GetTransform().SetParent(&holder.GetTransform());
               });
    EXPECT_NE(renderers[1]->GetCanvas(), &first);
    EXPECT_EQ(renderers[1]->GetSlot().renderData, &renderers[1]->GetCanvas()->GetRenderData());
}
