// The web view's loads as its delegate hears them, and the button's titles and actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostButton.h"
#include "Platform/Host/HostWebView.h"
#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
// Keeps the delegate's calls in order as text. The page text is read inside the finish callback,
// so the tests also check that the page is set before the delegate hears of it.
struct PageRecorder : HostWebViewDelegate
{
    std::vector<std::string> events;
    void WebViewDidStartLoad(HostWebView&) override { events.push_back("start"); }
    void WebViewDidFinishLoad(HostWebView& view) override { events.push_back("finish " + view.GetPageText()); }
    void WebViewDidFailLoadWithError(HostWebView&, const HostURLError& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
    }
};

// gtest uses the fixture's name as the suite name, so the alias lists these tests as
// HostWebViewTest.
typedef HostTestFolder HostWebViewTest;

TEST_F(HostWebViewTest, LocalLoadsTellTheDelegateAtOnce)
{
    WriteFile("a.html", "<i>a</i>");
    HostWebView view;
    PageRecorder recorder;
    view.SetDelegate(&recorder);
    // A missing file and an unknown scheme still start before they fail, while text that is no URL
    // brings no calls at all.
    const struct
    {
        std::string url;
        std::vector<std::string> events;
    } cases[] = {
        {"file://" + Path("a.html"), {"start", "finish <i>a</i>"}},
        {"file://" + Path("missing.html"), {"start", "fail -1100"}},
        {"gopher://host/x", {"start", "fail -1002"}},
        {"not a url", {}},
    };
    for (const auto& c : cases)
    {
        recorder.events.clear();
        HostURLRequest request;
        request.url = HostURL::URLWithString(c.url);
        view.LoadRequest(request);
        // Compared straight after LoadRequest without waiting, so these loads must finish inside
        // the call.
        EXPECT_EQ(recorder.events, c.events) << c.url;
    }
    EXPECT_EQ(view.GetPageText(), "<i>a</i>") << "a failed load keeps the page shown";
    recorder.events.clear();
    // A page loaded from a string has a base URL but no request URL.
    view.LoadHTMLString("<b>x</b>", HostURL::URLWithString("http://base/"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "finish <b>x</b>"}));
    EXPECT_EQ(view.GetRequestURL(), nullptr);
    // ASSERT ends the test on null, before the next line dereferences the pointer.
    ASSERT_NE(view.GetBaseURL(), nullptr);
    EXPECT_EQ(view.GetBaseURL()->host(), "base");
}

TEST(HostButton, TitlesFallBackToNormalAndActionsRunByEvent)
{
    std::unique_ptr<HostButton> button = HostButton::ButtonWithType(kHostButtonTypeRoundedRect);
    EXPECT_EQ(button->GetTitle(kHostControlStateNormal), nullptr);
    button->SetTitle("Close", kHostControlStateNormal);
    button->SetTitle("Closing", kHostControlStateHighlighted);
    // Disabled has no title of its own and takes the normal one.
    EXPECT_EQ(*button->GetTitle(kHostControlStateDisabled), "Close");
    EXPECT_EQ(*button->GetTitle(kHostControlStateHighlighted), "Closing");
    std::vector<std::string> ran;
    button->AddTarget([&](HostButton&) { ran.push_back("up"); }, kHostControlEventTouchUpInside);
    button->AddTarget([&](HostButton&) { ran.push_back("down"); }, kHostControlEventTouchDown);
    button->SendActionsForControlEvents(kHostControlEventTouchDown);
    // With both events in one mask the actions run in the order they were added, so "up" comes
    // before "down".
    button->SendActionsForControlEvents(kHostControlEventTouchUpInside | kHostControlEventTouchDown);
    EXPECT_EQ(ran, (std::vector<std::string>{"down", "up", "down"}));
}
} // namespace
