#pragma once
// The engine's request to open a URL: the platform application is asked to open it.
/// UTF-8 text; a text that does not parse as a URL (HostURL::URLWithString) opens nothing.
void OpenURL(const char* url);
