#pragma once
// The shell's way to show a page over the game. No managed call binds it: it exists so that
// the page viewer can be driven end to end. Main thread only.
class WebViewController;

extern "C" {
/// Pauses the player, then shows url in the page viewer (WebViewController), whose Close
/// resumes the player. A later call replaces the viewer shown.
void OrvexShowWebView(const char* url);
}
/// The viewer of the last OrvexShowWebView; null before the first.
WebViewController* OrvexGetWebViewController();
