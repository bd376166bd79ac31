/*
 * Splits key=value text into an ordered list of pairs and loads whole files under a size cap. The
 * file route reads the bytes first, then passes them to the text parser with the path as the name
 * shown in warnings. A bad line costs only itself, so a file that was read counts as a success
 * even if lines were skipped.
 */
#include "Platform/Host/HostKeyValueFile.h"

#include <cstdio>
#include <sys/stat.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
std::string_view Trim(std::string_view s)
{
    // '\r' is among the blanks so that lines ending in CRLF lose it along with the spaces.
    const char* blanks = " \t\r";
    const size_t start = s.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}
} // namespace

bool ParseHostKeyValueText(std::string_view text, const char* source, HostKeyValues& out)
{
    bool allParsed = true;
    int lineNumber = 0;
    while (!text.empty())
    {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c".
        const size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos ? std::string_view() : Trim(line.substr(0, equals));
        if (key.empty())
        {
            WarningString(FormatString("%s:%d: expected key=value, line skipped", source, lineNumber).c_str());
            allParsed = false;
            continue;
        }
        // Pairs are appended in file order to whatever out holds, and a repeated key stays as a
        // separate entry.
        out.emplace_back(EngineString(key), EngineString(Trim(line.substr(equals + 1))));
    }
    return allParsed;
}

bool ReadHostFile(const char* path, size_t maxBytes, std::vector<unsigned char>& out)
{
    out.clear();
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    struct stat info;
    // The size is checked before the buffer is allocated, and a directory, which fopen can open
    // for reading on Linux, is refused here.
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= maxBytes;
    if (ok)
    {
        out.resize(size_t(info.st_size));
        ok = out.empty() || std::fread(out.data(), 1, out.size(), file) == out.size();
        // A file that grew meanwhile is cut at the size it had; one that shrank fails.
    }
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

bool ReadHostKeyValueFile(const char* path, size_t maxBytes, HostKeyValues& out)
{
    out.clear();
    std::vector<unsigned char> bytes;
    if (!ReadHostFile(path, maxBytes, bytes))
    {
        ErrorString(FormatString("Could not read '%s' (missing, unreadable or larger than %zu bytes)", path, maxBytes).c_str());
        return false;
    }
    ParseHostKeyValueText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, out);
    return true;
}
