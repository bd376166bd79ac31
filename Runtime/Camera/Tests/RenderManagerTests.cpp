/*
 * Runs real cameras through the render manager and records, from the cull and before-render hooks,
 * which ones were culled and rendered and in what order. Cameras enter the manager when they are
 * enabled, and the tests then call its render passes and compare the recorded instance IDs with
 * its camera lists. A test can also set a callback that changes cameras or the scene in the middle
 * of a pass, to show which changes wait and until when. The records are static, so the fixture
 * clears them before each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// A camera's depth and target display as a loaded file sets them.
struct StoredPlacement
{
    float m_Depth = 0.0f;
    int32_t m_TargetDisplay = 0;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Depth, "m_Depth");
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    }
};

// The hooks are static functions with no fixture to reach, so they leave their results here.
struct Recorded
{
    static inline std::vector<int> culled, rendered;
    // Runs inside the before-render hook, after the camera has been recorded. Empty means that
    // nothing extra happens.
    static inline std::function<void(Camera&)> duringRender;
};

class RenderManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateRenderManager();
        Recorded::culled.clear();
        Recorded::rendered.clear();
        Recorded::duringRender = nullptr;
        GetRuntimeHooks().rendererSceneCulled.Register(&RecordCull);
        GetRuntimeHooks().cameraBeforeRender.Register(&RecordRender);
    }
    // The cull's hook runs while the render manager has the camera current.
    static void RecordCull(CullingOutput*, RendererCullData*)
    {
        Recorded::culled.push_back(GetRenderManager().GetCurrentCameraInstanceID());
    }
    // A failed ASSERT returns from this function, so the comparison after it does not dereference
    // a null camera.
    static void RecordRender(Camera& c)
    {
        ASSERT_NE(GetCurrentRenderCamera(), nullptr) << "the draw functions see the camera";
        EXPECT_EQ(GetCurrentRenderCamera()->GetScreenViewportRectInt(), c.GetScreenViewportRectInt());
        Recorded::rendered.push_back(c.GetInstanceID());
        if (Recorded::duringRender)
            Recorded::duringRender(c);
    }
    // The hooks go first, so nothing is recorded during teardown. The manager goes last, so
    // GetRenderManager() still works while the base fixture tears down.
    void TearDown() override
    {
        GetRuntimeHooks().rendererSceneCulled.Unregister(&RecordCull);
        GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordRender);
        CameraTest::TearDown();
        DestroyRenderManager();
    }

    // Depth and display are read from stored data before the object is activated, so the manager
    // sorts the camera by its final values when it is enabled. With active false the camera stays
    // out of the manager until the test activates its object.
    Camera& MakePlaced(float depth, bool active = true, int display = 0)
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, 0), false);
        StoredPlacement stored;
        stored.m_Depth = depth;
        stored.m_TargetDisplay = display;
        EXPECT_TRUE(SafeReadFrom(stored, "Camera", camera));
        camera.AwakeAfterLoad(0);
        if (active)
            camera.GetGameObject().Activate();
        return camera;
    }
    ScopedJobSystem m_Jobs{1}; ///< the cameras are culled for real
    std::vector<int> Onscreen() const
    {
        std::vector<int> ids;
        for (const PPtr<Camera>& entry : GetRenderManager().GetOnscreenCameras())
            ids.push_back(entry.GetInstanceID());
        return ids;
    }
};
} // namespace

TEST_F(RenderManagerTest, CamerasRenderByDepthThenEnableOrder)
{
    // Both have depth 1, so the order in which they are enabled decides between them. The camera
    // enabled last has depth -1 and still renders first.
    Camera& first = MakePlaced(1);
    Camera& second = MakePlaced(1);
    Camera& early = MakePlaced(-1);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(GetCurrentRenderCamera(), nullptr) << "none once the pass is over";
    const std::vector<int> expected{early.GetInstanceID(), first.GetInstanceID(), second.GetInstanceID()};
    EXPECT_EQ(Recorded::culled, expected);
    EXPECT_EQ(Recorded::rendered, expected);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &second) << "the last rendered stays current";

    // The list goes from early, first, second to early, second, first: the old entry is dropped
    // and the new one lands behind second, which has the same depth. The repeated call gives the
    // same order again.
    GetRenderManager().AddCamera(first);
    GetRenderManager().AddCamera(first);
    EXPECT_EQ(Onscreen(), (std::vector<int>{early.GetInstanceID(), second.GetInstanceID(), first.GetInstanceID()}))
        << "adding again leaves one entry, re-sorted after its equals";
}

TEST_F(RenderManagerTest, ChangesDuringRenderingWaitForThePassToEnd)
{
    Camera& a = MakePlaced(0);
    Camera& b = MakePlaced(1);
    Camera& late = MakePlaced(-5, false);
    // Both changes come while a is rendering. b is still waiting for its turn, and its disabled
    // state alone must make the pass skip it. late would sort in front at depth -5, but it is not
    // rendered in this pass, because its entry is added when the pass ends.
    Recorded::duringRender = [&](Camera& c) {
        if (&c != &a)
            return;
        b.SetEnabled(false);
        late.GetGameObject().Activate();
        EXPECT_TRUE(GetRenderManager().IsInsideRendering());
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(Recorded::rendered, std::vector<int>{a.GetInstanceID()}) << "b disabled: neither culled nor rendered";
    EXPECT_EQ(Recorded::culled, std::vector<int>{a.GetInstanceID()});
    EXPECT_EQ(Onscreen(), (std::vector<int>{late.GetInstanceID(), a.GetInstanceID()}))
        << "b's entry went and late came in depth order when the pass ended";
}

TEST_F(RenderManagerTest, DisplaysOffscreenCamerasAndTheCurrentCamera)
{
    Camera& main = MakePlaced(0);
    Camera& other = MakePlaced(0, true, 1);
    (void)other; // a second display is refused at enable on a one-display device
    Camera& offscreen = MakePlaced(0);
    RenderTexture& texture = AddTexture(-31, 8, 8, false);
    // The camera was enabled as an on-screen one. Giving it a target texture moves it to the
    // off-screen list, so RenderCameras(0) no longer draws it.
    offscreen.SetTargetTexture(&texture);
    ASSERT_EQ(GetRenderManager().GetOffscreenCameras().size(), 1u);

    GetRenderManager().RenderCameras(1);
    EXPECT_TRUE(Recorded::rendered.empty()) << "display 1 renders no cameras here";
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(Recorded::rendered, std::vector<int>{offscreen.GetInstanceID()});
    GetRenderManager().RenderCameras(0);
    // The off-screen camera is already in the record, so only the newest entry is compared.
    EXPECT_EQ(Recorded::rendered.back(), main.GetInstanceID());

    // main was the last camera rendered and so the current one. The off-screen camera is still
    // registered, but it is not taken as a replacement.
    GetRenderManager().RemoveCamera(main);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr) << "no on-screen camera left to fall back on";
}

TEST_F(RenderManagerTest, RemovalsDeferredByACameraApplyBeforeTheNextCamera)
{
    // Takes up a node in the scene without drawing: it has no material slots and an empty Render.
    class Quiet : public BaseRenderer
    {
    public:
        Quiet() : BaseRenderer(1) {}
        void Render(int, const ChannelAssigns&) override {}
        uint32_t RendererLayer() const override { return 0; }
        int32_t MaterialSlotCount() const override { return 0; }
        PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
        void RefreshCachedTransform() override {}
    } renderer;
    RendererScene& scene = GetRendererScene();
    // Counted before the renderer is added, so the count returns to this value once the removal
    // has been applied.
    const size_t before = scene.GetNodeCount();
    const SceneHandle handle = scene.AddRendererWithBounds(renderer);
    MakePlaced(0);
    Camera& second = MakePlaced(1);
    Recorded::duringRender = [&](Camera& c) {
        if (&c == &second)
            EXPECT_EQ(scene.GetNodeCount(), before) << "applied after the first camera";
        else
        {
            // A removal requested under the lock is deferred. The second camera's callback then
            // finds the count back at its starting value, so the removal was applied between the
            // two cameras and did not wait for the whole pass.
            scene.SetRemovalLock(true);
            scene.RemoveRenderer(handle);
            scene.SetRemovalLock(false);
        }
    };
    GetRenderManager().RenderCameras(0);
    // Two entries prove that the callback also ran for the second camera, where the node count is
    // checked.
    EXPECT_EQ(Recorded::rendered.size(), 2u);
}

TEST_F(RenderManagerTest, ThePlayerReachesTheManagerThroughItsServicesAndHooks)
{
    // The player calls through this table of function pointers, which is filled while the render
    // manager exists.
    PlayerServices& services = GetPlayerServices();
    ASSERT_NE(services.renderCameras, nullptr);
    ASSERT_NE(services.renderOffscreenCameras, nullptr);
    ASSERT_NE(services.clearRenderManagerIntermediateRenderers, nullptr);
    ASSERT_NE(services.flushRenderJobs, nullptr);
    ASSERT_NE(services.updateVisibilityHistory, nullptr);
    ASSERT_NE(services.clearSceneIntermediateRenderers, nullptr);
    Camera& camera = MakePlaced(0);
    services.renderCameras(0);
    EXPECT_EQ(Recorded::rendered, std::vector<int>{camera.GetInstanceID()});
    EXPECT_EQ(GetGfxDeviceCallbackLists().lists[2].GetCount(), 1u) << "the intermediate-renderer hook";

    // Destroying the manager must take back both the service pointer and the device callback, or
    // they would lead to an object that is gone.
    DestroyRenderManager();
    EXPECT_EQ(services.renderCameras, nullptr);
    EXPECT_EQ(GetGfxDeviceCallbackLists().lists[2].GetCount(), 0u);
    // TearDown expects a manager to destroy, so the test puts one back.
    CreateRenderManager();
}
