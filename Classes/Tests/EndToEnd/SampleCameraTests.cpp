// The real player on the sample bundle and the 640 x 480 sample device: level0's
// "Main Camera", as the engine's readers loaded it, looked at once its first frames ran.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Runs the player once and judges level0's camera from values copied out while it was alive. A
// memory-warning observer fills a Seen in the middle of the run, then swaps two player services
// for counting wrappers that watch the frames still to come. The assertions wait until the player
// has returned and the observer is gone, so they read only Seen and the static counters, apart
// from one look at the render manager, which must be null by then. A field left at its default
// means the observer did not get that far.
struct Seen
{
    int cameras = 0;
    std::string name;
    int screenWidth = 0, screenHeight = 0;
    RectInt pixels;
    float aspect = 0;
    Matrix4x4f projection;
    Ray ray;
    uint32_t clearFlags = 0;
    ColorRGBAf background;
    bool added = false;
    bool managerListsIt = false, managerRenderedIt = false;
};

// After the probe, every frame's render phase is counted beside its visibility-history
// update, both through the player's own services.
struct RenderPhaseCount
{
    // Static because the services are plain function pointers: the lambdas that replace them
    // cannot capture, so the saved originals and the counters need a fixed home.
    static inline void (*renderCameras)(int) = nullptr;
    static inline void (*updateVisibilityHistory)() = nullptr;
    static inline int frames = 0, renderCalls = 0, otherDisplays = 0;
};

// Call this once per process. A second call would save the counting lambdas as the originals, and
// they would then call themselves without end.
void CountRenderPhases()
{
    PlayerServices& services = GetPlayerServices();
    RenderPhaseCount::renderCameras = services.renderCameras;
    RenderPhaseCount::updateVisibilityHistory = services.updateVisibilityHistory;
    services.renderCameras = [](int display) {
        ++RenderPhaseCount::renderCalls;
        RenderPhaseCount::otherDisplays += display != 0;
        RenderPhaseCount::renderCameras(display);
    };
    services.updateVisibilityHistory = [] {
        // Counting frames in a different service from the render calls gives an independent tally,
        // so a skipped or doubled render phase shows as a difference.
        ++RenderPhaseCount::frames;
        RenderPhaseCount::updateVisibilityHistory();
    };
}

// The sample run also shows the render manager: created by GraphicsSettings' class
// initialisation, holding the camera, reached every frame and destroyed at clean-up.
TEST(SampleCamera, LevelZerosCameraSeesTheSixHundredFortyByFourHundredEightyDisplay)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    // The lambda holds references to locals of this test, so the observer is removed right after
    // the run, before an ASSERT can leave the function.
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            dynamic_array<Object*> cameras;
            Object::FindObjectsOfType(ClassID(Camera), cameras, true);
            seen.cameras = int(cameras.size());
            if (ScreenManager* screen = GetScreenManagerPtr())
            {
                seen.screenWidth = screen->GetWidth();
                seen.screenHeight = screen->GetHeight();
            }
            // Level0 also holds the "Sky Inset" camera (depth 1), drawn after the main one; Level1,
            // loaded additively by then, adds its own (depth -1), drawn before both.
            const Camera* mainCamera = nullptr;
            const Camera* inset = nullptr;
            const Camera* level1 = nullptr;
            for (Object* object : cameras)
            {
                const Camera* c = static_cast<Camera*>(object);
                // Any name other than the two known ones lands in mainCamera, so the name is
                // checked again after the run.
                const std::string name = c->GetGameObject().GetName();
                (name == "Sky Inset" ? inset : name == "Level1 Camera" ? level1 : mainCamera) = c;
            }
            if (!mainCamera || !inset || !level1)
                return;
            const Camera& camera = *mainCamera;
            seen.name = camera.GetGameObject().GetName();
            seen.pixels = camera.GetScreenViewportRectInt();
            seen.aspect = camera.GetAspect();
            seen.projection = camera.GetProjectionMatrix();
            // (320, 240) is the middle of 640 x 480, so the ray should run straight along the view
            // axis.
            seen.ray = camera.ScreenPointToRay(Vector2f(320, 240));
            seen.clearFlags = camera.GetClearFlags();
            seen.background = camera.GetBackgroundColor();
            seen.added = camera.IsAddedToManager();
            if (RenderManager* manager = GetRenderManagerPtr())
            {
                const auto& listed = manager->GetOnscreenCameras();
                // Ascending depth gives the order: Level1's at -1, the main camera, then the inset
                // at 1. The size test comes first so that front() and next() have elements to
                // reach.
                seen.managerListsIt = listed.size() == 3 && listed.front().GetInstanceID() == level1->GetInstanceID() &&
                                      std::next(listed.begin())->GetInstanceID() == camera.GetInstanceID();
                // No frame is being drawn at the warning, so the current camera is still the last
                // one the previous frame reached.
                seen.managerRenderedIt = manager->GetCurrentCamera() == inset;
                CountRenderPhases();
            }
        });
    OrvexAppController controller;
    // The warning at 5 comes before the quit at 7, which leaves frames for the counting wrappers
    // to see.
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "5 memory\n7 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen.screenWidth, 640);
    EXPECT_EQ(seen.screenHeight, 480);
    ASSERT_EQ(seen.cameras, 3);
    EXPECT_EQ(seen.name, "Main Camera");
    EXPECT_TRUE(seen.added) << "enabled on an active GameObject";
    EXPECT_TRUE(seen.managerListsIt) << "the render manager's on-screen camera after Level1's, before the inset";
    EXPECT_TRUE(seen.managerRenderedIt) << "the render phase reached the inset after it";
    // Without this, the equality below would also pass as 0 == 0 if the wrappers never ran.
    EXPECT_GT(RenderPhaseCount::frames, 0);
    EXPECT_EQ(RenderPhaseCount::renderCalls, RenderPhaseCount::frames) << "once a frame";
    EXPECT_EQ(RenderPhaseCount::otherDisplays, 0);
    EXPECT_EQ(GetRenderManagerPtr(), nullptr) << "destroyed at clean-up";
    EXPECT_EQ(seen.pixels, (RectInt{0, 0, 640, 480}));
    EXPECT_FLOAT_EQ(seen.aspect, 4.0f / 3.0f);
    Matrix4x4f expected;
    expected.SetPerspective(60, 4.0f / 3.0f, 0.3f, 100);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(seen.projection[i], expected[i], 1e-5f) << i;
    EXPECT_NEAR(seen.ray.origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.origin.y, 0.0f, 1e-5f);
    // The ray starts on the near plane, not at the camera: -5 + 0.3 = -4.7.
    EXPECT_NEAR(seen.ray.origin.z, -4.7f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.z, 1.0f, 1e-5f);
    EXPECT_EQ(seen.clearFlags, 2u);
    EXPECT_NEAR(seen.background.r, 0.19f, 1e-6f);
    EXPECT_NEAR(seen.background.b, 0.47f, 1e-6f);
}

} // namespace
