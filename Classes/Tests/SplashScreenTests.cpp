/*
 * Checks which launch picture a device gets and when the loading indicator exists. The first test
 * fills LaunchImageQuery values and compares the asset and file names computed from them; it goes
 * on changing the same queries, so later checks depend on the earlier settings. The second
 * presents and dismisses the indicator on a host view and watches it through the one shared
 * instance.
 */
#include <gtest/gtest.h>

#include "Classes/UI/SplashScreen.h"

namespace
{
LaunchImageQuery Phone(double w, double h, double scale, bool ios80)
{
    LaunchImageQuery q;
    q.screen = {w, h};
    q.scale = scale;
    q.ios70 = true;
    q.ios80 = ios80;
    // Either side may be 736, so the phone counts as orientation aware in portrait and in
    // landscape; of the phones here only that one gets Portrait or Landscape in its name.
    q.orientationAware = h == 736 || w == 736;
    return q;
}

TEST(LaunchImage, NamesByDeviceScreenScaleAndOrientation)
{
    LaunchImageQuery q = Phone(375, 667, 2, true);
    q.landscapeSupported = false;
    EXPECT_EQ(LaunchImageAssetName(q), "LaunchImage~667h");
    EXPECT_EQ(LaunchImageFileName(q), "LaunchImage-800-667h@2x");
    q.scale = 3;
    EXPECT_EQ(LaunchImageFileName(q), "LaunchImage-800-667h@2x") << "a 667-point screen has no 3x picture";

    EXPECT_EQ(LaunchImageFileName(Phone(320, 568, 2, false)), "LaunchImage-700-568h@2x");
    EXPECT_EQ(LaunchImageAssetName(Phone(320, 568, 2, false)), "LaunchImage~568h");
    EXPECT_EQ(LaunchImageAssetName(Phone(320, 480, 1, false)), "LaunchImage");
    LaunchImageQuery old = Phone(320, 480, 1, false);
    old.ios70 = false;
    EXPECT_EQ(LaunchImageFileName(old), "LaunchImage");

    LaunchImageQuery plus = Phone(414, 736, 3, true);
    EXPECT_EQ(LaunchImageFileName(plus), "LaunchImage-800-Portrait-736h@3x");
    plus.orientation = 3;
    EXPECT_EQ(LaunchImageFileName(plus), "LaunchImage-800-Landscape-736h@3x");

    LaunchImageQuery pad;
    pad.isPad = true;
    pad.screen = {768, 1024};
    pad.scale = 2;
    pad.orientationAware = true;
    pad.orientation = 4;
    EXPECT_EQ(LaunchImageAssetName(pad), "LaunchImage~iPad");
    EXPECT_EQ(LaunchImageFileName(pad), "LaunchImage-700-Landscape@2x~ipad");
    pad.landscapeSupported = false;
    EXPECT_EQ(LaunchImageFileName(pad), "LaunchImage-700-Portrait@2x~ipad") << "an unsupported landscape shows portrait";
}

TEST(ActivityIndicator, ShownOnlyWithAStyle)
{
    HostView parent(MakeHostRect(0, 0, 200, 100));
    PresentLoadingIndicator(&parent, -1);
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr) << "no style in the info file: no indicator";
    PresentLoadingIndicator(&parent, 2);
    ASSERT_NE(ActivityIndicator::Instance(), nullptr);
    EXPECT_TRUE(ActivityIndicator::Instance()->IsAnimating());
    // The indicator sits in the middle of its parent: half of 200 x 100 is (100, 50).
    EXPECT_EQ(ActivityIndicator::Instance()->GetCenter(), (HostPoint{100, 50}));
    EXPECT_EQ(parent.GetSubviews().size(), 1u);
    DismissLoadingIndicator();
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    EXPECT_TRUE(parent.GetSubviews().empty());
}
} // namespace
