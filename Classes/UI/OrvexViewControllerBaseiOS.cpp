/*
 * Turns the system's view-controller callbacks into calls on the application controller and the
 * keyboard, and into notifications for registered listeners. A rotation has two halves: the first
 * announces the target orientation and takes the keyboard down, the second lays out the view,
 * reports completion, brings the keyboard back and re-enables animations. ViewWillTransitionToSize
 * runs both halves itself, the second as a completion, and posts no interface notification; the
 * older pair of callbacks handles one half each and does post. Listeners are kept in a table for
 * the whole process, so they hear every controller built on this base.
 */
#include "Classes/UI/OrvexViewControllerBaseiOS.h"

#include <cstring>
#include <map>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

namespace
{
const char* const kControllerNotifications[] = {kOrvexViewDidDisappear, kOrvexViewWillDisappear, kOrvexViewDidAppear,
                                                kOrvexViewWillAppear, kOrvexInterfaceWillChangeOrientation,
                                                kOrvexInterfaceDidChangeOrientation};
// The observer IDs registered for each listener, kept because removal from the notification center
// works by ID.
std::map<OrvexViewControllerListener*, std::vector<HostObserverID>> g_Listeners;

const EngineString* InfoValue(const char* key)
{
    const HostBundle* bundle = GetHostMainBundle();
    return bundle ? bundle->GetInfoValue(key) : nullptr;
}

// The object sent is the application's root controller, which need not be the controller whose
// callback is running.
void PostWithRootController(const char* name)
{
    GetHostNotificationCenter().Post(name, OrvexGetRootViewController());
}
} // namespace

bool OrvexViewControllerBase::PrefersStatusBarHidden() const
{
    // Evaluated on the first call and shared by all controllers. The comparison is exact, so "yes"
    // or "True" leaves the bar visible.
    static const bool hidden = [] {
        const EngineString* v = InfoValue("UIStatusBarHidden");
        return !v || *v == "1" || *v == "true" || *v == "YES";
    }();
    return hidden;
}

int OrvexViewControllerBase::PreferredStatusBarStyle() const
{
    static const int style = [] {
        const EngineString* v = InfoValue("UIStatusBarStyle");
        return v && (*v == "UIStatusBarStyleBlackOpaque" || *v == "UIStatusBarStyleBlackTranslucent") ? 1 : 0;
    }();
    return style;
}

void OrvexViewControllerBase::ViewWillAppear(bool)
{
    PostWithRootController(kOrvexViewWillAppear);
}

void OrvexViewControllerBase::ViewDidAppear(bool)
{
    PostWithRootController(kOrvexViewDidAppear);
}

void OrvexViewControllerBase::ViewWillDisappear(bool)
{
    PostWithRootController(kOrvexViewWillDisappear);
}

void OrvexViewControllerBase::ViewDidDisappear(bool)
{
    PostWithRootController(kOrvexViewDidDisappear);
}

void OrvexViewControllerBase::ViewWillTransitionToSize(HostSize, HostTransitionCoordinator* coordinator)
{
    const int current = InterfaceOrientationOfController(this);
    // Without a coordinator the zero transform yields no rotation, so the target equals the
    // current orientation. From portrait (1), a turn of 90 gives 3, which is tested below as bit
    // 8.
    const int target = OrientationAfterTransform(current, coordinator ? coordinator->GetTargetTransform() : HostAffineTransform::Zero());
    // Must precede every state change: returning later would leave animations switched and the
    // keyboard down with no completion to restore them.
    if (!(SupportedInterfaceOrientations() & (1 << target)))
        return;
    HostView::SetAnimationsEnabled(OrvexUseOSAutorotation());
    KeyboardDelegate::StartReorientation();
    OrvexAppController* app = OrvexAppController::Get();
    if (app)
        app->InterfaceWillChangeOrientationTo(target);
    // Runs after the transition, so the controller must outlive it. The application controller is
    // fetched again because it is looked up at that later moment, and the keyboard returns only
    // after the view has its new layout.
    auto completion = [this, current] {
        if (GetView())
            GetView()->LayoutSubviews();
        if (OrvexAppController* a = OrvexAppController::Get())
            a->InterfaceDidChangeOrientationFrom(current);
        KeyboardDelegate::FinishReorientation();
        HostView::SetAnimationsEnabled(true);
    };
    if (coordinator)
        coordinator->AnimateAlongsideTransition(nullptr, completion);
    else
        completion();
}

void OrvexViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double)
{
    HostView::SetAnimationsEnabled(OrvexUseOSAutorotation());
    if (OrvexAppController* app = OrvexAppController::Get())
        app->InterfaceWillChangeOrientationTo(orientation);
    KeyboardDelegate::StartReorientation();
    // Posted last, so listeners already find the new orientation in the application controller.
    PostWithRootController(kOrvexInterfaceWillChangeOrientation);
}

void OrvexViewControllerBase::DidRotateFromInterfaceOrientation(int fromOrientation)
{
    if (GetView())
        GetView()->LayoutSubviews();
    if (OrvexAppController* app = OrvexAppController::Get())
        app->InterfaceDidChangeOrientationFrom(fromOrientation);
    KeyboardDelegate::FinishReorientation();
    HostView::SetAnimationsEnabled(true);
    PostWithRootController(kOrvexInterfaceDidChangeOrientation);
}

int OrvexDefaultViewController::SupportedInterfaceOrientations() const
{
    if (!OrvexIsAutorotationRequested())
        HostRaiseAssertion("OrvexDefaultViewController should be used only if orvex is set to autorotate", __FILE__, __LINE__);
    int mask = 0;
    // Uses the same bits that ViewWillTransitionToSize tests. With 1, 3 and 4 allowed the mask is
    // 2 + 8 + 16 = 26; with none allowed it is 0.
    for (int o = 1; o <= 4; ++o)
        if (OrvexIsOrientationAllowed(o))
            mask |= 1 << o;
    return mask;
}

void OrvexFixedOrientationViewController::ViewWillAppear(bool animated)
{
    // Comes before the base call so that the notification it posts reaches listeners after the
    // application's orientation has been updated.
    if (OrvexAppController* app = OrvexAppController::Get())
        app->UpdateAppOrientation(m_Orientation);
    OrvexViewControllerBase::ViewWillAppear(animated);
}

// RespondsTo is asked once per name, at registration, so later changes to its answer have no
// effect. The handlers capture the raw pointer, so a listener must be removed before it is
// destroyed. Adding the same listener twice registers a second set of handlers, and one removal
// clears both sets.
void AddViewControllerListener(OrvexViewControllerListener* listener)
{
    if (!listener)
        return;
    for (const char* name : kControllerNotifications)
        if (listener->RespondsTo(name))
            g_Listeners[listener].push_back(GetHostNotificationCenter().AddObserver(
                name, nullptr, [listener](const HostNotification& n) { listener->OnNotification(n); }));
}

void RemoveViewControllerListener(OrvexViewControllerListener* listener)
{
    auto it = g_Listeners.find(listener);
    // Covers null, unknown listeners and those that responded to no name, since none of these has
    // an entry.
    if (it == g_Listeners.end())
        return;
    for (HostObserverID id : it->second)
        GetHostNotificationCenter().RemoveObserver(id);
    g_Listeners.erase(it);
}

extern "C" void OrvexAttemptRotationToDeviceOrientation()
{
    HostViewController::AttemptRotationToDeviceOrientation();
}
