// What screenshots and displays do to cameras: a super-sized capture renders every on-screen
// camera factor² times with its projection shifted by a fraction of a pixel, interleaves the
// tiles and leaves the camera as it was; a camera on another display takes that display's
// rendering size; a display going away resets the cameras that render into its buffers and
// no others.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

#include "Platform/Host/HostScreen.h"
#include "Runtime/Camera/DisplayQueries.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
/// Tile k of a capture is filled with red 40 k.
class TileDevice : public RecordingGfxDevice
{
public:
    // The counter rises with each call, so the four tiles of a factor 2 capture read 0, 40, 80 and
    // 120 and a pixel in the file tells which tile it came from. The product fits a byte up to
    // tile 6.
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        for (int i = 0; i < width * height; ++i)
        {
            rgba32[i * 4 + 0] = uint8_t(40 * tiles);
            rgba32[i * 4 + 1] = 0;
            rgba32[i * 4 + 2] = 0;
            rgba32[i * 4 + 3] = 255;
        }
        ++tiles;
        return true;
    }
    // Keeps the value really set, so a test can tell whether a capture put the state back.
    void SetSRGBWrite(bool enable) override { srgb = enable; }
    bool GetSRGBWrite() override { return srgb; }
    int tiles = 0;
    bool srgb = true;
};

// Static because the hook calls a plain function that gets only the camera; SetUp clears it so
// that one test does not count another's matrices.
struct Rendered
{
    static inline std::vector<Matrix4x4f> projections;
};

class ScreenshotCameraTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&tiles);
        CreateRenderManager();
        CreateFileSystem();
        InstallIPhoneScreenManager();
        ASSERT_TRUE(CreateScreenManager());
        // A 4 by 4 target makes a factor 2 capture 8 by 8, and half a pixel is 0.25 in clip space,
        // where the width spans 2 units.
        SetIPhoneRenderingSize(4, 4);
        Rendered::projections.clear();
        GetRuntimeHooks().cameraBeforeRender.Register(&RecordProjection);
        // mkdtemp writes the generated name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/orvex-camera-shot-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        // Has to come before the deletions: a file written after unlink would be left behind and
        // make rmdir fail on a folder that is not empty. The orthographic test relies on this
        // wait, having none of its own.
        WaitForScreenshotWriter();
        unlink((folder + "/shot.png").c_str());
        rmdir(folder.c_str());
        // The hook table outlives the fixture, so a callback left registered would go on recording
        // cameras in later tests.
        GetRuntimeHooks().cameraBeforeRender.Unregister(&RecordProjection);
        ReleaseScreenManager();
        ResetIPhoneScreenState();
        CameraTest::TearDown();
        // Destroyed after the base TearDown, so the render manager still exists while the base
        // fixture cleans up.
        DestroyRenderManager();
    }
    // Copies the matrix at the moment of rendering, as the capture restores the camera's
    // projection afterwards.
    static void RecordProjection(Camera& c) { Rendered::projections.push_back(c.GetProjectionMatrix()); }
    ScopedJobSystem jobs{1};
    TileDevice tiles;
    std::string folder;
};

TEST_F(ScreenshotCameraTest, SuperSizedTilesShiftTheProjectionAndInterleave)
{
    Camera& camera = MakeCamera();
    const Matrix4x4f before = camera.GetProjectionMatrix();
    const Rectf viewport = camera.GetNormalizedViewportRect();
    RequestScreenshot(folder + "/shot.png", 2);
    CaptureScreenshotNow();
    // The file is finished by the writer, so reading it back before this wait could find it
    // missing or incomplete.
    WaitForScreenshotWriter();

    ASSERT_EQ(Rendered::projections.size(), 4u);
    // Tile (i, j) of 2 shifts by (j / 2 - 0.5, i / 2 - 0.5) / (4 pixels / 2) in the third column.
    const float shifts[4][2] = {{-0.25f, -0.25f}, {0.0f, -0.25f}, {-0.25f, 0.0f}, {0.0f, 0.0f}};
    // k is i * 2 + j. For k = 1, i is 0 and j is 1, so x shifts by (1 / 2 - 0.5) / 2 = 0 and y by
    // (0 - 0.5) / 2 = -0.25. The scale term must stay as it was, since a tile shows the same view
    // and only its sample points move.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(Rendered::projections[size_t(k)].Get(0, 2), before.Get(0, 2) + shifts[k][0]) << k;
        EXPECT_FLOAT_EQ(Rendered::projections[size_t(k)].Get(1, 2), before.Get(1, 2) + shifts[k][1]) << k;
        EXPECT_FLOAT_EQ(Rendered::projections[size_t(k)].Get(0, 0), before.Get(0, 0));
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[i], before[i]) << "the projection is the derived one again";
    EXPECT_EQ(camera.GetNormalizedViewportRect().width, viewport.width);
    EXPECT_TRUE(tiles.srgb) << "sRGB writing as it was";

    std::ifstream in(folder + "/shot.png", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(bytes.data(), bytes.size()));
    ASSERT_EQ(decoder.GetWidth(), 8);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(decoder.Decode(pixels.data(), 8 * 4, 1, kTexFormatRGBA32));
    // Each 2 by 2 block takes one pixel from each tile. Pixel x 3, y 2 has an odd x and an even y,
    // so it comes from tile 1 and reads 40.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(pixels[size_t(y * 8 + x) * 4], uint8_t(40 * ((y % 2) * 2 + x % 2))) << x << "," << y;
}

// Here the shift belongs in the fourth column, because w is 1 and a third-column term would vary
// with depth. The sign is opposite to the perspective case, where the third column is multiplied
// by z and then divided by w = -z: -0.25 there and +0.25 here move the image the same way.
TEST_F(ScreenshotCameraTest, AnOrthographicCameraShiftsItsTranslation)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    const Matrix4x4f before = camera.GetProjectionMatrix();
    RequestScreenshot(folder + "/shot.png", 2);
    CaptureScreenshotNow();
    ASSERT_EQ(Rendered::projections.size(), 4u);
    EXPECT_FLOAT_EQ(Rendered::projections[0].Get(0, 3), before.Get(0, 3) + 0.25f);
    EXPECT_FLOAT_EQ(Rendered::projections[0].Get(1, 3), before.Get(1, 3) + 0.25f);
    EXPECT_FLOAT_EQ(Rendered::projections[3].Get(0, 3), before.Get(0, 3));
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().Get(0, 3), before.Get(0, 3));
}

TEST_F(ScreenshotCameraTest, ACameraOnAnotherDisplayTakesThatDisplaysRenderingSize)
{
    // Its own 100 by 50 differs from the 300 by 150 the shell reports below, so the expected size
    // can only come from the shell.
    HostScreen external({100, 50}, 1.0);
    HostScreen::Connect(&external);
    // The service table is process-wide and is changed in place through a reference, so a copy is
    // kept to put back at the end; the shell functions are saved likewise.
    const PlayerServices savedServices = GetPlayerServices();
    GetPlayerServices().getDisplayCount = [] { return 2; };
    // As the platform fills it when the player starts.
    GetPlayerServices().getDisplayRenderingSize = &GetDisplayRenderRecordSize;
    const OrvexShellFunctions savedShell = GetOrvexShellFunctions();
    OrvexShellFunctions shell = savedShell;
    // Static so that the lambda can write to it without a capture.
    static const void* s_Asked = nullptr;
    shell.getDisplayRenderingSize = [](const void* screen, int* w, int* h) {
        s_Asked = screen;
        *w = 300;
        *h = 150;
    };
    OrvexRegisterShellFunctions(shell);
    int width = 0, height = 0;
    EXPECT_TRUE(GetDisplayRenderingSize(1, width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(s_Asked, &external) << "the shell is asked for that screen";
    EXPECT_TRUE(GetDisplayRenderingSize(0, width, height));
    EXPECT_EQ(width, 4) << "display 0 is the screen manager's";
    // With a display count of 2 the valid indices are 0 and 1.
    EXPECT_FALSE(GetDisplayRenderingSize(2, width, height));
    OrvexRegisterShellFunctions(savedShell);
    GetPlayerServices() = savedServices;
    // The screen is a local object, so it must leave the connected list before it goes out of
    // scope.
    HostScreen::Disconnect(&external);
}

// The cameras differ only in the surface they were given, so the reset has to be decided by
// comparing surface pointers.
TEST_F(ScreenshotCameraTest, ADisplayGoingAwayResetsOnlyTheCamerasRenderingIntoIt)
{
    Camera& into = MakeCamera();
    Camera& other = MakeCamera();
    RenderSurfaceBase displayColor{}, otherColor{};
    RenderSurfaceBase* a = &displayColor;
    RenderSurfaceBase* b = &otherColor;
    into.SetTargetSurfaces(nullptr, 1, &a, nullptr, nullptr);
    other.SetTargetSurfaces(nullptr, 1, &b, nullptr, nullptr);
    OrvexDisableRenderBuffers(&displayColor, nullptr);
    EXPECT_NE(into.GetTargetColorSurface(0), &displayColor) << "back to the back buffer";
    EXPECT_EQ(into.GetTargetColorSurface(0), tiles.GetBackBufferColorSurface());
    EXPECT_EQ(other.GetTargetColorSurface(0), &otherColor);
}
} // namespace
