#pragma once
// Ads in the game: OrvexADBanner lays one banner view out over a parent view by a layout
// code, OrvexInterstitialAd presents one full-screen ad from a view controller and may load
// a new one after each showing. Both pause the player while the user is in an ad and report
// ad events to the engine, which fires them at the next frame. The managed wrappers keep a
// plain pointer, so both are reference counted; the last release runs the destructor.
// Main thread only.
#include <memory>

#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Platform/Host/HostAds.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

/// Layout codes: -1 places the centre by PositionForUserLayout; any other code holds a
/// vertical field (code AND 1 for a standard banner, AND 3 for a medium rectangle: 0 top,
/// 1 bottom, 2 centre, 3 manual) and, for a medium rectangle only, a horizontal field
/// ((code >> 2) AND 3: 0 left, 1 right, 2 centre, 3 manual). A standard banner is always
/// centred horizontally.
inline constexpr int kOrvexADBannerManualLayout = -1;

class OrvexADBanner : public ThreadSharedObject, public OrvexViewControllerListener, public HostAdBannerViewDelegate
{
public:
    /// The banner joins parent below its bottom edge, not showing, and its view takes touches
    /// in the main view's coordinates.
    OrvexADBanner(HostView* parent, int layout, int adType = kHostAdTypeBanner);
    /// Off the touch views at once; out of the parent at the next run-loop turn.
    ~OrvexADBanner() override;

    void LayoutBanner(int layout);
    void PositionForUserLayout(HostPoint centre);
    /// A banner that is not showing lies below the parent's bottom edge; the view itself
    /// stays unhidden.
    void ShowBanner(bool show);
    HostAdBannerView* GetView() const { return m_View.get(); }
    bool IsAdVisible() const { return m_ShowingBanner; }
    int GetLayout() const { return m_BannerLayout; }

    /// The centre for the current code, from the views' bounds as they are now.
    float LayoutX(const HostView& parent) const;
    float LayoutY(const HostView& parent) const;
    void LayoutBannerImpl();

    void InterfaceWillChangeOrientation();
    void InterfaceDidChangeOrientation();

    bool RespondsTo(const char* notificationName) const override;
    void OnNotification(const HostNotification& notification) override;

    void BannerViewDidLoadAd(HostAdBannerView& banner) override;
    void BannerViewDidFailToReceiveAd(HostAdBannerView& banner, const HostAdError& error) override;
    bool BannerViewActionShouldBegin(HostAdBannerView& banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(HostAdBannerView& banner) override;

private:
    // Shared so that the deferred removal from the parent keeps the view alive.
    std::shared_ptr<HostAdBannerView> m_View;
    int m_BannerLayout = 0;
    bool m_ShowingBanner = false;
    HostPoint m_UserLayoutCenter;
};

class OrvexInterstitialAd : public ThreadSharedObject,
                            public OrvexViewControllerListener,
                            public HostInterstitialAdDelegate
{
public:
    /// Starts loading an ad at once. controller must outlive the object.
    OrvexInterstitialAd(HostViewController* controller, bool autoReload);
    ~OrvexInterstitialAd() override;

    /// Presents the ad; the player pauses while the game's view is away.
    void Show();
    /// Drops the ad and loads a new one.
    void ReloadAD();
    /// Null between an unload and the next load.
    HostInterstitialAd* GetInterstitial() const { return m_Interstitial.get(); }

    void LoadAD();
    void UnloadAD();
    /// Drops the ad; loads a new one when reloading automatically.
    void HandleReloadAD();

    bool RespondsTo(const char* notificationName) const override;
    void OnNotification(const HostNotification& notification) override;

    void InterstitialAdDidLoad(HostInterstitialAd& ad) override;
    void InterstitialAdDidUnload(HostInterstitialAd& ad) override;
    void InterstitialAdDidFail(HostInterstitialAd& ad, const HostAdError& error) override;
    bool InterstitialAdActionShouldBegin(HostInterstitialAd& ad, bool willLeaveApplication) override;
    void InterstitialAdActionDidFinish(HostInterstitialAd& ad) override;

private:
    std::unique_ptr<HostInterstitialAd> m_Interstitial;
    HostViewController* m_PresentController;
    bool m_AutoReload;
    bool m_DidShowAd = false;
};

// What managed code would call to make and drive ads; no managed call is bound to them yet.
// Each Create answers a retained object (null without a main view or root controller),
// released with OrvexReleaseADBanner or OrvexReleaseADInterstitial; the others ignore null.
extern "C" {
OrvexADBanner* OrvexADBannerCreate(int layout, int adType);
void OrvexADBannerShow(OrvexADBanner* banner, bool show);
void OrvexADBannerLayout(OrvexADBanner* banner, int layout);
void OrvexADBannerSetCenter(OrvexADBanner* banner, float x, float y);
OrvexInterstitialAd* OrvexADInterstitialCreate(bool autoReload);
void OrvexADInterstitialShow(OrvexInterstitialAd* ad);
void OrvexADInterstitialReload(OrvexInterstitialAd* ad);
}
