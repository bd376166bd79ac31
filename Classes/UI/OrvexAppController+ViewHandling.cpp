// The view side of the application controller: the engine view, the root controllers per
// orientation, orientation requests and rotations, the splash-to-game switch and the
// snapshot shown while inactive.
#include <cstdlib>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostBundle.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

OrvexView* OrvexAppController::CreateOrvexView()
{
    return OrvexView::InitFromMainScreen();
}

HostViewController* OrvexAppController::CreateAutorotatingOrvexViewController()
{
    return new OrvexDefaultViewController();
}

// The caller takes ownership of the new controller; CreateRootViewControllerForOrientation stores
// it in the slot for its orientation.
HostViewController* OrvexAppController::CreateOrvexViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
    case 1:
        return new OrvexPortraitOnlyViewController();
    case 2:
        return new OrvexPortraitUpsideDownOnlyViewController();
    case 3:
        return new OrvexLandscapeRightOnlyViewController();
    case 4:
        return new OrvexLandscapeLeftOnlyViewController();
    default:
        HostRaiseAssertion("bad UIInterfaceOrientation provided", __FILE__, __LINE__);
        return nullptr;
    }
}

// Slot 0 belongs to the autorotating controller, so fixed orientations use slots 1 to 4. Each slot
// is filled on first request and reused afterwards, which keeps ownership here while
// m_RootController merely points at the current one. Negative values and values above 4 give null.
HostViewController* OrvexAppController::CreateRootViewControllerForOrientation(int orientation)
{
    if (orientation == 0)
        HostRaiseAssertion("Bad UIInterfaceOrientation provided", __FILE__, __LINE__);
    if (orientation < 0 || orientation > 4)
        return nullptr;
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation].reset(CreateOrvexViewControllerForOrientation(orientation));
    return m_ViewControllerForOrientation[orientation].get();
}

HostViewController* OrvexAppController::CreateRootViewController()
{
    HostViewController* controller;
    if (OrvexIsAutorotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0].reset(CreateAutorotatingOrvexViewController());
        controller = m_ViewControllerForOrientation[0].get();
    }
    else
        controller = CreateRootViewControllerForOrientation(ToEngineOrientation(OrvexRequestedScreenOrientation()));
    // A current orientation of 0 means none has been set yet, so the first controller supplies it.
    // The engine view must already exist, because UpdateAppOrientation passes the orientation on
    // to it.
    if (m_CurOrientation == 0 && controller)
        UpdateAppOrientation(InterfaceOrientationOfController(controller));
    return controller;
}

void OrvexAppController::WillStartWithViewController(HostViewController* controller)
{
    m_OrvexView->SetContentScaleFactor(OrvexScreenScale(HostScreen::GetMainScreen()));
    m_OrvexView->SetAutoresizingMask(kHostAutoresizingFlexibleWidth | kHostAutoresizingFlexibleHeight);
    // The engine view itself serves as the root view. Later transitions hand this same view from
    // controller to controller.
    m_RootView = m_OrvexView.get();
    if (controller)
    {
        controller->SetView(m_RootView);
        controller->SetWantsFullScreenLayout(true);
    }
}

// Detaches the view from the old controller before giving it to the new one, since a view may
// belong to one view controller at a time. If both are the same controller, it ends up with the
// view again.
void OrvexAppController::WillTransitionToViewController(HostViewController* to, HostViewController* from)
{
    if (from)
        from->SetView(nullptr);
    if (to)
        to->SetView(m_RootView);
}

void OrvexAppController::TransitionToViewController(HostViewController* controller)
{
    // Runs while m_RootController still names the outgoing controller; assigning the new one first
    // would leave the old one holding the view.
    WillTransitionToViewController(controller, m_RootController);
    m_RootController = controller;
    m_Window->SetRootViewController(controller);
    if (m_RootView)
        m_RootView->LayoutSubviews();
}

// Performs a whole rotation in one step, with 0 as the previous orientation, for cases where no
// system rotation brackets the change: the first root controller and a fixed controller about to
// appear.
void OrvexAppController::UpdateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    m_OrvexView->WillRotateToOrientation(orientation, 0);
    m_OrvexView->DidRotate();
}

// First half of a rotation, completed by InterfaceDidChangeOrientationFrom. The old value is saved
// before being overwritten because the view needs both.
void OrvexAppController::InterfaceWillChangeOrientationTo(int orientation)
{
    const int old = m_CurOrientation;
    m_CurOrientation = orientation;
    m_OrvexView->WillRotateToOrientation(orientation, old);
}

void OrvexAppController::InterfaceDidChangeOrientationFrom(int)
{
    m_OrvexView->DidRotate();
}

void OrvexAppController::OrientInterface(int orientation)
{
    // A matching orientation is not enough to stop here: if the autorotating controller is still
    // the root, it must be replaced by the fixed one. With orientation 3 current and 3 requested,
    // a root from slot 0 is still exchanged for the one in slot 3.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    // Rendering is finished before the view changes controllers, but only once ShowGameUI has
    // marked the engine ready.
    if (g_OrvexShellFlags.engineReady)
        OrvexFinishRendering();
    KeyboardDelegate::StartReorientation();
    const int old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    KeyboardDelegate::FinishReorientation();
}

void OrvexAppController::CheckOrientationRequest()
{
    if (!OrvexIsAutorotationRequested())
    {
        OrientOrvex(ToEngineOrientation(OrvexRequestedScreenOrientation()));
        return;
    }
    // With the autorotating controller already installed, further rotations arrive through its own
    // callbacks and nothing needs switching.
    if (m_RootController && m_RootController == m_ViewControllerForOrientation[0].get())
        return;
    TransitionToViewController(CreateRootViewController());
    // The new controller may allow orientations the fixed one refused, so the system is asked to
    // turn to the device's present position now instead of at its next movement.
    HostViewController::AttemptRotationToDeviceOrientation();
}

HostView* OrvexAppController::CreateSnapshotView()
{
    // Null before iOS 8.0 or without a root view, so callers must cope with having no snapshot.
    return g_OrvexShellFlags.ios80 && m_RootView ? m_RootView->SnapshotView() : nullptr;
}

void OrvexAppController::CreateUI()
{
    HostAssertMessage(m_OrvexView, "_orvexView should be inited at this point");
    HostAssertMessage(m_Window, "_window should be inited at this point");
    if (!m_OrvexView || !m_Window)
        return;
    // The controller comes first because WillStartWithViewController attaches the view to it, and
    // both must be in place before the window becomes visible. Animations then stay off until the
    // end of ShowGameUI.
    m_RootController = CreateRootViewController();
    WillStartWithViewController(m_RootController);
    HostAssertMessage(m_RootView, "_rootView  should be inited at this point");
    HostAssertMessage(m_RootController, "_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    HostView::SetAnimationsEnabled(false);
    PresentLaunchSplash(m_Window.get());
    // -1 stands when the bundle or the key is absent; text that does not start with a number
    // becomes 0 through atoi.
    int style = -1;
    if (const HostBundle* bundle = GetHostMainBundle())
        if (const EngineString* v = bundle->GetInfoValue("Orvex_LoadingActivityIndicatorStyle"))
            style = std::atoi(v->c_str());
    PresentLoadingIndicator(SplashScreen::Instance(), style);
}

void OrvexAppController::ShowGameUI()
{
    DismissLoadingIndicator();
    DismissLaunchSplash();
    m_OrvexView->RecreateGLESSurface();
    m_Window->AddSubview(m_RootView);
    m_Window->SetRootViewController(m_RootController);
    m_Window->BringSubviewToFront(m_RootView);
    // Set only after the surface has been recreated, since from here on OrientInterface calls into
    // the engine's rendering.
    g_OrvexShellFlags.engineReady = true;
    g_OrvexShellFlags.showingGameUI = true;
    // showingGameUI is true just for this first frame. A paused player skips the frame, but the
    // Repaint below happens either way.
    if (!OrvexIsPaused())
        RunFrame();
    g_OrvexShellFlags.showingGameUI = false;
    Repaint();
    HostView::SetAnimationsEnabled(true);
}
