#include <gtest/gtest.h>

#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

namespace
{
class IPhoneScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetIPhoneScreenState(); }
    void TearDown() override { ResetIPhoneScreenState(); }
    IPhoneScreenState& s = GetIPhoneScreenState();
};

TEST_F(IPhoneScreenTest, RequestsFollowTheOrientation)
{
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

    s.allowedOrientationMask = 0b0101;
    EXPECT_TRUE(OrvexIsOrientationAllowed(1));
    EXPECT_FALSE(OrvexIsOrientationAllowed(2));
    EXPECT_TRUE(OrvexIsOrientationAllowed(3));
    EXPECT_FALSE(OrvexIsOrientationAllowed(5));
}
} // namespace
