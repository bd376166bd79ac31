/*
 * Builds the two kinds of ad and carries simulated network events to their delegates.
 * HostAdNetwork writes an ad's flags first and then calls the delegate, which therefore sees the
 * new state; the question about an action is the exception, asked before its flag is set. An
 * interstitial must be loaded to be presented, and from then until Dismiss m_Presenter marks it as
 * on screen.
 */
#include "Platform/Host/HostAds.h"

#include "Platform/Host/HostWindow.h"

// The type is settled in the initializer list because SizeThatFits reads it below: a value of 7
// becomes kHostAdTypeBanner and the frame 320 x 50.
HostAdBannerView::HostAdBannerView(int adType)
    : m_AdType(adType == kHostAdTypeMediumRectangle ? kHostAdTypeMediumRectangle : kHostAdTypeBanner)
{
    const HostSize size = SizeThatFits({});
    SetFrame(MakeHostRect(0, 0, size.width, size.height));
}

HostSize HostAdBannerView::SizeThatFits(HostSize) const
{
    return m_AdType == kHostAdTypeMediumRectangle ? HostSize{300, 250} : HostSize{320, 50};
}

HostInterstitialAd::HostInterstitialAd() = default;

HostInterstitialAd::~HostInterstitialAd()
{
    Dismiss();
}

bool HostInterstitialAd::PresentFromViewController(HostViewController* presenter)
{
    if (!presenter || !m_Loaded || IsPresented())
        return false;
    // Over the whole window the presenter's view is in, or over that view when it has none.
    HostView* below = presenter->GetView();
    HostView* cover = below && below->GetWindow() ? below->GetWindow() : below;
    m_Controller = std::make_unique<HostViewController>();
    m_View = std::make_unique<HostView>(cover ? MakeHostRect(0, 0, cover->GetBounds().size.width, cover->GetBounds().size.height)
                                              : HostRect{});
    m_Controller->SetView(m_View.get());
    m_Controller->SetInterfaceOrientation(presenter->GetInterfaceOrientation());
    // Set before the first appearance call, so during the transition IsPresented is already true
    // and a second presentation is refused.
    m_Presenter = presenter;
    presenter->ViewWillDisappear(true);
    m_Controller->ViewWillAppear(true);
    if (cover)
        cover->AddSubview(m_View.get());
    m_Controller->ViewDidAppear(true);
    presenter->ViewDidDisappear(true);
    return true;
}

void HostInterstitialAd::Dismiss()
{
    // The copy serves both presenter calls once the member is cleared. m_Controller and m_View
    // stay allocated until the next presentation or destruction.
    HostViewController* presenter = m_Presenter;
    if (!presenter)
        return;
    m_Presenter = nullptr; // whoever hears of it may dismiss or present again
    presenter->ViewWillAppear(true);
    m_Controller->ViewWillDisappear(true);
    m_View->RemoveFromSuperview();
    m_Controller->ViewDidDisappear(true);
    presenter->ViewDidAppear(true);
}

void HostAdNetwork::LoadBanner(HostAdBannerView& banner)
{
    banner.m_Loaded = true;
    if (HostAdBannerViewDelegate* d = banner.m_Delegate)
        d->BannerViewDidLoadAd(banner);
}

void HostAdNetwork::FailBanner(HostAdBannerView& banner, const char* description)
{
    banner.m_Loaded = false;
    if (HostAdBannerViewDelegate* d = banner.m_Delegate)
        d->BannerViewDidFailToReceiveAd(banner, HostAdError{description ? description : ""});
}

// Shared by both ad classes; ask wraps the delegate's question. Having no delegate counts as
// consent. The flag is written after the answer, so the ad has to survive the question.
template <class Ad, class Ask>
bool HostAdNetwork::BeginAction(Ad& ad, Ask ask)
{
    if (!ad.m_Loaded || ad.m_ActionInProgress)
        return false;
    if (ad.m_Delegate && !ask(*ad.m_Delegate))
        return false;
    ad.m_ActionInProgress = true;
    return true;
}

// Clears the flag before telling the delegate and does not touch the ad afterwards, since tell may
// destroy it.
template <class Ad, class Tell>
void HostAdNetwork::FinishAction(Ad& ad, Tell tell)
{
    if (!ad.m_ActionInProgress)
        return;
    ad.m_ActionInProgress = false;
    if (ad.m_Delegate)
        tell(*ad.m_Delegate);
}

bool HostAdNetwork::BeginBannerAction(HostAdBannerView& banner, bool leavesApplication)
{
    return BeginAction(banner, [&](HostAdBannerViewDelegate& d) { return d.BannerViewActionShouldBegin(banner, leavesApplication); });
}

void HostAdNetwork::FinishBannerAction(HostAdBannerView& banner)
{
    FinishAction(banner, [&](HostAdBannerViewDelegate& d) { d.BannerViewActionDidFinish(banner); });
}

void HostAdNetwork::LoadInterstitial(HostInterstitialAd& ad)
{
    ad.m_Loaded = true;
    if (HostInterstitialAdDelegate* d = ad.m_Delegate)
        d->InterstitialAdDidLoad(ad);
}

void HostAdNetwork::FailInterstitial(HostInterstitialAd& ad, const char* description)
{
    ad.m_Loaded = false;
    if (HostInterstitialAdDelegate* d = ad.m_Delegate)
        d->InterstitialAdDidFail(ad, HostAdError{description ? description : ""});
}

void HostAdNetwork::UnloadInterstitial(HostInterstitialAd& ad)
{
    // Only the loaded flag changes: m_Presenter and a running action are kept, but presenting anew
    // is refused until LoadInterstitial.
    ad.m_Loaded = false;
    if (HostInterstitialAdDelegate* d = ad.m_Delegate)
        d->InterstitialAdDidUnload(ad);
}

bool HostAdNetwork::BeginInterstitialAction(HostInterstitialAd& ad, bool leavesApplication)
{
    return BeginAction(ad, [&](HostInterstitialAdDelegate& d) { return d.InterstitialAdActionShouldBegin(ad, leavesApplication); });
}

void HostAdNetwork::FinishInterstitialAction(HostInterstitialAd& ad)
{
    FinishAction(ad, [&](HostInterstitialAdDelegate& d) { d.InterstitialAdActionDidFinish(ad); });
}
