#include "Runtime/Platform/iOS/PlayerPrefs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Runtime/Core/CommandLine/PlatformSettings.h"

namespace
{
// Only a number of an integral kind reads as an int, the way a number of a floating-point
// kind or a text never does.
bool ParseStoredInt(const PlatformSettingValue& stored, int& out)
{
    if (stored.kind != kPlatformSettingInteger && stored.kind != kPlatformSettingBoolean)
        return false;
    const char* text = stored.text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        return false;
    // Integral values wider than 32 bits are cut to their low bits, as a 32-bit read does.
    out = int(static_cast<unsigned long long>(value) & 0xffffffffull);
    return true;
}
} // namespace

std::string PlayerPrefsKey(const std::string& key)
{
    std::string converted = key;
    for (char& c : converted)
        if (c == '@')
            c = '_';
    return converted;
}

namespace PlayerPrefs
{
bool SetString(const std::string& key, const std::string& value)
{
    SetPlatformSetting(PlayerPrefsKey(key), value);
    return true;
}

int GetInt(const std::string& key, int defaultValue)
{
    PlatformSettingValue stored;
    int value = 0;
    return FindPlatformSetting(PlayerPrefsKey(key), stored) && ParseStoredInt(stored, value) ? value : defaultValue;
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    PlatformSettingValue stored;
    if (!FindPlatformSetting(PlayerPrefsKey(key), stored) || stored.kind != kPlatformSettingString)
        return defaultValue;
    return std::string(stored.text.c_str(), stored.text.size());
}

void Sync()
{
    SyncPlatformSettings();
}
} // namespace PlayerPrefs

bool GetPlayerPrefsBool(const char* key, bool defaultValue)
{
    const std::string value = PlayerPrefs::GetString(key ? key : "", "");
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetPlayerPrefsBool(const char* key, bool value)
{
    PlayerPrefs::SetString(key ? key : "", value ? "yes" : "no");
}
