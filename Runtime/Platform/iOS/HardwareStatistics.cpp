/*
 * Collects a description of the device and application, encodes it as a form body and posts it to
 * the endpoint configured in the bundle. SendHardwareStatistics drives the sequence: it checks the
 * session, settings, stored mark and endpoint, sets the mark, and only then collects, builds and
 * posts. The request stays in a HardwareStatisticsSender until it is released.
 * InstallHardwareStatisticsServices connects sending and releasing to the player's services, both
 * working on the same sender.
 */
#include "Runtime/Platform/iOS/HardwareStatistics.h"

#include <cstring>

#include "Platform/Host/HostBundle.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/iOS/MD5.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Platform/iOS/SystemInfo.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"

// Stored in the player preferences, so changing this text would make installations that have
// already reported send again.
const char* const kHardwareStatisticsDoneKey = "StatsDone";
const char* const kHardwareStatisticsPath = "/HWStats.cgi";

namespace
{
// Texture formats of gfxtex bits 1 to 9 and render-texture formats of gfxrt bits 1 to 7.
constexpr int kReportedTextureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
// The position in the table decides the bit, not the format number. Reordering or inserting
// entries changes the meaning of the reported masks; a new format belongs at the end.
constexpr int kReportedRenderTextureFormats[] = {1, 3, 2, 11, 8, 14, 13};

// Bits 1, 6, 11, 30 and 31 of flags are always set.
constexpr unsigned kAlwaysSetFlags = (1u << 1) | (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);

// strchr also matches the terminating zero, so a zero byte counts as reserved here.
// UrlEncodeFormValue has already caught it as a control byte.
bool IsReserved(unsigned char c)
{
    return std::strchr("@&;:<>=?\"'/\\!#%+", c) != nullptr;
}

// A missing bundle or key becomes an empty string, which GetHardwareStatisticsEndpoint treats as
// not configured.
std::string InfoValue(const HostBundle* bundle, const char* key)
{
    const EngineString* value = bundle ? bundle->GetInfoValue(key) : nullptr;
    return value ? std::string(value->c_str()) : std::string();
}

// Constructing a std::string from a null pointer is undefined, so null becomes empty text.
std::string Text(const char* text)
{
    return text ? text : "";
}

// Bit 0 is set whatever the device supports, and entry i of the table sets bit i + 1. A device
// with formats 12 and 34 alone has entries 0 and 2, giving 1 + 2 + 8 = 11.
int GfxTexBits(const GraphicsCaps& caps)
{
    int bits = 1;
    for (size_t i = 0; i < sizeof kReportedTextureFormats / sizeof kReportedTextureFormats[0]; ++i)
        if (caps.supportsTextureFormat[kReportedTextureFormats[i]])
            bits |= 1 << (i + 1);
    return bits;
}

int GfxRTBits(const GraphicsCaps& caps)
{
    int bits = 1;
    for (size_t i = 0; i < sizeof kReportedRenderTextureFormats / sizeof kReportedRenderTextureFormats[0]; ++i)
        if (caps.SupportsRenderTextureFormat(kReportedRenderTextureFormats[i]))
            bits |= 1 << (i + 1);
    return bits;
}

// Packs capabilities at fixed bit positions. An npotSupport of 2 sets bits 0 and 1, another value
// bit 0 alone. With no optional capability the result is 1 + 16 + 1024 + 2048 = 3089.
int GfxFlagBits(const GraphicsCaps& caps)
{
    int bits = caps.npotSupport == 2 ? 3 : 1;
    bits |= caps.hasComputeShaders ? 1 << 2 : 0;
    bits |= caps.hasInstancing ? 1 << 3 : 0;
    bits |= 1 << 4; // a flag every device of this system reports
    bits |= caps.hasShadows ? 1 << 5 : 0;
    bits |= caps.hasSparseTextures ? 1 << 6 : 0;
    bits |= caps.hasHalfVertexComponents ? 1 << 7 : 0;
    // bit 8: a flag no device sets
    bits |= caps.hasSRGBReadWrite ? 1 << 9 : 0;
    bits |= (1 << 10) | (1 << 11); // on for every device of this system
    bits |= caps.hasTimerQuery ? 1 << 12 : 0;
    bits |= caps.has3DTextures ? 1 << 13 : 0;
    return bits;
}

// Appends name and value as they are: escaping is up to the caller, since a raw '&' or '=' in a
// value would read as a separator. The '&' is left out before the first pair.
void AddPair(std::string& form, const char* name, const std::string& value)
{
    if (!form.empty())
        form += '&';
    form += name;
    form += '=';
    form += value;
}

void AddNumber(std::string& form, const char* name, int value)
{
    AddPair(form, name, FormatInt(value).c_str());
}

// Lives as long as the program, so the installed service lambdas can refer to it without a
// capture.
HardwareStatisticsSender g_Sender;
} // namespace

std::string UrlEncodeFormValue(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text)
    {
        // Where plain char is signed, bytes from 0x80 up would be negative and c >> 4 would give a
        // bad index into kHex. As unsigned, 0xE9 becomes "%e9".
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out += '+';
        else if (c < 0x20 || c > 0x7E || IsReserved(c))
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += ch;
    }
    return out;
}

// For version "4.1 ABC" and driver "ABC" the match is at 4; erasing 4 characters from index 3
// takes the blank too and leaves "4.1". A match at index 0 or 1 leaves the version unchanged.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver)
{
    if (driver.empty() || driver.size() > version.size())
        return version;
    const size_t at = version.find(driver);
    if (at == std::string::npos || at < 2)
        return version;
    std::string out = version;
    out.erase(at - 1, driver.size() + 1);
    return out;
}

HardwareStatisticsValues CollectHardwareStatistics()
{
    HardwareStatisticsValues v;
    const GraphicsCaps& caps = GetGraphicsCaps();
    v.os = GetOperatingSystem().c_str();
    v.cpu = GetProcessorType().c_str();
    v.gfxName = caps.rendererString.c_str();
    v.gfxVendor = caps.vendorString.c_str();
    v.gfxDriver = caps.driverVersionString.c_str();
    // Needs gfxDriver, so the driver text has to be assigned first.
    v.gfxVersion = RemoveDriverFromVersion(caps.versionString.c_str(), v.gfxDriver);
    v.gfxShader = caps.shaderLevel;
    // Checked before GetGfxDevice is called. Without a device the form leaves out "gfxapi" rather
    // than reporting the 0 set below.
    v.hasGfxAPI = IsGfxDevice();
    v.gfxAPI = v.hasGfxAPI ? int(GetGfxDevice().GetRenderer()) : 0;
    v.gfxTex = GfxTexBits(caps);
    v.gfxRT = GfxRTBits(caps);
    v.gfxFlags = GfxFlagBits(caps);
    v.cpuCount = GetCpuCount();
    v.ram = GetSystemMemoryMegabytes();
    v.vram = int(caps.videoMemoryMB);
    // Without a screen manager the sizes and dpi keep their zero defaults; settings and build
    // values below likewise stay empty when their objects are absent.
    if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        v.screenWidth = unsigned(screen->GetWidth());
        v.screenHeight = unsigned(screen->GetHeight());
        v.dpi = int(screen->GetDPI());
    }
    unsigned flags = kAlwaysSetFlags;
    flags |= caps.SupportsRenderTextureFormat(kRTFormatDepth) ? 1u << 24 : 0;
    flags |= caps.hasNativeShadowMap ? 1u << 25 : 0;
    // Bit 31 is set, so the number is negative as an int: with neither optional bit it is
    // 0xC0000842, which is -1073739710.
    v.flags = int(flags);
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        v.appId = settings->bundleIdentifier;
        v.projectId = settings->cloudProjectId;
    }
    v.uuid = Text(GetDeviceUniqueIdentifier());
    v.model = Text(GetDeviceModel());
    if (const BuildSettings* build = GetBuildSettingsPtr())
        v.build = build->m_Version;
    return v;
}

// Joins the raw values, before escaping and without separators. Their order is part of the result,
// so whoever recomputes the hash must join the unescaped values in this same order.
EngineString HardwareStatisticsHash(const HardwareStatisticsValues& v, const std::string& key)
{
    const std::string text = key + v.uuid + v.os + v.cpu + v.gfxName + v.gfxVendor + v.gfxVersion;
    return ComputeMD5Hex(text.data(), text.size());
}

std::string BuildHardwareStatisticsForm(const HardwareStatisticsValues& v, const std::string& key)
{
    std::string form;
    AddPair(form, "os", UrlEncodeFormValue(v.os));
    AddPair(form, "cpu", UrlEncodeFormValue(v.cpu));
    AddPair(form, "gfxname", UrlEncodeFormValue(v.gfxName));
    AddPair(form, "gfxvendor", UrlEncodeFormValue(v.gfxVendor));
    AddPair(form, "gfxversion", UrlEncodeFormValue(v.gfxVersion));
    AddPair(form, "gfxdriver", UrlEncodeFormValue(v.gfxDriver));
    AddNumber(form, "gfxshader", v.gfxShader);
    if (v.hasGfxAPI)
        AddNumber(form, "gfxapi", v.gfxAPI);
    AddNumber(form, "gfxtex", v.gfxTex);
    AddNumber(form, "gfxrt", v.gfxRT);
    AddNumber(form, "gfxflags", v.gfxFlags);
    AddNumber(form, "cpucount", v.cpuCount);
    AddNumber(form, "cpufreq", 0);
    AddNumber(form, "ram", v.ram);
    AddNumber(form, "vram", v.vram);
    // A 1920 by 1080 screen gives "1920 x 1080", which is escaped to "1920+x+1080".
    AddPair(form, "screen", UrlEncodeFormValue(FormatString("%u x %u", v.screenWidth, v.screenHeight).c_str()));
    AddNumber(form, "dpi", v.dpi);
    AddNumber(form, "platform", kRuntimePlatformCode);
    AddNumber(form, "flags", v.flags);
    AddPair(form, "hash", HardwareStatisticsHash(v, key).c_str());
    AddPair(form, "appId", UrlEncodeFormValue(v.appId));
    AddPair(form, "uuid", v.uuid);
    AddPair(form, "model", v.model);
    AddPair(form, "orvex", kWWWEngineVersion);
    AddPair(form, "build", v.build);
    if (!v.projectId.empty())
        AddPair(form, "projectId", v.projectId);
    return form;
}

bool GetHardwareStatisticsEndpoint(std::string& url, std::string& key)
{
    const HostBundle* bundle = GetHostMainBundle();
    std::string base = InfoValue(bundle, "OrvexStatsURL");
    key = InfoValue(bundle, "OrvexStatsKey");
    if (base.empty() || key.empty())
        return false;
    if (base.compare(0, 7, "http://") != 0 && base.compare(0, 8, "https://") != 0)
    {
        ErrorString("OrvexStatsURL is not an http or https URL: no hardware statistics are sent.");
        return false;
    }
    // Starts with the length check; the loop can then only turn the result false. Bytes above 0x7E
    // fail whether char is signed or not.
    bool printable = key.size() == kHardwareStatisticsKeyLength;
    for (const char c : key)
        printable = printable && c >= 0x20 && c <= 0x7E;
    if (!printable)
    {
        ErrorString("OrvexStatsKey is not 28 printable ASCII characters: no hardware statistics are sent.");
        return false;
    }
    // Trailing slashes are dropped because the path begins with its own, so the join has exactly
    // one.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    url = base + kHardwareStatisticsPath;
    return true;
}

void SendHardwareStatistics(HardwareStatisticsSender& sender)
{
    if (!IsInteractiveSession())
        return;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Absent settings do not block the report; only settings that exist and refuse it do.
    if (settings && !settings->GetSubmitAnalytics())
        return;
    if (GetPlayerPrefsBool(kHardwareStatisticsDoneKey, false))
        return;
    std::string url, key;
    // Comes before the mark is set, so an installation without a usable endpoint stays unmarked
    // and can report once one is configured.
    if (!GetHardwareStatisticsEndpoint(url, key))
        return;
    // Marked first: a report that fails is not tried again.
    SetPlayerPrefsBool(kHardwareStatisticsDoneKey, true);
    const std::string form = BuildHardwareStatisticsForm(CollectHardwareStatistics(), key);
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    // The sender owns one request at a time; an earlier one is released before its pointer is
    // overwritten.
    if (sender.request)
        sender.request->Release();
    sender.request = WWW::Create(url.c_str(), form.data(), int32_t(form.size()), headers, false, Hash128(), 0);
}

void ReleaseHardwareStatisticsRequest(HardwareStatisticsSender& sender)
{
    if (!sender.request)
        return;
    sender.request->Release();
    // Clearing the pointer makes a second release do nothing and lets a later send start afresh.
    sender.request = nullptr;
}

void InstallHardwareStatisticsServices()
{
    PlayerServices& services = GetPlayerServices();
    services.sendHardwareStatistics = [] { SendHardwareStatistics(g_Sender); };
    services.releaseHardwareStatistics = [] { ReleaseHardwareStatisticsRequest(g_Sender); };
}
