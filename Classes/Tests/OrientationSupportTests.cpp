/*
 * Pins down the arithmetic that ties interface orientations 1 to 4 to view rotations. The first
 * test holds OrientationAfterTransform to a hand-written table, and the second uses that same
 * function to judge RotationBetweenOrientations, so when both fail the table is the one to read
 * first. The remaining tests cover bit masks, values outside 1 to 4 and the bounds of a turned
 * view.
 */
#include <gtest/gtest.h>

#include "Classes/OrvexShellFlags.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostView.h"
#include "Platform/Host/HostViewController.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

TEST(OrientationAfterTransform, FollowsTheTransformTable)
{
    const HostAffineTransform plus90 = HostAffineTransform::Rotation(kPi / 2);
    const HostAffineTransform minus90 = HostAffineTransform::Rotation(-kPi / 2);
    const HostAffineTransform half = HostAffineTransform::Rotation(kPi);
    const int expected[4][4] = {
        // from 1, 2, 3, 4
        {1, 2, 3, 4}, // 0 degrees
        {3, 4, 2, 1}, // +90
        {4, 3, 1, 2}, // -90
        {2, 1, 4, 3}, // 180
    };
    // Must stay in the row order of the table, since r indexes both. With r = 1 and from = 3 the
    // +90 row gives expected[1][2], which is 2.
    const HostAffineTransform rotations[] = {HostAffineTransform::Identity(), plus90, minus90, half};
    for (int r = 0; r < 4; ++r)
        for (int from = 1; from <= 4; ++from)
            EXPECT_EQ(OrientationAfterTransform(from, rotations[r]), expected[r][from - 1]) << "rotation " << r << " from " << from;
    EXPECT_EQ(OrientationAfterTransform(1, HostAffineTransform::Rotation(-kPi)), 2) << "-180 is 180";
    EXPECT_EQ(OrientationAfterTransform(7, plus90), 7) << "unknown orientations stay";
    EXPECT_EQ(OrientationAfterTransform(3, HostAffineTransform::Zero()), 3) << "no rotation";
}

TEST(OrientationSupport, RotationsBetweenOrientationsComposeWithTheTable)
{
    // All sixteen pairs are tried, including from == to, where the rotation must leave the
    // orientation as it is.
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(OrientationAfterTransform(from, RotationBetweenOrientations(from, to)), to) << from << "->" << to;
    EXPECT_TRUE(RotationForOrientation(1).IsIdentity());
    EXPECT_TRUE(RotationForOrientation(9).IsIdentity());
    EXPECT_NEAR(RotationForOrientation(3).b, 1.0, 1e-12) << "landscape left turns by +pi/2";
    EXPECT_NEAR(RotationForOrientation(4).b, -1.0, 1e-12);
}

TEST(OrientationSupport, MasksAndClamps)
{
    const int allowed[] = {1, 3, 4};
    // Each orientation sets the bit of its own number: 2 + 8 + 16 = 26 here, and 2 + 4 + 8 + 16 =
    // 30 for all four below.
    EXPECT_EQ(OrientationMaskFor(allowed, 3), 26);
    const int all[] = {1, 2, 3, 4};
    EXPECT_EQ(OrientationMaskFor(all, 4), 30);
    EXPECT_EQ(ToEngineOrientation(4), 4);
    EXPECT_EQ(ToEngineOrientation(5), 1);
    EXPECT_EQ(ToInterfaceOrientation(6), 1);
    HostViewController c;
    // 5 is out of range, so the controller must report 1.
    c.SetInterfaceOrientation(5);
    EXPECT_EQ(InterfaceOrientationOfController(&c), 1);
}

TEST(OrientationSupport, ContentOrientationTurnsTheBounds)
{
    g_OrvexShellFlags.ios80 = true;
    HostViewController portrait;
    portrait.SetInterfaceOrientation(1);
    HostView view(MakeHostRect(0, 0, 320, 568));
    ApplyContentOrientation(&portrait, &view, 3);
    EXPECT_NEAR(view.GetBounds().size.width, 568, 1e-9);
    EXPECT_NEAR(view.GetBounds().size.height, 320, 1e-9);
    ApplyContentOrientation(&portrait, &view, 1);
    EXPECT_NEAR(view.GetBounds().size.width, 320, 1e-9) << "turning back restores the bounds";
    EXPECT_TRUE(view.GetTransform().IsIdentity());
}
} // namespace
