/*
 * Shows a web page over the running game and returns to it when Close is tapped. The constructor
 * builds both views once and hooks up their callbacks; Load attaches them to the key window and
 * Action detaches them without destroying them, so Load can be called again. A failed load
 * replaces the page with an error text built here.
 */
#include "Runtime/Platform/iOS/WebViewController.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Player/PlayerState.h"

namespace
{
void SetStatusBarHidden(bool hidden)
{
    if (HostApplication* app = HostApplication::Get())
        app->SetStatusBarHidden(hidden);
}

// Works character by character on the input, so the ampersands it writes are not escaped again:
// "a<b" becomes "a&lt;b".
std::string EscapeHTML(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

std::string WebViewErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(description) +
           "</font></center></html>";
}

WebViewController::WebViewController()
{
    // The page covers heights 16 to 448, and the button starts at 448 and ends at 480, so the two
    // meet without overlapping.
    m_webView = std::make_unique<HostWebView>(MakeHostRect(0, 16, 320, 432));
    m_webView->SetBackgroundColor(HostColor::White());
    m_webView->SetScalesPageToFit(true);
    m_webView->SetDelegate(this);

    m_closeButton = HostButton::ButtonWithType(kHostButtonTypeRoundedRect);
    m_closeButton->SetFrame(MakeHostRect(0, 448, 320, 32));
    m_closeButton->SetTitle("Close", kHostControlStateNormal);
    m_closeButton->SetBackgroundColor(HostColor::Clear());
    m_closeButton->AddTarget([this](HostButton&) { Action(); }, kHostControlEventTouchUpInside);
}

WebViewController::~WebViewController()
{
    // The delegate goes first, so that stopping the load cannot call back into an object under
    // destruction.
    m_webView->SetDelegate(nullptr);
    m_webView->StopLoading();
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
}

void WebViewController::Load(const char* url)
{
    // Without a key window the views are not attached, yet the page still loads.
    if (HostWindow* window = HostWindow::GetKeyWindow())
    {
        window->AddSubview(m_webView.get());
        window->AddSubview(m_closeButton.get());
    }
    SetStatusBarHidden(false);
    HostURLRequest request;
    request.url = HostURL::URLWithString(url ? url : "");
    m_webView->LoadRequest(request);
}

void WebViewController::Action()
{
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
    SetStatusBarHidden(true);
    // Load does not pause the player itself; this call ends a pause set elsewhere.
    SetPlayerPause(kPlayerRunning);
}

void WebViewController::WebViewDidFailLoadWithError(HostWebView& webView, const HostURLError& error)
{
    webView.LoadHTMLString(WebViewErrorPage(error.localizedDescription), nullptr);
}
