// The shell's ad objects over the host's ad layer and the recording engine: where a banner
// sits for each layout code, what ad events reach the engine, when the player pauses, and
// how the last release takes the objects apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/OrvexAds.h"
#include "Classes/OrvexAppController.h"
#include "Classes/Tests/Lifecycle/RecordingEngine.h"
#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Classes/iPhone_Device.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Platform/iOS/AdEvents.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
/// The ad flags waiting for the next frame, in the order they fire.
std::string AdFlags()
{
    const DeferredPlatformEvents& e = GetDeferredPlatformEvents();
    std::string s;
    // The string follows this list, not the order of arrival, and a flag set twice shows once: a
    // load followed by two finished actions reads "clicked loaded ".
    for (auto [set, name] : {std::pair{e.adBannerActionFinished, "clicked "}, {e.adBannerDidLoad, "loaded "},
                             {e.adBannerDidFail, "failed "}, {e.adInterstitialDidLoad, "interstitial loaded "},
                             {e.adInterstitialActionBegins, "interstitial viewed "}})
        if (set)
            s += name;
    return s;
}

// Runs one turn of the main run loop and returns its count, which the tests compare with the tasks
// they expect: 1 after a banner's last release or a finished action of a shown interstitial, 0
// when nothing was posted.
int RunPostedTasks()
{
    return GetHostMainRunLoop().RunOneTurn(0);
}

// Puts a parent view that fills a 320 x 480 window under the game's view controller, so a test can
// follow both where a banner lands and how the game's view comes and goes. The engine's record and
// the waiting flags are global, hence the clearing around each test.
class AdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetRecordingEngine().Reset();
        GetDeferredPlatformEvents() = DeferredPlatformEvents();
        OrvexRegisterShellWithEngine();
        m_Window.AddSubview(&m_Parent);
        m_Game.SetView(&m_Parent);
    }
    void TearDown() override
    {
        // A released banner takes its view off the parent in a posted task. The turn must come
        // here, while m_Parent still exists, or the task would be left for a later test with the
        // views gone.
        RunPostedTasks();
        GetDeferredPlatformEvents() = DeferredPlatformEvents();
    }
    /// What the object printed while call ran.
    template <class Call>
    static std::string Printed(Call call)
    {
        ::testing::internal::CaptureStdout();
        call();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    std::vector<std::string>& Calls() { return GetRecordingEngine().calls; }

    // Destroyed in reverse order: the controller goes before the view it shows, and the view
    // before its window.
    HostWindow m_Window{MakeHostRect(0, 0, 320, 480)};
    HostView m_Parent{MakeHostRect(0, 0, 320, 480)};
    OrvexPortraitOnlyViewController m_Game;
};

TEST_F(AdsTest, ABannerStartsBelowItsParentAndJoinsTheMainViewTouches)
{
    OrvexADBanner* banner = new OrvexADBanner(&m_Parent, 1, kHostAdTypeMediumRectangle);
    HostAdBannerView* view = banner->GetView();
    EXPECT_EQ(view->GetSuperview(), &m_Parent);
    EXPECT_EQ(view->GetBounds().size, (HostSize{300, 250}));
    EXPECT_GE(view->GetFrame().origin.y, 480) << "wholly below the bottom edge";
    EXPECT_EQ(view->GetAutoresizingMask(), 18);
    EXPECT_EQ(view->GetDelegate(), banner);
    EXPECT_FALSE(banner->IsAdVisible());
    EXPECT_FALSE(view->IsHidden());
    EXPECT_EQ(GetViewTouchMode(view), 1);
    // The object counts references and starts with one, so a test hands it back through the
    // release function and does not delete it.
    OrvexReleaseADBanner(banner);
}

// Parent 320 x 480; the manual centre is (100, 200).
TEST_F(AdsTest, TheLayoutCodePlacesTheBannersCentre)
{
    // The rectangle rows read the code as two fields of two bits, vertical in the low pair and
    // horizontal above it, with 0 top or left, 1 bottom or right, 2 centre, 3 manual. Code 5 is 1
    // and 1: a 300 x 250 view then has its centre at 320 - 150 = 170 and 480 - 125 = 355.
    const struct
    {
        int type, code;
        HostPoint centre;
    } cases[] = {
        {kHostAdTypeBanner, 9, {160, 455}},           // bottom; the horizontal field is not read
        {kHostAdTypeBanner, 2, {160, 25}},            // 2 AND 1: top
        {kHostAdTypeBanner, -1, {160, 200}},          // manual in y only
        {kHostAdTypeMediumRectangle, 5, {170, 355}},  // bottom right
        {kHostAdTypeMediumRectangle, 10, {160, 240}}, // centre
        {kHostAdTypeMediumRectangle, 0, {150, 125}},  // top left
        {kHostAdTypeMediumRectangle, -1, {100, 200}},
        {kHostAdTypeMediumRectangle, 3, {150, 200}}, // manual in y, left in x
    };
    for (const auto& c : cases)
    {
        OrvexADBanner* banner = new OrvexADBanner(&m_Parent, c.code, c.type);
        banner->PositionForUserLayout({100, 200});
        banner->ShowBanner(true);
        HostAdBannerView* view = banner->GetView();
        EXPECT_EQ(view->GetCenter(), c.centre) << c.type << " " << c.code;
        banner->ShowBanner(false);
        const double height = view->GetBounds().size.height;
        // Hiding keeps x and puts the centre a full height below the parent's edge, so the view's
        // top is half a height clear of it: 480 + 250 = 730 for the rectangle, with its top at
        // 605.
        EXPECT_EQ(view->GetCenter(), (HostPoint{c.centre.x, 480 + height})) << c.type << " " << c.code;
        banner->ShowBanner(true);
        EXPECT_EQ(view->GetCenter(), c.centre) << "showing again restores it";
        OrvexReleaseADBanner(banner);
    }

    OrvexADBanner* banner = new OrvexADBanner(&m_Parent, 0, kHostAdTypeBanner);
    banner->ShowBanner(true);
    // A new code given while the banner shows takes effect at once: code 0 had it at the top, y
    // 25, and 1 moves it to 480 - 25 = 455.
    banner->LayoutBanner(1);
    EXPECT_EQ(banner->GetView()->GetCenter(), (HostPoint{160, 455}));
    OrvexReleaseADBanner(banner);
}

TEST_F(AdsTest, ARotationHidesTheBannerAndShowsItAgainOnlyWhenShowing)
{
    OrvexADBanner* banner = new OrvexADBanner(&m_Parent, 1);
    HostAdBannerView* view = banner->GetView();
    for (bool showing : {true, false})
    {
        banner->ShowBanner(showing);
        GetHostNotificationCenter().Post(kOrvexInterfaceWillChangeOrientation);
        EXPECT_TRUE(view->IsHidden());
        m_Parent.SetFrame(MakeHostRect(0, 0, 480, 320));
        GetHostNotificationCenter().Post(kOrvexInterfaceDidChangeOrientation);
        EXPECT_EQ(view->IsHidden(), !showing);
        // Holds for the hidden pass too: a banner that is not showing is still laid out again,
        // half of the turned width of 480 being 240.
        EXPECT_EQ(view->GetCenter().x, 240) << "laid out in the turned parent";
        m_Parent.SetFrame(MakeHostRect(0, 0, 320, 480));
    }
    OrvexReleaseADBanner(banner);
    GetHostNotificationCenter().Post(kOrvexInterfaceDidChangeOrientation); // no longer listening
}

TEST_F(AdsTest, BannerEventsReachTheEngineAndActionsInsideTheApplicationPause)
{
    OrvexADBanner* banner = new OrvexADBanner(&m_Parent, 1);
    HostAdBannerView& view = *banner->GetView();
    HostAdNetwork::LoadBanner(view);
    EXPECT_EQ(AdFlags(), "loaded ");
    EXPECT_FALSE(banner->IsAdVisible()) << "loading does not show it";
    banner->ShowBanner(true);
    // Flags stay set until cleared, so the load has to go before the failure can be read alone.
    GetDeferredPlatformEvents() = DeferredPlatformEvents();

    EXPECT_EQ(Printed([&] { HostAdNetwork::FailBanner(view, "no ad to show"); }), "ADBannerView error: no ad to show\n");
    EXPECT_EQ(AdFlags(), "failed ");
    EXPECT_FALSE(banner->IsAdVisible());
    // The failure hides the banner as ShowBanner(false) does: 480 plus its height of 50.
    EXPECT_EQ(view.GetCenter(), (HostPoint{160, 530})) << "moved below the bottom edge";

    GetDeferredPlatformEvents() = DeferredPlatformEvents();
    HostAdNetwork::LoadBanner(view);
    EXPECT_TRUE(HostAdNetwork::BeginBannerAction(view, true)) << "answered yes";
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "leaving the application does not pause here";
    // Finishing resumes the player without regard to how the action began, which is why the record
    // below opens with Pause(false) although nothing had paused.
    HostAdNetwork::FinishBannerAction(view);
    EXPECT_TRUE(HostAdNetwork::BeginBannerAction(view, false));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause(false)", "Pause(true)"}));
    HostAdNetwork::FinishBannerAction(view);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause(false)", "Pause(true)", "Pause(false)"}));
    EXPECT_EQ(AdFlags(), "clicked loaded ");
    OrvexReleaseADBanner(banner);
}

TEST_F(AdsTest, TheLastReleaseTakesTheBannerOffItsParentAtTheNextTurn)
{
    OrvexADBanner* banner = new OrvexADBanner(&m_Parent, 1);
    HostAdBannerView* view = banner->GetView();
    // With the constructor's reference this makes two, so the first destroy call below just counts
    // down and the second takes the object apart.
    banner->Retain();
    ADBannerView_CUSTOM_Native_DestroyBanner(QuarnIntPtr{banner});
    EXPECT_EQ(GetViewTouchMode(view), 1) << "a reference is left";
    ADBannerView_CUSTOM_Native_DestroyBanner(QuarnIntPtr{banner});
    EXPECT_EQ(GetViewTouchMode(view), -1);
    EXPECT_EQ(m_Parent.GetSubviews(), std::vector<HostView*>{view}) << "still there until the run loop turns";
    EXPECT_EQ(RunPostedTasks(), 1);
    EXPECT_TRUE(m_Parent.GetSubviews().empty());
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(QuarnIntPtr{nullptr});
    OrvexReleaseADBanner(nullptr);
    EXPECT_EQ(AdFlags(), "");
}

TEST_F(AdsTest, AFailedInterstitialIsReplacedButAShownOneOnlyWhenReloading)
{
    // The two passes part at the end: a failure brings a new ad in both, while the reload after a
    // shown ad leaves none when autoReload is false.
    for (bool autoReload : {false, true})
    {
        GetRecordingEngine().Reset();
        GetDeferredPlatformEvents() = DeferredPlatformEvents();
        OrvexInterstitialAd* ad = new OrvexInterstitialAd(&m_Game, autoReload);
        ASSERT_NE(ad->GetInterstitial(), nullptr);
        HostAdNetwork::LoadInterstitial(*ad->GetInterstitial());
        EXPECT_EQ(AdFlags(), "interstitial loaded ");
        EXPECT_EQ(Printed([&] { HostAdNetwork::FailInterstitial(*ad->GetInterstitial(), "expired"); }),
                  "ADInterstitialAd error: expired\n");
        ASSERT_NE(ad->GetInterstitial(), nullptr) << "a new ad at once, whatever autoReload says";
        EXPECT_FALSE(ad->GetInterstitial()->IsLoaded());
        EXPECT_EQ(ad->GetInterstitial()->GetDelegate(), ad);

        // The replacement starts unloaded and gets a load of its own before the showing.
        HostAdNetwork::LoadInterstitial(*ad->GetInterstitial());
        ad->Show();
        EXPECT_TRUE(ad->GetInterstitial()->IsPresented());
        EXPECT_EQ(Calls(), std::vector<std::string>{"Pause(true)"}) << "the game's view went away";
        GetDeferredPlatformEvents() = DeferredPlatformEvents();
        EXPECT_TRUE(HostAdNetwork::BeginInterstitialAction(*ad->GetInterstitial(), false));
        EXPECT_EQ(AdFlags(), "interstitial viewed ");
        HostAdNetwork::FinishInterstitialAction(*ad->GetInterstitial());
        ASSERT_NE(ad->GetInterstitial(), nullptr) << "the reload waits for the run loop";
        EXPECT_EQ(RunPostedTasks(), 1);
        EXPECT_EQ(ad->GetInterstitial() != nullptr, autoReload);
        // The shown ad went with the reload, and the game's view came back.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause(true)", "Pause(false)"}));
        ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(QuarnIntPtr{ad});
    }

    // The managed wrapper lets go before the run loop turns: the posted reload keeps the object.
    GetRecordingEngine().Reset();
    OrvexInterstitialAd* ad = new OrvexInterstitialAd(&m_Game, true);
    HostAdNetwork::LoadInterstitial(*ad->GetInterstitial());
    ad->Show();
    HostAdNetwork::BeginInterstitialAction(*ad->GetInterstitial(), false);
    HostAdNetwork::FinishInterstitialAction(*ad->GetInterstitial());
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(QuarnIntPtr{ad});
    // The posted task holds the last reference, so ad may be gone after this turn and the test
    // reads the engine's record alone.
    EXPECT_EQ(RunPostedTasks(), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause(true)", "Pause(false)"}));
}

TEST_F(AdsTest, AnInterstitialPausesWhileShownThenStopsListening)
{
    OrvexInterstitialAd* ad = new OrvexInterstitialAd(&m_Game, false);
    HostAdNetwork::LoadInterstitial(*ad->GetInterstitial());
    // Without a showing, a finished action reloads nothing.
    EXPECT_TRUE(HostAdNetwork::BeginInterstitialAction(*ad->GetInterstitial(), true));
    HostAdNetwork::FinishInterstitialAction(*ad->GetInterstitial());
    EXPECT_EQ(RunPostedTasks(), 0);
    ASSERT_NE(ad->GetInterstitial(), nullptr);
    EXPECT_TRUE(ad->GetInterstitial()->IsLoaded());
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    ad->Show();
    HostAdNetwork::CloseInterstitial(*ad->GetInterstitial());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause(true)", "Pause(false)"}));
    // Calls the controller's view callbacks by hand, as if the game's view went away and came
    // back; a listener left from the showing would add another pause and resume.
    m_Game.ViewDidDisappear(false);
    m_Game.ViewWillAppear(false);
    EXPECT_EQ(Calls().size(), 2u) << "the game's view is no longer watched";

    // An unloaded ad goes at once; without autoReload none follows.
    HostAdNetwork::UnloadInterstitial(*ad->GetInterstitial());
    EXPECT_EQ(ad->GetInterstitial(), nullptr);
    ad->Show(); // nothing to present
    // An explicit reload makes a new ad at once even though autoReload is false; that setting
    // governs what follows a shown or unloaded ad.
    ad->ReloadAD();
    ASSERT_NE(ad->GetInterstitial(), nullptr);
    OrvexReleaseADInterstitial(ad);
}
} // namespace
