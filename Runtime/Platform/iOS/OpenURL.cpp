#include "Runtime/Platform/iOS/OpenURL.h"

#include "Platform/Host/HostURLOpener.h"

void OpenURL(const char* url)
{
    HostOpenExternalURL(url);
}
