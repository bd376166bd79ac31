#pragma once
// A window: the root of a view tree on a screen, with its root view controller and the
// interface orientation. Headless runs have no window on a display; the tree is kept and
// touches are delivered into it by hit testing. The key window receives scripted input.
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostView.h"
#include "Platform/Host/HostViewController.h"

class HostWindow : public HostView
{
public:
    explicit HostWindow(HostRect frame, HostScreen* screen = nullptr);
    ~HostWindow() override;

    HostWindow* GetWindow() override { return this; }
    HostScreen* GetScreen() const { return m_Screen; }

    HostViewController* GetRootViewController() const { return m_RootController; }
    /// Makes controller the root: the old root's view disappears, the new root takes the
    /// interface orientation (the device's when it supports it, else its first supported
    /// one), its view is placed in the window at the window's bounds and appears.
    void SetRootViewController(HostViewController* controller);

    void MakeKeyAndVisible();
    bool IsKeyWindow() const;
    static HostWindow* GetKeyWindow();

    /// The interface orientation of the window's content (1..4).
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    /// Rotates the interface to orientation when the root controller autorotates and
    /// supports it: the controller hears the size transition first, then the window and the
    /// root view take the new size and the coordinator's completions run. Returns whether it
    /// rotated.
    bool RotateToOrientation(int orientation);

    /// The view that receives the keyboard's input; null when none.
    HostView* GetFirstResponder() const { return m_FirstResponder; }

    /// Delivers touches to their views: each touch's view gets the callback of phase, with
    /// allTouches (every touch of the window still down) as the event's touches.
    void SendTouches(const HostTouchSet& touches, HostTouchPhase phase, const HostTouchSet& allTouches);

private:
    friend class HostView; // becoming and resigning first responder
    void FitRootView();

    HostView* m_FirstResponder = nullptr;

    HostScreen* m_Screen;
    HostViewController* m_RootController = nullptr;
    int m_InterfaceOrientation = 1;
};
