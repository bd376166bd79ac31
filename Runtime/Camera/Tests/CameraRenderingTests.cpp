// A camera culled and rendered on the recording device: the order of hooks, messages,
// device calls and command-buffer events, the built-in values, the clear, the refused
// re-entries, the depth textures, the standalone render and the path and HDR decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Camera/Tests/RenderTextureAccess.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stand-ins for command buffers: one per camera event, the event index being the position.
RenderingCommandBuffer s_EventBuffers[Camera::kCameraEventCount];
// Static because the command-buffer hooks and the message callback are lambdas without captures,
// which cannot reach the fixture's device. SetUp points it at the device of the running test and
// TearDown clears it.
RecordingGfxDevice* s_Device = nullptr;
// The name of the active render texture at the moment each event ran, indexed by event. SetUp
// empties the names, so a name left by an earlier test cannot satisfy a later one.
std::string s_NameAtEvent[Camera::kCameraEventCount];

// Adds to the camera fixture what a whole render needs: capabilities, a render manager, quality
// settings and hooks that write into the device log. Hooks, messages and device calls share that
// one log, which is what lets the tests compare their order.
class CameraRenderingTest : public CameraTest
{
protected:
    static void SetUpTestSuite()
    {
        CameraTest::SetUpTestSuite();
        // The class registry outlives a test suite, so the class is registered once per process,
        // and the derivation table is rebuilt after the addition.
        if (!Object::GetClassRTTI(ClassID(QualitySettings)))
        {
            RegisterClass_QualitySettings();
            Object::BuildDerivationTable();
        }
        StartRenderTexturesForTest();
    }
    static void TearDownTestSuite() { StopRenderTexturesForTest(); }

    void SetUp() override
    {
        CameraTest::SetUp();
        // The capabilities are global to the process and a test may change them further, so the
        // copy taken here is put back in TearDown.
        m_Caps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.hasDepthTextures = true;
        caps.npotRenderTextureSupport = 2;
        caps.maxRenderTextureSize = 4096;
        for (uint16_t& mask : caps.supportsRenderTextureFormat)
            mask = 2;
        // Must exist before a test makes a camera: an active camera registers with the manager on
        // activation.
        CreateRenderManager();
        s_Device = &device;
        for (std::string& name : s_NameAtEvent)
            name.clear();
        RenderingCommandBufferHooks& buffers = GetRenderingCommandBufferHooks();
        buffers.execute = [](RenderingCommandBuffer& buffer, ShaderPassContext*) {
            // The distance from the start of the array is the event index: the buffer at
            // s_EventBuffers + 12 is logged as "Event(12)". This holds only for buffers that are
            // elements of that array.
            const int event = int(&buffer - s_EventBuffers);
            s_NameAtEvent[event] = ActiveRenderTextureName();
            s_Device->Record("Event", std::to_string(event));
        };
        // Does nothing because the buffers are elements of a static array and must not be deleted.
        buffers.releaseAndDelete = [](RenderingCommandBuffer&) {};
        GetRuntimeHooks().cameraBeforeRender.Register(&RecordHook23);
        TestRendererComponent::s_OnCameraMessage = [](TestRendererComponent&, const char* message) {
            // The message is logged before the test's callback runs, so whatever the callback
            // triggers appears after it in the log.
            s_Device->Record(message);
            if (s_DuringMessage)
                s_DuringMessage(message);
        };
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->Reset();
        // Starts without anti-aliasing, because the HDR decision on the forward path depends on
        // it; the test of that decision raises it itself.
        m_Quality->GetCurrentMutable().antiAliasing = 0;
        SetManagerByIndex(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        // The manager slot is emptied before the object is destroyed, so it does not keep a
        // dangling pointer.
        SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
        DestroyObjectImmediate(m_Quality);
        // A test's callback may capture its locals by reference, and those are gone once the test
        // body has returned. It is dropped before the teardown of the cameras could send another
        // message.
        s_DuringMessage = nullptr;
        TestRendererComponent::s_OnCameraMessage = nullptr;
        GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordHook23);
        // Runs while the base fixture's device and service hooks are still installed; the base
        // TearDown removes both.
        GetRenderTexturePool().Cleanup();
        // Destroys the cameras. Their event lists point at s_EventBuffers, so the buffer hooks are
        // reset only afterwards, and the render manager they registered with also outlives them.
        CameraTest::TearDown();
        GetRenderingCommandBufferHooks() = RenderingCommandBufferHooks();
        DestroyRenderManager();
        GetGraphicsCaps() = m_Caps;
        s_Device = nullptr;
    }
    static void RecordHook23(Camera&) { s_Device->Record("Hook23"); }

    /// The sample scene's camera: at (0, 0, -5), 60 degrees, near 0.3, far 100, solid colour,
    /// 640 x 480, with a listener for its messages and every event watched.
    Camera& MakeSceneCamera()
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, -5));
        camera.SetFov(60);
        camera.SetNear(0.3f);
        camera.SetFar(100);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.19f, 0.30f, 0.47f, 1));
        TargetSize(camera, 640, 480);
        // Follows TargetSize so that the aspect is derived from the new surface: 640 / 480, about
        // 1.333.
        camera.ResetAspect();
        // The camera's messages go to the components of its own GameObject, so without this
        // listener no "OnPreCull", "OnPreRender" or "OnPostRender" would reach the log.
        auto* listener = static_cast<TestRendererComponent*>(
            Object::Produce(TestRendererComponent::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        camera.GetGameObject().AddComponentInternal(listener);
        // With a buffer at each event, an event that runs always leaves an entry, and a number
        // absent from the log means that the event did not run.
        for (int event = 0; event < Camera::kCameraEventCount; ++event)
            camera.GetEventCommandBuffers().GetBuffers(event).push_back(
                &s_EventBuffers[event]);
        return camera;
    }
    /// The log then holds the render only.
    void CullAndRender(Camera& camera, uint32_t flags = kRenderFlagSetTarget)
    {
        CullResults results;
        camera.CullForRenderManager(results);
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // expectations.
        ASSERT_TRUE(results.isValid);
        device.log.clear();
        camera.Render(results, GetSharedPassContext(), nullptr, flags);
    }
    // The log reduced to the calls whose order matters here. Other device calls, frame begin and
    // end among them, are left out and are checked through Count instead.
    std::vector<std::string> Sequence() const
    {
        return device.LogOf({"Hook23", "OnPreCull", "OnPreRender", "OnPostRender", "SetProjectionMatrix",
                             "SetViewMatrix", "Clear", "SetScissorRect", "DisableScissor", "Event"});
    }
    Vector4f Builtin(int index) const { return device.GetBuiltinParamValues().GetVectorParam(index); }

    // A std::function, so that a test can install a lambda with captures; the component's own
    // callback is a plain function pointer and could not hold one.
    static inline std::function<void(const char*)> s_DuringMessage;
    ScopedJobSystem m_Jobs{1};
    GraphicsCaps m_Caps;
    QualitySettings* m_Quality = nullptr;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Compares exactly, without a tolerance: it is meant for matrices that should arrive on the device
// unchanged, not for recomputed ones.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

// The tolerance is 1e-5 up to a magnitude of 1 and grows with the expected value beyond it: for
// 333.33 it is about 0.0033. A fixed 1e-5 would be finer than float precision at that size.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::fmax(1.0f, std::fabs(expected[i]))) << what << " " << i;
}
} // namespace

TEST_F(CameraRenderingTest, OneFrameRunsHookMessagesMatricesAndEventsInOrderWithTheBuiltinValues)
{
    Camera& camera = MakeSceneCamera();
    CullAndRender(camera);
    const std::vector<std::string> sequence = Sequence();
    // Stops the test here if the log is too short, since the next lines index entries 0 to 3.
    ASSERT_GE(sequence.size(), 4u);
    EXPECT_EQ(sequence[0], "Hook23()");
    EXPECT_EQ(sequence[1], "OnPreRender()");
    // Finding the prefix at position 0 means "starts with". The matrix arguments are not compared
    // as text; SameMatrix checks the values further down.
    EXPECT_EQ(sequence[2].rfind("SetProjectionMatrix(", 0), 0u) << sequence[2];
    EXPECT_EQ(sequence[3].rfind("SetViewMatrix(", 0), 0u) << sequence[3];
    // The loops set their own matrices and scissor between the events.
    const std::vector<std::string> rest = device.LogOf({"SetScissorRect", "Clear", "Event", "OnPostRender"});
    // The clear comes before event 10, and "OnPostRender" falls between events 17 and 18. Numbers
    // missing from the list, such as 0, 14 and 15, are expected not to run in this frame although
    // buffers are attached to them.
    const std::vector<std::string> expected = {
        "SetScissorRect(0,0,640,480)", "Clear(7,0.19,0.3,0.47,1,1,0)", "Event(10)", "Event(11)", "Event(12)", "Event(13)", "Event(16)", "Event(17)",
        "OnPostRender()", "Event(18)", "Event(19)", "Event(20)"};
    EXPECT_EQ(rest, expected);
    EXPECT_TRUE(SameMatrix(device.projection, camera.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(device.view, camera.GetWorldToCameraMatrix()));
    EXPECT_EQ(device.viewport, (RectInt{0, 0, 640, 480}));

    // The ratio of far to near, 333.33. The depth parameters are then about (-332.33, 333.33,
    // -3.3233, 3.3333), the last two being the first two divided by the far distance.
    const float k = 100.0f / 0.3f;
    ExpectVector(Builtin(kShaderVecZBufferParams), Vector4f(1 - k, k, (1 - k) / 100, k / 100), "_ZBufferParams");
    // The last component is 1 / far, here 1 / 100.
    ExpectVector(Builtin(kShaderVecProjectionParams), Vector4f(1, 0.3f, 100, 0.01f), "_ProjectionParams");
    // The last two components are 1 plus the size of a pixel: 1.0015625 for 640 and about
    // 1.0020833 for 480.
    ExpectVector(Builtin(kShaderVecScreenParams), Vector4f(640, 480, 1 + 1 / 640.0f, 1 + 1 / 480.0f),
                 "_ScreenParams");
    ExpectVector(Builtin(kShaderVecWorldSpaceCameraPos), Vector4f(0, 0, -5, 0), "_WorldSpaceCameraPos");
    // The orthographic half-width and half-height are filled in for a perspective camera too: size
    // 5 gives 5 x 1.333 = 6.667 by 5, and the last component stays 0.
    ExpectVector(Builtin(kShaderVecOrthoParams), Vector4f(5 * camera.GetAspect(), 5, 0, 0), "orvex_OrthoParams");
    EXPECT_FALSE(camera.IsCurrentlyRendering());
    EXPECT_EQ(camera.GetActiveTarget(), nullptr) << "left at the target texture, here the back buffer";
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
}

TEST_F(CameraRenderingTest, ClearMasksFollowTheClearFlagsUnderTheRenderRectangleScissor)
{
    Camera& camera = MakeSceneCamera();
    // The first argument of Clear is a bit mask: 1 is colour, 6 is depth with stencil, 7 is both.
    // A colour-only clear keeps just bit 1, so solid colour goes from 7 to 1, while depth-only
    // goes from 6 to 0 and nothing is left to clear.
    struct Case
    {
        uint32_t clearFlags;
        bool colorOnly;
        const char* clear; ///< null: nothing is cleared
    } cases[] = {
        {Camera::kSkybox, false, "Clear(7,0.19,0.3,0.47,1,1,0)"},
        {Camera::kSolidColor, false, "Clear(7,0.19,0.3,0.47,1,1,0)"},
        {Camera::kDepthOnly, false, "Clear(6,0.19,0.3,0.47,1,1,0)"},
        {Camera::kDontClear, false, nullptr},
        {Camera::kDepthOnly, true, nullptr},
        {Camera::kSolidColor, true, "Clear(1,0.19,0.3,0.47,1,1,0)"},
    };
    for (const Case& c : cases)
    {
        device.log.clear();
        camera.SetClearFlags(c.clearFlags);
        camera.ClearTarget(c.colorOnly);
        // A clear is bracketed by setting and disabling the scissor. With nothing to clear, the
        // scissor must not be touched either, hence the empty list.
        const std::vector<std::string> expected =
            c.clear ? std::vector<std::string>{"SetScissorRect(0,0,640,480)", c.clear, "DisableScissor()"}
                    : std::vector<std::string>{};
        EXPECT_EQ(Sequence(), expected) << c.clearFlags << " " << c.colorOnly;
    }
    device.log.clear();
    camera.SetClearFlags(Camera::kDepthOnly);
    // The background colour is passed along whatever the mask says: the call shows red, yet mask 6
    // has no colour bit.
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    camera.ClearTarget(false);
    EXPECT_EQ(device.LogOf({"Clear"}), std::vector<std::string>{"Clear(6,1,0,0,1,1,0)"}) << "depth and stencil only";
}

TEST_F(CameraRenderingTest, ReentrantCullAndRenderAreRefusedAndTheOuterRenderCompletes)
{
    Camera& camera = MakeSceneCamera();
    LogCapture log;
    int innerRenders = 0;
    CullResults inner;
    // Runs inside the outer cull and the outer render. A refused cull must not send "OnPreCull"
    // itself, or this callback would call itself without end.
    s_DuringMessage = [&](const char* message) {
        if (std::string(message) == "OnPreCull")
        {
            CullResults nested;
            camera.CullForRenderManager(nested);
            EXPECT_FALSE(nested.isValid);
        }
        // The counter is touched only for "OnPreRender" and lets a single inner attempt through,
        // so a render that was wrongly accepted could not nest again.
        if (std::string(message) == "OnPreRender" && innerRenders++ == 0)
        {
            CullResults again;
            // This cull is allowed, since the outer cull has finished by now. It sends
            // "OnPreCull", which makes the branch above try one more nested cull: the second
            // recursion message. The render that follows is the one refused.
            camera.Cull(nullptr, "", again);
            camera.Render(again, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
        }
    };
    CullAndRender(camera);
    int recursive = 0, rendering = 0;
    for (const std::string& m : log.Get())
    {
        // A comparison adds 0 or 1, so these are counts of matching messages.
        recursive += m.find("Recursive culling with the same camera is not possible.") != std::string::npos;
        rendering += m.find("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.") != std::string::npos;
    }
    EXPECT_EQ(recursive, 2) << "the outer cull's and the one inside the outer render's pre-render";
    EXPECT_EQ(rendering, 1);
    EXPECT_EQ(device.Count("Hook23"), 1) << "the refused render ran nothing";
    EXPECT_EQ(Sequence().back(), "Event(20)") << "the outer render completed";
}

TEST_F(CameraRenderingTest, AZeroWidthViewportIsNeitherCulledNorRenderedAndSendsNothing)
{
    Camera& camera = MakeSceneCamera();
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    CullResults results;
    camera.CullForRenderManager(results);
    EXPECT_FALSE(results.isValid);
    // Marks the results valid by hand, so that the render is turned away by its own look at the
    // viewport and not by the results of the refused cull.
    results.isValid = true;
    camera.Render(results, GetSharedPassContext(), nullptr, kRenderFlagSetTarget);
    // The log has not been cleared since the camera was made, so the empty sequence covers the
    // cull as well as the render.
    EXPECT_TRUE(Sequence().empty());
    EXPECT_EQ(device.Count("BeginFrame"), 0);
}

TEST_F(CameraRenderingTest, ADisabledCameraRenderedStandaloneStillRunsEvent20AndTheStateComesBack)
{
    Camera& camera = MakeSceneCamera();
    camera.SetEnabled(false);
    // A viewport and a projection that the camera would not set itself, so finding them on the
    // device afterwards shows that they were restored.
    device.SetViewport(RectInt{1, 2, 3, 4});
    device.SetProjectionMatrix(Identity());
    // Drops the entries made by the two setters above, which would otherwise open the sequence.
    device.log.clear();
    camera.StandaloneRender(kRenderFlagSetTarget, nullptr, "");
    const std::vector<std::string> sequence = Sequence();
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(sequence.front(), "OnPreCull()") << "culled although disabled";
    EXPECT_EQ(sequence.back().rfind("SetViewMatrix(", 0), 0u) << "the saved matrices come back last";
    EXPECT_NE(std::find(sequence.begin(), sequence.end(), "Event(20)"), sequence.end());
    EXPECT_EQ(device.viewport, (RectInt{1, 2, 3, 4}));
    EXPECT_TRUE(SameMatrix(device.projection, Identity()));
    // No frame is open when the standalone render starts, so it has to begin one itself.
    EXPECT_EQ(device.Count("BeginFrame"), 1);
    EXPECT_EQ(device.Count("EndFrame"), 1) << "the frame it began is ended";
}

TEST_F(CameraRenderingTest, DepthTextureIsTakenClearedBoundAndReturnedAroundEvents0And1)
{
    Camera& camera = MakeSceneCamera();
    camera.SetDepthTextureMode(3);
    CullAndRender(camera);
    const std::vector<std::string> sequence = Sequence();
    // Skips "Hook23" and "OnPreRender" and takes the six entries of the depth pass. Entries 1 and
    // 2 are not compared.
    const std::vector<std::string> depth(sequence.begin() + 2, sequence.begin() + 8);
    // Colour and depth are cleared to 1 and stencil to 0; the camera's background colour plays no
    // part in this clear.
    EXPECT_EQ(depth[0], "Clear(7,1,1,1,1,1,0)");
    EXPECT_EQ(depth[3], "Event(0)");
    EXPECT_EQ(depth[4], "SetViewMatrix(" + RecordingGfxDevice::Args(camera.GetWorldToCameraMatrix()) + ")")
        << "the depth pass draws under the camera's view";
    EXPECT_EQ(depth[5], "Event(1)");
    // The log does not show which texture was bound, so the name noted by the buffer hook proves
    // that event 0 ran with the depth texture active.
    EXPECT_EQ(s_NameAtEvent[0], "Camera DepthTexture");
    EXPECT_EQ(std::find(sequence.begin(), sequence.end(), "Event(2)"), sequence.end())
        << "no depth-normals texture without a supported \"Hidden/Camera-DepthNormalTexture\"";
    EXPECT_EQ(camera.GetDepthTextureThisFrame(), nullptr) << "back in the pool after the render";
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 0u);
}

TEST_F(CameraRenderingTest, RenderingPathAndHDRDecisions)
{
    Camera& camera = MakeSceneCamera();
    GetGraphicsCaps().hasDeferredShading = true; // the legacy deferred-lighting conditions hold
    struct Case
    {
        int path;
        bool orthographic;
        // Path 2 is kept only with a perspective projection and becomes 1 with an orthographic
        // one; path 3 also becomes 1 under the capabilities set up here. Paths 0 and 1 are
        // returned as they are.
        int expected;
    } cases[] = {{3, false, 1}, {2, true, 1}, {2, false, 2}, {0, false, 0}, {1, false, 1}};
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.CalculateRenderingPath(), c.expected) << c.path << " " << c.orthographic;
    }
    camera.SetOrthographic(false);
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    // A non-zero element (2, 0) is enough for the projection to count as oblique.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    camera.SetRenderingPath(2);
    EXPECT_EQ(camera.CalculateRenderingPath(), 1) << "an oblique projection renders forward";
    // Removes the explicit oblique matrix. While it is set, path 2 resolves to 1, and the check of
    // HDR on the deferred path below would see the forward path.
    camera.ResetProjectionMatrix();

    camera.SetRenderingPath(1);
    camera.SetHDR(true);
    EXPECT_TRUE(camera.DecideHDR());
    // The settings object is made anew for each test, so this value does not reach the next one.
    m_Quality->GetCurrentMutable().antiAliasing = 4;
    EXPECT_FALSE(camera.DecideHDR()) << "no HDR with anti-aliasing on the forward path";
    camera.SetRenderingPath(2);
    EXPECT_TRUE(camera.DecideHDR()) << "the deferred path keeps it";
    // Back to the forward path with anti-aliasing still at 4, to see that a real render follows
    // the same decision as DecideHDR.
    camera.SetRenderingPath(1);
    CullAndRender(camera);
    EXPECT_FALSE(camera.GetHDRActive());
}

TEST_F(CameraRenderingTest, TheRenderManagerCullsAndRendersWithTheTargetSet)
{
    Camera& camera = MakeSceneCamera();
    // The camera is not passed in: it registered with the manager when its GameObject was
    // activated. The log is not cleared between cull and render here, so the sequence opens with
    // "OnPreCull".
    GetRenderManager().RenderCameras(0);
    const std::vector<std::string> sequence = Sequence();
    ASSERT_GE(sequence.size(), 2u);
    EXPECT_EQ(sequence[0], "OnPreCull()");
    EXPECT_EQ(sequence[1], "Hook23()");
    EXPECT_EQ(device.viewport, (RectInt{0, 0, 640, 480})) << "flags 2 set the target and viewport";
    EXPECT_EQ(&camera, GetRenderManager().GetCurrentCamera());
}

TEST_F(CameraRenderingTest, OnlyAnEnabledGUILayerOnTheCameraDrawsTheGUIElements)
{
    // Paired with the cleanup on the last line, because this is the one test here that needs the
    // class initialised.
    InitializeClass_GUILayer();
    Camera& camera = MakeSceneCamera();
    GameObject& gameObject = camera.GetGameObject();
    auto* element = static_cast<TestGUIElement*>(
        Object::Produce(TestGUIElement::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(element);
    // The list is static, so entries from earlier renders are removed first. It is not cleared
    // again between the three renders below: the single ID at the end also shows that the first
    // two added nothing.
    TestGUIElement::Rendered().clear();
    CullAndRender(camera);
    EXPECT_TRUE(TestGUIElement::Rendered().empty()) << "no GUI layer";

    auto* layer = static_cast<GUILayer*>(Object::Produce(ClassID(GUILayer), 0, kMemBaseObject, kCreateObjectDefault));
    // Disabled before it is added, so the GameObject never holds an enabled layer until the third
    // render.
    layer->SetEnabled(false);
    gameObject.AddComponentInternal(layer);
    CullAndRender(camera);
    EXPECT_TRUE(TestGUIElement::Rendered().empty()) << "a disabled GUI layer";

    layer->SetEnabled(true);
    CullAndRender(camera);
    EXPECT_EQ(TestGUIElement::Rendered(), std::vector<int>{element->GetInstanceID()});
    EXPECT_EQ(element->lastCameraRect, Rectf(0, 0, 640, 480));
    CleanupClass_GUILayer();
}
