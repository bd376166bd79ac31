/*
 * Parses raw header text into a sorted map and writes it back out. Parse cuts the text into lines
 * and passes each name and value to Set, so a header that is repeated keeps its last value.
 * Lookups and inserts share one case-folding comparison.
 */
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"

#include <cstring>

namespace
{
unsigned char FoldASCII(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

bool ResponseHeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        // The unsigned casts place bytes above 127 after ASCII whether or not char is signed.
        const unsigned char x = FoldASCII((unsigned char)a[i]), y = FoldASCII((unsigned char)b[i]);
        if (x != y)
            return x < y;
    }
    // A name sorts before its own extensions, as "Accept" before "Accept-Ranges". "ETag" and
    // "etag" are each not less than the other, which the map treats as equal.
    return a.size() < b.size();
}

void ResponseHeaderMap::Set(const std::string& name, const std::string& value)
{
    auto it = m_Map.find(name);
    if (it != m_Map.end())
        it->second = value;
    else
        m_Map.emplace(name, value);
}

void ResponseHeaderMap::Parse(const char* text, size_t length)
{
    if (!text)
        return;
    size_t pos = 0;
    while (pos < length)
    {
        while (pos < length && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        size_t end = pos;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            ++end;
        // Only the first colon splits, so "X: a:b" gives the value "a:b".
        const char* colon = static_cast<const char*>(std::memchr(text + pos, ':', end - pos));
        if (colon)
        {
            // Blanks are skipped before the value but kept after it; "X:" gives an empty value.
            size_t value = size_t(colon - text) + 1;
            while (value < end && IsBlank(text[value]))
                ++value;
            Set(std::string(text + pos, colon), std::string(text + value, end - value));
        }
        pos = end;
    }
}

void ResponseHeaderMap::Parse(const char* text)
{
    if (text)
        Parse(text, std::strlen(text));
}

std::string ResponseHeaderMap::GetText() const
{
    std::string out;
    for (const auto& entry : m_Map)
        out += entry.first + ": " + entry.second + "\r\n";
    return out;
}

const std::string* ResponseHeaderMap::Find(const std::string& name) const
{
    auto it = m_Map.find(name);
    return it == m_Map.end() ? nullptr : &it->second;
}
