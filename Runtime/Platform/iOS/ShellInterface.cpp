/*
 * Holds what the shell and the engine hand each other: the shell's function table, the script
 * assemblies and the flags of events that wait for a frame. The pause, resume and display calls
 * only set flags in the shared DeferredPlatformEvents. Functions in the table may be null and are
 * tested before each call. Three helpers bring settings into the form the shell takes.
 */
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

#include <algorithm>

namespace
{
OrvexShellFunctions g_Shell;
const QuarnAssemblyRegistration* g_Assemblies = nullptr;
size_t g_AssemblyCount = 0;
DeferredPlatformEvents g_DeferredEvents;
bool g_KeyboardShowPending = false;
} // namespace

void OrvexRegisterShellFunctions(const OrvexShellFunctions& functions)
{
    g_Shell = functions;
}

const OrvexShellFunctions& GetOrvexShellFunctions()
{
    return g_Shell;
}

int GetSelectedRenderingAPI()
{
    return g_Shell.selectedRenderingAPI ? g_Shell.selectedRenderingAPI() : 0;
}

// Keeps the pointer without copying, so the array must outlive every use of it.
void SetOrvexScriptAssemblies(const QuarnAssemblyRegistration* assemblies, size_t count)
{
    g_Assemblies = assemblies;
    g_AssemblyCount = count;
}

const QuarnAssemblyRegistration* GetOrvexScriptAssemblies()
{
    return g_Assemblies;
}

size_t GetOrvexScriptAssemblyCount()
{
    return g_AssemblyCount;
}

DeferredPlatformEvents& GetDeferredPlatformEvents()
{
    return g_DeferredEvents;
}

// maxCount limits the entries read, not those written: {16, 5, 8} with 2 reads 16 and 5 and writes
// only 4. A negative length or limit counts as 0.
int RenderingAPIsFromGraphicsAPIList(const int* list, int listLength, int maxCount, int* out)
{
    int written = 0;
    const int n = std::min(std::max(maxCount, 0), std::max(listLength, 0));
    for (int i = 0; i < n; ++i)
    {
        const int api = list[i] == 16 ? 4 : list[i] == 11 ? 3 : list[i] == 8 ? 2 : 0;
        if (api)
            out[written++] = api;
    }
    // The fallback needs a slot in out as well, so a limit of 0 writes nothing and returns 0.
    if (written == 0 && maxCount > 0)
        out[written++] = 2;
    return written;
}

int ClampTargetFrameRateForShell(int setting)
{
    return setting <= 0 ? 30 : std::min(setting, 60);
}

int ClampMSAASampleCount(int samples)
{
    return std::clamp(samples, 0, 4);
}

extern "C" {
void OrvexWillPause()
{
    GetDeferredPlatformEvents().willPause = true;
}

void OrvexWillResume()
{
    GetDeferredPlatformEvents().willResume = true;
}

void OrvexStopVideoOnResign()
{
    if (GetOrvexShellFunctions().finishVideoPlayback)
        GetOrvexShellFunctions().finishVideoPlayback();
}

void OrvexSetDisplaysChangedPending()
{
    GetDeferredPlatformEvents().displaysChanged = true;
}

void OrvexSetKeyboardShowPending()
{
    g_KeyboardShowPending = true;
}

void OrvexCheckKeyboardShowPending()
{
    if (!g_KeyboardShowPending)
        return;
    if (GetOrvexShellFunctions().keyboardShow)
        GetOrvexShellFunctions().keyboardShow();
    // Cleared even when the shell has no keyboardShow, so the request does not wait for a later
    // function table.
    g_KeyboardShowPending = false;
}
}
