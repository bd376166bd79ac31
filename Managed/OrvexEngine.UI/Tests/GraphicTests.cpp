// Graphic on game objects with rect transforms and canvas renderers: dirty marking and its
// listeners, the rebuild into the renderer (the quad, empty meshes, culling), materials,
// fades and the raycast filter walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Tests/RebuildProbes.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
typedef std::vector<std::string> Lines;

// The same list that the receivers write to, so listener lines and receiver lines share one order
// and one clear().
std::vector<std::string>& Heard()
{
    return ReceiverCalls();
}
void HeardVertices()
{
    Heard().push_back("vertices listener");
}

// Fixture for graphics on real game objects. Objects from MakeUIObject are remembered and
// destroyed in TearDown, while a test that creates an object in another way has to destroy it
// itself.
class GraphicTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // Canvases and renderers with their message handlers and the canvas manager, over a
        // device that draws nothing.
        m_PreviousDevice = GetGfxDeviceUnchecked();
        // The device is a member of the fixture, so TearDown must put the previous one back before
        // the fixture goes away.
        SetGfxDevice(&m_Device);
        InitializeFastPropertyNames();
        InitializeClass_RectTransform();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        // Comes after the class initialisation above, so that the message handlers those calls
        // register are included when the callbacks are resolved.
        GetMessageHandler().ResolveCallbacks();
        // One pass works off any rebuild still queued, and the clear that follows drops whatever
        // it reported, so each test starts with an empty record.
        M::Canvas_SendWillRenderCanvases();
        ReceiverCalls().clear();
    }

    /// An object with a rect transform of the size and a canvas renderer, under parent.
    GameObject& MakeUIObject(const char* name, float width, float height, GameObject* parent = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
        // The ID is kept and not a pointer, because the object may be gone before TearDown, for
        // example when its parent was destroyed first.
        m_Owned.push_back(go.GetInstanceID());
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform());
        // The cast holds because the component list above asks for a RectTransform. Dropping that
        // name would make it wrong.
        auto* rect = static_cast<M::RectTransform*>(M::GameObject_get_transform(Wrapper<M::GameObject>(go)));
        M::RectTransform_set_sizeDelta(rect, M::Vector2{width, height});
        return go;
    }
    // With enabled false the graphic is added in a disabled state, which the test for inactive
    // graphics relies on.
    UI::Graphic* AddGraphic(GameObject& go, bool enabled = true)
    {
        return Wrapper<UI::Graphic>(AddToolkitComponent(go, TestClass("TestGraphic"), enabled));
    }
    /// The vertex and index counts of the mesh the renderer holds.
    static std::vector<int> MeshCounts(GameObject& go)
    {
        // There may be no mesh data before the first rebuild, and then both counts stay 0.
        // Otherwise they are summed over all submeshes.
        const SharedMeshData* data = NativeRenderer(go).GetMeshData();
        int vertices = 0, indices = 0;
        if (data)
            for (const SubMesh& s : data->subMeshes)
            {
                vertices += int(s.vertexCount);
                indices += int(s.indexCount);
            }
        return {vertices, indices};
    }
    // The result is dereferenced without a check, so the object must have a CanvasRenderer. The
    // bare object in the missing-renderer test must not be passed here.
    static ::CanvasRenderer& NativeRenderer(GameObject& go) { return *static_cast<::CanvasRenderer*>(go.FindComponentDerivedFrom(ClassID(CanvasRenderer))); }
    // Objects are destroyed while the canvas classes and the null device are still in place. A
    // last pass then lets the rebuild queue settle, and after that the base fixture, the Canvas
    // class and the device are undone.
    void TearDown() override
    {
        // Destroying a parent takes its children with it, so a later ID may no longer resolve.
        // Such IDs are skipped.
        for (int id : m_Owned)
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectImmediate(o);
        m_Owned.clear();
        M::Canvas_SendWillRenderCanvases();
        UIWorldTest::TearDown();
        CleanupClass_Canvas();
        SetGfxDevice(m_PreviousDevice);
    }
    static UI::GraphicDirtied* VerticesListener()
    {
        return static_cast<UI::GraphicDirtied*>(quarn_delegate_new_native(
            QuarnClassOf<UI::GraphicDirtied>, reinterpret_cast<QuarnMethodPointer>(&HeardVertices)));
    }

private:
    std::vector<int> m_Owned;
    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(GraphicTest, ARebuiltQuadReachesTheRendererAtTheRectCorners)
{
    GameObject& go = MakeUIObject("Quad", 100, 40);
    UI::Graphic* graphic = AddGraphic(go);
    EXPECT_TRUE(graphic->m_VertsDirty && graphic->m_MaterialDirty) << "enabling marks everything";
    M::Canvas_SendWillRenderCanvases();
    EXPECT_FALSE(graphic->m_VertsDirty || graphic->m_MaterialDirty);
    ::CanvasRenderer& renderer = NativeRenderer(go);
    // A quad is 4 vertices and two triangles, which makes 6 indices.
    EXPECT_EQ(MeshCounts(go), (std::vector<int>{4, 6}));
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    // The corners of the centred 100 x 40 rect, in the quad's vertex order.
    QuarnArray* positions = M::Mesh_get_vertices(UI::Graphic_Statics()->s_Mesh);
    // s_Mesh belongs to the class and not to one graphic. Its contents can be checked here because
    // this is the one graphic the test rebuilds.
    ASSERT_EQ(positions->length, 4);
    std::vector<float> xy;
    for (int i = 0; i < 4; ++i)
    {
        xy.push_back(positions->Data<M::Vector3>()[i].x);
        xy.push_back(positions->Data<M::Vector3>()[i].y);
    }
    // Half of 100 is 50 and half of 40 is 20, so the order is bottom left, top left, top right,
    // bottom right. The indices depend on this order.
    EXPECT_EQ(xy, (std::vector<float>{-50, -20, -50, 20, 50, 20, 50, -20}));
    EXPECT_EQ(UI::Graphic_get_depth(graphic), renderer.GetAbsoluteDepth());
}

// A width of -1 must give no vertices, yet the mesh modifier still has to be called, with a count
// of 0. Both ways of generating the mesh are held to the same result, first empty and then with a
// real quad of 4 vertices.
TEST_F(GraphicTest, NegativeSizesGiveAnEmptyMeshAndModifiersStillRun)
{
    GameObject& go = MakeUIObject("Empty", -1, 40);
    UI::Graphic* graphic = AddGraphic(go);
    AddToolkitComponent(go, TestClass("MeshCounter"));
    for (bool legacy : {false, true})
    {
        SCOPED_TRACE(legacy ? "legacy road" : "vertex helper road");
        graphic->m_UseLegacyMeshGeneration = legacy;
        // Writing the flag directly marks nothing, so the vertices have to be marked by hand or
        // the pass would skip the graphic and no modifier would run.
        UI::Graphic_MarkVerticesDirty(graphic);
        ReceiverCalls().clear();
        M::Canvas_SendWillRenderCanvases();
        EXPECT_EQ(ReceiverCalls(), (Lines{"modify 0"}));
        EXPECT_EQ(MeshCounts(go)[0], 0);
    }
    // The same object at a real size: the modifier sees the quad on both roads.
    auto* rect = static_cast<M::RectTransform*>(M::GameObject_get_transform(Wrapper<M::GameObject>(go)));
    M::RectTransform_set_sizeDelta(rect, M::Vector2{10, 10});
    for (bool legacy : {false, true})
    {
        graphic->m_UseLegacyMeshGeneration = legacy;
        UI::Graphic_MarkVerticesDirty(graphic);
        ReceiverCalls().clear();
        M::Canvas_SendWillRenderCanvases();
        EXPECT_EQ(ReceiverCalls(), (Lines{"modify 4"})) << (legacy ? "legacy" : "helper");
    }
}

TEST_F(GraphicTest, ColourAndMaterialMarkOnlyOnChange)
{
    GameObject& go = MakeUIObject("Marks", 10, 10);
    UI::Graphic* graphic = AddGraphic(go);
    // Enabling marked everything, so this pass clears the flags first. Otherwise the checks for
    // "no change" below would see the old marks.
    M::Canvas_SendWillRenderCanvases();
    UI::Graphic_RegisterDirtyVerticesCallback(graphic, VerticesListener());
    // White is the colour the graphic starts with, so setting it is no change. The
    // half-transparent white after it differs in alpha alone, and that is enough to mark the
    // vertices and call the listener.
    UI::Graphic_set_color(graphic, M::Color{1, 1, 1, 1});
    EXPECT_FALSE(graphic->m_VertsDirty);
    EXPECT_TRUE(Heard().empty());
    UI::Graphic_set_color(graphic, M::Color{1, 1, 1, 0.5f});
    EXPECT_TRUE(graphic->m_VertsDirty);
    EXPECT_EQ(Heard(), (Lines{"vertices listener"}));
    M::Canvas_SendWillRenderCanvases();

    M::Material* defaultMaterial = UI::Graphic_get_material(graphic);
    ASSERT_TRUE(M::Object_op_Implicit(defaultMaterial)) << "the canvases' default material";
    EXPECT_EQ(defaultMaterial, UI::Graphic_Statics()->s_DefaultUI);
    // The stored material is null although the getter returned the default one. Setting null is
    // therefore no change, while setting the default material explicitly is one, even though the
    // getter's answer stays the same.
    UI::Graphic_set_material(graphic, nullptr);
    EXPECT_FALSE(graphic->m_MaterialDirty) << "null is what was set";
    UI::Graphic_set_material(graphic, defaultMaterial);
    EXPECT_TRUE(graphic->m_MaterialDirty);
    M::Canvas_SendWillRenderCanvases();
    UI::Graphic_set_material(graphic, defaultMaterial);
    EXPECT_FALSE(graphic->m_MaterialDirty) << "the same object marks nothing";
    // Back to null, after which the getter falls back to the default material again.
    UI::Graphic_set_material(graphic, nullptr);
    EXPECT_TRUE(M::Object_op_Equality(UI::Graphic_get_material(graphic), defaultMaterial));
}

TEST_F(GraphicTest, InactiveGraphicsMarkNothingAndRunNoListener)
{
    GameObject& go = MakeUIObject("Inactive", 10, 10);
    UI::Graphic* graphic = AddGraphic(go, false);
    UI::Graphic_RegisterDirtyVerticesCallback(graphic, VerticesListener());
    UI::Graphic_MarkAllDirty(graphic);
    UI::Graphic_set_color(graphic, M::Color{0, 0, 0, 1});
    EXPECT_FALSE(graphic->m_VertsDirty || graphic->m_MaterialDirty);
    EXPECT_TRUE(Heard().empty());
}

// The cull flag is set before the pass. The graphic stays marked because nothing was sent to the
// renderer, and clearing the flags here would lose the pending rebuild.
TEST_F(GraphicTest, ACulledRendererKeepsTheFlagsAndReceivesNothing)
{
    GameObject& go = MakeUIObject("Culled", 10, 10);
    NativeRenderer(go).SetCull(true);
    UI::Graphic* graphic = AddGraphic(go);
    M::Canvas_SendWillRenderCanvases();
    EXPECT_TRUE(graphic->m_VertsDirty && graphic->m_MaterialDirty);
    EXPECT_EQ(MeshCounts(go)[0], 0);
    EXPECT_EQ(NativeRenderer(go).GetMaterialCount(), 0);
}

// The last two arguments choose alpha and colour. The second and third calls share their target
// and duration, so those two flags alone decide that the third one starts a tween.
TEST_F(GraphicTest, FadesThatStartNothing)
{
    GameObject& go = MakeUIObject("Fade", 10, 10);
    UI::Graphic* graphic = AddGraphic(go);
    NativeRenderer(go).SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    UI::Graphic_CrossFadeColor(graphic, M::Color{0.25f, 0.5f, 0.75f, 1}, 1, true, true, true);
    EXPECT_EQ(graphic->m_ColorTweenRunner->m_Tween, nullptr) << "the renderer already has the colour";
    UI::Graphic_CrossFadeColor(graphic, M::Color{0, 0, 0, 0}, 1, true, false, false);
    EXPECT_EQ(graphic->m_ColorTweenRunner->m_Tween, nullptr) << "neither colour nor alpha";
    UI::Graphic_CrossFadeColor(graphic, M::Color{0, 0, 0, 0}, 1, true, true, true);
    EXPECT_NE(graphic->m_ColorTweenRunner->m_Tween, nullptr);
}

TEST_F(GraphicTest, AFadeOnAnInactiveGraphicAppliesAtOnce)
{
    GameObject& go = MakeUIObject("FadeInactive", 10, 10);
    UI::Graphic* graphic = AddGraphic(go);
    // Once the object is inactive the fade cannot run over frames, so the 0.1 s duration is
    // ignored and the renderer must show alpha 0.25 straight after the call. Red, green and blue
    // stay at 1.
    go.Deactivate(kNormalDeactivate);
    UI::Graphic_CrossFadeAlpha(graphic, 0.25f, 0.1f, true);
    const ColorRGBAf c = NativeRenderer(go).GetColor();
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{1, 1, 1, 0.25f}));
}

// The leaf sits under Middle, whose group blocks raycasts and ignores parent groups, and Middle
// sits under Top, whose group does not block. Top's group must be skipped, but the other raycast
// filter on Top still has its say.
TEST_F(GraphicTest, RaycastUnderAGroupThatIgnoresParents)
{
    GameObject& top = MakeUIObject("Top", 10, 10);
    GameObject& middle = MakeUIObject("Middle", 10, 10, &top);
    GameObject& leaf = MakeUIObject("Leaf", 10, 10, &middle);
    auto addGroup = [](GameObject& go, bool ignoreParents, bool blocks) {
        AddComponentByName(go, "CanvasGroup", nullptr);
        ::CanvasGroup* g = static_cast<::CanvasGroup*>(go.FindComponentDerivedFrom(ClassID(CanvasGroup)));
        g->SetIgnoreParentGroups(ignoreParents);
        g->SetBlocksRaycasts(blocks);
    };
    addGroup(middle, true, true);
    addGroup(top, false, false); // would refuse, but is above a group that ignores parents
    auto* refuser = Wrapper<RaycastRefuser>(AddToolkitComponent(top, TestClass("RaycastRefuser")));
    refuser->accepts = true;
    UI::Graphic* graphic = AddGraphic(leaf);
    EXPECT_TRUE(UI::Graphic_Raycast(graphic, M::Vector2{1, 1}, nullptr));
    EXPECT_EQ(ReceiverCalls(), (Lines{"asked"})) << "other filters above are still asked";
    // Nothing else has changed, so the refusal has to come from that filter on Top, reached past
    // the group that ignores its parents.
    refuser->accepts = false;
    EXPECT_FALSE(UI::Graphic_Raycast(graphic, M::Vector2{1, 1}, nullptr));
}
TEST_F(GraphicTest, RecolouringEveryFrameAllocatesNothingAfterTheFirst)
{
    std::vector<UI::Graphic*> graphics;
    for (int i = 0; i < 500; ++i)
        graphics.push_back(AddGraphic(MakeUIObject("Steady", 20, 10)));
    // The shade alternates between 0.25 and 0.75, so each frame is a real change for every
    // graphic. With a constant shade set_color would mark nothing and the test would measure idle
    // frames.
    auto frame = [&](int n) {
        const float shade = (n % 2) ? 0.25f : 0.75f;
        for (UI::Graphic* g : graphics)
            UI::Graphic_set_color(g, M::Color{shade, shade, shade, 1});
        M::Canvas_SendWillRenderCanvases();
    };
    frame(0);
    frame(1);
    // Frames 0 and 1 run before this reading, one for each shade, so buffers that grow on first
    // use are not counted. The 98 frames after it recolour 500 graphics each and must not allocate
    // a single managed byte.
    const size_t before = quarn_gc_allocated_bytes();
    for (int n = 2; n < 100; ++n)
        frame(n);
    EXPECT_EQ(quarn_gc_allocated_bytes() - before, 0u);
    EXPECT_FALSE(graphics.front()->m_VertsDirty) << "every frame rebuilt them";
}
// Disabling the inner canvas must move the graphic to the outer one, both in its cache and in the
// registry. Disabling the outer one as well leaves no candidate, and then the cached canvas must
// stay and not become null.
TEST_F(GraphicTest, DisabledParentCanvasesKeepTheCachedCanvas)
{
    GameObject& outer = MakeUIObject("Outer", 200, 200);
    AddComponentByName(outer, "Canvas", nullptr);
    GameObject& inner = MakeUIObject("Inner", 100, 100, &outer);
    AddComponentByName(inner, "Canvas", nullptr);
    GameObject& leaf = MakeUIObject("Leaf", 10, 10, &inner);
    UI::Graphic* graphic = AddGraphic(leaf);
    auto canvasOf = [](GameObject& go) {
        return M::Component_GetComponent<M::Canvas>(M::GameObject_get_transform(Wrapper<M::GameObject>(go)));
    };
    // Sends the hierarchy message by hand through the virtual slot, so the test decides when the
    // graphic looks for its canvas again.
    auto hierarchyChanged = [&] {
        quarn_call_virtual<void>(UI::UIComponent_Slot(UI::UIComponentSlot::OnCanvasHierarchyChanged), graphic);
    };
    auto registered = [](M::Canvas* canvas, UI::Graphic* g) {
        return UI::IndexedCollection_Contains(UI::CanvasGraphicRegistry_GetGraphicsForCanvas(canvas), g);
    };
    EXPECT_TRUE(M::Object_op_Equality(UI::Graphic_get_canvas(graphic), canvasOf(inner))) << "the nearest canvas";
    EXPECT_TRUE(registered(canvasOf(inner), graphic));

    static_cast<::Canvas*>(inner.FindComponentDerivedFrom(ClassID(Canvas)))->SetEnabled(false);
    hierarchyChanged();
    // Reads the field and not the getter, so the check sees what the message left in the cache.
    EXPECT_TRUE(M::Object_op_Equality(graphic->m_Canvas, canvasOf(outer))) << "the nearest enabled canvas";
    EXPECT_TRUE(registered(canvasOf(outer), graphic));
    EXPECT_FALSE(registered(canvasOf(inner), graphic));

    static_cast<::Canvas*>(outer.FindComponentDerivedFrom(ClassID(Canvas)))->SetEnabled(false);
    hierarchyChanged();
    EXPECT_TRUE(M::Object_op_Equality(graphic->m_Canvas, canvasOf(outer))) << "no enabled canvas: the cache stays";
}

TEST_F(GraphicTest, DepthIsTheDrawOrderAfterOneUpdate)
{
    GameObject& root = MakeUIObject("Root", 200, 200);
    AddComponentByName(root, "Canvas", nullptr);
    GameObject& first = MakeUIObject("First", 100, 40, &root);
    GameObject& second = MakeUIObject("Second", 100, 40, &root);
    UI::Graphic* a = AddGraphic(first);
    UI::Graphic* b = AddGraphic(second);
    M::Canvas_SendWillRenderCanvases();
    // The managed pass before this fills the meshes, and this one runs the native canvas update.
    // Depths are read after both, and the sibling created first must come out lower than the
    // second.
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(MeshCounts(first), (std::vector<int>{4, 6}));
    EXPECT_EQ(UI::Graphic_get_depth(a), NativeRenderer(first).GetAbsoluteDepth());
    EXPECT_GE(UI::Graphic_get_depth(a), 0);
    EXPECT_LT(UI::Graphic_get_depth(a), UI::Graphic_get_depth(b));
}
TEST_F(GraphicTest, WithoutARendererTheRebuildFailureIsLoggedAndOthersStillRebuild)
{
    // Created without a CanvasRenderer and not through MakeUIObject, so the test destroys it
    // itself at the end.
    GameObject& bare = CreateGameObjectWithHideFlags("Bare", true, 0, "RectTransform", nullptr);
    UI::Graphic* lonely = AddGraphic(bare);
    GameObject& go = MakeUIObject("Fine", 10, 10);
    AddGraphic(go);
    UI::Graphic_CrossFadeAlpha(lonely, 0.5f, 1, true); // silently nothing
    LogCapture log;
    // The failed rebuild of one graphic must not stop the pass before the other has its mesh, nor
    // leave the registry believing that it is still inside a rebuild.
    M::Canvas_SendWillRenderCanvases();
    EXPECT_GE(log.Count(), 1u) << "the missing renderer is reported";
    EXPECT_EQ(MeshCounts(go), (std::vector<int>{4, 6}));
    EXPECT_FALSE(UI::CanvasRebuildRegistry_InGraphicRebuild());
    DestroyObjectImmediate(&bare);
}
// A clock that stands still until the test adds to now, so frame times are exact and do not depend
// on the machine.
class StepClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
    int64_t now = 0;
};

TEST_F(GraphicTest, AColourFadeReachesItsTargetOnceItsDurationOfFrameTimeHasPassed)
{
    StepClock clock;
    // Installed before the time manager is produced and reset, so that its readings come from this
    // clock. It points to a local variable and has to be taken out again before the test returns.
    SetTimeManagerClock(&clock);
    auto* time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    time->Update();

    GameObject& go = MakeUIObject("Fading", 10, 10);
    UI::Graphic* graphic = AddGraphic(go);
    UI::Graphic_CrossFadeColor(graphic, M::Color{0, 0, 0, 1}, 0.1f, true, true, true);
    // The running tween is cast to the routine type for colour fades, so that the loop can step it
    // by hand. The cast is unchecked and rests on CrossFadeColor having started this kind of
    // tween.
    auto* routine = static_cast<UI::TweenRoutine<UI::ColorFadeRecord>*>(graphic->m_ColorTweenRunner->m_Tween);
    ASSERT_NE(routine, nullptr);
    // At 25 ms a frame, four frames make up the fade's 0.1 s.
    const int64_t frame = 25'000'000; // 25 ms
    float passed = 0;
    bool running = true;
    // The one-second limit ends the loop if the routine never finishes, so that the checks below
    // fail and the test does not hang.
    while (running && passed < 1.0f)
    {
        // Read before the clock moves, so this is the colour the previous step left. Red starts at
        // 1 and must still be above 0 as long as less than 0.1 s has passed.
        const ColorRGBAf c = NativeRenderer(go).GetColor();
        EXPECT_TRUE(passed >= 0.1f || c.r > 0.0f) << "not at the target before 0.1 s";
        clock.now += frame;
        time->Update();
        passed += float(time->GetUnscaledDeltaTime());
        running = UI::detail::TweenRoutine_MoveNext(routine);
    }
    const ColorRGBAf c = NativeRenderer(go).GetColor();
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{0, 0, 0, 1}));
    // The frame times are added up as floats, and the sum may fall just short of 0.1, hence the
    // small tolerance. The upper limit is 0.15, so a fifth frame at 0.125 is still accepted.
    EXPECT_GE(passed, 0.1f - 1e-6f);
    EXPECT_LT(passed, 0.1f + 2 * 0.025f);

    // The manager is taken out of its slot before it is deleted, so that the slot does not point
    // to a dead object. The clock is removed last.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DeleteObject(time);
    SetTimeManagerClock(nullptr);
}
} // namespace
