#pragma once
// View controllers: each manages one view (not owned), answers the orientations it
// supports and hears when its view appears and disappears and when the interface rotates
// (a size transition with a coordinator that carries the rotation and completion blocks).
#include <functional>
#include <vector>

#include "Platform/Host/HostGeometry.h"

class HostView;

class HostTransitionCoordinator
{
public:
    explicit HostTransitionCoordinator(HostAffineTransform target) : m_Target(target) {}
    /// The rotation from the old interface orientation to the new one.
    HostAffineTransform GetTargetTransform() const { return m_Target; }
    /// completion runs once the rotation has been applied.
    void AnimateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);
    void RunAnimations();
    void RunCompletions();

private:
    HostAffineTransform m_Target;
    std::vector<std::function<void()>> m_Animations;
    std::vector<std::function<void()>> m_Completions;
};

class HostViewController
{
public:
    virtual ~HostViewController() = default;

    HostView* GetView() const { return m_View; }
    void SetView(HostView* view) { m_View = view; }
    /// The orientation its interface is shown in; set by the window.
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    bool GetWantsFullScreenLayout() const { return m_WantsFullScreen; }
    void SetWantsFullScreenLayout(bool on) { m_WantsFullScreen = on; }

    virtual int SupportedInterfaceOrientations() const { return 30; }
    virtual bool ShouldAutorotate() const { return true; }
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int PreferredStatusBarStyle() const { return 0; }

    virtual void ViewWillAppear(bool animated) {}
    virtual void ViewDidAppear(bool animated) {}
    virtual void ViewWillDisappear(bool animated) {}
    virtual void ViewDidDisappear(bool animated) {}
    /// The window is about to take size in a rotation that coordinator describes. The
    /// base runs nothing; the window applies the rotation afterwards. Systems from 8.0.
    virtual void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) {}
    /// The rotation callbacks of systems before 8.0: before the interface turns to
    /// orientation, and after it turned from the old one.
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) {}
    virtual void DidRotateFromInterfaceOrientation(int fromOrientation) {}

    /// Rotates the key window's interface to the device orientation when its root
    /// controller allows it.
    static void AttemptRotationToDeviceOrientation();

    /// Shows controller modally over this one: it hears that it appears, then completion
    /// (may be null) runs. A controller already shown is replaced.
    void PresentViewController(HostViewController* controller, bool animated, std::function<void()> completion);
    /// What this controller shows modally; null when nothing.
    HostViewController* GetPresentedViewController() const { return m_Presented; }
    /// Sent to the controller shown (or to the one showing it): it is taken off and hears
    /// that it disappears, then completion (may be null) runs.
    void DismissViewControllerAnimated(bool animated, std::function<void()> completion);

private:
    HostView* m_View = nullptr;
    HostViewController* m_Presented = nullptr;
    HostViewController* m_Presenting = nullptr;
    int m_InterfaceOrientation = 1; ///< portrait until a window says otherwise
    bool m_WantsFullScreen = false;
};
