#pragma once
// The shell's view controllers: one autorotating controller and one per fixed orientation,
// all on a base that follows rotations into the application controller and posts the
// view-controller notifications other shell parts listen to.
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostViewController.h"

inline constexpr const char* kOrvexViewDidDisappear = "kOrvexViewDidDisappear";
inline constexpr const char* kOrvexViewWillDisappear = "kOrvexViewWillDisappear";
inline constexpr const char* kOrvexViewDidAppear = "kOrvexViewDidAppear";
inline constexpr const char* kOrvexViewWillAppear = "kOrvexViewWillAppear";
inline constexpr const char* kOrvexInterfaceWillChangeOrientation = "kOrvexInterfaceWillChangeOrientation";
inline constexpr const char* kOrvexInterfaceDidChangeOrientation = "kOrvexInterfaceDidChangeOrientation";

class OrvexViewControllerBase : public HostViewController
{
public:
    bool ShouldAutorotate() const override { return true; }
    /// Info value "UIStatusBarHidden", YES when absent; read once.
    bool PrefersStatusBarHidden() const override;
    /// 1 (light) for the black status-bar styles, else 0; read once.
    int PreferredStatusBarStyle() const override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    /// Follows a rotation into the application controller when the target is supported;
    /// an unsupported target is ignored entirely.
    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) override;
    /// Systems before 8.0: the rotation reaches the application controller, the keyboard
    /// and the listeners of the interface notifications.
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
};

class OrvexDefaultViewController : public OrvexViewControllerBase
{
public:
    /// The orientations the player allows for automatic rotation.
    int SupportedInterfaceOrientations() const override;
};

/// A controller for one fixed orientation; appearing makes it the application's orientation.
class OrvexFixedOrientationViewController : public OrvexViewControllerBase
{
public:
    explicit OrvexFixedOrientationViewController(int orientation) : m_Orientation(orientation) {}
    int SupportedInterfaceOrientations() const override { return 1 << m_Orientation; }
    void ViewWillAppear(bool animated) override;
    int GetFixedOrientation() const { return m_Orientation; }

private:
    int m_Orientation;
};

struct OrvexPortraitOnlyViewController : OrvexFixedOrientationViewController
{
    OrvexPortraitOnlyViewController() : OrvexFixedOrientationViewController(1) {}
};
struct OrvexPortraitUpsideDownOnlyViewController : OrvexFixedOrientationViewController
{
    OrvexPortraitUpsideDownOnlyViewController() : OrvexFixedOrientationViewController(2) {}
};
struct OrvexLandscapeRightOnlyViewController : OrvexFixedOrientationViewController
{
    OrvexLandscapeRightOnlyViewController() : OrvexFixedOrientationViewController(3) {}
};
struct OrvexLandscapeLeftOnlyViewController : OrvexFixedOrientationViewController
{
    OrvexLandscapeLeftOnlyViewController() : OrvexFixedOrientationViewController(4) {}
};

/// A view-controller listener answers any of the six notifications.
class OrvexViewControllerListener
{
public:
    virtual ~OrvexViewControllerListener() = default;
    virtual bool RespondsTo(const char* notificationName) const = 0;
    virtual void OnNotification(const HostNotification& notification) = 0;
};

void AddViewControllerListener(OrvexViewControllerListener* listener);
void RemoveViewControllerListener(OrvexViewControllerListener* listener);

extern "C" void OrvexAttemptRotationToDeviceOrientation();
