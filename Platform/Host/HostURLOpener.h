#pragma once
// Opening a URL outside the application: the request goes to the host's system log; a run
// with a window also hands it to the desktop's opener when one is installed. Headless runs
// never start another program.
/// Main thread. False when the URL is empty.
bool HostOpenExternalURL(const char* url);
