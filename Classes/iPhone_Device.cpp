/*
 * Answers the engine's questions about the device and the application's folders, and logs an
 * uncaught exception before the process ends. Text taken from the profile, bundle and sandbox goes
 * through Kept, while numbers sit in globals whose start value means not yet known. The generation
 * is derived from the model, and the DPI from the generation. The start-up flags begin true and
 * can only be cleared, so clearing has to come before the code that reads them.
 */
#include "Classes/iPhone_Device.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Classes/OrvexAds.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostSandbox.h"
#include "Runtime/Platform/iOS/DeviceTables.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Platform/iOS/SystemInfo.h"

namespace
{
// A string answer: computed on the first call and kept for the process; null when empty.
template <typename Source>
const char* Kept(Source source)
{
    // Each lambda has its own type, so each caller gets its own instantiation and its own static
    // here. The string is never freed, which keeps the returned pointer valid. An empty first
    // answer is kept as well, as null, and the source is not asked again.
    static const EngineString* value = [&]() -> const EngineString* {
        EngineString text = source();
        return text.empty() ? nullptr : new EngineString(std::move(text));
    }();
    return value ? value->c_str() : nullptr;
}

int g_CPUCount = 0;
int g_Generation = 0;
float g_DPI = -1.0f;
bool g_DeviceMotion = true, g_PreciseTouch = true;
std::terminate_handler g_PreviousTerminate = nullptr;

// The families Debian's font packages install, the DejaVu faces of the build first.
const char* const kFallbackFonts[] = {
    "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif", "Liberation Mono",
    "Noto Sans", "Noto Serif", "Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK KR", "Noto Color Emoji",
    "FreeSans", "FreeSerif", "Droid Sans Fallback", "Unifont",
};

// Null while there is no application object. The path functions turn that into an empty string,
// for which Kept holds null from then on, so ask for paths only once the application exists.
const HostSandboxFolders* Sandbox()
{
    const HostApplication* app = HostApplication::Get();
    return app ? &app->GetSandbox() : nullptr;
}
} // namespace

extern "C" {
const char* OrvexSystemName()
{
    return GetOperatingSystemName();
}

const char* OrvexSystemVersion()
{
    return GetOperatingSystemVersion();
}

const char* OrvexDeviceModel()
{
    return GetDeviceModel();
}

int OrvexGetCPUCount()
{
    if (g_CPUCount <= 0)
        g_CPUCount = HostGetProcessorCount();
    return g_CPUCount;
}

const char* OrvexSystemLanguage()
{
    return Kept([] {
        const auto& languages = GetHostDeviceProfile().languages;
        return languages.empty() ? EngineString() : languages.front();
    });
}

int OrvexDeviceGeneration()
{
    // Zero doubles as the unset mark: a model whose lookup gives 0 is looked up again on the next
    // call.
    if (g_Generation == 0)
        g_Generation = DeviceGenerationForModel(OrvexDeviceModel());
    return g_Generation;
}

float OrvexDeviceDPI()
{
    if (g_DPI < 0)
        g_DPI = DeviceDPIForGeneration(OrvexDeviceGeneration());
    return g_DPI;
}

const char* OrvexDeviceUniqueIdentifier()
{
    return OrvexVendorIdentifier();
}

const char* OrvexVendorIdentifier()
{
    return HostVendorIdentifier();
}

const char* OrvexBundlePath()
{
    return Kept([] {
        const HostBundle* bundle = GetHostMainBundle();
        return bundle ? bundle->GetPath() : EngineString();
    });
}

const char* OrvexDocumentsPath()
{
    return Kept([] { return Sandbox() ? Sandbox()->documents : EngineString(); });
}

const char* OrvexLibraryPath()
{
    return Kept([] { return Sandbox() ? Sandbox()->library : EngineString(); });
}

const char* OrvexCachesPath()
{
    return Kept([] { return Sandbox() ? Sandbox()->caches : EngineString(); });
}

bool OrvexSetFileBackupExclusion(const char* path, bool exclude)
{
    return path && HostSetFileBackupExclusion(path, exclude);
}

const char** OrvexGetFallbackFontNames()
{
    // Families this machine lacks are left out, asked once per process.
    static std::vector<const char*> s_Installed = [] {
        std::vector<const char*> installed;
        for (const char* family : kFallbackFonts)
            if (!FindSystemFont(family, false, false).path.empty())
                installed.push_back(family);
        // The caller gets no count, so this end mark is needed even when no family was found.
        installed.push_back(nullptr);
        return installed;
    }();
    return s_Installed.data();
}

void OrvexReleaseADBanner(void* banner)
{
    if (banner)
        static_cast<OrvexADBanner*>(banner)->ReleaseAndDelete();
}

void OrvexReleaseADInterstitial(void* interstitial)
{
    if (interstitial)
        static_cast<OrvexInterstitialAd*>(interstitial)->ReleaseAndDelete();
}

void OrvexUnhandledExceptionTrap()
{
    __builtin_trap();
}

void OrvexUncaughtExceptionLogger()
{
    const char* what = "unknown";
    const char* reason = "";
    if (std::exception_ptr current = std::current_exception())
    {
        // Rethrowing is the way to reach the exception's type. One not derived from std::exception
        // lands in the empty handler and is logged as unknown.
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            what = "std::exception";
            reason = e.what();
        }
        catch (...)
        {
        }
    }
    // Logged first, because an earlier terminate handler normally does not return. The abort
    // covers having no such handler, or one that comes back.
    HostSystemLog("Uncaught exception: %s: %s\n%s", what, reason, "");
    if (g_PreviousTerminate)
        g_PreviousTerminate();
    std::abort();
}

void OrvexInstallExceptionHandler()
{
    // Call this once: a second call would store the logger as its own predecessor, and it would
    // then call itself without end.
    g_PreviousTerminate = std::set_terminate(&OrvexUncaughtExceptionLogger);
}

void OrvexClearStartupFeatureFlags()
{
    g_DeviceMotion = false;
    g_PreciseTouch = false;
}
}

bool OrvexIsDeviceMotionSupportEnabled()
{
    return g_DeviceMotion;
}

bool OrvexIsPreciseTouchEnabled()
{
    return g_PreciseTouch;
}
