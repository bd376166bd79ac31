/*
 * Places an ad banner over a parent view and runs full-screen ads, turning the ad views' callbacks
 * into engine events and player pauses. A change to the banner's layout code, user centre or
 * showing state is stored first, then LayoutBannerImpl works out the position from the stored
 * values through LayoutX and LayoutY. The interstitial holds at most one ad, and listens for view
 * notifications from Show until the game's view is back. The C functions at the end forward to
 * these methods.
 */
#include "Classes/OrvexAds.h"

#include <cstdio>
#include <cstring>

#include "Classes/OrvexAppController.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Platform/iOS/AdEvents.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
bool Is(const char* name, const char* expected)
{
    // strcmp may not be given null, so a null name simply matches nothing.
    return name && std::strcmp(name, expected) == 0;
}

double MainScreenScale()
{
    const HostScreen* screen = HostScreen::GetMainScreen();
    return screen ? screen->GetScale() : 1.0;
}
} // namespace

// ---- OrvexADBanner ----

OrvexADBanner::OrvexADBanner(HostView* parent, int layout, int adType)
{
    AddViewControllerListener(this);
    m_View = std::make_shared<HostAdBannerView>(adType);
    m_View->SetContentScaleFactor(MainScreenScale());
    if (parent)
        m_View->SetBounds(parent->GetBounds());
    m_View->SetAutoresizingMask(kHostAutoresizingFlexibleWidth | kHostAutoresizingFlexibleHeight);
    m_View->SetDelegate(this);
    m_BannerLayout = layout;
    m_ShowingBanner = false;
    if (parent)
        parent->AddSubview(m_View.get());
    // Has to follow AddSubview, because the layout does nothing for a view without a superview.
    // With the showing flag false, it puts the banner below the parent's bottom edge.
    LayoutBannerImpl();
    OrvexSetViewTouchMode(m_View.get(), 1);
}

OrvexADBanner::~OrvexADBanner()
{
    RemoveViewControllerListener(this);
    OrvexRemoveViewTouchMode(m_View.get());
    // The posted closure keeps the view alive after this object is gone, so the view must lose its
    // pointer back to it first.
    m_View->SetDelegate(nullptr);
    // The parent may be laying out or delivering touches to the view right now.
    GetHostMainRunLoop().Post([view = m_View] { view->RemoveFromSuperview(); });
    m_View.reset();
}

void OrvexADBanner::LayoutBanner(int layout)
{
    m_BannerLayout = layout;
    LayoutBannerImpl();
}

// The centre is kept under any layout code but read only by the manual cases, so it may be set
// before or after the code. A standard banner takes only its y from here.
void OrvexADBanner::PositionForUserLayout(HostPoint centre)
{
    m_UserLayoutCenter = centre;
    LayoutBannerImpl();
}

void OrvexADBanner::ShowBanner(bool show)
{
    // Undoes the hiding done at the start of a rotation, even when show is false; from here on the
    // position alone keeps the banner out of sight.
    m_View->SetHidden(false);
    m_ShowingBanner = show;
    LayoutBannerImpl();
}

float OrvexADBanner::LayoutX(const HostView& parent) const
{
    const double parentWidth = parent.GetBounds().size.width, width = m_View->GetBounds().size.width;
    if (m_View->GetAdType() != kHostAdTypeMediumRectangle)
        return float(parentWidth / 2);
    if (m_BannerLayout == kOrvexADBannerManualLayout)
        return float(m_UserLayoutCenter.x);
    // For a medium rectangle, code 9 gives (9 >> 2) & 3 = 2, the horizontal centre, while LayoutY
    // reads 9 & 3 = 1, the bottom.
    switch ((m_BannerLayout >> 2) & 3)
    {
    case 0: return float(width / 2);
    case 1: return float(parentWidth - width / 2);
    case 2: return float(parentWidth / 2);
    default: return float(m_UserLayoutCenter.x);
    }
}

float OrvexADBanner::LayoutY(const HostView& parent) const
{
    const double parentHeight = parent.GetBounds().size.height, height = m_View->GetBounds().size.height;
    // Comes before the manual case so that a user centre can't bring back a banner that is not
    // showing. With a parent 768 high and a banner 50 high the centre is 818, which puts the top
    // edge at 793, below the parent.
    if (!m_ShowingBanner)
        return float(parentHeight + height);
    // The manual code needs its own test: for a standard banner -1 & 1 is 1, which would mean the
    // bottom.
    if (m_BannerLayout == kOrvexADBannerManualLayout)
        return float(m_UserLayoutCenter.y);
    // A standard banner has one vertical bit, so it reaches only cases 0 and 1; code 2 puts it at
    // the top.
    const int vertical = m_View->GetAdType() == kHostAdTypeMediumRectangle ? m_BannerLayout & 3 : m_BannerLayout & 1;
    switch (vertical)
    {
    case 0: return float(height / 2);
    case 1: return float(parentHeight - height / 2);
    case 2: return float(parentHeight / 2);
    default: return float(m_UserLayoutCenter.y);
    }
}

void OrvexADBanner::LayoutBannerImpl()
{
    HostView* parent = m_View->GetSuperview();
    if (!parent)
        return;
    // Both from the bounds as they are, before the view takes its ad size.
    const float x = LayoutX(*parent), y = LayoutY(*parent);
    const HostSize size = m_View->SizeThatFits(parent->GetBounds().size);
    m_View->SetCenter({x, y});
    m_View->SetBounds({m_View->GetBounds().origin, size});
    parent->LayoutSubviews();
}

void OrvexADBanner::InterfaceWillChangeOrientation()
{
    // m_ShowingBanner stays as it was, so the end of the rotation can tell whether to unhide the
    // view.
    m_View->SetHidden(true);
}

void OrvexADBanner::InterfaceDidChangeOrientation()
{
    if (m_ShowingBanner)
        m_View->SetHidden(false);
    // Runs for a banner that is not showing too, since its place below the edge depends on the
    // parent's height.
    LayoutBannerImpl();
}

bool OrvexADBanner::RespondsTo(const char* name) const
{
    return Is(name, kOrvexInterfaceWillChangeOrientation) || Is(name, kOrvexInterfaceDidChangeOrientation);
}

void OrvexADBanner::OnNotification(const HostNotification& notification)
{
    if (notification.name == kOrvexInterfaceWillChangeOrientation)
        InterfaceWillChangeOrientation();
    else if (notification.name == kOrvexInterfaceDidChangeOrientation)
        InterfaceDidChangeOrientation();
}

void OrvexADBanner::BannerViewDidLoadAd(HostAdBannerView&)
{
    // Showing it is the caller's decision.
    OrvexADBannerDidLoad();
}

void OrvexADBanner::BannerViewDidFailToReceiveAd(HostAdBannerView&, const HostAdError& error)
{
    std::printf("ADBannerView error: %s\n", error.localizedDescription.c_str());
    // Cleared before the layout below, which then moves the banner out of sight; it stays there
    // until ShowBanner(true).
    m_ShowingBanner = false;
    OrvexADBannerDidFail();
    LayoutBannerImpl();
}

bool OrvexADBanner::BannerViewActionShouldBegin(HostAdBannerView&, bool willLeaveApplication)
{
    // Only an action that stays inside the application pauses the player here.
    if (!willLeaveApplication)
        OrvexPause(true);
    return true;
}

void OrvexADBanner::BannerViewActionDidFinish(HostAdBannerView&)
{
    OrvexPause(false);
    OrvexADBannerActionFinished();
}

// ---- OrvexInterstitialAd ----

OrvexInterstitialAd::OrvexInterstitialAd(HostViewController* controller, bool autoReload)
    : m_PresentController(controller), m_AutoReload(autoReload)
{
    LoadAD();
}

OrvexInterstitialAd::~OrvexInterstitialAd()
{
    RemoveViewControllerListener(this);
    UnloadAD();
}

void OrvexInterstitialAd::LoadAD()
{
    UnloadAD();
    m_Interstitial = std::make_unique<HostInterstitialAd>();
    m_Interstitial->SetDelegate(this);
}

void OrvexInterstitialAd::UnloadAD()
{
    // Out of the member first: destroying a presented ad dismisses it, and whoever hears of
    // that finds no ad here.
    std::unique_ptr<HostInterstitialAd> ad = std::move(m_Interstitial);
    // The ad is destroyed when this function returns, by which time it has no delegate to call.
    if (ad)
        ad->SetDelegate(nullptr);
}

// Without automatic reloading this leaves no ad, and Show has nothing to present until ReloadAD.
void OrvexInterstitialAd::HandleReloadAD()
{
    UnloadAD();
    if (m_AutoReload)
        LoadAD();
}

void OrvexInterstitialAd::Show()
{
    // Registered before presenting, so that the disappearance of the game's view behind the ad is
    // heard and pauses the player.
    AddViewControllerListener(this);
    m_DidShowAd = true;
    if (m_Interstitial)
        m_Interstitial->PresentFromViewController(m_PresentController);
}

void OrvexInterstitialAd::ReloadAD()
{
    UnloadAD();
    LoadAD();
}

bool OrvexInterstitialAd::RespondsTo(const char* name) const
{
    return Is(name, kOrvexViewDidDisappear) || Is(name, kOrvexViewWillAppear);
}

void OrvexInterstitialAd::OnNotification(const HostNotification& notification)
{
    if (notification.name == kOrvexViewDidDisappear)
    {
        // The game's view went away behind the ad.
        OrvexPause(true);
    }
    else if (notification.name == kOrvexViewWillAppear)
    {
        OrvexPause(false);
        // Ends the listening that Show began; otherwise a later disappearance unrelated to an ad
        // would pause the player as well.
        RemoveViewControllerListener(this);
    }
}

void OrvexInterstitialAd::InterstitialAdDidLoad(HostInterstitialAd&)
{
    OrvexADInterstitialDidLoad();
}

void OrvexInterstitialAd::InterstitialAdDidUnload(HostInterstitialAd&)
{
    HandleReloadAD();
}

void OrvexInterstitialAd::InterstitialAdDidFail(HostInterstitialAd&, const HostAdError& error)
{
    std::printf("ADInterstitialAd error: %s\n", error.localizedDescription.c_str());
    // A failed ad is always replaced, whether or not it reloads after showings.
    ReloadAD();
}

bool OrvexInterstitialAd::InterstitialAdActionShouldBegin(HostInterstitialAd&, bool)
{
    OrvexADInterstitialActionBegins();
    return true;
}

void OrvexInterstitialAd::InterstitialAdActionDidFinish(HostInterstitialAd&)
{
    // The flag lets one showing cause one reload: a second finish without another Show returns
    // here.
    if (!m_DidShowAd)
        return;
    m_DidShowAd = false;
    // After the delegate call has returned, with a reference of its own.
    Retain();
    // The deleter gives back the reference just taken once the last copy of the pointer goes, so
    // the object outlives a release by its owner until the posted call is done.
    std::shared_ptr<OrvexInterstitialAd> self(this, [](OrvexInterstitialAd* ad) { ad->ReleaseAndDelete(); });
    GetHostMainRunLoop().Post([self] { self->HandleReloadAD(); });
}

// ---- the calls for the managed side ----

extern "C" {
OrvexADBanner* OrvexADBannerCreate(int layout, int adType)
{
    HostView* parent = OrvexGetMainView();
    return parent ? new OrvexADBanner(parent, layout, adType) : nullptr;
}

void OrvexADBannerShow(OrvexADBanner* banner, bool show)
{
    if (banner)
        banner->ShowBanner(show);
}

void OrvexADBannerLayout(OrvexADBanner* banner, int layout)
{
    if (banner)
        banner->LayoutBanner(layout);
}

void OrvexADBannerSetCenter(OrvexADBanner* banner, float x, float y)
{
    if (banner)
        banner->PositionForUserLayout({x, y});
}

OrvexInterstitialAd* OrvexADInterstitialCreate(bool autoReload)
{
    auto* controller = static_cast<HostViewController*>(OrvexGetRootViewController());
    return controller ? new OrvexInterstitialAd(controller, autoReload) : nullptr;
}

void OrvexADInterstitialShow(OrvexInterstitialAd* ad)
{
    if (ad)
        ad->Show();
}

// Loads a new ad whatever autoReload was at creation.
void OrvexADInterstitialReload(OrvexInterstitialAd* ad)
{
    if (ad)
        ad->ReloadAD();
}
}
