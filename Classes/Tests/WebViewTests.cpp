// The page viewer shown through the shell's OrvexShowWebView inside a running host
// application: its fixed frames over the key window, the status bar, the player's pause and
// resume, pages from a file and from the loopback server, and the error page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/UI/OrvexWebView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostWindow.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerState.h"
#include "Runtime/Platform/iOS/WebViewController.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace webviewtest
{
// A window made key at launch; the test's steps run once the application is active.
class WindowDelegate : public HostApplicationDelegate
{
public:
    // Emptied before it is called, so a second activation would find nothing to run and go
    // straight to Terminate.
    std::function<void(HostApplication&)> steps;

    bool DidFinishLaunching(HostApplication&, const HostUserInfo&) override
    {
        window = std::make_unique<HostWindow>(HostScreen::GetMainScreen()->GetBounds());
        window->MakeKeyAndVisible();
        return true;
    }
    // Runs the test body inside the live application and then ends it. An ASSERT that fails in the
    // steps returns from the steps alone, so Terminate is still reached and Run still comes back.
    void DidBecomeActive(HostApplication& app) override
    {
        if (steps)
            std::exchange(steps, nullptr)(app);
        app.Terminate(0);
    }
    // The delegate is a local of Run and outlives the application. Dropping the window here
    // destroys it while the application is still ending, not later in the delegate's destructor.
    void WillTerminate(HostApplication&) override { window.reset(); }

    std::unique_ptr<HostWindow> window;
};

// Gives each test a folder, an engine with build settings and a running player, and lets it start
// a complete host application through Run.
class WebViewTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        WriteFile("Bundle/Data/globalgamemanagers", "");
        // Pauses take effect once the engine has its build settings.
        InitializeObjectStatics();
        // Tests in one process share the class table, so BuildSettings is registered just once,
        // and the derivation table is rebuilt after that.
        if (!Object::GetClassRTTI(ClassID(BuildSettings)))
        {
            RegisterClass_BuildSettings();
            Object::BuildDerivationTable();
        }
        m_Settings = Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerByIndex(ManagerContext::kBuildSettings, m_Settings);
        SetPlayerPauseStateDirect(kPlayerRunning);
    }
    // Puts the player back to running even when a test stopped halfway with the viewer still open,
    // so the pause can't leak into the next test. The manager slot is cleared before the object is
    // deleted, so it does not point at a dead object.
    void TearDown() override
    {
        SetPlayerPauseStateDirect(kPlayerRunning);
        SetManagerByIndex(ManagerContext::kBuildSettings, nullptr);
        DeleteObject(m_Settings);
        HostTestFolder::TearDown();
    }

    // Blocks until the application has terminated and returns its exit code. Because the steps run
    // inside this call, they may capture the caller's locals by reference. An empty device string
    // still writes the file, with nothing in it.
    int Run(const std::string& device, std::function<void(HostApplication&)> steps)
    {
        WriteFile("device.txt", device);
        std::vector<std::string> args = {"player",   "--bundle", Path("Bundle"),     "--sandbox",
                                         Path("Sandbox"), "--device", Path("device.txt"), "--headless"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The closing null is not counted: argc comes from args. The pointers go into the strings
        // of args, which must not change from here on.
        argv.push_back(nullptr);
        WindowDelegate delegate;
        delegate.steps = std::move(steps);
        return HostApplicationMain(int(args.size()), argv.data(), &delegate);
    }

    /// Turns the main run loop until the page changes from what it was.
    static void RunUntilPageChanges(HostApplication& app, HostWebView& view)
    {
        // The text is sampled on entry, so call this after starting a load that finishes later. If
        // the page has already changed by then, the loop waits for yet another change.
        const std::string before = view.GetPageText();
        while (view.GetPageText() == before)
            app.GetRunLoop().RunOneTurn(-1);
    }

    // Made in SetUp and deleted in TearDown; the manager slot just points to it.
    Object* m_Settings = nullptr;
};

// The same numbers are expected on all three screens, since the frames do not follow the screen
// size. They also meet exactly: the page covers y 16 to 448 (16 + 432) and the button y 448 to 480
// (448 + 32).
TEST_F(WebViewTest, ThePageAndCloseHaveFixedFramesAndCloseResumesThePlayer)
{
    WriteFile("page.html", "<p>hello</p>");
    for (const char* device : {"screenWidth=320\nscreenHeight=480\n", "screenWidth=414\nscreenHeight=736\n",
                               "idiom=pad\nscreenWidth=1024\nscreenHeight=768\n"})
    {
        SCOPED_TRACE(device);
        const int code = Run(device, [&](HostApplication& app) {
            app.SetStatusBarHidden(false); // shown before: Close hides it all the same
            // The file's text is checked below without turning the run loop, so a file page has to
            // be in place when this call returns.
            OrvexShowWebView(("file://" + Path("page.html")).c_str());
            WebViewController* viewer = OrvexGetWebViewController();
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(GetPlayerPause(), kPlayerPausedByApplication);
            HostWebView* page = viewer->GetWebView();
            HostButton* close = viewer->GetCloseButton();
            const HostRect p = page->GetFrame(), c = close->GetFrame();
            EXPECT_EQ(std::vector<double>({p.origin.x, p.origin.y, p.size.width, p.size.height}),
                      std::vector<double>({0, 16, 320, 432}));
            EXPECT_EQ(std::vector<double>({c.origin.x, c.origin.y, c.size.width, c.size.height}),
                      std::vector<double>({0, 448, 320, 32}));
            // The order counts too: the page is added first and the button after it.
            EXPECT_EQ(HostWindow::GetKeyWindow()->GetSubviews(), (std::vector<HostView*>{page, close}));
            EXPECT_TRUE(page->ScalesPageToFit());
            EXPECT_EQ(page->GetBackgroundColor(), HostColor::White());
            EXPECT_EQ(close->GetButtonType(), kHostButtonTypeRoundedRect);
            ASSERT_NE(close->GetTitle(kHostControlStateNormal), nullptr);
            EXPECT_EQ(*close->GetTitle(kHostControlStateNormal), "Close");
            EXPECT_FALSE(app.IsStatusBarHidden());
            EXPECT_EQ(page->GetPageText(), "<p>hello</p>");

            // A finger lifted off the button closes nothing; one lifted on it is Close.
            HostWindow* window = HostWindow::GetKeyWindow();
            auto touch = std::make_shared<HostTouch>();
            // The point (160, 464) lies inside the button's frame, which spans x 0 to 320 and y
            // 448 to 480.
            touch->view = window->HitTest(HostPoint{160, 464});
            ASSERT_EQ(touch->view, close);
            // y 300 is above the button's top edge at 448. The touch still belongs to the button,
            // so this checks where the finger is lifted, not which view it began on.
            touch->windowLocation = HostPoint{160, 300};
            window->SendTouches({touch}, kHostTouchEnded, {});
            EXPECT_EQ(window->GetSubviews().size(), 2u);
            touch->windowLocation = HostPoint{160, 464};
            window->SendTouches({touch}, kHostTouchEnded, {});
            EXPECT_TRUE(window->GetSubviews().empty());
            EXPECT_TRUE(app.IsStatusBarHidden());
            EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        });
        EXPECT_EQ(code, 0);
    }
}

// Loads over HTTP finish later and need the run loop turned, while the file, scheme and malformed
// address cases are checked straight after the call.
TEST_F(WebViewTest, PagesComeFromTheServerAndFailuresShowTheEscapedErrorPage)
{
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse page;
    page.body = "<html>served</html>";
    server.Route("/page", page);
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHTTPServer::ClosedPort()) + "/";
    LoopbackResponse huge;
    // One byte over the limit is the smallest body that must be refused.
    huge.body.assign(kHostWebViewMaxPageBytes + 1, 'x');
    server.Route("/huge", huge);
    const int code = Run("", [&](HostApplication& app) {
        // First: the loads after it finish only once the loader has dropped the cut-off
        // transfer, which then posts nothing after the application's run loop is gone.
        OrvexShowWebView(server.URL("/huge").c_str());
        RunUntilPageChanges(app, *OrvexGetWebViewController()->GetWebView());
        EXPECT_EQ(OrvexGetWebViewController()->GetWebView()->GetPageText(), WebViewErrorPage("The page is too large."));

        OrvexShowWebView(server.URL("/page").c_str());
        HostWebView& view = *OrvexGetWebViewController()->GetWebView();
        RunUntilPageChanges(app, view);
        EXPECT_EQ(view.GetPageText(), "<html>served</html>");

        OrvexShowWebView(refused.c_str());
        WebViewController& viewer = *OrvexGetWebViewController();
        RunUntilPageChanges(app, *viewer.GetWebView());
        EXPECT_EQ(viewer.GetWebView()->GetPageText(),
                  "<html><center><font size=+5 color='red'>An error occurred:<br>Could not connect to the "
                  "server.</font></center></html>");

        // Calls the failure callback directly, with a description holding all five characters that
        // need escaping: both angle brackets, both kinds of quote and the ampersand. The expected
        // text shows each replaced once, with no ampersand escaped a second time.
        viewer.WebViewDidFailLoadWithError(*viewer.GetWebView(), {kHostURLErrorUnknown, "<b>\"it's\" & more</b>"});
        EXPECT_NE(viewer.GetWebView()->GetPageText().find(
                      "&lt;b&gt;&quot;it&#39;s&quot; &amp; more&lt;/b&gt;</font>"),
                  std::string::npos)
            << viewer.GetWebView()->GetPageText();

        // Neither address gets as far as a server, so the error page must be there without a turn
        // of the run loop.
        for (const auto& [url, description] :
             {std::pair<std::string, std::string>{"file://" + Path("missing.html"),
                                                  "The requested URL was not found on this server."},
              {"ftp://127.0.0.1/page", "unsupported URL"}})
        {
            OrvexShowWebView(url.c_str());
            EXPECT_EQ(OrvexGetWebViewController()->GetWebView()->GetPageText(), WebViewErrorPage(description)) << url;
        }

        OrvexShowWebView("not a url");
        EXPECT_EQ(OrvexGetWebViewController()->GetWebView()->GetPageText(), "") << "no request, no page";
        EXPECT_FALSE(OrvexGetWebViewController()->GetWebView()->IsLoading());
        OrvexGetWebViewController()->Action();
    });
    // Zero is the code the delegate passes to Terminate, so another value means the application
    // ended some other way.
    EXPECT_EQ(code, 0);
}
} // namespace webviewtest
