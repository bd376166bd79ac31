#pragma once
// A web view: loads a page into itself and tells its delegate when a load starts, finishes
// or fails. http and https pages come through the URL loading of HostURL.h on the main run
// loop; file URLs are read from the file system and HTML strings taken as they are, both at
// once, inside the call. The page is kept as text, not rendered.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostView.h"

class HostWebView;

class HostWebViewDelegate
{
public:
    virtual ~HostWebViewDelegate() = default;
    virtual void WebViewDidStartLoad(HostWebView&) {}
    virtual void WebViewDidFinishLoad(HostWebView&) {}
    virtual void WebViewDidFailLoadWithError(HostWebView&, const HostURLError&) {}
};

/// The error of a file URL whose file cannot be read.
inline constexpr int kHostURLErrorFileDoesNotExist = -1100;
/// Pages are cut off here: a larger one fails to load.
inline constexpr size_t kHostWebViewMaxPageBytes = 16u << 20;

class HostWebView : public HostView
{
public:
    explicit HostWebView(HostRect frame = {});
    ~HostWebView() override;

    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool on) { m_ScalesPageToFit = on; }
    /// Not owned; the delegate must outlive the view or be cleared first.
    HostWebViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(HostWebViewDelegate* delegate) { m_Delegate = delegate; }

    /// Stops the load in progress and starts this one; a request without a URL loads nothing.
    void LoadRequest(const HostURLRequest& request);
    /// The page becomes html; baseURL (may be null) resolves its links.
    void LoadHTMLString(const std::string& html, const HostURLRef& baseURL);
    /// No delegate call follows for the load in progress.
    void StopLoading();

    bool IsLoading() const { return m_Connection != nullptr; }
    /// The URL of the last request; null for an HTML string or before any load.
    const HostURLRef& GetRequestURL() const { return m_RequestURL; }
    /// The page shown: the last load that finished.
    const std::string& GetPageText() const { return m_Page; }
    const HostURLRef& GetBaseURL() const { return m_BaseURL; }

private:
    struct Loader;
    void Finish(std::string page, const HostURLRef& base);
    void Fail(const HostURLError& error);

    bool m_ScalesPageToFit = false;
    HostWebViewDelegate* m_Delegate = nullptr;
    HostURLRef m_RequestURL, m_BaseURL;
    std::string m_Page;
    std::shared_ptr<Loader> m_Loader;
    std::shared_ptr<HostURLConnection> m_Connection;
};
