/*
 * Byte-wise helpers that test, order, join, trim and split strings. Nothing here decodes
 * characters, and case folding touches only 'A' to 'Z'. The joining functions add up the lengths
 * first and reserve once, so the appends that follow need no second growth. SplitNonEmpty and the
 * header's SplitString both end in SplitByCharacter, which appends to the caller's array without
 * clearing it.
 */
#include "Runtime/Core/Strings/StringUtility.h"

#include <cstring>

bool StartsWith(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
    {
        // If s is the shorter one, its terminating zero differs from the prefix byte, so nothing
        // past it is read. An empty prefix matches.
        if (*s != *prefix)
            return false;
    }
    return true;
}

bool EndsWith(const char* s, size_t sLength, const char* suffix, size_t suffixLength)
{
    // Must come first: the lengths are unsigned, so the subtraction below would wrap.
    if (suffixLength > sLength)
        return false;
    return std::memcmp(s + sLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithIgnoreCase(const char* s, size_t sLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > sLength)
        return false;
    const char* tail = s + sLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (ToLowerAscii(tail[i]) != ToLowerAscii(suffix[i]))
            return false;
    }
    return true;
}

int CompareStrings(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Testing *x alone is enough: if b ends first, its zero differs from *x.
    while (*x && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int CompareIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char x = static_cast<unsigned char>(ToLowerAscii(*a));
        unsigned char y = static_cast<unsigned char>(ToLowerAscii(*b));
        // Equal and zero means that both strings ended together.
        if (x != y || x == 0)
            return static_cast<int>(x) - static_cast<int>(y);
    }
}

EngineString ConcatStrings(const char* a, const char* b)
{
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    EngineString s;
    s.reserve(la + lb);
    s.append(a, la);
    s.append(b, lb);
    return s;
}

EngineString ConcatStringAndCString(std::string_view a, const char* b)
{
    size_t lb = std::strlen(b);
    EngineString s;
    s.reserve(a.size() + lb);
    s.append(a.data(), a.size());
    s.append(b, lb);
    return s;
}

TempString AppendWithSeparator(std::string_view a, std::string_view separator, std::string_view b)
{
    TempString s;
    s.reserve(a.size() + separator.size() + b.size());
    s.append(a.data(), a.size());
    if (!a.empty() && !b.empty())
        s.append(separator.data(), separator.size());
    s.append(b.data(), b.size());
    return s;
}

EngineString TrimCharacters(std::string_view s, std::string_view set)
{
    size_t first = s.find_first_not_of(set);
    if (first == std::string_view::npos)
        return EngineString();
    size_t last = s.find_last_not_of(set);
    // For "--ab-" and the set "-", first is 2 and last is 3, so the length is 2.
    return EngineString(s.data() + first, last - first + 1);
}

void SplitByCharacter(std::string_view s, char separator, EngineStringArray& out, int maxParts)
{
    size_t pos = 0;
    int pieces = 0;
    for (;;)
    {
        // With maxParts 2, "a,,b" gives "a" and the unsplit rest ",b". Empty pieces are not
        // counted.
        if (maxParts > 0 && pieces == maxParts - 1)
            break;
        size_t found = s.find(separator, pos);
        if (found == std::string_view::npos)
            break;
        if (found > pos)
        {
            out.emplace_back(s.data() + pos, found - pos);
            ++pieces;
        }
        pos = found + 1;
    }
    // After a trailing separator pos equals s.size(), so no empty piece is added.
    if (pos < s.size())
        out.emplace_back(s.data() + pos, s.size() - pos);
}

EngineStringArray SplitNonEmpty(const char* characters, size_t length, char separator)
{
    EngineStringArray out;
    SplitByCharacter(std::string_view(characters, length), separator, out, -1);
    return out;
}
