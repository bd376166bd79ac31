/*
 * Loads a page by one of three routes, network, file or HTML string, and settles the outcome in
 * Finish or Fail, which update the state before they call the delegate. Network bytes are gathered
 * by a Loader over several run loop callbacks, while files and strings complete inside the call. A
 * set m_Connection is what marks a load in progress. The connection is given a plain pointer to
 * the Loader, so the two are kept, cancelled and released together.
 */
#include "Platform/Host/HostWebView.h"

#include <vector>

#include "Platform/Host/HostKeyValueFile.h"
#include "Platform/Host/HostRunLoop.h"

// Collects one network page and hands it to the view when it is complete.
struct HostWebView::Loader : HostURLConnectionDelegate
{
    explicit Loader(HostWebView& v) : view(v) {}

    void DidReceiveResponse(HostURLConnection&, const HostURLResponse&) override { body.clear(); }
    void DidReceiveData(HostURLConnection& connection, const uint8_t* bytes, size_t length) override
    {
        // Written as a subtraction so that a huge length cannot overflow a sum; body stays within
        // the limit, so the difference cannot wrap either. With 10 MiB of the 16 MiB held, a piece
        // of 6 MiB still fits and one of 7 MiB fails the load.
        if (length > kHostWebViewMaxPageBytes - body.size())
        {
            connection.Cancel();
            view.Fail({kHostURLErrorUnknown, "The page is too large."});
            return;
        }
        body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void DidFailWithError(HostURLConnection&, const HostURLError& error) override { view.Fail(error); }
    void DidFinishLoading(HostURLConnection&) override { view.Finish(std::move(body), view.m_RequestURL); }

    HostWebView& view;
    std::string body;
};

HostWebView::HostWebView(HostRect frame) : HostView(frame)
{
}

HostWebView::~HostWebView()
{
    StopLoading();
}

void HostWebView::StopLoading()
{
    // Cancelling comes before the Loader is released, because the connection calls back through a
    // plain pointer to it.
    if (m_Connection)
        m_Connection->Cancel();
    m_Connection.reset();
    m_Loader.reset();
}

void HostWebView::LoadRequest(const HostURLRequest& request)
{
    // This runs before the URL check, so a request without a URL still ends the load in progress;
    // the old request URL and page then stay as they were.
    StopLoading();
    if (!request.url)
        return;
    m_RequestURL = request.url;
    if (m_Delegate)
        m_Delegate->WebViewDidStartLoad(*this);
    const std::string& scheme = request.url->scheme();
    if (scheme == "http" || scheme == "https")
    {
        m_Loader = std::make_shared<Loader>(*this);
        m_Connection = HostURLConnection::ConnectionWithRequest(request, m_Loader.get());
        return;
    }
    if (request.url->isFileURL())
    {
        std::vector<unsigned char> bytes;
        if (!ReadHostFile(request.url->path().c_str(), kHostWebViewMaxPageBytes, bytes))
            return Fail({kHostURLErrorFileDoesNotExist, "The requested URL was not found on this server."});
        return Finish(std::string(bytes.begin(), bytes.end()), request.url);
    }
    Fail({kHostURLErrorUnsupportedURL, "unsupported URL"});
}

void HostWebView::LoadHTMLString(const std::string& html, const HostURLRef& baseURL)
{
    StopLoading();
    m_RequestURL.reset();
    if (m_Delegate)
        m_Delegate->WebViewDidStartLoad(*this);
    Finish(html, baseURL);
}

void HostWebView::Finish(std::string page, const HostURLRef& base)
{
    // The connection ends with this call; it is released after it returns.
    if (m_Connection)
        GetHostMainRunLoop().Post([connection = std::move(m_Connection), loader = std::move(m_Loader)] {});
    // The page and its base are stored before the delegate is told, so the callback can read the
    // new text and already finds IsLoading false.
    m_Page = std::move(page);
    m_BaseURL = base;
    if (m_Delegate)
        m_Delegate->WebViewDidFinishLoad(*this);
}

void HostWebView::Fail(const HostURLError& error)
{
    // m_Page and m_BaseURL are left alone, so after a failure the view still holds the last page
    // that finished. A failed file or unsupported URL has no connection to release.
    if (m_Connection)
        GetHostMainRunLoop().Post([connection = std::move(m_Connection), loader = std::move(m_Loader)] {});
    if (m_Delegate)
        m_Delegate->WebViewDidFailLoadWithError(*this, error);
}
