/*
 * Keeps a window's root view controller, interface orientation and frame in step, and remembers
 * the key window in one pointer shared by all windows. Changing the root and rotating follow the
 * same pattern: the controller is told what is coming, orientation and frame change, the root view
 * is fitted to the window, and the controller hears that it is done. Touch delivery stands apart
 * from this and relies on the view already stored in each touch.
 */
#include "Platform/Host/HostWindow.h"

#include "Platform/Host/HostDeviceProfile.h"

namespace
{
HostWindow* g_KeyWindow = nullptr;

// Tries the orientations in ascending order, so a mask holding 3 and 4 gives 3. A mask with none
// of the four falls back to 1.
int FirstSupportedOrientation(int mask)
{
    for (int o = 1; o <= 4; ++o)
        if (mask & HostOrientationMask(o))
            return o;
    return 1;
}
} // namespace

HostWindow::HostWindow(HostRect frame, HostScreen* screen) : HostView(frame), m_Screen(screen ? screen : HostScreen::GetMainScreen())
{
}

HostWindow::~HostWindow()
{
    // The keyboard goes down with the window that held its input.
    if (m_FirstResponder)
        m_FirstResponder->ResignFirstResponder();
    // Another window may have become key since, and it must keep that role when this one goes.
    if (g_KeyWindow == this)
        g_KeyWindow = nullptr;
}

void HostWindow::SetRootViewController(HostViewController* controller)
{
    if (controller == m_RootController)
        return;
    HostViewController* old = m_RootController;
    if (old)
        old->ViewWillDisappear(false);
    // A view that has been moved to another parent meanwhile is left where it is.
    if (old && old->GetView() && old->GetView()->GetSuperview() == this)
        old->GetView()->RemoveFromSuperview();
    if (old)
        old->ViewDidDisappear(false);

    // The old root has received both of its calls by now. A null controller ends here, with the
    // window's orientation and frame unchanged.
    m_RootController = controller;
    if (!controller)
        return;
    const int mask = controller->SupportedInterfaceOrientations();
    const int device = HostDevice::GetOrientation();
    int orientation = m_InterfaceOrientation;
    // The current orientation wins when the controller supports it, even if the device is held
    // another way. For a window at 1 and a mask of 3 and 4, a device at 4 gives 4, while a device
    // at 2 gives 3.
    if (!(mask & HostOrientationMask(orientation)))
        orientation = (mask & HostOrientationMask(device)) ? device : FirstSupportedOrientation(mask);
    if (orientation != m_InterfaceOrientation)
    {
        m_InterfaceOrientation = orientation;
        SetFrame({{0, 0}, HostSizeForOrientation(m_Screen->GetBounds().size, orientation)});
    }
    // Set before the appearance calls, so the controller already knows its orientation when
    // ViewWillAppear runs.
    controller->SetInterfaceOrientation(m_InterfaceOrientation);
    controller->ViewWillAppear(false);
    if (HostView* view = controller->GetView())
        AddSubview(view);
    // Has to follow AddSubview, since FitRootView skips a view whose parent is not this window.
    FitRootView();
    controller->ViewDidAppear(false);
}

void HostWindow::FitRootView()
{
    if (m_RootController && m_RootController->GetView() && m_RootController->GetView()->GetSuperview() == this)
        m_RootController->GetView()->SetFrame(GetBounds());
}

void HostWindow::MakeKeyAndVisible()
{
    g_KeyWindow = this;
    SetHidden(false);
}

bool HostWindow::IsKeyWindow() const
{
    return g_KeyWindow == this;
}

HostWindow* HostWindow::GetKeyWindow()
{
    return g_KeyWindow;
}

bool HostWindow::RotateToOrientation(int orientation)
{
    // The range check comes first, so the mask below is formed just for 1 to 4. Asking for the
    // present orientation counts as no rotation and returns false.
    if (orientation < 1 || orientation > 4 || orientation == m_InterfaceOrientation || !m_RootController)
        return false;
    if (!m_RootController->ShouldAutorotate() ||
        !(m_RootController->SupportedInterfaceOrientations() & HostOrientationMask(orientation)))
        return false;
    const HostSize size = HostSizeForOrientation(m_Screen->GetBounds().size, orientation);
    // Systems before 8.0 get the pair of rotation callbacks; from 8.0 on the controller gets a
    // size transition with a coordinator instead.
    if (!HostSystemVersionAtLeast("8.0"))
    {
        // Saved because DidRotateFromInterfaceOrientation takes the orientation that was left,
        // which the member no longer holds by then.
        const int old = m_InterfaceOrientation;
        m_RootController->WillRotateToInterfaceOrientation(orientation, 0.3);
        m_InterfaceOrientation = orientation;
        m_RootController->SetInterfaceOrientation(orientation);
        SetFrame({{0, 0}, size});
        FitRootView();
        LayoutIfNeeded();
        m_RootController->DidRotateFromInterfaceOrientation(old);
        return true;
    }
    // Undoes the present rotation and then applies the new one, which gives the turn between the
    // two. It must be computed before m_InterfaceOrientation changes.
    const HostAffineTransform target =
        HostRotationForOrientation(m_InterfaceOrientation).Invert().Concat(HostRotationForOrientation(orientation));
    HostTransitionCoordinator coordinator(target);
    m_RootController->ViewWillTransitionToSize(size, &coordinator);
    // Animations run while the window still has its old frame; completions wait until the new size
    // is laid out. The coordinator lives on the stack, so a pointer to it is good just until this
    // method returns.
    coordinator.RunAnimations();
    m_InterfaceOrientation = orientation;
    m_RootController->SetInterfaceOrientation(orientation);
    SetFrame({{0, 0}, size});
    FitRootView();
    LayoutIfNeeded();
    coordinator.RunCompletions();
    return true;
}

void HostWindow::SendTouches(const HostTouchSet& touches, HostTouchPhase phase, const HostTouchSet& allTouches)
{
    HostTouchEvent event;
    event.allTouches = allTouches;
    for (const HostTouchRef& t : touches)
    {
        event.timestamp = t->timestamp;
        HostView* view = t->view;
        // The view may have left this window since the touch was assigned to it; such a touch is
        // dropped.
        if (!view || !view->IsDescendantOf(this))
            continue;
        // Touches are delivered one at a time, so a view with two moving fingers gets two calls,
        // each with its own timestamp in the event.
        const HostTouchSet one{t};
        switch (phase)
        {
        case kHostTouchBegan:
            view->TouchesBegan(one, event);
            break;
        case kHostTouchMoved:
        case kHostTouchStationary:
            view->TouchesMoved(one, event);
            break;
        case kHostTouchEnded:
            view->TouchesEnded(one, event);
            break;
        case kHostTouchCancelled:
            view->TouchesCancelled(one, event);
            break;
        }
    }
}
