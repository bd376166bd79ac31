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
#include "Classes/Tests/EndToEnd/SunShadowRegion.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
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

Camera* MainCamera()
{
    dynamic_array<Object*> cameras;
    Object::FindObjectsOfType(ClassID(Camera), cameras, true);
    for (Object* object : cameras)
        if (static_cast<Camera*>(object)->GetDepth() == 0)
            return static_cast<Camera*>(object);
    return nullptr;
}

void SwitchMainCameraTo(int path)
{
    if (Camera* camera = MainCamera())
    {
        if (path == 3)
            GetGraphicsCaps().hasDeferredLighting = true;
        camera->SetRenderingPath(path);
        s_PathSeen = camera->CalculateRenderingPath();
        s_Switched = true;
    }
}

/// The red lamp leaves out the lit cube's layer, the blue lamp stands at the camera and reaches
/// over the whole scene, and the sun is a mixed light already baked (bake state 1).
bool s_LightsChanged = false;
void ChangeTheLights()
{
    LightManager* manager = GetLightManagerPtr();
    Camera* camera = MainCamera();
    if (!manager || !camera)
        return;
    manager->GetAllLights().ForEach([&](ListNode<Light>& node) {
        Light& light = *node.GetData();
        const std::string name = light.GetGameObject().GetName();
        if (name == "Red Lamp")
        {
            light.GetWritableLightData().m_CullingMask.m_Bits = ~(1u << light.GetGameObject().GetLayer());
        }
        else if (name == "Blue Lamp")
        {
            light.GetGameObject().GetTransform().SetPosition(camera->GetPosition());
            light.GetWritableLightData().m_Range = 12.0f;
            light.SetIntensity(1.0f);
        }
        else if (name == "Sun")
        {
            SharedLightData& data = light.GetWritableLightData();
            data.m_Lightmapping = kLightmappingMixed;
            data.m_ActuallyLightmapped = true;
        }
        light.Precalc();
    });
    s_LightsChanged = true;
}

void ExpectLike(const DumpedFrame& forward, const DumpedFrame& deferred)
{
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
} // namespace

TEST(SampleDeferredShading, TheLitCubeOnDeferredShadingLooksAsDrawnForward)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr,
        [&](const HostNotification&) { SwitchMainCameraTo(3); });
    // What the player's --dump-frames does before the run.
    std::string error;
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "5 memory\n", 7);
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
    ExpectLike(forward, deferred);
    // The sun's shadow of the lit cube falls on the wall as in the forward frame.
    const sunshadow::Region region;
    ASSERT_NO_FATAL_FAILURE(region.ExpectShadow(forward, "the forward frame"));
    region.ExpectShadow(deferred, "deferred shading");
}

TEST(SampleLegacyDeferredStencil, LayerExcludingCameraHoldingAndBakedLightsLightAsForward)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    int warnings = 0;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            if (warnings++ == 0)
                ChangeTheLights();
            else
                SwitchMainCameraTo(2);
        });
    std::string error;
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n6 memory\n", 8);
    GetHostNotificationCenter().RemoveObserver(probe);
    SetPresentedFrameDumpFolder("", error);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(s_LightsChanged);
    ASSERT_TRUE(s_Switched);
    EXPECT_EQ(s_PathSeen, 2) << "Mesa's OpenGL ES 3 context reaches the legacy path for real";
    DumpedFrame before, forward, deferred;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00000.png", before));
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00003.png", forward));
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00007.png", deferred));
    // The changes show in the forward frame: no red on the first face, blue on both.
    const uint8_t* was = before.At(kPixels[0].x, kPixels[0].y);
    const uint8_t* now = forward.At(kPixels[0].x, kPixels[0].y);
    EXPECT_GT(int(was[0]) - int(now[0]), 40) << "the red lamp no longer lights the cube's layer";
    EXPECT_GT(int(now[2]) - int(was[2]), 10) << "the blue lamp at the camera reaches the first face";
    ExpectLike(forward, deferred);
}
