#pragma once
// Ads: a banner view of a fixed ad size and a full-screen interstitial presented over a view
// controller, each telling its delegate when an ad arrives, fails or is acted on. No ad
// network is reached from Linux: HostAdNetwork plays its part, and only tests call it, so in
// the player no ad ever loads.
#include <memory>
#include <string>

#include "Platform/Host/HostView.h"
#include "Platform/Host/HostViewController.h"

struct HostAdError
{
    std::string localizedDescription;
};

enum HostAdType : int
{
    kHostAdTypeBanner = 0,          ///< 320 x 50 points
    kHostAdTypeMediumRectangle = 1, ///< 300 x 250 points
};

class HostAdBannerView;
class HostInterstitialAd;

/// Every call comes on the main thread.
class HostAdBannerViewDelegate
{
public:
    virtual ~HostAdBannerViewDelegate() = default;
    virtual void BannerViewDidLoadAd(HostAdBannerView& banner) {}
    virtual void BannerViewDidFailToReceiveAd(HostAdBannerView& banner, const HostAdError& error) {}
    /// Whether the action the user started may run; it takes the user out of the
    /// application when willLeaveApplication.
    virtual bool BannerViewActionShouldBegin(HostAdBannerView& banner, bool willLeaveApplication) { return true; }
    virtual void BannerViewActionDidFinish(HostAdBannerView& banner) {}
};

class HostAdBannerView : public HostView
{
public:
    /// A type other than the two known ones is a standard banner.
    explicit HostAdBannerView(int adType);
    int GetAdType() const { return m_AdType; }
    /// The ad size of the type, whatever size is offered.
    HostSize SizeThatFits(HostSize size) const;
    HostAdBannerViewDelegate* GetDelegate() const { return m_Delegate; }
    /// Not owned; null: nobody hears.
    void SetDelegate(HostAdBannerViewDelegate* delegate) { m_Delegate = delegate; }
    bool IsBannerLoaded() const { return m_Loaded; }
    bool IsActionInProgress() const { return m_ActionInProgress; }

private:
    friend struct HostAdNetwork;
    int m_AdType;
    HostAdBannerViewDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
};

class HostInterstitialAdDelegate
{
public:
    virtual ~HostInterstitialAdDelegate() = default;
    virtual void InterstitialAdDidLoad(HostInterstitialAd& ad) {}
    virtual void InterstitialAdDidUnload(HostInterstitialAd& ad) {}
    virtual void InterstitialAdDidFail(HostInterstitialAd& ad, const HostAdError& error) {}
    virtual bool InterstitialAdActionShouldBegin(HostInterstitialAd& ad, bool willLeaveApplication) { return true; }
    virtual void InterstitialAdActionDidFinish(HostInterstitialAd& ad) {}
};

class HostInterstitialAd
{
public:
    HostInterstitialAd();
    /// A presented ad is dismissed first.
    ~HostInterstitialAd();
    HostInterstitialAd(const HostInterstitialAd&) = delete;
    HostInterstitialAd& operator=(const HostInterstitialAd&) = delete;

    HostInterstitialAdDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(HostInterstitialAdDelegate* delegate) { m_Delegate = delegate; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsActionInProgress() const { return m_ActionInProgress; }

    /// Shows the loaded ad in a full-screen controller over presenter, whose view disappears
    /// (ViewWillDisappear, then ViewDidDisappear). False, with nothing shown, when presenter
    /// is null, the ad is not loaded or it is already presented. presenter must outlive the
    /// presentation.
    bool PresentFromViewController(HostViewController* presenter);
    /// The ad's full-screen view goes and the presenter's view appears again
    /// (ViewWillAppear, then ViewDidAppear). Nothing when the ad is not presented.
    void Dismiss();
    bool IsPresented() const { return m_Presenter != nullptr; }
    /// The full-screen controller while presented, else null.
    HostViewController* GetPresentedController() const { return IsPresented() ? m_Controller.get() : nullptr; }

private:
    friend struct HostAdNetwork;
    HostInterstitialAdDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
    HostViewController* m_Presenter = nullptr;
    std::unique_ptr<HostViewController> m_Controller;
    std::unique_ptr<HostView> m_View;
};

/// The ad network's side, for tests: what arrives from it reaches the delegates on the
/// calling thread. Nothing in the player calls it. A delegate may destroy the ad from any
/// call but an action's question, which it answers.
struct HostAdNetwork
{
    static void LoadBanner(HostAdBannerView& banner);
    /// The banner loses its ad.
    static void FailBanner(HostAdBannerView& banner, const char* description);
    /// The user taps a loaded banner: false when there is no ad, an action already runs or
    /// the delegate refused it; otherwise the action runs until FinishBannerAction.
    static bool BeginBannerAction(HostAdBannerView& banner, bool leavesApplication);
    /// Nothing when no action runs.
    static void FinishBannerAction(HostAdBannerView& banner);

    static void LoadInterstitial(HostInterstitialAd& ad);
    static void FailInterstitial(HostInterstitialAd& ad, const char* description);
    /// The ad's content goes away (it expired); a presented ad stays on screen.
    static void UnloadInterstitial(HostInterstitialAd& ad);
    /// The same rules as a banner's action.
    static bool BeginInterstitialAction(HostInterstitialAd& ad, bool leavesApplication);
    static void FinishInterstitialAction(HostInterstitialAd& ad);
    /// The user closes the presented ad.
    static void CloseInterstitial(HostInterstitialAd& ad) { ad.Dismiss(); }

private:
    template <class Ad, class Ask>
    static bool BeginAction(Ad& ad, Ask ask);
    template <class Ad, class Tell>
    static void FinishAction(Ad& ad, Tell tell);
};
