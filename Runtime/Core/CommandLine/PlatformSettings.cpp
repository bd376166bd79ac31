#include "Runtime/Core/CommandLine/PlatformSettings.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "Runtime/Core/CommandLine/DirectoryUtility.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

// File format: one "key=value" line per setting. '\\', '=', line feed and carriage return
// inside keys and values are written as "\\\\", "\\=", "\\n" and "\\r". Lines that do not
// parse are skipped, so a damaged file loses only its damaged lines.

namespace
{
const char kSettingsFileName[] = "PlatformSettings.txt";

typedef std::map<EngineString, EngineString> SettingsMap;

Mutex& SettingsMutex()
{
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

EngineString& FolderOverride()
{
    static EngineString* s_Folder = new EngineString();
    return *s_Folder;
}

EngineString DefaultFolder()
{
    const char* home = std::getenv("HOME");
    return JoinPath(home && *home ? home : ".", ".config/orvex3d");
}

EngineString CurrentFolder()
{
    const EngineString& folder = FolderOverride();
    return folder.empty() ? DefaultFolder() : folder;
}

void Escape(std::string_view in, EngineString& out)
{
    for (char c : in)
    {
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '=': out += "\\="; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
}

// Unescapes one line into key and value; false when the line is malformed.
bool ParseLine(std::string_view line, EngineString& key, EngineString& value)
{
    EngineString* target = &key;
    bool sawSeparator = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        char c = line[i];
        if (c == '\\')
        {
            if (++i >= line.size())
                return false;
            switch (line[i])
            {
                case '\\': target->push_back('\\'); break;
                case '=': target->push_back('='); break;
                case 'n': target->push_back('\n'); break;
                case 'r': target->push_back('\r'); break;
                default: return false;
            }
        }
        else if (c == '=' && !sawSeparator)
        {
            sawSeparator = true;
            target = &value;
        }
        else if (c == '=')
            return false;
        else
            target->push_back(c);
    }
    return sawSeparator && !key.empty();
}

SettingsMap LoadSettings(const EngineString& file)
{
    SettingsMap settings;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return settings;
    EngineString contents;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        contents.append(buffer, n);
    std::fclose(f);

    std::string_view all(contents);
    size_t pos = 0;
    while (pos < all.size())
    {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        EngineString key, value;
        if (ParseLine(all.substr(pos, end - pos), key, value))
            settings[key] = value;
        pos = end + 1;
    }
    return settings;
}

bool SaveSettings(const EngineString& folder, const EngineString& file, const SettingsMap& settings)
{
    if (!CreateDirectoryRecursive(folder))
        return false;
    EngineString text;
    for (const auto& entry : settings)
    {
        Escape(entry.first, text);
        text.push_back('=');
        Escape(entry.second, text);
        text.push_back('\n');
    }
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    EngineString temp = file + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
} // namespace

void SetPlatformSettingsFolder(std::string_view folder)
{
    AutoLock lock(SettingsMutex());
    FolderOverride().assign(folder.data(), folder.size());
}

EngineString GetPlatformSettingsFolder()
{
    AutoLock lock(SettingsMutex());
    return CurrentFolder();
}

EngineString GetPlatformSetting(std::string_view key)
{
    AutoLock lock(SettingsMutex());
    SettingsMap settings = LoadSettings(JoinPath(CurrentFolder(), kSettingsFileName));
    auto it = settings.find(EngineString(key.data(), key.size()));
    return it == settings.end() ? EngineString() : it->second;
}

bool SetPlatformSetting(std::string_view key, std::string_view value)
{
    AutoLock lock(SettingsMutex());
    EngineString folder = CurrentFolder();
    EngineString file = JoinPath(folder, kSettingsFileName);
    SettingsMap settings = LoadSettings(file);
    settings[EngineString(key.data(), key.size())] = EngineString(value.data(), value.size());
    if (SaveSettings(folder, file, settings))
        return true;
    ErrorString(FormatString("Failed to write the platform settings file '%s'", file.c_str()).c_str());
    return false;
}

bool GetPlatformBoolSetting(std::string_view key, bool defaultValue)
{
    EngineString value = GetPlatformSetting(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

bool SetPlatformBoolSetting(std::string_view key, bool flag)
{
    return SetPlatformSetting(key, flag ? "yes" : "no");
}
