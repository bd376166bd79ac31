#pragma once
// PlayerPrefs: the engine's small persistent key-value store, kept in the user-defaults
// store of the platform settings (PlatformSettings.h), whose encoding the yes/no settings
// share. Every "@" in a key is stored as "_", so the two spellings name one entry. Values
// carry their kind: a string never reads as a number. The store is read once and kept in
// memory; Sync writes it. Main thread.
#include <string>

namespace PlayerPrefs
{
/// Always true: a store the file cannot take is reported by the settings layer.
bool SetString(const std::string& key, const std::string& value);
/// The stored integer (or boolean as 0/1); the default for a missing key or any other kind.
int GetInt(const std::string& key, int defaultValue = 0);
/// The stored string; the default for a missing key or a value of another kind.
std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
/// Writes the values changed since the last write to disk.
void Sync();
} // namespace PlayerPrefs

/// The key as the store holds it: "@" replaced by "_".
std::string PlayerPrefsKey(const std::string& key);

/// "yes" true, "no" false, anything else the default (read through GetString).
bool GetPlayerPrefsBool(const char* key, bool defaultValue);
void SetPlayerPrefsBool(const char* key, bool value);
