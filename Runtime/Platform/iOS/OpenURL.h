#pragma once
// The engine's request to open a URL: the platform application is asked to open it.
/// UTF-8 text; empty text asks for nothing.
void OpenURL(const char* url);
