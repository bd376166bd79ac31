/*
 * Checks banner sizes, the life of a banner action and the showing of a full-screen ad, with
 * HostAdNetwork playing the part of the ad service. The controllers and the banner delegate append
 * a line to g_Log for each callback, so one comparison proves which calls came, in what order, and
 * that no others did. The log is shared, so a test that reads it clears it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostAds.h"
#include "Platform/Host/HostWindow.h"

namespace
{
std::vector<std::string> g_Log;

class LoggingController : public HostViewController
{
public:
    explicit LoggingController(const char* name) : m_Name(name) {}
    void ViewWillAppear(bool) override { g_Log.push_back(m_Name + " willAppear"); }
    void ViewDidAppear(bool) override { g_Log.push_back(m_Name + " didAppear"); }
    void ViewWillDisappear(bool) override { g_Log.push_back(m_Name + " willDisappear"); }
    void ViewDidDisappear(bool) override { g_Log.push_back(m_Name + " didDisappear"); }

private:
    std::string m_Name;
};

struct LoggingBannerDelegate : HostAdBannerViewDelegate
{
    // What the delegate replies when asked whether an action may begin; tests change it between
    // calls.
    bool answer = true;
    void BannerViewDidLoadAd(HostAdBannerView&) override { g_Log.push_back("loaded"); }
    void BannerViewDidFailToReceiveAd(HostAdBannerView&, const HostAdError& e) override
    {
        g_Log.push_back("failed: " + e.localizedDescription);
    }
    bool BannerViewActionShouldBegin(HostAdBannerView&, bool leaves) override
    {
        // Logged before the reply, so a refused action leaves a line as well.
        g_Log.push_back(leaves ? "begin leaving" : "begin staying");
        return answer;
    }
    void BannerViewActionDidFinish(HostAdBannerView&) override { g_Log.push_back("finished"); }
};

TEST(HostAdBannerView, TakesTheSizeOfItsAdTypeWhateverIsOffered)
{
    const struct
    {
        int type;
        // The bare 7 in the last row is expected to get the banner's 320 by 50, as a fallback.
        HostSize size;
    } cases[] = {{kHostAdTypeBanner, {320, 50}}, {kHostAdTypeMediumRectangle, {300, 250}}, {7, {320, 50}}};
    for (const auto& c : cases)
    {
        HostAdBannerView banner(c.type);
        // The offered size is larger than both ad sizes in width and height, so neither growing to
        // fill it nor clipping would pass unnoticed.
        EXPECT_EQ(banner.SizeThatFits({1024, 768}), c.size) << c.type;
        EXPECT_EQ(banner.GetBounds().size, c.size) << "made at its ad size";
    }
}

TEST(HostAdNetwork, DrivesABannersDelegateAndRefusesActionsWithoutAnAd)
{
    g_Log.clear();
    HostAdBannerView banner(kHostAdTypeBanner);
    LoggingBannerDelegate delegate;
    banner.SetDelegate(&delegate);
    // The delegate must not even be asked here: the expected log starts with "loaded", not with a
    // "begin" line.
    EXPECT_FALSE(HostAdNetwork::BeginBannerAction(banner, false)) << "nothing to tap before an ad came";
    HostAdNetwork::LoadBanner(banner);
    EXPECT_TRUE(banner.IsBannerLoaded());
    delegate.answer = false;
    // The delegate is asked and says no, which gives "begin leaving" but starts nothing, so the
    // finish that follows has nothing to report.
    EXPECT_FALSE(HostAdNetwork::BeginBannerAction(banner, true));
    HostAdNetwork::FinishBannerAction(banner); // no action runs: nobody hears
    delegate.answer = true;
    EXPECT_TRUE(HostAdNetwork::BeginBannerAction(banner, false));
    // Refused without asking the delegate again, so "begin staying" stands once in the log.
    EXPECT_FALSE(HostAdNetwork::BeginBannerAction(banner, false)) << "one action at a time";
    HostAdNetwork::FinishBannerAction(banner);
    HostAdNetwork::FailBanner(banner, "no inventory");
    EXPECT_FALSE(banner.IsBannerLoaded());
    // The delegate is declared after the banner and so destroyed before it; clearing the pointer
    // keeps the banner from holding a dead one. The load that follows has to work with no delegate
    // and adds no line.
    banner.SetDelegate(nullptr);
    HostAdNetwork::LoadBanner(banner);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"loaded", "begin leaving", "begin staying", "finished", "failed: no inventory"}));
}

// The presenter's view goes behind the ad's and comes back, each with both of its calls.
TEST(HostInterstitialAd, PresentsFullScreenOverTheWindowAndDismisses)
{
    g_Log.clear();
    HostWindow window(MakeHostRect(0, 0, 320, 480));
    HostView gameView(MakeHostRect(0, 0, 320, 480));
    // The presenter's view must sit in a window, since the ad's cover is expected to become a
    // child of that same window.
    window.AddSubview(&gameView);
    LoggingController game("game");
    game.SetView(&gameView);

    HostInterstitialAd ad;
    // Refused attempts must leave the presenter alone. The log compared further down holds just
    // the two lines of the successful one, which proves it for all three refusals.
    EXPECT_FALSE(ad.PresentFromViewController(&game)) << "no ad loaded";
    EXPECT_FALSE(ad.PresentFromViewController(nullptr));
    HostAdNetwork::LoadInterstitial(ad);
    ASSERT_TRUE(ad.PresentFromViewController(&game));
    EXPECT_FALSE(ad.PresentFromViewController(&game)) << "already on screen";
    ASSERT_NE(ad.GetPresentedController(), nullptr);
    HostView* cover = ad.GetPresentedController()->GetView();
    EXPECT_EQ(cover->GetSuperview(), &window);
    // Being last in the list of subviews places the cover over the game view.
    EXPECT_EQ(window.GetSubviews().back(), cover);
    EXPECT_EQ(cover->GetFrame(), MakeHostRect(0, 0, 320, 480));
    EXPECT_EQ(g_Log, (std::vector<std::string>{"game willDisappear", "game didDisappear"}));

    g_Log.clear();
    HostAdNetwork::CloseInterstitial(ad);
    EXPECT_FALSE(ad.IsPresented());
    EXPECT_EQ(window.GetSubviews(), std::vector<HostView*>{&gameView});
    // The ad is already closed, so this does nothing; a second round of appearance calls would
    // show as extra lines in the log.
    ad.Dismiss();
    EXPECT_EQ(g_Log, (std::vector<std::string>{"game willAppear", "game didAppear"}));

    // Destroyed on screen, it gives the presenter its view back.
    g_Log.clear();
    {
        HostInterstitialAd shown;
        HostAdNetwork::LoadInterstitial(shown);
        // The scope ends with the ad still presented, so its destructor has to do the dismissing.
        ASSERT_TRUE(shown.PresentFromViewController(&game));
    }
    EXPECT_EQ(window.GetSubviews(), std::vector<HostView*>{&gameView});
    // The first two lines come from presenting and the last two from the destructor, the same
    // calls an ordinary close makes.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"game willDisappear", "game didDisappear", "game willAppear", "game didAppear"}));
}
} // namespace
