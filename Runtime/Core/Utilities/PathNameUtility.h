#pragma once
// Path-name helpers. '/' is the only separator; every function returns a new string.
#include <cstddef>
#include <string_view>

#include "Runtime/Core/Containers/EngineString.h"

/// a and b with exactly one '/' between them (either may be empty).
EngineString JoinPath(std::string_view a, std::string_view b);
EngineString AppendPathExtension(std::string_view path, std::string_view extension);
/// Text after the last '.' of the last component; empty when that component has none.
EngineString GetPathExtension(std::string_view path);
EngineString RemovePathExtension(std::string_view path);
/// The parent folder: "a/b/c/" -> "a/b", "/a" -> "/", "a" -> "".
EngineString DeleteLastPathNameComponent(std::string_view path);
EngineString GetLastPathComponent(std::string_view path);
EngineString SkipFirstPathComponent(std::string_view path);
EngineString StripLeadingSlash(std::string_view path);
/// In place.
void ConvertBackslashesToSlashes(char* path);
/// The path after prefix (its first length characters), without leading '/' characters.
/// atStart: only a prefix at the start counts; otherwise its first occurrence anywhere.
/// The path unchanged when the prefix is not found.
EngineString SkipPathPrefix(std::string_view path, const char* prefix, size_t length, bool atStart);
