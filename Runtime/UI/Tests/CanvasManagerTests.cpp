// The canvas manager: the order of the root list, the frame hooks it fills, overlay drawing
// into the device and the intermediate renderers it queues for cameras.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Tests/CanvasTestFixture.h"

namespace
{
using namespace canvastest;

// The passes are created deep inside a shader and the tests keep no pointer to them, so they all
// write to this one shared list. `SetUp` empties it for each test.
std::vector<std::string>& Applied()
{
    static std::vector<std::string> s_Applied;
    return s_Applied;
}

/// Answers every pass with one fixed channel record and notes it.
class RecordingPass : public Lumeric::Pass
{
public:
    // Only the pass index is noted, not the shader or material, so a test has to tell materials
    // apart by how many passes they have. The returned record is static because the caller gets a
    // pointer that must outlive the call.
    const ShaderChannelBindings* ApplyPass(uint32_t, const ShaderPropertySheet*, ShaderPassContext&, Shader*,
                                           int passIndex) override
    {
        Applied().push_back("pass " + std::to_string(passIndex));
        static ShaderChannelBindings s_Bindings;
        return &s_Bindings;
    }
};

/// The null device leaves sub-programs to their owner: this one frees those of the parsed
/// passes the recording ones replace.
class ProgramFreeingDevice : public DrawRecordingDevice
{
public:
    // This takes effect only while the device is the current one, so parsed passes have to be
    // released before the test's own device is put back.
    void DestroySubProgram(void* subProgram) override
    {
        ORVEX_DELETE(static_cast<Lumeric::SubProgram*>(subProgram), kMemShader);
    }
};

class CanvasManagerTest : public CanvasTest
{
protected:
    static void SetUpTestSuite()
    {
        CanvasTest::SetUpTestSuite();
        // Another suite in the same process may have registered the class already, so it is
        // registered only when missing. The derivation table is rebuilt afterwards so that it
        // takes in the new class.
        if (!Object::GetClassRTTI(ClassID(Shader)))
        {
            RegisterClass_Shader();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        CanvasTest::SetUp();
        Lumeric::EnsureShaderStateInitialized();
        InitializeShaderKeywords();
        InitShaderTagIDs();
        Applied().clear();
    }
    void TearDown() override
    {
        // The cameras' queues are emptied before the base teardown, while the raw pointers in
        // `m_Cameras` still point to live objects.
        for (Camera* camera : m_Cameras)
            camera->ClearIntermediateRenderers();
        CanvasTest::TearDown();
    }

    /// A material whose shader has `passes` recording passes.
    Material& PassMaterial(int passes)
    {
        // The shader is parsed from generated text so that it has a real sub-shader with the
        // wanted number of passes, and each parsed pass is then swapped for a recording one.
        Shader& shader = *static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(&shader);
        std::string body;
        for (int i = 0; i < passes; ++i)
            body += "Pass { Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } ";
        // This device is local to the function, so `m_Device` must be set again before returning,
        // or the global device pointer would be left dangling.
        ProgramFreeingDevice parsing;
        SetGfxDevice(&parsing);
        shader.SetScript(("Shader \"UI/Test\" { SubShader { " + body + "} }").c_str());
        if (Lumeric::ParsedShader* parsed = shader.GetParsedShader())
            for (Lumeric::SubShader* sub : parsed->subShaders)
                for (Lumeric::Pass*& pass : sub->passes)
                {
                    // `pass` is a reference into the sub-shader's own array, so the assignment
                    // replaces the entry in place. The old pass is released first, since the
                    // assignment loses the only pointer to it here.
                    pass->Release();
                    pass = ORVEX_NEW(RecordingPass, kMemShader)();
                }
        SetGfxDevice(&m_Device);
        Material& material = MakeMaterial();
        material.SetShader(&shader);
        return material;
    }

    /// A canvas of the mode (not yet enabled when `order` must be set first).
    Canvas& Root(int mode, int order = 0)
    {
        // The canvas is added disabled and enabled last, so it already has its mode and sorting
        // order when it joins the root list. The ordering test depends on this to check the place
        // a root is inserted at.
        GameObject& gameObject = MakeObject();
        Canvas& canvas = Add<Canvas>(gameObject, false);
        canvas.SetRenderMode(mode);
        canvas.SetSortingOrder(order);
        canvas.SetEnabled(true);
        return canvas;
    }
    Camera& MakeCamera(bool enabled = true)
    {
        Camera& camera = Add<Camera>(MakeObject(), enabled);
        m_Cameras.push_back(&camera);
        return camera;
    }
    /// One quad renderer of the material under the canvas.
    CanvasRenderer& Quad(Canvas& canvas, Material& material)
    {
        // The material count is set before the material because slot 0 has to exist to be filled.
        // Quads made this way share one position, so two of them overlap unless a test moves one.
        CanvasRenderer& renderer = MakeRenderer(ObjectOf(canvas));
        renderer.SetMesh(&MakeMesh(1));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&material, 0);
        return renderer;
    }
    int Draws() const { return int(m_Device.draws.size()); }

    std::vector<Camera*> m_Cameras;
};

TEST_F(CanvasManagerTest, OverlayRootsGoByOrderAndEqualOrdersKeepTheirArrival)
{
    CanvasManager& manager = GetCanvasManager();
    // The three lists cover a root that goes in front of an earlier one, a root that goes behind,
    // and a tie with a higher order already in the list.
    for (const std::vector<int>& orders : {std::vector<int>{1, 0}, std::vector<int>{0, 1}, std::vector<int>{0, 2, 0}})
    {
        std::vector<Canvas*> made;
        for (int order : orders)
            made.push_back(&Root(kCanvasOverlay, order));
        std::vector<int> seen;
        // Nothing has called a sort at this point, so the order read here comes from enabling the
        // roots one by one.
        for (Canvas* root : manager.GetRootCanvases())
            seen.push_back(root->GetSortingOrder());
        std::vector<int> sorted = orders;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(seen, sorted);
        if (orders.size() == 3)
        {
            // For the orders 0, 2, 0 the list must read made[0], made[2], made[1]: the late 0
            // passes the 2 but stays behind the first 0.
            EXPECT_EQ(manager.GetRootCanvases()[0], made[0]);
            EXPECT_EQ(manager.GetRootCanvases()[1], made[2]) << "an equal order goes after the earlier one";
        }
        // Disabling takes the canvases out of the root list. Without it the next round would also
        // read this round's orders and the comparison would fail.
        for (Canvas* canvas : made)
            canvas->SetEnabled(false);
    }
}

TEST_F(CanvasManagerTest, SortingPutsCameraRootsFarthestFirstAndKeepsEveryRootOfAMixedList)
{
    Camera& camera = MakeCamera();
    std::vector<Canvas*> cameraRoots;
    // The distances arrive in neither rising nor falling order, so an unsorted or merely reversed
    // list cannot pass.
    for (float distance : {10.0f, 50.0f, 30.0f})
    {
        Canvas& canvas = Root(kCanvasWorld);
        canvas.SetCameraReference(PPtr<Camera>(&camera));
        canvas.SetRenderMode(kCanvasCamera);
        canvas.SetPlaneDistance(distance);
        cameraRoots.push_back(&canvas);
    }
    Root(kCanvasOverlay, 3);
    Root(kCanvasWorld);
    Root(kCanvasOverlay, -2);
    CanvasManager& manager = GetCanvasManager();
    // Copied before the sort, because the manager's list itself is reordered by `SortCanvases`.
    std::vector<Canvas*> before(manager.GetRootCanvases().begin(), manager.GetRootCanvases().end());
    manager.SortCanvases();
    std::vector<Canvas*> after(manager.GetRootCanvases().begin(), manager.GetRootCanvases().end());
    std::vector<float> distances;
    for (Canvas* root : after)
        if (root->GetRenderMode() == kCanvasCamera)
            distances.push_back(root->GetPlaneDistance());
    EXPECT_EQ(distances, (std::vector<float>{50, 30, 10}));
    // Both copies are ordered by pointer value, so the comparison ignores the position of each
    // root and fails only if one was lost, doubled or replaced.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "every root once";
}

TEST_F(CanvasManagerTest, RenderOrderIsTheRootIndexAndTheRootCountForANestedCanvas)
{
    Canvas& first = Root(kCanvasOverlay);
    Canvas& second = Root(kCanvasOverlay, 1);
    Canvas& nested = MakeCanvas(&ObjectOf(second));
    CanvasManager& manager = GetCanvasManager();
    EXPECT_EQ(manager.GetRenderOrder(&first), 0);
    EXPECT_EQ(manager.GetRenderOrder(&second), 1);
    // The nested canvas is not in the root list, so it gets the list's size, 2, which is one past
    // the last valid root index.
    EXPECT_EQ(manager.GetRenderOrder(&nested), 2);
}

TEST_F(CanvasManagerTest, TheCanvasModuleFillsTheFrameHooksAndThePerCameraHook)
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (auto hook : {hooks.canvasUpdate, hooks.canvasUpdateBatches, hooks.canvasWillRender,
                      hooks.canvasUpdateWorldSpace, hooks.canvasUpdateCameraSpace})
        EXPECT_NE(hook, nullptr);
    EXPECT_NE(hooks.canvasRenderOverlay, nullptr);
    EXPECT_EQ(GetRuntimeHooks().cameraStandaloneRender.GetCount(), 1u);

    // A full per-camera list refuses the hook with the callback list's message.
    CameraCallbackArray& list = GetRuntimeHooks().cameraStandaloneRender;
    // The manager is taken down first so that the next initialization has to register its hook
    // again, this time into a list with no room left.
    CleanupCanvasManager();
    const auto filler = [](Camera&) {};
    // The same function is registered over and over. The list counts each registration, which is
    // what brings the loop to its end.
    while (list.GetCount() < CameraCallbackArray::kMaxCallback)
        list.Register(filler);
    // The capture begins only after the list is full, so the one expected message must come from
    // the initialization that follows.
    LogCapture log;
    InitializeCanvasManager();
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}));
    // The fillers are dropped and the manager is started afresh, which shows that a refused
    // registration does no lasting harm and leaves a working manager for the teardown.
    list.Clear();
    CleanupCanvasManager();
    InitializeCanvasManager();
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(CanvasManagerTest, AnOverlayFrameSetsTheViewportTheDepthTestAndDrawsEveryPassOfEachGroup)
{
    Canvas& canvas = Root(kCanvasOverlay);
    Material& twoPasses = PassMaterial(2);
    Material& other = PassMaterial(1);
    // The second overlaps the first, so it draws after it whatever the materials' IDs.
    Quad(canvas, twoPasses);
    Quad(canvas, other);
    GetCanvasManager().WillRenderCanvases();
    // A different value is set beforehand, so the 8 read back below must have been written by the
    // overlay frame itself.
    SetGUIZTestMode(4);
    GetPlayerLoopHooks().canvasRenderOverlay(0);

    EXPECT_EQ(m_Device.GetViewport().x, 0);
    EXPECT_EQ(m_Device.GetViewport().width, 640);
    EXPECT_EQ(m_Device.GetViewport().height, 480);
    const ShaderPropertySheet& globals = GetSharedPassContext().properties;
    EXPECT_EQ(globals.GetFloatAt(globals.FindFloatProperty(FastPropertyName("orvex_GUIZTestMode").index)), 8.0f);
    // The first two entries are the two passes of the first quad and the last is the only pass of
    // the second. Drawing in the opposite order would give "pass 0", "pass 0", "pass 1".
    EXPECT_EQ(Applied(), (std::vector<std::string>{"pass 0", "pass 1", "pass 0"})) << "group order, every pass";
    ASSERT_EQ(Draws(), 3);
    for (const DrawRecordingDevice::Draw& draw : m_Device.draws)
    {
        EXPECT_EQ(draw.stride, kCanvasVertexStride);
        EXPECT_EQ(draw.range.indexCount, 3u);
    }
    // The shared properties are sent once for each pass drawn, so two passes and one pass make
    // three calls.
    EXPECT_EQ(std::count(m_Device.calls.begin(), m_Device.calls.end(), "SetShaderPropertiesShared"), 3);
}

TEST_F(CanvasManagerTest, AnOverlayOfAnotherDisplayDrawsOnlyWithThatDisplay)
{
    Canvas& canvas = Root(kCanvasOverlay);
    canvas.SetTargetDisplay(1);
    Quad(canvas, PassMaterial(1));
    GetCanvasManager().WillRenderCanvases();
    // The recorded draws are not cleared between the two calls, so the single draw counted at the
    // end comes wholly from display 1.
    GetCanvasManager().RenderOverlays(0);
    EXPECT_EQ(Draws(), 0);
    GetCanvasManager().RenderOverlays(1);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(CanvasManagerTest, ADisabledCamerasCanvasIsQueuedOnlyWhenTheCameraRendersOnItsOwn)
{
    Camera& camera = MakeCamera(false);
    Canvas& canvas = Root(kCanvasWorld);
    canvas.SetCameraReference(PPtr<Camera>(&camera));
    canvas.SetRenderMode(kCanvasCamera);
    Quad(canvas, PassMaterial(1));
    GetCanvasManager().WillRenderCanvases();
    // The canvas has to stay in camera mode although its camera is disabled. Otherwise the empty
    // queue below would say nothing about how disabled cameras are treated.
    ASSERT_EQ(canvas.GetRenderMode(), kCanvasCamera);
    // The frame hook passes over the disabled camera, while the direct call for that camera queues
    // the canvas's one batch group.
    GetPlayerLoopHooks().canvasUpdateCameraSpace();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u);
    GetCanvasManager().EmitCanvasesForCamera(camera);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u);
}

TEST_F(CanvasManagerTest, AWorldCanvasRendererCarriesItsSortingValueAndSortIndex)
{
    Camera& camera = MakeCamera();
    Canvas& canvas = Root(kCanvasWorld, 5);
    Material& material = PassMaterial(1);
    Quad(canvas, material);
    // Each quad has a material of its own, so they form two groups and two renderers are queued
    // instead of one.
    CanvasRenderer& other = Quad(canvas, PassMaterial(1));
    ObjectOf(other).GetTransform().SetLocalPosition(Vector3f(300, 0, 0));
    GetCanvasManager().WillRenderCanvases();
    GetCanvasManager().EmitCanvasesForCamera(camera);
    const IntermediateRenderers& queued = camera.GetIntermediateRenderers();
    ASSERT_EQ(queued.GetCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        // The cast is valid because only the canvas manager has queued anything on this camera.
        auto* renderer = static_cast<CanvasBatchIntermediateRenderer*>(queued.GetNodes()[i].renderer);
        // Each half is a signed order shifted by 32768 to make it unsigned. Order 5 gives 32773 in
        // the low half, while -1 would give 32767 and still compare below 0. The upper half is the
        // same shift applied to 0.
        EXPECT_EQ(renderer->m_GlobalLayeringData, (32768u << 16) | (5u + 32768u));
        EXPECT_EQ(renderer->GetBatchSortingValue(), int16_t(i + 1)) << "the sort index counts the groups";
        EXPECT_EQ(renderer->GetEntries().size(), 1u);
    }
    const ShaderPropertySheet& globals = GetSharedPassContext().properties;
    EXPECT_EQ(globals.GetFloatAt(globals.FindFloatProperty(FastPropertyName("orvex_GUIZTestMode").index)), 4.0f);
}
} // namespace
