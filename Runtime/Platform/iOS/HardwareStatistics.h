#pragma once
// The hardware-statistics report: once per installation, after the graphics device exists,
// the player posts a form describing the device (system, processor, graphics adapter and
// its capabilities, memory, screen, application) to the statistics endpoint. A hash over some
// of the values, keyed with the endpoint's 28-character prefix, marks reports of this engine.
// Nothing waits for the answer; the request is released at shut-down.
//
// The endpoint and the prefix are configuration: the bundle's "Info.txt" keys OrvexStatsURL
// (scheme and host, "/HWStats.cgi" is added) and OrvexStatsKey. Without both no report is made
// and the installation is not marked. Neither the key nor the body is ever logged.
#include <string>

#include "Runtime/Core/Containers/EngineString.h"

class WWW;

struct HardwareStatisticsSender
{
    WWW* request = nullptr; ///< the report's request; null when none was sent
};

/// The values of the form, before escaping, as the report collects them.
struct HardwareStatisticsValues
{
    std::string os, cpu, gfxName, gfxVendor, gfxVersion, gfxDriver;
    int gfxShader = 0;
    bool hasGfxAPI = false;
    int gfxAPI = 0;
    int gfxTex = 0, gfxRT = 0, gfxFlags = 0;
    int cpuCount = 0, ram = 0, vram = 0;
    unsigned screenWidth = 0, screenHeight = 0;
    int dpi = 0;
    int flags = 0;
    std::string appId, uuid, model, build, projectId;
};

/// The PlayerPrefs key that marks an installation as reported.
extern const char* const kHardwareStatisticsDoneKey; // "StatsDone"
extern const char* const kHardwareStatisticsPath;    // "/HWStats.cgi"
constexpr size_t kHardwareStatisticsKeyLength = 28;

/// A blank as "+"; bytes outside 0x20 to 0x7E and the 16 reserved characters
/// @ & ; : < > = ? " ' / \ ! # % + as "%" and two lower-case hexadecimal digits.
std::string UrlEncodeFormValue(const std::string& text);

/// The version text without the driver text: removed with the character before it when the
/// driver text is not empty and its first occurrence begins at index 2 or later.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver);

/// The values of this device, its graphics caps, screen and settings.
HardwareStatisticsValues CollectHardwareStatistics();
/// 32 lower-case hexadecimal digits: MD5 of key, uuid, os, cpu, gfxname, gfxvendor, gfxversion.
EngineString HardwareStatisticsHash(const HardwareStatisticsValues& values, const std::string& key);
/// The form body in the report's order, with the hash over key.
std::string BuildHardwareStatisticsForm(const HardwareStatisticsValues& values, const std::string& key);

/// The endpoint and key of the bundle's info file; false (nothing to send) when either is
/// missing, the URL is not http or https, or the key is not 28 printable ASCII characters.
bool GetHardwareStatisticsEndpoint(std::string& url, std::string& key);

/// Sends the report when the run is interactive, the settings allow it, the installation has
/// not reported yet and an endpoint is configured; marks the installation before the request
/// starts.
void SendHardwareStatistics(HardwareStatisticsSender& sender);
void ReleaseHardwareStatisticsRequest(HardwareStatisticsSender& sender);

/// The player's services of start-up and shut-down over the player's one sender.
void InstallHardwareStatisticsServices();
