#pragma once
// PlayerPrefs: the engine's small persistent key-value store, kept in the user-defaults
// store of the platform settings. Every "@" in a key is stored as "_", so the two spellings
// name one entry. Values carry their kind: a string never reads as a number. Main thread.
#include <string>

namespace PlayerPrefs
{
/// Always true: a store the file cannot take is reported by the settings layer.
bool SetString(const std::string& key, const std::string& value);
/// The stored integer (or boolean as 0/1); the default for a missing key or any other kind.
int GetInt(const std::string& key, int defaultValue = 0);
/// The stored string; the default for a missing key or a value of another kind.
std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
/// Writes the store to disk.
void Sync();
} // namespace PlayerPrefs

/// The key as the store holds it: "@" replaced by "_".
std::string PlayerPrefsKey(const std::string& key);

/// Stored-value tags of the user-defaults entries PlayerPrefs reads: 's' text, 'i' integer,
/// 'b' boolean, 'f' floating point, each followed by the value's text.
std::string EncodePlayerPrefsString(const std::string& value);

/// "yes" true, "no" false, anything else the default (read through GetString).
bool GetPlayerPrefsBool(const char* key, bool defaultValue);
void SetPlayerPrefsBool(const char* key, bool value);
