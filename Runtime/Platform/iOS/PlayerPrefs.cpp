#include "Runtime/Platform/iOS/PlayerPrefs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Runtime/Core/CommandLine/PlatformSettings.h"

namespace
{
// Only a value the store itself tagged as a number of an integral kind reads as an int,
// the way a number of a floating-point kind or a text never does.
bool ParseStoredInt(const EngineString& stored, int& out)
{
    if (stored.size() < 2 || (stored[0] != 'i' && stored[0] != 'b'))
        return false;
    const char* text = stored.c_str() + 1;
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

std::string EncodePlayerPrefsString(const std::string& value)
{
    return "s" + value;
}

namespace PlayerPrefs
{
bool SetString(const std::string& key, const std::string& value)
{
    SetPlatformSetting(PlayerPrefsKey(key), EncodePlayerPrefsString(value));
    return true;
}

int GetInt(const std::string& key, int defaultValue)
{
    int value = 0;
    return ParseStoredInt(GetPlatformSetting(PlayerPrefsKey(key)), value) ? value : defaultValue;
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    const EngineString stored = GetPlatformSetting(PlayerPrefsKey(key));
    if (stored.empty() || stored[0] != 's')
        return defaultValue;
    return std::string(stored.c_str() + 1, stored.size() - 1);
}

void Sync()
{
    // Every store is written through at once; nothing is left to flush.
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
