// The real player on the sample bundle with the main camera switched to deferred shading once
// the level is up. The devices of this system never report deferred shading, so the test turns
// the capability on itself (Mesa's OpenGL ES 3 context has the draw buffers and stencil the
// path needs); the frames before the switch are the forward reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"

namespace
{
struct Pixel
{
    int x, y; ///< y up from the bottom row
};
// The lit cube's two face centres (see the lit-picture tests), the orange cube, the corners.
const Pixel kPixels[] = {{127, 240}, {195, 240}, {320, 240}, {2, 2}, {637, 2}, {2, 477}, {637, 477}};
const char* const kWhat[] = {"the sun's face", "the other face", "the orange cube", "a corner", "a corner",
                             "a corner", "a corner"};

bool s_Switched = false;
int s_PathSeen = -1;

void SwitchMainCameraToDeferredShading()
{
    dynamic_array<Object*> cameras;
    Object::FindObjectsOfType(ClassID(Camera), cameras, true);
    for (Object* object : cameras)
    {
        Camera& camera = *static_cast<Camera*>(object);
        if (camera.GetDepth() != 0)
            continue;
        GetGraphicsCaps().hasDeferredLighting = true;
        camera.SetRenderingPath(3);
        s_PathSeen = camera.CalculateRenderingPath();
        s_Switched = true;
    }
}
} // namespace

TEST(SampleDeferredShading, TheLitCubeOnDeferredShadingLooksAsDrawnForward)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr,
        [&](const HostNotification&) { SwitchMainCameraToDeferredShading(); });
    // What the player's --dump-frames does before the run.
    std::string error;
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n", 7);
    GetHostNotificationCenter().RemoveObserver(probe);
    SetPresentedFrameDumpFolder("", error);
    GetGraphicsCaps().hasDeferredLighting = false;

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(s_Switched) << "the main camera was found";
    EXPECT_EQ(s_PathSeen, 3) << "the forced capability makes the path available";
    DumpedFrame forward, deferred;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00002.png", forward));
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00006.png", deferred));
    ASSERT_EQ(deferred.width, forward.width);
    ASSERT_EQ(deferred.height, forward.height);
    for (size_t k = 0; k < sizeof(kPixels) / sizeof(kPixels[0]); ++k)
    {
        const uint8_t* f = forward.At(kPixels[k].x, kPixels[k].y);
        const uint8_t* d = deferred.At(kPixels[k].x, kPixels[k].y);
        const int tolerance = k < 2 ? 4 : 2;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(f[c]) - int(d[c])), tolerance)
                << kWhat[k] << ", channel " << c << ": " << int(d[0]) << " " << int(d[1]) << " " << int(d[2])
                << " against " << int(f[0]) << " " << int(f[1]) << " " << int(f[2]);
    }
}
