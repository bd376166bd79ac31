/*
 * Tests how views, a window and the device orientation act on one another. A recording controller
 * logs the lifecycle callbacks it gets, and the tests compare that log, together with sizes and
 * angles, after each step. The window tests share one 320 by 568 screen, while the key window, the
 * device orientation and the notification center are reached through global calls, so what one
 * test leaves there can reach the next. Views, controllers and windows are locals linked by
 * address, so their lifetimes matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostWindow.h"

namespace
{
class RecordingController : public HostViewController
{
public:
    // 30 has bits 1 to 4 set, so by default the controller accepts every orientation the tests ask
    // of it.
    explicit RecordingController(int mask = 30) : m_Mask(mask) {}
    int SupportedInterfaceOrientations() const override { return m_Mask; }
    void ViewWillAppear(bool) override { log.push_back("willAppear"); }
    void ViewDidAppear(bool) override { log.push_back("didAppear"); }
    void ViewWillDisappear(bool) override { log.push_back("willDisappear"); }
    void ViewDidDisappear(bool) override { log.push_back("didDisappear"); }
    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* c) override
    {
        transitionSize = size;
        const HostAffineTransform t = c->GetTargetTransform();
        // atan2(b, a) gives the rotation in radians; it is turned into degrees and rounded so that
        // whole numbers can be compared. With a = 0 and b = 1 the result is 90.
        transitionDegrees = int(std::lround(std::atan2(t.b, t.a) * 57.29577951308232));
        // The callback captures this, so the controller must outlive the transition.
        c->AnimateAlongsideTransition(nullptr, [this] { log.push_back("completed"); });
    }

    std::vector<std::string> log;
    HostSize transitionSize;
    int transitionDegrees = 0;

private:
    int m_Mask;
};

HostScreen g_Phone({320, 568}, 2.0);

TEST(HostView, TreeLayoutAndCoordinates)
{
    HostView root(MakeHostRect(0, 0, 320, 568));
    HostView child(MakeHostRect(10, 20, 100, 50));
    HostView flexible(MakeHostRect(0, 0, 320, 568));
    flexible.SetAutoresizingMask(kHostAutoresizingFlexibleWidth | kHostAutoresizingFlexibleHeight);
    root.AddSubview(&child);
    root.AddSubview(&flexible);
    // The point lies in both subviews, as child covers x 10 to 110 and y 20 to 70, so only the
    // stacking order decides.
    EXPECT_EQ(root.HitTest({15, 25}), &flexible) << "the topmost subview wins";
    root.BringSubviewToFront(&child);
    EXPECT_EQ(root.HitTest({15, 25}), &child);
    flexible.SetHidden(true);
    EXPECT_EQ(root.HitTest({200, 300}), &root) << "hidden views are not hit";
    EXPECT_EQ(root.HitTest({-1, 0}), nullptr);

    const HostPoint inChild = child.ConvertPointFromView({15, 25}, &root);
    EXPECT_EQ(inChild, (HostPoint{5, 5}));

    root.SetFrame(MakeHostRect(0, 0, 568, 320));
    EXPECT_EQ(flexible.GetBounds().size, (HostSize{568, 320})) << "flexible subviews follow";
    EXPECT_EQ(child.GetBounds().size, (HostSize{100, 50}));

    root.AddSubview(&root);
    child.AddSubview(&root);
    EXPECT_EQ(root.GetSuperview(), nullptr) << "no cycles";
    {
        HostView temporary;
        child.AddSubview(&temporary);
    }
    EXPECT_TRUE(child.GetSubviews().empty()) << "a destroyed view leaves the tree";
}

TEST(HostWindow, RootControllersAppearAndRotate)
{
    HostWindow window(g_Phone.GetBounds(), &g_Phone);
    window.MakeKeyAndVisible();
    EXPECT_EQ(HostWindow::GetKeyWindow(), &window);

    HostView viewA, viewB;
    RecordingController a, landscapeOnly(HostOrientationMask(3) | HostOrientationMask(4));
    a.SetView(&viewA);
    landscapeOnly.SetView(&viewB);
    window.SetRootViewController(&a);
    EXPECT_EQ(a.log, (std::vector<std::string>{"willAppear", "didAppear"}));
    EXPECT_EQ(viewA.GetFrame(), g_Phone.GetBounds());
    EXPECT_EQ(a.GetInterfaceOrientation(), 1);

    ASSERT_TRUE(window.RotateToOrientation(3));
    EXPECT_EQ(a.transitionDegrees, 90) << "portrait to landscape left is +90 degrees";
    EXPECT_EQ(a.transitionSize, (HostSize{568, 320}));
    EXPECT_EQ(viewA.GetBounds().size, (HostSize{568, 320}));
    EXPECT_EQ(a.log.back(), "completed");
    ASSERT_TRUE(window.RotateToOrientation(4));
    // atan2 may give a half turn as 180 or -180, so only its size is checked.
    EXPECT_EQ(std::abs(a.transitionDegrees), 180);

    // The window stands at 4, which the new controller supports, so no rotation is needed.
    window.SetRootViewController(&landscapeOnly);
    EXPECT_EQ(a.log.back(), "didDisappear");
    EXPECT_EQ(viewA.GetSuperview(), nullptr);
    EXPECT_EQ(landscapeOnly.GetInterfaceOrientation(), 4) << "keeps a supported orientation";
    EXPECT_FALSE(window.RotateToOrientation(1)) << "portrait is not supported";
    EXPECT_EQ(window.GetInterfaceOrientation(), 4);
}

TEST(HostDevice, OrientationChangesNotifyAndRotateTheKeyWindow)
{
    HostWindow window(g_Phone.GetBounds(), &g_Phone);
    window.MakeKeyAndVisible();
    HostView view;
    RecordingController c;
    c.SetView(&view);
    window.SetRootViewController(&c);

    int posts = 0;
    const HostObserverID id =
        GetHostNotificationCenter().AddObserver(kHostDeviceOrientationDidChangeNotification, nullptr, [&](const HostNotification&) { ++posts; });
    // The key window turns even while no notifications are generated; the two effects are
    // separate.
    HostDevice::SetOrientation(3);
    EXPECT_EQ(posts, 0) << "no notifications until they are generated";
    EXPECT_EQ(window.GetInterfaceOrientation(), 3);
    HostDevice::BeginGeneratingOrientationNotifications();
    HostDevice::SetOrientation(1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(window.GetInterfaceOrientation(), 1);
    HostDevice::EndGeneratingOrientationNotifications();
    // The observer refers to the local counter, so it must go before the test returns.
    GetHostNotificationCenter().RemoveObserver(id);
}
} // namespace
