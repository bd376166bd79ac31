/*
 * Holds key and value settings in memory and mirrors them in a text file in the settings folder.
 * The first lookup or store loads the file; later changes stay in memory, marked as dirty, until
 * SyncPlatformSettings or a change of folder writes them out. One mutex guards the whole store,
 * and the public functions take it before they touch it, while the internal helpers expect it to
 * be held.
 */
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
// inside keys and values are written as "\\\\", "\\=", "\\n" and "\\r". A value of a number
// kind is written "#" followed by its kind letter and its text ("#i42"); a string that begins
// with "#" has that first "#" written as "\\#". Lines that do not parse are skipped, so a
// damaged file loses only its damaged lines.

namespace
{
const char kSettingsFileName[] = "PlatformSettings.txt";

typedef std::map<EngineString, PlatformSettingValue> SettingsMap;

struct SettingsStore
{
    Mutex mutex;
    EngineString folderOverride;
    // While this is false, values says nothing about the file, and the next access reads it.
    bool loaded = false;
    bool dirty = false; ///< values changed since the file was read or written
    SettingsMap values;
};

SettingsStore& Store()
{
    // Allocated once and not deleted, so settings remain usable while other static objects are
    // destroyed at exit.
    static SettingsStore* s_Store = new SettingsStore();
    return *s_Store;
}

EngineString DefaultFolder()
{
    const char* home = std::getenv("HOME");
    return JoinPath(home && *home ? home : ".", ".config/orvex3d");
}

EngineString CurrentFolder(const SettingsStore& store)
{
    return store.folderOverride.empty() ? DefaultFolder() : store.folderOverride;
}

bool IsNumberKind(char c)
{
    return c == kPlatformSettingInteger || c == kPlatformSettingBoolean || c == kPlatformSettingFloat;
}

// Appends to out without clearing it, which lets SaveSettings build the whole file in one string.
// The text a=b becomes a\=b.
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

void EscapeValue(const PlatformSettingValue& value, EngineString& out)
{
    if (value.kind != kPlatformSettingString)
    {
        out.push_back('#');
        out.push_back(char(value.kind));
    }
    else if (!value.text.empty() && value.text[0] == '#')
        out += "\\";
    Escape(value.text, out);
}

// Unescapes one line into key and value; false when the line is malformed.
bool ParseLine(std::string_view line, EngineString& key, PlatformSettingValue& value)
{
    // Characters go to the key until the first unescaped '=' and to the value after it. Both are
    // appended to, so the caller must pass them in empty.
    EngineString* target = &key;
    bool sawSeparator = false;
    value.kind = kPlatformSettingString;
    for (size_t i = 0; i < line.size(); ++i)
    {
        char c = line[i];
        if (c == '\\')
        {
            // A backslash at the end of the line has nothing to escape and makes the line
            // malformed.
            if (++i >= line.size())
                return false;
            switch (line[i])
            {
                case '\\': target->push_back('\\'); break;
                case '=': target->push_back('='); break;
                case 'n': target->push_back('\n'); break;
                case 'r': target->push_back('\r'); break;
                case '#': target->push_back('#'); break;
                default: return false;
            }
        }
        else if (c == '=' && !sawSeparator)
        {
            sawSeparator = true;
            target = &value.text;
            // Just a bare '#' directly behind the separator introduces a kind. An escaped one
            // arrives through the backslash branch and leaves the value a string.
            if (i + 1 < line.size() && line[i + 1] == '#')
            {
                if (i + 2 >= line.size() || !IsNumberKind(line[i + 2]))
                    return false;
                value.kind = PlatformSettingKind(line[i + 2]);
                // Skips the '#' and the kind letter, so "#i42" leaves "42" as the text.
                i += 2;
            }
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
    // A file that can't be opened gives an empty map, the same as a file without settings.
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
        // Line feeds inside keys and values are stored escaped, so a raw one can be taken as the
        // end of an entry.
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        EngineString key;
        PlatformSettingValue value;
        // When a key occurs twice, the later line wins.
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
        EscapeValue(entry.second, text);
        text.push_back('\n');
    }
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    EngineString temp = file + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the file as late as fclose, so its result counts as part of the
    // write.
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), file.c_str()) == 0;
    // After any failure the temporary file is removed, and the previous settings file is still in
    // place.
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// Under the store's lock.
SettingsMap& LoadedValues(SettingsStore& store)
{
    if (!store.loaded)
    {
        store.values = LoadSettings(JoinPath(CurrentFolder(store), kSettingsFileName));
        store.loaded = true;
        store.dirty = false;
    }
    return store.values;
}

// Under the store's lock.
bool WriteIfChanged(SettingsStore& store)
{
    // Without a load there can be no changes, because storing a value loads the file first.
    if (!store.loaded || !store.dirty)
        return true;
    const EngineString folder = CurrentFolder(store);
    const EngineString file = JoinPath(folder, kSettingsFileName);
    if (!SaveSettings(folder, file, store.values))
    {
        ErrorString(FormatString("Failed to write the platform settings file '%s'", file.c_str()).c_str());
        return false;
    }
    // Reached after a successful write alone; after a failure the flag stays set and the next sync
    // tries again.
    store.dirty = false;
    return true;
}
} // namespace

void SetPlatformSettingsFolder(std::string_view folder)
{
    SettingsStore& store = Store();
    AutoLock lock(store.mutex);
    if (store.folderOverride == folder)
        return;
    // Must come before the override changes, because the target file is derived from it; otherwise
    // the old folder's values would be written into the new folder.
    WriteIfChanged(store);
    store.folderOverride.assign(folder.data(), folder.size());
    // The next access reads the file in the new folder. An empty folder name leads back to the
    // default folder.
    store.loaded = false;
    store.dirty = false;
    store.values.clear();
}

EngineString GetPlatformSettingsFolder()
{
    SettingsStore& store = Store();
    AutoLock lock(store.mutex);
    return CurrentFolder(store);
}

bool FindPlatformSetting(std::string_view key, PlatformSettingValue& out)
{
    SettingsStore& store = Store();
    AutoLock lock(store.mutex);
    const SettingsMap& values = LoadedValues(store);
    auto it = values.find(EngineString(key.data(), key.size()));
    if (it == values.end())
        return false;
    // Copied while the lock is held, since another thread may change or clear the map once it is
    // released.
    out = it->second;
    return true;
}

void SetPlatformSettingValue(std::string_view key, const PlatformSettingValue& value)
{
    SettingsStore& store = Store();
    AutoLock lock(store.mutex);
    // Loads the file before storing. Otherwise a later write would replace the file with this
    // entry alone and lose the others.
    LoadedValues(store)[EngineString(key.data(), key.size())] = value;
    store.dirty = true;
}

EngineString GetPlatformSetting(std::string_view key)
{
    PlatformSettingValue value;
    // A setting of a number kind gives an empty string here, just like a missing one;
    // FindPlatformSetting tells them apart.
    return FindPlatformSetting(key, value) && value.kind == kPlatformSettingString ? value.text : EngineString();
}

bool SetPlatformSetting(std::string_view key, std::string_view value)
{
    PlatformSettingValue stored;
    stored.text.assign(value.data(), value.size());
    SetPlatformSettingValue(key, stored);
    return true;
}

bool GetPlatformBoolSetting(std::string_view key, bool defaultValue)
{
    // The comparison is exact, so "Yes", a missing key or a value of another kind all give
    // defaultValue.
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

bool SyncPlatformSettings()
{
    SettingsStore& store = Store();
    AutoLock lock(store.mutex);
    return WriteIfChanged(store);
}
