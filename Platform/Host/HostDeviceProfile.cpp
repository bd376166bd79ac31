/*
 * Turns key=value text into a device profile, holds the profile in force for the whole process,
 * and answers questions about the machine and the system version. Loading reads a file, splits it
 * into entries and hands each to ApplyKey, which checks the value and writes one setting of the
 * caller's profile. A bad entry is warned about and skipped, so the rest still count. Loading does
 * not put a profile in force; that takes SetHostDeviceProfile, and version checks then go by it.
 */
#include "Platform/Host/HostDeviceProfile.h"

#include <charconv>
#include <cmath>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "Platform/Host/HostCalendar.h"
#include "Platform/Host/HostKeyValueFile.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ProcessorCount.h"

namespace
{
constexpr size_t kMaxProfileBytes = 64 * 1024;
constexpr size_t kMaxTextValue = 255;

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12px" is refused, as are an empty text and a leading space. out is written only on success, so
// a bad entry keeps the old value.
bool ParseInt(std::string_view text, int low, int high, int& out)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseFloat(std::string_view text, float low, float high, float& out)
{
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The negated range test also refuses "nan", which from_chars accepts.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

bool ParseLanguages(std::string_view text, std::vector<EngineString>& out)
{
    // Collected aside so that a bad code leaves out untouched. "en, fr" gives en and fr, and
    // "en,,fr" is refused for its empty code. "en," passes as en alone, because the loop stops at
    // the empty rest; an empty text gives an empty list.
    std::vector<EngineString> languages;
    while (!text.empty())
    {
        const size_t comma = text.find(',');
        std::string_view code = text.substr(0, comma);
        while (!code.empty() && code.front() == ' ')
            code.remove_prefix(1);
        while (!code.empty() && code.back() == ' ')
            code.remove_suffix(1);
        if (code.empty() || code.size() > 32)
            return false;
        languages.emplace_back(code);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    out = std::move(languages);
    return true;
}

// The exact length keeps fields at a fixed width: "07" is a month, "7" is not.
bool ParseNumber(std::string_view text, int digits, int low, int high, int& out)
{
    return int(text.size()) == digits && ParseInt(text, low, high, out);
}

/// "YYYY-MM-DDTHH:MM:SS", each field in its calendar range.
bool ParseClock(std::string_view text, HostCivilTime& out)
{
    // The length is tested first, so the index and substr positions below are all in range.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    HostCivilTime t;
    if (!ParseNumber(text.substr(0, 4), 4, 1, 9999, t.year) || !ParseNumber(text.substr(5, 2), 2, 1, 12, t.month) ||
        !ParseNumber(text.substr(8, 2), 2, 1, 31, t.day) || !ParseNumber(text.substr(11, 2), 2, 0, 23, t.hour) ||
        !ParseNumber(text.substr(14, 2), 2, 0, 59, t.minute) || !ParseNumber(text.substr(17, 2), 2, 0, 59, t.second))
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // 2024-02-29 and 2000-02-29 pass, 1900-02-29 does not. The month is already known to be 1 to
    // 12, which keeps the table index in range.
    if (t.day > kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0))
        return false;
    out = t;
    return true;
}

bool ParseSeed(std::string_view text, uint32_t& out)
{
    uint32_t value = 0;
    // Parsing as unsigned takes no minus sign and reports 4294967296 as out of range, so no
    // separate range test is needed.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    out = value;
    return true;
}

/// Null when the entry applied, else why not.
const char* ApplyKey(const EngineString& key, const EngineString& value, HostDeviceProfile& p)
{
    // The parser runs first, as the argument, and has already written its field; check only turns
    // the outcome into a reason or null.
    const auto check = [](bool applied, const char* why) { return applied ? nullptr : why; };
    if (key == "model" || key == "systemName" || key == "systemVersion")
    {
        if (value.empty() || value.size() > kMaxTextValue)
            return "bad value: 1 to 255 characters";
        (key == "model" ? p.model : key == "systemName" ? p.systemName : p.systemVersion) = value;
        return nullptr;
    }
    if (key == "idiom")
    {
        if (value != "phone" && value != "pad")
            return "bad value: phone or pad";
        p.idiom = value == "pad" ? kHostIdiomPad : kHostIdiomPhone;
        return nullptr;
    }
    if (key == "screenWidth")
        return check(ParseInt(value, 1, 16384, p.screenWidth), "bad value: a whole number of points, 1 to 16384");
    if (key == "screenHeight")
        return check(ParseInt(value, 1, 16384, p.screenHeight), "bad value: a whole number of points, 1 to 16384");
    if (key == "screenScale")
        return check(ParseFloat(value, 0.5f, 8.0f, p.screenScale), "bad value: a number from 0.5 to 8");
    if (key == "statusBarHeight")
        return check(ParseInt(value, 0, 1024, p.statusBarHeight), "bad value: a whole number of points, 0 to 1024");
    if (key == "keyboardHeight")
        return check(ParseInt(value, 1, 16384, p.keyboardHeight), "bad value: a whole number of points, 1 to 16384");
    if (key == "languages")
        return check(ParseLanguages(value, p.languages), "bad value: language codes of 1 to 32 characters, comma-separated");
    if (key == "clock")
    {
        // A bad clock leaves both clock and hasClock as they were.
        if (!ParseClock(value, p.clock))
            return "bad value: a local date and time, YYYY-MM-DDTHH:MM:SS";
        p.hasClock = true;
        return nullptr;
    }
    if (key == "randomSeed")
        return check(ParseSeed(value, p.randomSeed), "bad value: a whole number, 0 to 4294967295");
    // The last arm of the choice below stands for localNotifications. A new on/off key needs an
    // arm of its own as well as a place in this test, or it would set that field.
    if (key == "accelerometer" || key == "gameControllers" || key == "localNotifications" || key == "avkit")
    {
        if (value != "0" && value != "1")
            return "bad value: 0 or 1";
        (key == "accelerometer"     ? p.hasAccelerometer
         : key == "gameControllers" ? p.hasGameControllers
         : key == "avkit"           ? p.hasAVKit
                                    : p.hasLocalNotifications) = value == "1";
        return nullptr;
    }
    if (key == "cameraAuthorization")
    {
        static const char* const kStatuses[] = {"notDetermined", "restricted", "denied", "authorized"};
        // The index is the stored status, so the order of the names must follow
        // HostAVAuthorizationStatus: "denied" gives 2.
        for (int i = 0; i < 4; ++i)
            if (value == kStatuses[i])
            {
                p.cameraAuthorization = i;
                return nullptr;
            }
        return "bad value: notDetermined, restricted, denied or authorized";
    }
    if (key == "cameraMaxWidth")
        return check(ParseInt(value, 1, 16384, p.cameraMaxWidth), "bad value: a whole number of pixels, 1 to 16384");
    if (key == "calendar")
    {
        if (!IsHostCalendarIdentifier(value.c_str()))
            return "bad value: a calendar identifier (gregorian, buddhist, chinese, hebrew, islamic, "
                   "islamic-civil, japanese, roc, persian, indian, iso8601)";
        p.calendar = value;
        return nullptr;
    }
    // Names are compared exactly, case included, so "ScreenWidth" ends up here.
    return "unknown key";
}

HostDeviceProfile& Profile()
{
    // Made on first use and never deleted, so that code running during static destruction can
    // still read it.
    static HostDeviceProfile* s_Profile = new HostDeviceProfile();
    return *s_Profile;
}
} // namespace

bool ParseHostDeviceProfile(std::string_view text, const char* source, HostDeviceProfile& profile)
{
    HostKeyValues values;
    // A false result does not stop the loop: the entries that were parsed are still applied.
    // Fields without an entry keep what the caller's profile came in with, so texts can be layered
    // one over another.
    bool ok = ParseHostKeyValueText(text, source, values);
    for (const auto& [key, value] : values)
    {
        if (const char* why = ApplyKey(key, value, profile))
        {
            WarningString(
                FormatString("%s: ignored device profile entry '%s=%s' (%s)", source, key.c_str(), value.c_str(), why)
                    .c_str());
            ok = false;
        }
    }
    return ok;
}

bool LoadHostDeviceProfile(const char* path, HostDeviceProfile& profile)
{
    std::vector<unsigned char> bytes;
    if (!ReadHostFile(path, kMaxProfileBytes, bytes))
    {
        ErrorString(FormatString("Could not read the device profile '%s'", path).c_str());
        return false;
    }
    // The result is not passed on: true from this function means the file was read, even if some
    // entries were ignored with a warning.
    ParseHostDeviceProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, profile);
    return true;
}

int HostKeyboardHeight(const HostDeviceProfile& profile)
{
    // Zero or less means no height was given. A profile entry cannot ask for that, since its
    // smallest value is 1.
    if (profile.keyboardHeight > 0)
        return profile.keyboardHeight;
    return profile.idiom == kHostIdiomPad ? 264 : 216;
}

const HostDeviceProfile& GetHostDeviceProfile()
{
    return Profile();
}

void SetHostDeviceProfile(const HostDeviceProfile& profile)
{
    // Copies into the one shared object, so references from GetHostDeviceProfile see the new
    // values at once. No lock is taken: call this while no other thread reads the profile.
    Profile() = profile;
}

uint64_t HostGetPhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // For example, 1048576 pages of 4096 bytes give 4294967296. If either figure is missing,
    // sysinfo is asked instead, and 0 means that neither source answered.
    if (pages > 0 && pageSize > 0)
        return uint64_t(pages) * uint64_t(pageSize);
    struct sysinfo info;
    if (sysinfo(&info) == 0 && info.totalram > 0)
        return uint64_t(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
    return 0;
}

int HostGetProcessorCount()
{
    return GetCpuCount();
}

// Compares part by part as numbers, so "10.0" is above "9.3", which a text comparison would get
// wrong. A missing part counts as 0, making "7" equal to "7.0"; null counts as an empty version.
int CompareHostVersions(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    while (*a || *b)
    {
        unsigned long long x = 0, y = 0;
        // The bound stops the sum long before it could overflow; digits left over are skipped with
        // the rest of the part.
        while (*a >= '0' && *a <= '9' && x < (1ULL << 40))
            x = x * 10 + unsigned(*a++ - '0');
        while (*b >= '0' && *b <= '9' && y < (1ULL << 40))
            y = y * 10 + unsigned(*b++ - '0');
        if (x != y)
            return x < y ? -1 : 1;
        // Skips whatever follows the digits up to the next dot, so "7b2.1" reads as 7.1.
        while (*a && *a != '.')
            ++a;
        while (*b && *b != '.')
            ++b;
        if (*a)
            ++a;
        if (*b)
            ++b;
    }
    return 0;
}

bool HostSystemVersionAtLeast(const char* version)
{
    // With system version 7.1, "7.0" gives true and "8.0" false; a null version gives true, since
    // nothing ranks below all zeros.
    return CompareHostVersions(GetHostDeviceProfile().systemVersion.c_str(), version) >= 0;
}
