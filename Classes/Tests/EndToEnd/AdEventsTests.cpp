// Ad events through the real player on the sample bundle: ads over the main view and the root
// view controller, driven by the host's ad network at scripted frames, reach the managed
// ADBannerView and ADInterstitialAd handlers once per kind at the next frame, in their fixed
// order; the managed wrappers' release calls take the banners off the main view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/OrvexAds.h"
#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Managed/OrvexEngine/iOS/ADBannerView.h"
#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
namespace I = OrvexEngine::iOS;

struct SeenAds
{
    std::vector<std::string> trace; ///< managed calls with their frame numbers, and the logged exception
    int stage = 0;
    bool pausedInAction = false, pausedInInterstitial = false;
    size_t subviewsBefore = 0, subviewsWithBanners = 0, subviewsLeftAtRelease = 0, subviewsAfterTurn = 0;
    int touchModeAtRelease = 0;
    OrvexADBanner* first = nullptr;
    OrvexADBanner* second = nullptr;
    OrvexInterstitialAd* interstitial = nullptr;
};
SeenAds s_Ads;

void Note(const char* what)
{
    s_Ads.trace.push_back(std::string(what) + " " + std::to_string(OrvexAppController::Get()->GetFrameCount()));
}
void BannerLoaded()
{
    Note("loaded");
    quarn_raise_exception(quarn_not_supported_exception("banner handler failed"));
}
void BannerFailed() { Note("failed"); }
void BannerClicked() { Note("clicked"); }
void InterstitialLoaded() { Note("interstitial loaded"); }
void InterstitialViewed() { Note("interstitial viewed"); }

void NoteLoggedException(const char* message, const char*, LogType, bool)
{
    if (message && std::string(message).find("banner handler failed") != std::string::npos)
        s_Ads.trace.push_back("logged");
}

template <class D>
D* Handler(void (*fn)())
{
    return static_cast<D*>(quarn_delegate_new_native(QuarnClassOf<D>, reinterpret_cast<QuarnMethodPointer>(fn)));
}

void Subscribe()
{
    I::ADBannerViewStatics* banner = I::ADBannerView_Statics();
    banner->onBannerWasLoaded = Handler<I::BannerWasLoadedDelegate>(&BannerLoaded);
    banner->onBannerFailedToLoad = Handler<I::BannerFailedToLoadDelegate>(&BannerFailed);
    banner->onBannerWasClicked = Handler<I::BannerWasClickedDelegate>(&BannerClicked);
    I::ADInterstitialAdStatics* interstitial = I::ADInterstitialAd_Statics();
    interstitial->onInterstitialWasLoaded = Handler<I::InterstitialWasLoadedDelegate>(&InterstitialLoaded);
    interstitial->onInterstitialWasViewed = Handler<I::InterstitialWasViewedDelegate>(&InterstitialViewed);
}

// One stage per scripted memory warning, each before the frame of its number.
void RunStage()
{
    SeenAds& s = s_Ads;
    HostView* main = OrvexGetMainView();
    switch (s.stage++)
    {
    case 0: // frame 10: two banners load, one fails and loads again; the interstitial loads
        Subscribe();
        s.subviewsBefore = main->GetSubviews().size();
        s.first = OrvexADBannerCreate(9, 0);
        s.second = OrvexADBannerCreate(5, 1);
        s.interstitial = OrvexADInterstitialCreate(false);
        s.subviewsWithBanners = main->GetSubviews().size();
        HostAdNetwork::LoadBanner(*s.first->GetView());
        HostAdNetwork::FailBanner(*s.first->GetView(), "offline");
        HostAdNetwork::LoadBanner(*s.first->GetView());
        HostAdNetwork::LoadBanner(*s.second->GetView());
        HostAdNetwork::LoadInterstitial(*s.interstitial->GetInterstitial());
        break;
    case 1: // frame 12: a banner's action inside the application; the interstitial shown and acted on
        OrvexADBannerShow(s.first, true);
        HostAdNetwork::BeginBannerAction(*s.first->GetView(), false);
        s.pausedInAction = OrvexIsPaused();
        HostAdNetwork::FinishBannerAction(*s.first->GetView());
        OrvexADInterstitialShow(s.interstitial);
        s.pausedInInterstitial = OrvexIsPaused();
        HostAdNetwork::BeginInterstitialAction(*s.interstitial->GetInterstitial(), true);
        HostAdNetwork::FinishInterstitialAction(*s.interstitial->GetInterstitial());
        HostAdNetwork::CloseInterstitial(*s.interstitial->GetInterstitial());
        break;
    case 2: // frame 14: the managed wrappers let go
        I::ADBannerView_Native_DestroyBanner(QuarnIntPtr{s.first});
        I::ADBannerView_Native_DestroyBanner(QuarnIntPtr{s.second});
        I::ADInterstitialAd_Native_DestroyInterstitial(QuarnIntPtr{s.interstitial});
        I::ADInterstitialAd_Native_DestroyInterstitial(QuarnIntPtr{nullptr});
        s.subviewsLeftAtRelease = main->GetSubviews().size();
        s.touchModeAtRelease = GetViewTouchMode(main->GetSubviews().back());
        // Posted after the banners' removals, so it runs after them.
        GetHostMainRunLoop().Post([main] {
            s_Ads.subviewsAfterTurn = main->GetSubviews().size();
            HostApplication::Get()->Terminate(0);
        });
        break;
    }
}

TEST(PlayerAdEvents, AdEventsFireOncePerKindAtTheNextFrameInTheirOrder)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const HostObserverID stages = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [](const HostNotification&) { RunStage(); });
    EXPECT_TRUE(RegisterLogListener(&NoteLoggedException));
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "10 memory\n12 memory\n14 memory\n", 100);
    }
    UnregisterLogListener(&NoteLoggedException);
    GetHostNotificationCenter().RemoveObserver(stages);
    const std::string out = ReadWholeFile(folder.Path() + "/out.txt");

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(s_Ads.stage, 3) << out;
    EXPECT_NE(out.find("ADBannerView error: offline\n"), std::string::npos);
    // Nothing in frames 11 and 13; a handler that throws is logged and the next event fires.
    EXPECT_EQ(s_Ads.trace, (std::vector<std::string>{"loaded 10", "logged", "failed 10", "interstitial loaded 10",
                                                     "clicked 12", "interstitial viewed 12"}));
    EXPECT_TRUE(s_Ads.pausedInAction);
    EXPECT_TRUE(s_Ads.pausedInInterstitial);
    EXPECT_EQ(s_Ads.subviewsWithBanners, s_Ads.subviewsBefore + 2);
    EXPECT_EQ(s_Ads.subviewsLeftAtRelease, s_Ads.subviewsWithBanners) << "the banners leave at the next turn";
    EXPECT_EQ(s_Ads.touchModeAtRelease, -1) << "but no longer take touches";
    EXPECT_EQ(s_Ads.subviewsAfterTurn, s_Ads.subviewsBefore);
}
} // namespace
