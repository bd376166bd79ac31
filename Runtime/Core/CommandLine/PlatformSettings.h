#pragma once
// Persistent string settings by key (the player's user-defaults store). On Linux they live
// in one small text file, "PlatformSettings.txt", in a folder the host chooses; by default
// $HOME/.config/orvex3d/. Thread-safe.
#include <string_view>

#include "Runtime/Core/Containers/EngineString.h"

/// Sets the folder of the settings file (created when first written). Empty restores the
/// default folder.
void SetPlatformSettingsFolder(std::string_view folder);
EngineString GetPlatformSettingsFolder();

/// The string stored under key; empty when there is none.
EngineString GetPlatformSetting(std::string_view key);
/// Stores value under key; false (with an error in the log) when the file cannot be written.
bool SetPlatformSetting(std::string_view key, std::string_view value);

/// True for "yes", false for "no", else defaultValue.
bool GetPlatformBoolSetting(std::string_view key, bool defaultValue);
bool SetPlatformBoolSetting(std::string_view key, bool flag);
