/*
 * Checks the iPhone screen state from three sides: the plain request functions, the Orvex entry
 * points that report the surface, and ScreenManagerIPhone. They all read and write one shared
 * IPhoneScreenState, so a request made on one side must show up on the others. The fixture resets
 * that state around each test. The display list test also changes the connected screens, the shell
 * functions and the deferred events, and puts those back itself.
 */
#include <gtest/gtest.h>

#include "Platform/Host/HostScreen.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class IPhoneScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetIPhoneScreenState(); }
    void TearDown() override { ResetIPhoneScreenState(); }
    // Bound once per test, yet read again after resets in the middle of a test, so a reset must
    // clear this same record and not replace it.
    IPhoneScreenState& s = GetIPhoneScreenState();
};

TEST_F(IPhoneScreenTest, RequestsFollowTheOrientation)
{
    // Orientation 3 is landscape, so the 640 x 960 request is stored with its sides swapped, as
    // 960 x 640.
    SetIPhoneRequestedOrientation(3);
    RequestIPhoneResolution(640, 960);
    EXPECT_EQ(s.requestedWidth, 960);
    EXPECT_EQ(s.requestedHeight, 640);
    int w = 0, h = 0;
    OrvexGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 640);

    SetIPhoneRequestedOrientation(1);
    EXPECT_EQ(s.requestedWidth, 640) << "swapped back for portrait";
    // A 0 x 0 request withdraws the earlier one, so the rendering size falls back to the reported
    // 750 x 1334.
    RequestIPhoneResolution(0, 0);
    EXPECT_EQ(OrvexSetScreenSizeAndOrientation(750, 1334, 1), 1);
    OrvexGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 750) << "no request: the surface size";
    EXPECT_EQ(h, 1334);
}

TEST_F(IPhoneScreenTest, ReportedOrientationIsCorrectedBySize)
{
    struct Case
    {
        unsigned w, h;
        // Orientations 1 and 2 fit a tall surface, 3 and 4 a wide one. A misfit is replaced: at
        // 1136 x 640, 1 settles as 3 and 2 as 4; at 640 x 1136, 3 settles as 2 and 4 as 1. The
        // last two cases already fit and stay.
        int given, settled;
    } cases[] = {{1136, 640, 1, 3}, {1136, 640, 2, 4}, {640, 1136, 3, 2}, {640, 1136, 4, 1}, {640, 1136, 1, 1}, {1136, 640, 4, 4}};
    for (const Case& c : cases)
    {
        ResetIPhoneScreenState();
        EXPECT_EQ(OrvexSetScreenSizeAndOrientation(c.w, c.h, c.given), c.settled) << c.w << "x" << c.h << " " << c.given;
        EXPECT_EQ(s.currentOrientation, c.settled);
        EXPECT_EQ(OrvexRequestedScreenOrientation(), c.settled) << "without autorotation the request follows";
    }

    ResetIPhoneScreenState();
    RequestIPhoneResolution(100, 50);
    // With orientation 0 the system size is recorded, but the 100 x 50 request is not swapped and
    // no rendering size is worked out.
    EXPECT_EQ(OrvexSetScreenSizeAndOrientation(320, 480, 0), 0);
    EXPECT_EQ(s.systemWidth, 320);
    EXPECT_EQ(s.currentOrientation, 0);
    EXPECT_EQ(s.requestedWidth, 100) << "orientation 0 changes nothing else";
    EXPECT_EQ(s.renderingWidth, 0);
}

TEST_F(IPhoneScreenTest, AutorotationKeepsTheRequest)
{
    SetIPhoneRequestedOrientation(kAutoRotationOrientation);
    EXPECT_TRUE(OrvexIsAutorotationRequested());
    OrvexSetScreenSizeAndOrientation(1136, 640, 3);
    OrvexSetScreenSizeAndOrientation(640, 1136, 1);
    EXPECT_EQ(s.requestedOrientation, kAutoRotationOrientation);
    EXPECT_EQ(OrvexRequestedScreenOrientation(), 1) << "the current orientation stands in";

    // Bit n - 1 stands for orientation n: 0b0101 has bits 0 and 2 set, which admits 1 and 3.
    s.allowedOrientationMask = 0b0101;
    EXPECT_TRUE(OrvexIsOrientationAllowed(1));
    EXPECT_FALSE(OrvexIsOrientationAllowed(2));
    EXPECT_TRUE(OrvexIsOrientationAllowed(3));
    EXPECT_FALSE(OrvexIsOrientationAllowed(5));
}
TEST_F(IPhoneScreenTest, ScreenManagerAnswersFromTheSharedState)
{
    ScreenManagerIPhone screen;
    screen.SetRequestedOrientation(4);
    screen.RequestResolution(640, 960, 1, 60);
    EXPECT_EQ(s.requestedWidth, 960) << "stored for landscape";
    EXPECT_TRUE(screen.SetResolutionImmediate(1, 1, 1, 60)) << "the shell applies it at its next check";
    OrvexSetScreenSizeAndOrientation(1136, 640, 4);
    EXPECT_EQ(screen.GetWidth(), 960);
    EXPECT_EQ(screen.GetHeight(), 640);
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);

    ConsoleCapture console;
    screen.SetScreenOrientation(1);
    EXPECT_TRUE(console.Contains("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation"));
    EXPECT_EQ(screen.GetScreenOrientation(), 4) << "refused";

    // The idle timer is not left to the fixture: its setting is saved here and put back at the
    // end.
    const bool idle = IsIdleTimerEnabled();
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    SetIdleTimerEnabled(idle);
}

TEST_F(IPhoneScreenTest, DisplayListHoldsTheAvailableScreens)
{
    HostScreen external({1920, 1080}, 1.0);
    HostScreen::Connect(&external);
    // Cleared first, so that a set flag can only come from the update below.
    GetDeferredPlatformEvents() = DeferredPlatformEvents();
    OrvexUpdateDisplayList();
    EXPECT_TRUE(GetDeferredPlatformEvents().displaysChanged) << "the managed event fires at the next frame";
    ASSERT_EQ(GetLastDisplayList().size(), 2u);
    EXPECT_EQ(GetLastDisplayList()[1], &external);

    OrvexShellFunctions shell;
    shell.isDisplayAvailable = [](const void* screen) { return screen == HostScreen::GetMainScreen(); };
    OrvexRegisterShellFunctions(shell);
    OrvexUpdateDisplayList();
    EXPECT_EQ(GetLastDisplayList().size(), 1u) << "unavailable screens are left out";
    OrvexRegisterShellFunctions(OrvexShellFunctions());
    // The screen is a local object, so it has to leave the host's list before the test returns.
    HostScreen::Disconnect(&external);
    GetDeferredPlatformEvents() = DeferredPlatformEvents();
}
} // namespace
