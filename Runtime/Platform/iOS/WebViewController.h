#pragma once
// A page viewer over the game: a web view under the status bar and a Close button below it,
// added to the key window. Close takes both away, hides the status bar and resumes the
// player. The frames are fixed points, whatever the screen. Main thread only.
#include <memory>
#include <string>

#include "Platform/Host/HostButton.h"
#include "Platform/Host/HostWebView.h"

class WebViewController : public HostWebViewDelegate
{
public:
    WebViewController();
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    /// Shows the views over the key window with the status bar, and loads url into the page.
    void Load(const char* url);
    /// The Close button's action.
    void Action();

    void WebViewDidStartLoad(HostWebView&) override {}
    void WebViewDidFinishLoad(HostWebView&) override {}
    /// The page becomes the red error text with the error's description.
    void WebViewDidFailLoadWithError(HostWebView& webView, const HostURLError& error) override;

    HostWebView* GetWebView() const { return m_webView.get(); }
    HostButton* GetCloseButton() const { return m_closeButton.get(); }

private:
    std::unique_ptr<HostWebView> m_webView;
    std::unique_ptr<HostButton> m_closeButton;
};

/// The error page of a failed load; the description is escaped for HTML, since it may carry
/// text from the server or the URL.
std::string WebViewErrorPage(const std::string& description);
