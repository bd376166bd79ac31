/*
 * Shows the launch splash as the view of a root view controller, and separately a centred activity
 * indicator. PresentLaunchSplash makes the controller, whose Create reads the supported
 * orientations and launch storyboard into g_Flags, builds the view and has it choose a nib or an
 * image. The rotation callbacks then either load the picture for the new orientation or reapply
 * the fixed one, depending on g_Flags.orientationAware. Views and controller are linked by plain
 * pointers while unique_ptrs here own them, so DismissLaunchSplash undoes the links before it
 * frees anything.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstdio>

#include "Classes/OrvexShellFlags.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
struct SplashFlags
{
    bool portrait = false, portraitUpsideDown = false, landscapeRight = false, landscapeLeft = false;
    bool orientationAware = false;
    bool usesLaunchStoryboard = false;
    bool landscapeOnlyStoryboard = false;
} g_Flags;

// These own the three objects; windows, parents and the controller are given plain pointers. Each
// Instance() returns null while its pointer is empty.
std::unique_ptr<SplashScreen> g_Splash;
std::unique_ptr<SplashScreenController> g_Controller;
std::unique_ptr<ActivityIndicator> g_Indicator;

bool IsPad()
{
    return GetHostDeviceProfile().idiom != kHostIdiomPhone;
}

bool HasDimension(HostSize s, double points)
{
    return s.width == points || s.height == points;
}

// Gives the matching side for the screen sizes with launch images of their own, else 0. Either
// side may match, so 375x667 and 667x375 are both class 667 and rotation changes nothing.
int ScreenClass(HostSize s)
{
    for (int d : {568, 667, 736})
        if (HasDimension(s, d))
            return d;
    return 0;
}

const char* OrientationPart(const LaunchImageQuery& q)
{
    if (!q.orientationAware)
        return "";
    if ((q.orientation == 1 || q.orientation == 2) && q.portraitSupported)
        return "-Portrait";
    if ((q.orientation == 3 || q.orientation == 4) && q.landscapeSupported)
        return "-Landscape";
    // Reached when the orientation is unknown or not supported: orientation 3 with only portrait
    // supported still gives -Portrait.
    return q.portraitSupported ? "-Portrait" : "-Landscape";
}

LaunchImageQuery CurrentQuery(int orientation)
{
    LaunchImageQuery q;
    HostScreen* screen = HostScreen::GetMainScreen();
    q.isPad = IsPad();
    q.screen = screen->GetBounds().size;
    q.scale = screen->GetScale();
    q.ios70 = g_OrvexShellFlags.ios70;
    q.ios80 = g_OrvexShellFlags.ios80;
    q.orientationAware = g_Flags.orientationAware;
    q.portraitSupported = g_Flags.portrait || g_Flags.portraitUpsideDown;
    q.landscapeSupported = g_Flags.landscapeLeft || g_Flags.landscapeRight;
    q.orientation = orientation;
    return q;
}

const char* NibName()
{
    return IsPad() ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
}
} // namespace

EngineString LaunchImageAssetName(const LaunchImageQuery& q)
{
    if (q.isPad)
        return "LaunchImage~iPad";
    switch (ScreenClass(q.screen))
    {
    case 568:
        return "LaunchImage~568h";
    case 667:
        return "LaunchImage~667h";
    case 736:
        return "LaunchImage~736h";
    default:
        return "LaunchImage";
    }
}

// Joins version, orientation, size and scale in that order. With ios70 set, a 320x568 phone at
// scale 2 that is not orientation-aware gives LaunchImage-700-568h@2x; an orientation-aware
// 736x414 phone at scale 3 in supported landscape gives LaunchImage-800-Landscape-736h@3x.
EngineString LaunchImageFileName(const LaunchImageQuery& q)
{
    char name[128];
    const int screenClass = ScreenClass(q.screen);
    if (q.isPad)
    {
        const char* scalePart = std::min(q.scale, 2.0) > 1 ? "@2x" : "";
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", q.ios70 ? "-700" : "", OrientationPart(q), scalePart);
        return name;
    }
    const char* version = (screenClass == 667 || screenClass == 736) ? "-800" : q.ios70 ? "-700" : "";
    const char* size = screenClass == 568 ? "-568h" : screenClass == 667 ? "-667h" : screenClass == 736 ? "-736h" : "";
    const double scale = std::min(q.scale, 3.0);
    const char* scalePart = scale > 2 ? "@3x" : scale > 1 ? "@2x" : "";
    // A larger phone with a zoomed display can report 667 points at scale 3, but the picture of
    // this size is named @2x.
    if (screenClass == 667 && scale > 2)
        scalePart = "@2x";
    std::snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", version, OrientationPart(q), size, scalePart);
    return name;
}

// Tries the nib first, then the asset catalog, then a PNG in the bundle. It runs again for
// rotations, so existing child views are reused.
void SplashScreen::UpdateOrientation(int orientation)
{
    const HostBundle* bundle = GetHostMainBundle();
    if (bundle && g_Flags.usesLaunchStoryboard && !bundle->PathForResource(NibName(), "nib").empty())
    {
        // The nib view is made once and then left alone, since LayoutSubviews fits it to new
        // bounds.
        if (!m_XibView)
        {
            m_XibView = std::make_unique<HostView>(GetBounds());
            AddSubview(m_XibView.get());
        }
        return;
    }
    const LaunchImageQuery q = CurrentQuery(orientation);
    HostImage image;
    bool found = q.ios70 && HostImage::Named(LaunchImageAssetName(q).c_str(), image);
    if (!found && bundle)
    {
        const EngineString path = bundle->PathForResource(LaunchImageFileName(q), "png");
        found = !path.empty() && HostImage::WithContentsOfFile(path.c_str(), image);
    }
    if (!m_ImageView)
    {
        m_ImageView = std::make_unique<HostImageView>(GetBounds());
        AddSubview(m_ImageView.get());
    }
    m_ImageView->SetImage(found ? &image : nullptr);
}

void SplashScreen::LayoutSubviews()
{
    if (m_XibView)
        m_XibView->SetFrame(GetBounds());
    else if (m_ImageView)
        m_ImageView->SetFrame(GetBounds());
    HostImageView::LayoutSubviews();
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_XibView.reset();
}

SplashScreen* SplashScreen::Instance()
{
    return g_Splash.get();
}

// The flags are filled first because the picture, the autoresizing and the supported orientations
// all follow from them. With a null window the view is still built but is attached to nothing.
void SplashScreenController::Create(HostWindow* window)
{
    g_Flags = SplashFlags();
    const HostBundle* bundle = GetHostMainBundle();
    if (const EngineString* list = bundle ? bundle->GetInfoValue("UISupportedInterfaceOrientations") : nullptr)
    {
        // A comma-separated list of the orientation names.
        size_t start = 0;
        while (start <= list->size())
        {
            size_t end = list->find(',', start);
            if (end == EngineString::npos)
                end = list->size();
            EngineString item = list->substr(start, end - start);
            // An item of blanks only is erased whole here; on the next line npos + 1 wraps to 0,
            // and erasing the empty string from there changes nothing.
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            g_Flags.portrait |= item == "UIInterfaceOrientationPortrait";
            g_Flags.portraitUpsideDown |= item == "UIInterfaceOrientationPortraitUpsideDown";
            g_Flags.landscapeRight |= item == "UIInterfaceOrientationLandscapeRight";
            g_Flags.landscapeLeft |= item == "UIInterfaceOrientationLandscapeLeft";
            start = end + 1;
        }
    }
    HostScreen* screen = HostScreen::GetMainScreen();
    const HostSize bounds = screen->GetBounds().size;
    g_Flags.orientationAware = IsPad() || HasDimension(bounds, 736);
    const char* storyboard = OrvexGetLaunchStoryboardName();
    g_Flags.usesLaunchStoryboard = g_OrvexShellFlags.ios80 && storyboard && EngineString(storyboard) == NibName();
    g_Flags.landscapeOnlyStoryboard = g_Flags.usesLaunchStoryboard && !g_Flags.portrait && !g_Flags.portraitUpsideDown;

    g_Splash = std::make_unique<SplashScreen>(screen->GetBounds());
    g_Splash->SetContentScaleFactor(screen->GetScale());
    if (g_Flags.orientationAware)
    {
        g_Splash->SetAutoresizingMask(kHostAutoresizingFlexibleWidth | kHostAutoresizingFlexibleHeight);
        g_Splash->SetAutoresizesSubviews(true);
    }
    else
    {
        // With a fixed picture portrait wins: an application listing portrait and both landscapes
        // reports only its portrait bits from SupportedInterfaceOrientations.
        if (g_Flags.portrait || g_Flags.portraitUpsideDown)
            g_Flags.landscapeLeft = g_Flags.landscapeRight = false;
        // Of two landscape sides a storyboard splash keeps the right one, which is the orientation
        // 3 applied at the end.
        if (g_Flags.landscapeRight && g_Flags.usesLaunchStoryboard)
            g_Flags.landscapeLeft = false;
    }
    SetView(g_Splash.get());
    SetWantsFullScreenLayout(true);
    if (window)
    {
        window->AddSubview(g_Splash.get());
        window->SetRootViewController(this);
        window->BringSubviewToFront(g_Splash.get());
    }
    const int o = InterfaceOrientationOfController(this);
    g_Splash->UpdateOrientation(o);
    ApplyContentOrientation(this, g_Splash.get(), g_Flags.orientationAware ? o : g_Flags.landscapeOnlyStoryboard ? 3 : 1);
}

// Each bit is 1 shifted by the orientation number, so portrait (1) with landscape right (3) gives
// 2 | 8 = 10.
int SplashScreenController::SupportedInterfaceOrientations() const
{
    int mask = (g_Flags.portrait ? 2 : 0) | (g_Flags.portraitUpsideDown ? 4 : 0) | (g_Flags.landscapeRight ? 8 : 0) |
               (g_Flags.landscapeLeft ? 16 : 0);
    // An application that lists no orientations shows the splash upright.
    return mask ? mask : 2;
}

// A splash that follows the orientation loads its new picture before the animation; a fixed one
// has its content orientation reapplied after it. Without a coordinator the identity transform is
// used and the second step runs at once.
void SplashScreenController::ViewWillTransitionToSize(HostSize, HostTransitionCoordinator* coordinator)
{
    const int target = OrientationAfterTransform(InterfaceOrientationOfController(this),
                                                 coordinator ? coordinator->GetTargetTransform() : HostAffineTransform::Identity());
    if (g_Flags.orientationAware && g_Splash)
        g_Splash->UpdateOrientation(target);
    auto completion = [this] {
        // g_Splash is tested when the completion runs, because the splash may have been dismissed
        // during the animation.
        if (!g_Flags.orientationAware && g_Splash)
            ApplyContentOrientation(this, g_Splash.get(), g_Flags.landscapeOnlyStoryboard ? 3 : 1);
    };
    if (coordinator)
        coordinator->AnimateAlongsideTransition(nullptr, completion);
    else
        completion();
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double)
{
    if (g_Flags.orientationAware && g_Splash)
        g_Splash->UpdateOrientation(orientation);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int)
{
    if (!g_Flags.orientationAware && g_Splash)
        ApplyContentOrientation(this, g_Splash.get(), g_Flags.landscapeOnlyStoryboard ? 3 : 1);
}

SplashScreenController* SplashScreenController::Instance()
{
    return g_Controller.get();
}

void PresentLaunchSplash(HostWindow* window)
{
    g_Controller = std::make_unique<SplashScreenController>();
    g_Controller->Create(window);
}

void DismissLaunchSplash()
{
    if (g_Splash)
    {
        g_Splash->RemoveFromSuperview();
        g_Splash->FreeSubviews();
    }
    if (g_Controller)
    {
        // Another controller may have become the root in the meantime, and that one has to stay.
        if (HostWindow* window = HostWindow::GetKeyWindow(); window && window->GetRootViewController() == g_Controller.get())
            window->SetRootViewController(nullptr);
        // The controller was given a plain pointer to the splash, so it is cleared before g_Splash
        // frees the view.
        g_Controller->SetView(nullptr);
    }
    g_Splash.reset();
    g_Controller.reset();
}

// The parent is not owned and is read at every layout, so it has to stay alive as long as the
// indicator can be laid out. With a null parent the indicator spins unattached and its centre is
// not set.
void ActivityIndicator::Show(HostView* parent)
{
    m_Parent = parent;
    if (parent)
        parent->AddSubview(this);
    StartAnimating();
    LayoutSubviews();
}

void ActivityIndicator::LayoutSubviews()
{
    if (m_Parent)
        SetCenter({m_Parent->GetBounds().size.width * 0.5, m_Parent->GetBounds().size.height * 0.5});
    HostActivityIndicatorView::LayoutSubviews();
}

ActivityIndicator* ActivityIndicator::Instance()
{
    return g_Indicator.get();
}

void PresentLoadingIndicator(HostView* parent, int style)
{
    // A second request leaves the indicator already shown with its first parent and style.
    if (g_Indicator || style < 0)
        return;
    g_Indicator = std::make_unique<ActivityIndicator>(style);
    g_Indicator->SetContentScaleFactor(HostScreen::GetMainScreen()->GetScale());
    g_Indicator->Show(parent);
}

void DismissLoadingIndicator()
{
    if (!g_Indicator)
        return;
    g_Indicator->StopAnimating();
    g_Indicator->RemoveFromSuperview();
    g_Indicator.reset();
}
