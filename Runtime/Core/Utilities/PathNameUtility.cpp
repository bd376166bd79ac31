/*
 * Cuts and joins path texts purely by their characters; the disk is not consulted, and "." or ".."
 * components get no special treatment. The functions that return strings copy the wanted part out
 * of the view, so results outlive their input. ConvertBackslashesToSlashes differs by editing the
 * caller's buffer.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
EngineString ToString(std::string_view s)
{
    return EngineString(s.data(), s.size());
}
} // namespace

// An empty side adds no slash, so joining "" and "b" gives "b" and not "/b". "a/" and "/b" give
// "a/b", because one of the two slashes is skipped.
EngineString JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return ToString(b);
    if (b.empty())
        return ToString(a);
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    EngineString s;
    s.reserve(a.size() + b.size() + 1);
    s.append(a.data(), a.size());
    if (aSlash && bSlash)
        s.append(b.data() + 1, b.size() - 1);
    else
    {
        if (!aSlash && !bSlash)
            s.push_back('/');
        s.append(b.data(), b.size());
    }
    return s;
}

EngineString AppendPathExtension(std::string_view path, std::string_view extension)
{
    EngineString s = ToString(path);
    if (!extension.empty())
    {
        s.push_back('.');
        s.append(extension.data(), extension.size());
    }
    return s;
}

EngineString GetPathExtension(std::string_view path)
{
    // Searching for both characters at once stops at the last component: in "a.b/c" the slash is
    // found first, so the folder's dot does not count.
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return EngineString();
    return ToString(path.substr(dot + 1));
}

// Cuts only the last extension: "a.tar.gz" becomes "a.tar".
EngineString RemovePathExtension(std::string_view path)
{
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return ToString(path);
    return ToString(path.substr(0, dot));
}

EngineString DeleteLastPathNameComponent(std::string_view path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return EngineString(); // empty, or nothing but slashes
    size_t slash = path.rfind('/', end);
    if (slash == std::string_view::npos)
        return EngineString();
    // Skips a run of slashes before the last component: "a//b" gives "a". If nothing but slashes
    // precedes it, the parent is the root.
    size_t parentEnd = path.find_last_not_of('/', slash);
    if (parentEnd == std::string_view::npos)
        return EngineString("/");
    return ToString(path.substr(0, parentEnd + 1));
}

// A path ending in '/' gives an empty text.
EngineString GetLastPathComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ToString(path);
    return ToString(path.substr(slash + 1));
}

// For "/a/b" the first component is the empty text before the slash, so the result is "a/b".
EngineString SkipFirstPathComponent(std::string_view path)
{
    size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return EngineString();
    return ToString(path.substr(slash + 1));
}

// Texts starting with two slashes, and "/" alone, come back unchanged.
EngineString StripLeadingSlash(std::string_view path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return ToString(path.substr(1));
    return ToString(path);
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
}

EngineString SkipPathPrefix(std::string_view path, const char* prefix, size_t length, bool atStart)
{
    // The clamp keeps the view inside prefix when length is larger than its text.
    size_t prefixLength = std::strlen(prefix);
    if (length > prefixLength)
        length = prefixLength;
    std::string_view key(prefix, length);
    size_t after;
    if (atStart)
    {
        if (path.substr(0, key.size()) != key)
            return ToString(path);
        after = key.size();
    }
    else
    {
        size_t found = path.find(key);
        if (found == std::string_view::npos)
            return ToString(path);
        after = found + key.size();
    }
    while (after < path.size() && path[after] == '/')
        ++after;
    return ToString(path.substr(after));
}
