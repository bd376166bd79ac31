#pragma once
// Comparison, searching, building and splitting of strings.
#include <cstddef>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemString, 16>> EngineStringArray;

/// 'A'..'Z' to lower case; every other byte as it is.
inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool StartsWith(const char* s, const char* prefix);
/// True when the last suffixLength bytes of s equal suffix.
bool EndsWith(const char* s, size_t sLength, const char* suffix, size_t suffixLength);
bool EndsWithIgnoreCase(const char* s, size_t sLength, const char* suffix, size_t suffixLength);

/// Difference of the first differing bytes (as unsigned), 0 when equal.
int CompareStrings(const char* a, const char* b);
/// As CompareStrings after folding 'A'..'Z' to lower case.
int CompareIgnoreCase(const char* a, const char* b);

EngineString ConcatStrings(const char* a, const char* b);
EngineString ConcatStringAndCString(std::string_view a, const char* b);
/// a, the separator only when both a and b are non-empty, then b.
TempString AppendWithSeparator(std::string_view a, std::string_view separator, std::string_view b);

/// The longest middle part of s whose ends are not in set; empty when every character is.
EngineString TrimCharacters(std::string_view s, std::string_view set);

/// Appends the non-empty pieces of s between separators. maxParts 1 keeps s whole;
/// maxParts n > 1 makes the rest after n - 1 pieces the last piece; other values split fully.
void SplitByCharacter(std::string_view s, char separator, EngineStringArray& out, int maxParts = -1);
/// The graphics layer's name for SplitByCharacter: at most maxCount pieces.
inline void SplitString(std::string_view s, char separator, EngineStringArray& out, int maxCount)
{
    SplitByCharacter(s, separator, out, maxCount);
}
EngineStringArray SplitNonEmpty(const char* characters, size_t length, char separator);
