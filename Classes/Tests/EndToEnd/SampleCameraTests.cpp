// The real player on the sample bundle and the 640 x 480 sample device: level0's
// "Main Camera", as the engine's readers loaded it, looked at once its first frames ran.
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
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
};

TEST(SampleCamera, LevelZerosCameraSeesTheSixHundredFortyByFourHundredEightyDisplay)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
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
            if (cameras.empty())
                return;
            const Camera& camera = *static_cast<Camera*>(cameras[0]);
            seen.name = camera.GetGameObject().GetName();
            seen.pixels = camera.GetScreenViewportRectInt();
            seen.aspect = camera.GetAspect();
            seen.projection = camera.GetProjectionMatrix();
            seen.ray = camera.ScreenPointToRay(Vector2f(320, 240));
            seen.clearFlags = camera.GetClearFlags();
            seen.background = camera.GetBackgroundColor();
            seen.added = camera.IsAddedToManager();
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n5 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen.screenWidth, 640);
    EXPECT_EQ(seen.screenHeight, 480);
    ASSERT_EQ(seen.cameras, 1);
    EXPECT_EQ(seen.name, "Main Camera");
    EXPECT_TRUE(seen.added) << "enabled on an active GameObject";
    EXPECT_EQ(seen.pixels, (RectInt{0, 0, 640, 480}));
    EXPECT_FLOAT_EQ(seen.aspect, 4.0f / 3.0f);
    Matrix4x4f expected;
    expected.SetPerspective(60, 4.0f / 3.0f, 0.3f, 100);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(seen.projection[i], expected[i], 1e-5f) << i;
    EXPECT_NEAR(seen.ray.origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.origin.z, -4.7f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(seen.ray.direction.z, 1.0f, 1e-5f);
    EXPECT_EQ(seen.clearFlags, 2u);
    EXPECT_NEAR(seen.background.r, 0.19f, 1e-6f);
    EXPECT_NEAR(seen.background.b, 0.47f, 1e-6f);
}
} // namespace
