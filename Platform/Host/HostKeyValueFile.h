#pragma once
// The small text files of the host (device profile, bundle info): one "key=value" per
// line, '#' starts a comment line, blanks around keys and values are dropped.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"

typedef std::vector<std::pair<EngineString, EngineString>> HostKeyValues;

/// Parses text; a line without '=' or with an empty key is skipped with a warning naming
/// source and line. Returns whether every line parsed.
bool ParseHostKeyValueText(std::string_view text, const char* source, HostKeyValues& out);
/// Reads and parses a file of at most maxBytes. False (with an error in the log) when the
/// file cannot be read or is larger; out is then left empty.
bool ReadHostKeyValueFile(const char* path, size_t maxBytes, HostKeyValues& out);
/// The whole file, when it exists and holds at most maxBytes.
bool ReadHostFile(const char* path, size_t maxBytes, std::vector<unsigned char>& out);
