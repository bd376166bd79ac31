/*
 * Answers questions about the machine from the host's device profile, its sandbox and uname.
 * Model, system name and system version are copied once through KeptString, while memory size and
 * language are kept in atomics. Generation and density are worked out on each call, but from the
 * kept model. A profile set after the first question therefore no longer changes the kept answers.
 */
#include "Runtime/Platform/iOS/SystemInfo.h"

#include <atomic>
#include <mutex>
#include <sys/utsname.h>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostSandbox.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Platform/iOS/DeviceTables.h"

namespace
{
// A string kept for the process: copied from the source on the first call.
struct KeptString
{
    std::once_flag once;
    // Never freed, so the pointers handed out stay valid to the end of the process; null when the
    // source was empty.
    EngineString* value = nullptr;

    template <typename Source>
    const char* Get(Source source)
    {
        // Threads that ask at the same time wait for the first one's copy. An empty answer is
        // final too: the source is not asked again.
        std::call_once(once, [&] {
            EngineString text = source();
            if (!text.empty())
                value = new EngineString(std::move(text));
        });
        return value ? value->c_str() : nullptr;
    }
};

KeptString g_Model, g_SystemName, g_SystemVersion;
// 0 means not known yet, so an answer of 0 is asked for again on the next call.
std::atomic<int> g_MemoryMegabytes{0};
// Starts at -1 because 0 is a real language number.
std::atomic<int> g_SystemLanguage{-1};
} // namespace

int GetProcessorFrequencyMHz()
{
    return 0;
}

EngineString GetProcessorType()
{
    utsname names;
    if (uname(&names) != 0 || !names.machine[0])
        return "UNKNOWN";
    return names.machine;
}

int GetSystemMemoryMegabytes()
{
    int megabytes = g_MemoryMegabytes.load(std::memory_order_relaxed);
    if (megabytes == 0)
    {
        // Bytes to megabytes, rounded down: 2147483648 gives 2048. Two threads may both do this,
        // and each stores its own complete answer.
        megabytes = int(HostGetPhysicalMemoryBytes() >> 20);
        g_MemoryMegabytes.store(megabytes, std::memory_order_relaxed);
    }
    return megabytes;
}

const char* GetDeviceModel()
{
    return g_Model.Get([] { return GetHostDeviceProfile().model; });
}

const char* GetOperatingSystemName()
{
    return g_SystemName.Get([] { return GetHostDeviceProfile().systemName; });
}

const char* GetOperatingSystemVersion()
{
    return g_SystemVersion.Get([] { return GetHostDeviceProfile().systemVersion; });
}

const char* GetDeviceUniqueIdentifier()
{
    return HostVendorIdentifier();
}

EngineString GetOperatingSystem()
{
    const char* name = GetOperatingSystemName();
    const char* version = GetOperatingSystemVersion();
    // Null is replaced because %s must not be given a null pointer; the space stays even when a
    // part is missing.
    return FormatString("%s %s", name ? name : "", version ? version : "");
}

EngineString GetUserDocumentsPath()
{
    const EngineString& documents = GetHostSandbox().documents;
    return documents.empty() ? GetApplicationDocumentsFolder() : documents;
}

int GetDeviceGeneration()
{
    return DeviceGenerationForModel(GetDeviceModel());
}

float GetDeviceDPI()
{
    return DeviceDPIForGeneration(GetDeviceGeneration());
}

int GetSystemLanguage()
{
    int language = g_SystemLanguage.load(std::memory_order_acquire);
    if (language < 0)
    {
        const std::vector<EngineString>& languages = GetHostDeviceProfile().languages;
        language = SystemLanguageForCode(languages.empty() ? nullptr : languages.front().c_str());
        g_SystemLanguage.store(language, std::memory_order_release);
    }
    return language;
}

int GetSystemLanguageForScripts()
{
    return GetSystemLanguage();
}

int GetRuntimePlatform()
{
    return kRuntimePlatformCode;
}
