#pragma once
// The player's user-defaults store: values by key, each a string or a number of a kind the
// platform keeps (integer, boolean, floating point). On Linux they live in one small text
// file, "PlatformSettings.txt", in a folder the host chooses; by default
// $HOME/.config/orvex3d/. The file is read once, on first use; values are then kept in
// memory and written back by SyncPlatformSettings (the player syncs when it pauses and at
// quit). Thread-safe.
#include <string_view>

#include "Runtime/Core/Containers/EngineString.h"

/// Sets the folder of the settings file (created when first written). Empty restores the
/// default folder. Values not yet written go to the old folder first.
void SetPlatformSettingsFolder(std::string_view folder);
EngineString GetPlatformSettingsFolder();

enum PlatformSettingKind : char
{
    kPlatformSettingString = 's',
    kPlatformSettingInteger = 'i',
    kPlatformSettingBoolean = 'b',
    kPlatformSettingFloat = 'f',
};

struct PlatformSettingValue
{
    PlatformSettingKind kind = kPlatformSettingString;
    EngineString text; ///< the string, or the number as decimal text
};

/// The value stored under key with its kind; false when there is none.
bool FindPlatformSetting(std::string_view key, PlatformSettingValue& out);
/// Stores a value of any kind under key.
void SetPlatformSettingValue(std::string_view key, const PlatformSettingValue& value);

/// The string stored under key; empty when there is none or it is a number.
EngineString GetPlatformSetting(std::string_view key);
/// Stores value as a string under key. Always true: the store writes it at the next sync.
bool SetPlatformSetting(std::string_view key, std::string_view value);

/// True for the string "yes", false for "no", else defaultValue.
bool GetPlatformBoolSetting(std::string_view key, bool defaultValue);
bool SetPlatformBoolSetting(std::string_view key, bool flag);

/// Writes the values changed since the last write; false (with an error in the log) when
/// the file cannot be written, the values staying in memory for the next try.
bool SyncPlatformSettings();
