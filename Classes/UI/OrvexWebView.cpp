/*
 * Keeps at most one page viewer in a slot for the whole process, filled by showing a page and read
 * by the getter.
 */
#include "Classes/UI/OrvexWebView.h"

#include <memory>

#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebViewController.h"

namespace
{
std::unique_ptr<WebViewController>& Viewer()
{
    static std::unique_ptr<WebViewController> s_Viewer;
    return s_Viewer;
}
} // namespace

extern "C" void OrvexShowWebView(const char* url)
{
    OrvexPause(true);
    // The assignment destroys the previous viewer, so pointers obtained earlier from
    // OrvexGetWebViewController become invalid here.
    Viewer() = std::make_unique<WebViewController>();
    Viewer()->Load(url);
}

WebViewController* OrvexGetWebViewController()
{
    return Viewer().get();
}
