/*
 * Parses the text as a URL and hands its absolute form to the host.
 */
#include "Runtime/Platform/iOS/OpenURL.h"

#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostURLOpener.h"

void OpenURL(const char* url)
{
    const HostURLRef parsed = HostURL::URLWithString(url ? url : "");
    if (!parsed)
        return;
    HostOpenExternalURL(parsed->absoluteString().c_str());
}
