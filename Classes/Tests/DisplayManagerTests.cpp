// The display manager over the host's screens, with the null device holding the surface
// records (no GL): screens connecting and disconnecting, an external display that gets its
// view and surface only when the engine asks its size, the surface rebuild's parameter rules
// and a rendering-resolution request applied after the present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/OrvexView.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostScreen.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

namespace
{
// The handler installed in SetUp captures nothing and so needs a place outside the fixture to
// write to. SetUp empties it, which keeps one test's messages out of the next.
std::vector<std::string> g_Assertions;

// Gives every test a fresh manager whose main display already has a view but no surface yet; a
// test that needs one calls RecreateSurface first.
class DisplayManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GfxDevice* device = NewGfxDevice<GfxDeviceNull>();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // Initialize on a living manager reports an assertion and keeps the old one, so whatever
        // is left from before has to go first.
        DisplayManager::Destroy();
        g_Assertions.clear();
        SetHostAssertionHandler([](const char* message, const char*, int) { g_Assertions.push_back(message); });
        GetSurfaceSupportFlags() = {};
        DisplayManager::Initialize();
        main = DisplayManager::Instance()->MainDisplay();
        ASSERT_NE(main, nullptr);
        // The main display takes its view this way only; CreateView on it is refused, as the
        // misuse test shows.
        main->CreateWithWindow(nullptr, &view);
    }
    void TearDown() override
    {
        // The displays go while the device that holds their surface records still exists.
        DisplayManager::Destroy();
        SetHostAssertionHandler(nullptr);
        GetSurfaceSupportFlags() = {};
        DestroyRealGfxDevice();
    }
    // Counts the displays the enumeration hands out. One without a surface is passed over, so the
    // count tells how many are ready to be drawn to.
    int Visited()
    {
        int visits = 0;
        DisplayManager::Instance()->EnumerateDisplays([&](DisplayConnection&) { ++visits; });
        return visits;
    }
    // Only the sample count and size vary between tests. A width and height of -1 stand for the
    // screen's own size.
    static RenderingSurfaceParams Params(int samples, int width, int height)
    {
        return RenderingSurfaceParams{samples, width, height, 0, 0, 0};
    }

    OrvexRenderingView view{MakeHostRect(0, 0, 320, 240)};
    DisplayConnection* main = nullptr;
};

TEST_F(DisplayManagerTest, AnExternalScreenGetsItsSurfaceWhenTheEngineAsksItsSize)
{
    DisplayManager* dm = DisplayManager::Instance();
    EXPECT_EQ(Visited(), 0) << "no surface yet";
    main->RecreateSurface(Params(0, -1, -1));
    EXPECT_EQ(Visited(), 1) << "only the main display";

    HostScreen external({100, 50}, 2.0);
    HostScreen::Connect(&external);
    EXPECT_EQ(OrvexGetDisplayCount(), 2);
    EXPECT_TRUE(OrvexIsDisplayAvailable(&external));
    DisplayConnection* connection = dm->Display(&external);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetView(), nullptr);
    EXPECT_EQ(connection->Surface(), nullptr);
    EXPECT_EQ(Visited(), 1) << "skipped by frame start, end and present";

    int width = 0, height = 0;
    // Asking the size is what builds the view and surface. The 100 by 50 screen at scale 2.0
    // answers 200 by 100, and the enumeration goes from one display to two.
    OrvexGetDisplayRenderingSize(&external, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_NE(connection->GetView(), nullptr);
    EXPECT_EQ(Visited(), 2);

    HostScreen::Disconnect(&external);
    EXPECT_EQ(OrvexGetDisplayCount(), 1);
    EXPECT_FALSE(OrvexIsDisplayAvailable(&external));
    // -7 could not come from a real size, so finding it again proves that the call left the
    // variable alone.
    width = height = -7;
    OrvexGetDisplayRenderingSize(&external, &width, &height);
    EXPECT_EQ(width, -7) << "nothing written for a screen without a connection";
    EXPECT_EQ(Visited(), 1);
}

TEST_F(DisplayManagerTest, MisuseIsReportedAndChangesNothing)
{
    DisplayManager* dm = DisplayManager::Instance();
    // A second Initialize must report and keep the existing instance; replacing it would leave the
    // fixture's main pointer dangling.
    DisplayManager::Initialize();
    EXPECT_EQ(DisplayManager::Instance(), dm);
    main->CreateView(true);
    EXPECT_EQ(main->GetView(), &view);
    // The whole list is compared, so a further message or a different order fails too.
    EXPECT_EQ(g_Assertions,
              (std::vector<std::string>{"[DisplayManager Initialize] called after creating handler",
                                        "DisplayConnection for mainScreen should be created with createWithWindow:andView:"}));
}

TEST_F(DisplayManagerTest, TheSampleCountIsStoredAsZeroWithoutMultisampling)
{
    // SetUp cleared the support flags, so the request for 4 samples is stored as 0. With all flags
    // set the same request keeps its 4.
    main->RecreateSurface(Params(4, -1, -1));
    EXPECT_EQ(main->Surface()->sampleCount, 0);
    GetSurfaceSupportFlags() = {1, 1, 1};
    main->RecreateSurface(Params(4, -1, -1));
    EXPECT_EQ(main->Surface()->sampleCount, 4);
    // With only the first flag clear the answer depends on the surface's API level: 4 samples
    // above 2, otherwise 0.
    GetSurfaceSupportFlags() = {0, 1, 1};
    main->RecreateSurface(Params(4, -1, -1));
    EXPECT_EQ(main->Surface()->sampleCount, main->Surface()->api > 2 ? 4 : 0)
        << "at OpenGL ES 2 the storage call needs the extension form as well";
}

TEST_F(DisplayManagerTest, AResolutionRequestTakesEffectAfterThePresent)
{
    main->RecreateSurface(Params(0, -1, -1));
    // Taken once and read after every present below, so the test also relies on a rebuild updating
    // the surface object in place.
    const OrvexDisplaySurfaceBase* s = main->Surface();
    // The scale is read from the host rather than assumed; at a scale of 2, for example, the 320
    // by 240 view would give 640 by 480.
    const uint32_t screenWidth = uint32_t(320 * OrvexScreenScale(HostScreen::GetMainScreen()));
    const uint32_t screenHeight = uint32_t(240 * OrvexScreenScale(HostScreen::GetMainScreen()));
    EXPECT_EQ(s->systemWidth, screenWidth) << "the layer's bounds at the screen's scale";
    EXPECT_EQ(s->renderWidth, screenWidth);

    main->RequestRenderingResolution({160, 120});
    EXPECT_EQ(s->renderWidth, screenWidth) << "nothing changes before the present";
    main->Present();
    EXPECT_EQ(s->renderWidth, 160u);
    EXPECT_EQ(s->renderHeight, 120u);
    ASSERT_NE(s->engineColorBuffer, nullptr);
    EXPECT_EQ(s->engineColorBuffer->width, 160) << "the engine's buffer follows";
    EXPECT_EQ(main->RequestedRenderingSize(), (HostSize{160, 120}));
    EXPECT_FALSE(main->NeedRecreateSurface());

    // Both sizes mean a return to the screen's size. Each round first goes back to 160 by 120;
    // without that the second size would pass merely because the first had already restored the
    // screen size.
    for (HostSize size : {HostSize{-1, -1}, HostSize{0, 0}})
    {
        main->RequestRenderingResolution({160, 120});
        main->Present();
        main->RequestRenderingResolution(size);
        main->Present();
        EXPECT_EQ(s->renderWidth, screenWidth) << size.width << ": the screen size again";
        EXPECT_EQ(s->renderHeight, screenHeight);
    }
}
} // namespace
